// qzm_options onto the seam's options; the seam's checks decide.
#include "lib/options.h"

#include <algorithm>
#include <cstring>  // std::memcpy

#include "convert/convert_libraries.h"
#include "convert/formats.h"
#include "convert/option_checks.h"

namespace libqzm {

// entry only receives the table lookup's output; what counts is whether the number is found.
bool known_format(int format) {
  FormatEntry entry;
  return format == QZM_FORMAT_AUTO || format_of_public_number(format, &entry);
}

// Starts from qzm_options_init's defaults, then overlays as many bytes as the caller's size field
// claims, capped at this struct's size: a smaller, older struct leaves the later fields at their
// defaults, and a larger one is cut to this struct.
qzm_options options_as_given(const qzm_options* given) {
  qzm_options options;
  qzm_options_init(&options);
  if (given == nullptr) return options;
  const std::uint32_t size = given->size;
  std::memcpy(&options, given, std::min<std::size_t>(size, sizeof options));
  options.size = size;  // too small is refused by seam_options
  return options;
}

bool seam_options(const qzm_options& given, ConvertOptions* options, Report* report) {
  // The comma expression lets refuse end the report with QZM_ERR_ARGUMENT while the function still
  // returns false.
  if (given.size < OPTIONS_SIZE_1) return report->refuse("options without their size (qzm_options_init)"), false;
  if (!known_format(given.format)) {
    return report->refuse(option_fault_words(OptionFault{OptionRule::unknown_format, ConvertOption::format})), false;
  }
  // an int the seam's char cannot hold is no axis either
  const bool up_fits = given.up >= -128 && given.up <= 127;
  // An int outside char's range becomes '?' instead of being truncated into some other character.
  options->up = up_fits ? static_cast<char>(given.up) : '?';
  // The forward number is converted into the seam's field here, and a bad one ends the report as
  // an argument error before any other option is copied.
  const OptionFault facing = check_forward_number(given.forward, &options->forward);
  if (!facing.ok()) {
    report->error = option_fault_words(facing);
    report->end(QZM_ERR_ARGUMENT);
    return false;
  }
  options->crease = given.crease;
  options->max_faces = given.max_faces;
  options->fit = given.fit != 0;
  options->optimize = given.optimize != 0;
  options->auto_scale = given.auto_scale != 0;
  options->scale = given.scale;
  const OptionFault fault = convert_check_options(options, convert_libraries());
  if (!fault.ok()) {
    report->error = option_fault_words(fault);
    // A fault that carries a converter status keeps that status's public code; every other option
    // fault is an argument error.
    report->end(fault.status != CONVERT_OK ? public_code(fault.status) : QZM_ERR_ARGUMENT);
    return false;
  }
  // The given scale is checked above even when auto_scale is on, and only then replaced by 1.
  if (options->auto_scale) options->scale = 1;
  options->center = given.center != 0;
  options->smoothing_groups = given.smoothing_groups != 0;
  // Any negative crease becomes -1.0, the same value qzm_options_init sets.
  options->crease = given.crease >= 0.0 ? given.crease : -1.0;
  options->allow_external_files = given.allow_external_files != 0;
  // Called last, after every field has its final value.
  convert_companion_rules(options);
  return true;
}

}  // namespace libqzm

// Zero-fills first, so every field not set below starts at zero.
extern "C" void qzm_options_init(qzm_options* options) {
  if (options == nullptr) return;
  *options = qzm_options{};
  // options_as_given reads this size back to know how many bytes of the caller's struct to copy.
  options->size = sizeof *options;
  options->format = QZM_FORMAT_AUTO;
  options->scale = 1;
  options->crease = -1.0;
}
