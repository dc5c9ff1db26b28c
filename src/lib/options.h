// The callers' options mapped onto the seam's, which checks them.
#pragma once

#include "convert/convert.h"
#include "lib/result.h"
#include "qzm/qzm.h"

namespace libqzm {

// QZM_FORMAT_AUTO, or a number the table of formats gives.
bool known_format(int format);

// The caller's options as far as its size reaches; the fields of later
// versions keep qzm_options_init's values.
qzm_options options_as_given(const qzm_options* given);

// The options as the seam takes them, checked by the seam's rules; false
// with the report ended when they are refused.
bool seam_options(const qzm_options& given, ConvertOptions* options, Report* report);

}  // namespace libqzm
