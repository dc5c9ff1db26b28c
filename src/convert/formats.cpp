// The table of input formats and the one decision of which format a file is.
#include "convert/formats.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "convert/convert_libraries.h"
#include "convert/naming.h"  // extension_of
#include "qzm/qzm.h"         // the public format numbers

namespace {

// short names for the table's columns
constexpr FormatReader OWN_3DS = FormatReader::own_3ds;
constexpr FormatReader OWN_ASC = FormatReader::own_asc;
constexpr FormatReader IMPORT = FormatReader::import_library;
constexpr FormatDetection BY_NAME = FormatDetection::name;
constexpr FormatDetection BY_CONTENT_TOO = FormatDetection::name_or_content;
constexpr FormatConvention FIXED = FormatConvention::fixed;
constexpr FormatConvention FROM_FILE = FormatConvention::from_file;

// 3D Studio's world is QZM's: Z up, front toward -Y, in the model's own units.
const FormatEntry OWN_FORMATS[] = {
    {"3ds", "qzm's own reader: 3D Studio mesh file", FORMAT_3DS, OWN_3DS, BY_CONTENT_TOO, 'z', FIXED, true, FIXED, 1.0,
     QZM_FORMAT_3DS},
    {"asc", "qzm's own reader: 3D Studio ASCII export", FORMAT_ASC, OWN_ASC, BY_NAME, 'z', FIXED, true, FIXED, 1.0,
     QZM_FORMAT_ASC},
};

constexpr const char* IMPORTED = "model import library";

// What read_assimp.cpp makes of the import library's formats (source_frame
// there); every other extension takes IMPORTED_DEFAULT. The import library
// knows each of them by its content too.
const FormatEntry IMPORTED_CONVENTIONS[] = {
    // the header's axis system (up, front and right with their signs, so it
    // may be left-handed) and its UnitScaleFactor, in centimeters
    {"fbx", IMPORTED, FORMAT_OTHER, IMPORT, BY_CONTENT_TOO, 'y', FROM_FILE, false, FROM_FILE, 1.0, -1},
    // <up_axis> and <unit meter>, which the import library puts on the root node
    {"dae", IMPORTED, FORMAT_OTHER, IMPORT, BY_CONTENT_TOO, 'y', FROM_FILE, true, FROM_FILE, 1.0, -1},
    {"zae", IMPORTED, FORMAT_OTHER, IMPORT, BY_CONTENT_TOO, 'y', FROM_FILE, true, FROM_FILE, 1.0, -1},
    // Y up by glTF's definition; its meters are taken as they are
    {"gltf", IMPORTED, FORMAT_OTHER, IMPORT, BY_CONTENT_TOO, 'y', FIXED, true, FIXED, 1.0, -1},
    {"glb", IMPORTED, FORMAT_OTHER, IMPORT, BY_CONTENT_TOO, 'y', FIXED, true, FIXED, 1.0, -1},
    // Z up by custom of the programs that write STL
    {"stl", IMPORTED, FORMAT_OTHER, IMPORT, BY_CONTENT_TOO, 'z', FIXED, true, FIXED, 1.0, -1},
};

// Y up as the import library delivers every other format (its 3DS importer
// turns 3D Studio's Z up to Y up itself); units as they are.
const FormatEntry IMPORTED_DEFAULT = {"",   IMPORTED, FORMAT_OTHER, IMPORT, BY_CONTENT_TOO, 'y', FIXED,
                                      true, FIXED,    1.0,          -1};

std::string lower_name(const std::string& name) {
  std::string lower = !name.empty() && name[0] == '.' ? name.substr(1) : name;
  for (char& c : lower) c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
  return lower;
}

bool imports(const std::vector<FormatEntry>& table) {
  return std::any_of(table.begin(), table.end(), [](const FormatEntry& e) { return e.reader == IMPORT; });
}

}  // namespace

