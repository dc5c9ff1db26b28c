// Command line: options, input format, probing and the output name.
#include "app/command_line.h"

#include <cstdio>   // std::printf, std::fclose
#include <cstdlib>  // std::exit
#include <cstring>  // std::strlen, std::strstr, std::strchr

#include "app/driver.h"
#include "app/messages.h"
#include "app/settings.h"
#include "platform/file_names.h"

static const char* const NAME_TOO_LONG = "File name too long";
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
  std::exit(0);
}

std::int32_t parse_scale_number(const char* text) {
  while (*text == ' ' || (*text >= '\t' && *text <= '\r')) ++text;
  bool negative = false;
  if (*text == '+' || *text == '-') negative = (*text++ == '-');
  // accumulated toward the sign's limit, so INT32_MIN itself fits
  std::int64_t value = 0;
  for (; *text >= '0' && *text <= '9'; ++text) {
    value = value * 10 + (*text - '0');
    if (value > std::int64_t{INT32_MAX} + 1) value = std::int64_t{INT32_MAX} + 1;
  }
  if (negative) return static_cast<std::int32_t>(-value);
  return value > INT32_MAX ? INT32_MAX : static_cast<std::int32_t>(value);
}

static void set_scale(const char* text) {
  const ConvertStatus status = convert_scale_factor(parse_scale_number(text), &scale_factor);
  if (status != CONVERT_OK) fatal_error(convert_status_message(status));
}

// An argument that begins with "/" or "-", chosen by its second character.
static void apply_option(const char* arg) {
  switch (arg[1]) {
    case 'C':
      center_object = 1;
      break;
    case 'F':
      if (std::strstr(arg, "3DS") != nullptr) input_format = FORMAT_3DS;
      if (std::strstr(arg, "ASC") != nullptr) input_format = FORMAT_ASC;
      break;
    case 'S':
      set_scale(arg + 2);
      break;
    case 'H':
    case '?':
      print_usage();
    default:
      break;  // unknown options are ignored
  }
}

static void upper_case_copy(char* dest, const char* src) {
  for (; *src != '\0'; ++src, ++dest) {
    *dest = (*src >= 'a' && *src <= 'z') ? static_cast<char>(*src - 32) : *src;
  }
  *dest = '\0';
}

void probe_input_format() {
  if (std::strchr(input_name, '.') != nullptr) fatal_error(convert_status_message(CONVERT_ERR_FORMAT));
  const std::size_t length = std::strlen(input_name);
  if (length + 4 > MAX_NAME_LENGTH) fatal_error(NAME_TOO_LONG);
  std::memcpy(input_name + length, ".3DS", 5);
  if (std::FILE* file = platform_open_read(input_name, "rb")) {
    std::fclose(file);
    input_format = FORMAT_3DS;
    return;
  }
  std::memcpy(input_name + length, ".ASC", 5);
  if (std::FILE* file = platform_open_read(input_name, "r")) {
    std::fclose(file);
    input_format = FORMAT_ASC;
    return;
  }
  input_name[length] = '\0';
  fatal_error(convert_status_message(CONVERT_ERR_FORMAT));
}

// output_name from input_name: the format's extension replaced by ".QZM" and
// anything behind it dropped; for a name that lacks it, the extension of the
// last path component replaced, or ".QZM" appended.
static void derive_output_name() {
  std::memcpy(output_name, input_name, std::strlen(input_name) + 1);
  const char* extension = input_format == FORMAT_3DS ? ".3DS" : ".ASC";
  if (char* found = std::strstr(output_name, extension)) {
    std::memcpy(found, ".QZM", 5);
    return;
  }
  char* last = output_name;
  for (char* p = output_name; *p != '\0'; ++p) {
    if (*p == '/' || *p == '\\') last = p + 1;
  }
  char* dot = std::strrchr(last, '.');
  char* end = dot != nullptr ? dot : last + std::strlen(last);
  if (static_cast<std::size_t>(end - output_name) + 4 > MAX_NAME_LENGTH) fatal_error(NAME_TOO_LONG);
  std::memcpy(end, ".QZM", 5);
}

void parse_command_line(int argc, const char* const* argv) {
  std::printf("QZM Conversion Utility v%d.%d\n\n", 1, 15);
  if (argc <= 1) print_usage();
  input_format = FORMAT_UNKNOWN;
  center_object = 0;
  bool have_input = false;
  bool have_output = false;
  char arg[NAME_BUFFER_SIZE];
  for (int i = 1; i < argc; ++i) {
    if (std::strlen(argv[i]) > MAX_NAME_LENGTH) fatal_error(NAME_TOO_LONG);
    upper_case_copy(arg, argv[i]);
    if (arg[0] == '/' || arg[0] == '-') {
      apply_option(arg);
    } else if (!have_input) {
      std::memcpy(input_name, arg, sizeof arg);
      have_input = true;
    } else {
      std::memcpy(output_name, arg, sizeof arg);
      std::memcpy(output_typed, argv[i], std::strlen(argv[i]) + 1);
      have_output = true;
    }
  }
  if (std::strstr(input_name, ".3DS") != nullptr) input_format = FORMAT_3DS;
  if (std::strstr(input_name, ".ASC") != nullptr) input_format = FORMAT_ASC;
  if (input_format == FORMAT_UNKNOWN) {
    probe_input_format();
  } else if (!have_input) {
    fatal_error(convert_status_message(CONVERT_ERR_FORMAT));  // an F option alone names no file
  }
  if (!have_output) {
    output_typed[0] = '\0';
    derive_output_name();
  }
}
