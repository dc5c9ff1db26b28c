// Every option's range and combination, one rule each.
#include "convert/option_checks.h"

#include "convert/convert_libraries.h"
#include "convert/convert_words.h"

#include <cstring>

// names follows ConvertOption's order, scale to forward, because option_fault_words indexes it by
// the option's number.
const OptionSpelling SEAM_SPELLING = {{"scale", "crease", "max_faces", "fit", "optimize", "up", "format", "forward"},
                                      "'y'",
                                      "'z'",
                                      "QZM_FORWARD_NEG_Y, QZM_FORWARD_POS_Y, QZM_FORWARD_NEG_X or QZM_FORWARD_POS_X",
                                      "library"};

namespace {

constexpr double MAX_CREASE_DEGREES = 180.0;
constexpr long long MAX_FACE_BUDGET = 65535;  // a QZM file's face limit
// by Forward's numbers, which are the library's QZM_FORWARD_*
constexpr const char* FORWARD_NAMES[] = {"-y", "+y", "-x", "+x"};

// Every rule but a scale's carries CONVERT_OK as its status.
OptionFault fault(OptionRule rule, ConvertOption option) { return OptionFault{rule, option, CONVERT_OK}; }

}  // namespace

// The factor is computed only to learn the status and is then dropped; CONVERT_ERR_SCALE_TOO_LARGE
// maps to scale_too_large, any other failure to scale_zero, and the status is kept for the words.
OptionFault check_scale_number(std::int32_t number) {
  std::int32_t factor = 0;
  const ConvertStatus status = convert_scale_factor(number, &factor);
  if (status == CONVERT_OK) return {};
  const OptionRule rule = status == CONVERT_ERR_SCALE_TOO_LARGE ? OptionRule::scale_too_large : OptionRule::scale_zero;
  return OptionFault{rule, ConvertOption::scale, status};
}

OptionFault check_crease_degrees(double degrees) {
  // written so that a NaN fails too
  if (degrees >= 0.0 && degrees <= MAX_CREASE_DEGREES) return {};
  return fault(OptionRule::crease_range, ConvertOption::crease);
}

OptionFault check_max_faces(long long faces) {
  // 0 fails here; convert_check_options takes 0 as no budget and does not call this with it.
  if (faces >= 1 && faces <= MAX_FACE_BUDGET) return {};
  return fault(OptionRule::max_faces_range, ConvertOption::max_faces);
}

OptionFault check_up(char up) {
  // 0 leaves the axis to the file; the test is case-sensitive, so 'Y' fails.
  if (up == 0 || up == 'y' || up == 'z') return {};
  return fault(OptionRule::up_value, ConvertOption::up);
}

OptionFault check_forward_number(long long number, Forward* forward) {
  // On a fault *forward keeps its value; Forward::pos_x is taken as the last number allowed.
  if (number < 0 || number > static_cast<long long>(Forward::pos_x)) {
    return fault(OptionRule::forward_value, ConvertOption::forward);
  }
  *forward = static_cast<Forward>(number);
  return {};
}

// Masking with 3 keeps any value, even one out of range, inside the four names.
const char* forward_name(Forward forward) { return FORWARD_NAMES[static_cast<int>(forward) & 3]; }

OptionFault check_forward_name(const char* name, Forward* forward) {
  for (long long number = 0; number < 4; ++number) {
    // A null name fails like an unknown one; the match is exact and case-sensitive, so "+Y" or "y"
    // fails.
    if (name != nullptr && std::strcmp(name, FORWARD_NAMES[number]) == 0) return check_forward_number(number, forward);
  }
  return fault(OptionRule::forward_value, ConvertOption::forward);
}

OptionFault check_mesh_optimizer(ConvertOption option, const ConvertLibraries* libraries) {
  // The fit entry of libraries marks the mesh optimizer as built in; a null libraries fails too.
  if (libraries != nullptr && libraries->fit != nullptr) return {};
  return fault(OptionRule::needs_mesh_optimizer, option);
}

OptionFault convert_check_options(ConvertOptions* options, const ConvertLibraries* libraries) {
  // Each later check runs only while nothing has failed, so the first fault is the one returned;
  // forward is not checked here.
  OptionFault found = check_up(options->up);
  // a negative crease is off; a NaN is no angle
  if (found.ok() && !(options->crease < 0.0)) found = check_crease_degrees(options->crease);
  if (found.ok() && options->max_faces != 0) found = check_max_faces(options->max_faces);
  // The range test comes first: a budget of 70000 without fit reports the range, while 100 without
  // fit reports the missing fit.
  if (found.ok() && options->max_faces != 0 && !options->fit) {
    found = fault(OptionRule::max_faces_without_fit, ConvertOption::max_faces);
  }
  if (found.ok() && options->fit) found = check_mesh_optimizer(ConvertOption::fit, libraries);
  if (found.ok() && options->optimize) found = check_mesh_optimizer(ConvertOption::optimize, libraries);
  if (found.ok() && !options->auto_scale) {
    found = check_scale_number(options->scale);
    // The number becomes its factor only after the check passes, so with a fault options->scale
    // still holds the number given.
    if (found.ok()) convert_scale_factor(options->scale, &options->scale);
  }
  return found;
}

std::string option_fault_words(const OptionFault& fault, const OptionSpelling& spelling) {
  // The name is looked up before the switch, so fault.option must index names even for none and
  // for the scale rules, which leave it out.
  const std::string name = spelling.names[static_cast<int>(fault.option)];
  switch (fault.rule) {
    case OptionRule::none:
      return "";
    case OptionRule::scale_zero:
    case OptionRule::scale_too_large:
      return convert_status_words(fault.status);
    case OptionRule::crease_range:
      return name + " takes degrees from 0 to 180";
    case OptionRule::max_faces_range:
      return name + " takes a number from 1 to 65535";
    case OptionRule::max_faces_without_fit:
      return name + " needs " + spelling.names[static_cast<int>(ConvertOption::fit)];
    case OptionRule::needs_mesh_optimizer:
      // With SEAM_SPELLING and fit: "fit needs the mesh optimizer, which this library was built
      // without".
      return name + " needs the mesh optimizer, which this " + spelling.program + " was built without";
    case OptionRule::up_value:
      return name + " takes " + spelling.up_y + " or " + spelling.up_z;
    case OptionRule::forward_value:
      return name + " takes " + spelling.forwards;
    case OptionRule::unknown_format:
      break;
  }
  // Only unknown_format reaches here, giving "unknown format" with SEAM_SPELLING.
  return "unknown " + name;
}
