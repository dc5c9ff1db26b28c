// Command line: options, input format, probing and the output name.
#include "app/command_line.h"

#include <cstdio>   // std::printf, std::fclose
#include <cstdlib>  // std::exit
#include <cstring>  // std::strlen, std::strstr, std::strchr
#include <string>

#include "app/driver.h"
#include "app/settings.h"
#include "convert/convert_words.h"
#include "convert/formats.h"
#include "convert/naming.h"
#include "platform/file_names.h"

// Used when an argument is longer than MAX_NAME_LENGTH, when an input name has no room for a
// four-character extension, and when dos_output_name cannot fit the output name.
static const char* const NAME_TOO_LONG = "File name too long";
// This is the longest name a NAME_BUFFER_SIZE buffer holds, since one byte is kept for the
// terminating NUL.
static constexpr std::size_t MAX_NAME_LENGTH = NAME_BUFFER_SIZE - 1;

void print_usage() {
  std::printf("Usage: QZM <file> {options}\n");
  std::printf("Options: (preceded by '/' or '-')\n");
  std::printf("\n");
  std::printf("                 [File Specifiers]\n");
  std::printf("<file> specifies <infile> [outfile]\n");
  std::printf("   <infile>: input filename\n");
  std::printf("   [outfile]: optional output filename.\n");
  std::printf("\n");
  std::printf("                 [Options]\n");
  std::printf(" -C       Center the object around the origin\n");
  std::printf(" -S<num>  Object scaling value. Defaults to 1, maximum is 32767\n");
  std::printf("\n");
  std::printf("                 [Help]\n");
  std::printf(" [-h | -?]  displays this help.\n");
  // A bare command line also gets the usage screen, so the run ends here with status 0 instead of
  // returning.
  std::exit(0);
}

static void set_scale(const char* text, Settings* settings) {
  // The text after the option letter is parsed as a number and then checked into
  // settings->scale_factor; any refusal ends the process with the converter's message.
  const ConvertStatus status = convert_scale_factor(parse_scale_number(text), &settings->scale_factor);
  if (status != CONVERT_OK) fatal_error(convert_status_message(status));
}

// An argument that begins with "/" or "-", chosen by its second character.
static void apply_option(const char* arg, Settings* settings) {
  // The argument arrives upper-cased, so -c, /s100 and -h match these cases too.
  switch (arg[1]) {
    case 'C':
      settings->center_object = 1;
      break;
    case 'F':
      // Both tests run, so an argument naming both formats, such as -F3DSASC, ends with ASC.
      if (std::strstr(arg, "3DS") != nullptr) settings->input_format = FORMAT_3DS;
      if (std::strstr(arg, "ASC") != nullptr) settings->input_format = FORMAT_ASC;
      break;
    case 'S':
      set_scale(arg + 2, settings);
      break;
    case 'H':
    case '?':
      // print_usage never returns, so this case never reaches default.
      print_usage();
    default:
      break;  // unknown options are ignored
  }
}

// Only ASCII a to z are changed; dest needs room for strlen(src) + 1 bytes.
static void upper_case_copy(char* dest, const char* src) {
  for (; *src != '\0'; ++src, ++dest) {
    *dest = (*src >= 'a' && *src <= 'z') ? static_cast<char>(*src - 32) : *src;
  }
  *dest = '\0';
}

void probe_input_format(Settings* settings) {
  char* input_name = settings->input_name;
  // Only a name without any dot is probed; a dotted name whose extension gave no format is refused
  // at once.
  if (std::strchr(input_name, '.') != nullptr) fatal_error(convert_status_message(CONVERT_ERR_FORMAT));
  const std::size_t length = std::strlen(input_name);
  // Four extension characters must still fit within MAX_NAME_LENGTH.
  if (length + 4 > MAX_NAME_LENGTH) fatal_error(NAME_TOO_LONG);
  // The five bytes include the NUL, and input_name keeps this extension when the open succeeds.
  std::memcpy(input_name + length, ".3DS", 5);
  // The file is opened only to see that it exists, then closed at once.
  if (std::FILE* file = platform_open_read(input_name, "rb")) {
    std::fclose(file);
    settings->input_format = FORMAT_3DS;
    return;
  }
  std::memcpy(input_name + length, ".ASC", 5);
  if (std::FILE* file = platform_open_read(input_name, "r")) {
    std::fclose(file);
    settings->input_format = FORMAT_ASC;
    return;
  }
  // Before the error, the name is cut back to what was typed.
  input_name[length] = '\0';
  fatal_error(convert_status_message(CONVERT_ERR_FORMAT));
}

void parse_command_line(int argc, const char* const* argv, Settings* settings) {
  std::printf("QZM Conversion Utility v%d.%d\n\n", qzm_version_major(), qzm_version_minor());
  // With no arguments, only the banner and the usage screen are printed.
  if (argc <= 1) print_usage();
  settings->input_format = FORMAT_UNKNOWN;
  settings->center_object = 0;
  bool have_input = false;
  bool have_output = false;
  char arg[NAME_BUFFER_SIZE];
  for (int i = 1; i < argc; ++i) {
    // The length is checked before upper_case_copy, so arg cannot overflow.
    if (std::strlen(argv[i]) > MAX_NAME_LENGTH) fatal_error(NAME_TOO_LONG);
    upper_case_copy(arg, argv[i]);
    if (arg[0] == '/' || arg[0] == '-') {
      apply_option(arg, settings);
    } else if (!have_input) {
      // The first plain argument is the input; every later one overwrites the output, so the last
      // one wins.
      std::memcpy(settings->input_name, arg, sizeof arg);
      have_input = true;
    } else {
      std::memcpy(settings->output_name, arg, sizeof arg);
      // output_typed keeps the argument's own case, while output_name holds the upper-cased copy.
      std::memcpy(settings->output_typed, argv[i], std::strlen(argv[i]) + 1);
      have_output = true;
    }
  }
  // An extension found in the name overrides any -F option.
  const InputFormat by_name = format_by_dos_name(settings->input_name);
  if (by_name != FORMAT_UNKNOWN) settings->input_format = by_name;
  if (settings->input_format == FORMAT_UNKNOWN) {
    probe_input_format(settings);
  } else if (!have_input) {
    fatal_error(convert_status_message(CONVERT_ERR_FORMAT));  // an F option alone names no file
  }
  if (!have_output) {
    settings->output_typed[0] = '\0';
    std::string output;
    // With no output argument, the name is derived from the input name and its format, and it must
    // fit MAX_NAME_LENGTH.
    if (!dos_output_name(settings->input_name, settings->input_format, MAX_NAME_LENGTH, &output)) {
      fatal_error(NAME_TOO_LONG);
    }
    std::memcpy(settings->output_name, output.c_str(), output.size() + 1);
  }
}