std::vector<FormatEntry> format_table(const ConvertLibraries* libraries) {
  std::vector<FormatEntry> table(std::begin(OWN_FORMATS), std::end(OWN_FORMATS));
  if (libraries == nullptr || libraries->import_file == nullptr) return table;
  for (const std::string& extension : libraries->import_extensions()) {
    if (format_named(table, extension) != nullptr) continue;  // qzm's own readers read these
    FormatEntry entry = IMPORTED_DEFAULT;
    for (const FormatEntry& known : IMPORTED_CONVENTIONS) {
      if (extension == known.name) entry = known;
    }
    entry.name = extension;
    table.push_back(entry);
  }
  return table;
}

const FormatEntry* format_named(const std::vector<FormatEntry>& table, const std::string& name) {
  const std::string wanted = lower_name(name);
  if (wanted.empty()) return nullptr;
  for (const FormatEntry& entry : table) {
    if (entry.name == wanted) return &entry;
  }
  return nullptr;
}

bool format_of_public_number(int number, FormatEntry* entry) {
  for (const FormatEntry& own : OWN_FORMATS) {
    if (own.public_number == number) {
      *entry = own;
      return true;
    }
  }
  return false;
}

FormatChoice convert_choose_format(const FormatQuestion& question) {
  static const std::vector<FormatEntry> no_table;
  const std::vector<FormatEntry>& table = question.table != nullptr ? *question.table : no_table;
  const std::string extension = extension_of(question.path);
  FormatChoice choice;
  if (const FormatEntry* by_name = format_named(table, extension)) {
    choice.format = by_name->format;
    choice.told_by = extension;
    return choice;
  }
  if (const FormatEntry* named = format_named(table, question.format)) {
    choice.format = named->format;
    choice.told_by = named->name;
    // the name says nothing, so the import library is told what to read
    if (named->format == FORMAT_OTHER) choice.read_as = named->name;
    return choice;
  }
  const bool probe = question.probe == FormatProbe::any_name ||
                     (question.probe == FormatProbe::without_extension && extension.empty());
  if (probe) {
    choice.format = format_by_content(question.content_path.empty() ? question.path : question.content_path);
    if (choice.format != FORMAT_UNKNOWN) return choice;
    // the import library knows its formats by their signatures
    if (extension.empty() && imports(table)) {
      choice.format = FORMAT_OTHER;
      return choice;
    }
  }
  choice.format = FORMAT_UNKNOWN;
  if (extension.empty()) {
    choice.problem = FormatProblem::no_extension;
    choice.words = "no extension to tell the format by";
  } else {
    choice.problem = FormatProblem::unknown_extension;
    choice.words = "unknown format '." + extension + "' (see qzmtool formats)";
  }
  return choice;
}

static char ascii_upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }

static bool contains_ignoring_case(const char* text, const char* upper_word) {
  const std::size_t length = std::strlen(upper_word);
  for (; *text != '\0'; ++text) {
    std::size_t i = 0;
    while (i < length && text[i] != '\0' && ascii_upper(text[i]) == upper_word[i]) ++i;
    if (i == length) return true;
  }
  return false;
}

InputFormat format_by_dos_name(const char* name) {
  if (contains_ignoring_case(name, ".ASC")) return FORMAT_ASC;
  if (contains_ignoring_case(name, ".3DS")) return FORMAT_3DS;
  return FORMAT_UNKNOWN;
}

InputFormat format_by_content(const std::string& path) {
  std::FILE* stream = std::fopen(path.c_str(), "rb");
  if (stream == nullptr) return FORMAT_UNKNOWN;
  unsigned char head[6] = {0, 0, 0, 0, 0, 0};
  const bool whole = std::fread(head, 1, sizeof head, stream) == sizeof head;
  // the size, so that two bytes that merely look like the id are not enough
  const bool sized = std::fseek(stream, 0, SEEK_END) == 0;
  const long size = sized ? std::ftell(stream) : -1;
  std::fclose(stream);
  if (!whole || head[0] != 0x4D || head[1] != 0x4D || size < 0) return FORMAT_UNKNOWN;
  const std::uint32_t length = static_cast<std::uint32_t>(head[2]) | static_cast<std::uint32_t>(head[3]) << 8 |
                               static_cast<std::uint32_t>(head[4]) << 16 | static_cast<std::uint32_t>(head[5]) << 24;
  return length >= 6 && length <= static_cast<unsigned long>(size) ? FORMAT_3DS : FORMAT_UNKNOWN;
}
