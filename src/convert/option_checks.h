// The checks of a conversion's options, made here once for every front end:
// each range, each combination and what the program was built with. A front
// end parses its own spelling of a value, then asks here whether the value
// is allowed, and reports the fault in these words with its own names for
// the options.
#pragma once

#include <cstdint>
#include <string>

#include "convert/convert.h"

struct ConvertLibraries;

// The options as the checks name them.
enum class ConvertOption : std::uint8_t { scale, crease, max_faces, fit, optimize, up, format, forward };

enum class OptionRule : std::uint8_t {
  none,
  scale_zero,             // a scale of 0
  scale_too_large,        // a scale above MAX_SCALE_FACTOR
  crease_range,           // degrees outside 0..180, or not a number
  max_faces_range,        // a face budget outside 1..65535
  max_faces_without_fit,  // a face budget without fit
  needs_mesh_optimizer,   // fit or optimize in a program built without the mesh optimizer
  up_value,               // an up axis other than y and z
  unknown_format,         // a format no reader reads
  forward_value,          // a front other than -y, +y, -x and +x
};

struct OptionFault {
  OptionRule rule = OptionRule::none;
  ConvertOption option = ConvertOption::scale;  // the option at fault
  // for a scale: CONVERT_ERR_SCALE_INVALID or CONVERT_ERR_SCALE_TOO_LARGE,
  // qzm's statuses, which every front end keeps; CONVERT_OK otherwise
  ConvertStatus status = CONVERT_OK;
  bool ok() const { return rule == OptionRule::none; }
};

// How a front end names the options and the up axes in its words.
struct OptionSpelling {
  const char* names[8];  // by ConvertOption
  const char* up_y;
  const char* up_z;
  const char* forwards;  // the fronts there are, as a list in words
  const char* program;   // what was built without a library
};

// The converter's own names, which the library uses: "crease", "max_faces",
// "'y'", "library".
extern const OptionSpelling SEAM_SPELLING;

// One value at a time, as a front end takes them.
OptionFault check_scale_number(std::int32_t number);  // through convert_scale_factor
OptionFault check_crease_degrees(double degrees);     // 0 to 180
OptionFault check_max_faces(long long faces);         // 1 to 65535
OptionFault check_up(char up);                        // 0 (the file says), 'y' or 'z'
// "-y", "+y", "-x" or "+x" into *forward; the library's numbers (QZM_FORWARD_*:
// 0 -y, 1 +y, 2 -x, 3 +x) likewise
OptionFault check_forward_name(const char* name, Forward* forward);
OptionFault check_forward_number(long long number, Forward* forward);
// "-y", "+y", "-x" or "+x"
const char* forward_name(Forward forward);
OptionFault check_mesh_optimizer(ConvertOption option, const ConvertLibraries* libraries);  // fit or optimize

// The whole set, in a fixed order (up, crease, the face budget, fit and
// optimize, the scale unless auto_scale); the first fault. options->scale
// holds the number given and becomes the factor convert_scale_factor makes
// of it. A negative crease is off.
OptionFault convert_check_options(ConvertOptions* options, const ConvertLibraries* libraries);

// The fault in words, with the options named as spelling names them:
// "crease takes degrees from 0 to 180", "max_faces needs fit"; a scale's are
// qzm's message ("Scaling multiplication factor is too large"), without a
// name. "" for none.
std::string option_fault_words(const OptionFault& fault, const OptionSpelling& spelling = SEAM_SPELLING);
