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

constexpr Axis MINUS_Y{1, -1};  // a Z-up format's front
constexpr Axis PLUS_Z{2, 1};    // a Y-up format's front

// 3D Studio's world is QZM's: Z up, front toward -Y, in the model's own units.
const FormatEntry OWN_FORMATS[] = {
    {"3ds", "qzm's own reader: 3D Studio mesh file", FORMAT_3DS, OWN_3DS, BY_CONTENT_TOO, 'z', FIXED, MINUS_Y, true,
     FIXED, 1.0, QZM_FORMAT_3DS},
    {"asc", "qzm's own reader: 3D Studio ASCII export", FORMAT_ASC, OWN_ASC, BY_NAME, 'z', FIXED, MINUS_Y, true, FIXED,
     1.0, QZM_FORMAT_ASC},
};

constexpr const char* IMPORTED = "model import library";

// A row of the import library's formats that are neither Y up nor FIXED.
FormatEntry imported(const char* name, char up, FormatConvention from, bool right_handed, FormatConvention unit_from) {
  return {name,         IMPORTED,  FORMAT_OTHER, IMPORT, BY_CONTENT_TOO, up, from, up == 'z' ? MINUS_Y : PLUS_Z,
          right_handed, unit_from, 1.0,          -1};
}
FormatEntry z_up(const char* name) { return imported(name, 'z', FIXED, true, FIXED); }

// The axes as the import library DELIVERS each format, which is not always
// the format's own: several importers turn their format's Z up to Y up on the
// root node themselves (3DS, ASE, DXF, IFC, MD2, MD3, MD5, MDC, MDL, IQM),
// and those of the left-handed formats (X, LWO, LWS, B3D) mirror them into
// the right hand, so those are Y up and right-handed here. Every extension
// not named takes Y up as the library delivers it: the format says nothing
// (OBJ, PLY, OFF, RAW, NFF), or it is Y up itself (AC3D, MS3D, X3D and VRML,
// Ogre, Irrlicht, Silo, BVH), or its importer turned it already. The import
// library knows each of them by its content too.
const FormatEntry IMPORTED_CONVENTIONS[] = {
    // the header's axis system (up, front and right with their signs, so it
    // may be left-handed) and its UnitScaleFactor, in centimeters
    imported("fbx", 'y', FROM_FILE, false, FROM_FILE),
    // <up_axis> and <unit meter>, which the import library puts on the root node
    imported("dae", 'y', FROM_FILE, true, FROM_FILE),
    imported("zae", 'y', FROM_FILE, true, FROM_FILE),
    // Y up and front toward +Z by glTF's definition; its meters are taken as they are
    imported("gltf", 'y', FIXED, true, FIXED),
    imported("glb", 'y', FIXED, true, FIXED),
    // Z up by the custom of the programs that write STL (slicers, CAD)
    z_up("stl"),
    // Blender's own world, front toward -Y (a standing figure stands, a torus
    // lying in Blender lies); the importer keeps it
    z_up("blend"),
    // Z up by their definitions (a printer's build plate); the importers keep it
    z_up("3mf"),
    z_up("amf"),
    // Valve's Z up (studiomdl); SMD's vertex animation shares it
    z_up("smd"),
    z_up("vta"),
    // trueSpace's Z up, objects and scenes
    z_up("cob"),
    z_up("scn"),
    // heights along Z, a terrain's ground in X and Y
    z_up("hmp"),
    // Z up, OpenGEX's default; the importer does not report a Metric that
    // says otherwise (--up does)
    z_up("ogex"),
};

// Formats the import library reads that have a reader of their own where the
// program was built with it: faster, and the same model.
struct OwnImported {
  const char* name;
  const char* description;
  FormatReader reader;
};
const OwnImported OWN_IMPORTED[] = {
    {"obj", "tinyobjloader: Wavefront OBJ", FormatReader::own_obj},
};

bool has_reader(const ConvertLibraries* libraries, FormatReader reader) {
  return libraries != nullptr && reader == FormatReader::own_obj && libraries->obj_file != nullptr;
}

// Y up as the import library delivers every other format; units as they are.
const FormatEntry IMPORTED_DEFAULT = imported("", 'y', FIXED, true, FIXED);

std::string lower_name(const std::string& name) {
  std::string lower = !name.empty() && name[0] == '.' ? name.substr(1) : name;
  for (char& c : lower) c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
  return lower;
}

bool imports(const std::vector<FormatEntry>& table) {
  return std::any_of(table.begin(), table.end(), [](const FormatEntry& e) { return e.reader == IMPORT; });
}

// The row of a format with a reader of its own, among the import library's
// extensions or without them.
void add_own_imported(const ConvertLibraries* libraries, std::vector<FormatEntry>* table) {
  for (const OwnImported& own : OWN_IMPORTED) {
    if (!has_reader(libraries, own.reader)) continue;
    FormatEntry* entry = nullptr;
    for (FormatEntry& row : *table) entry = row.name == own.name ? &row : entry;
    if (entry == nullptr) {
      table->push_back(imported_format(own.name));
      entry = &table->back();
      std::sort(table->begin() + static_cast<std::ptrdiff_t>(std::size(OWN_FORMATS)), table->end(),
                [](const FormatEntry& a, const FormatEntry& b) { return a.name < b.name; });
      for (FormatEntry& row : *table) entry = row.name == own.name ? &row : entry;
    }
    entry->reader = own.reader;
    entry->description = own.description;
  }
}

}  // namespace

std::vector<FormatEntry> format_table(const ConvertLibraries* libraries) {
  std::vector<FormatEntry> table(std::begin(OWN_FORMATS), std::end(OWN_FORMATS));
  if (libraries != nullptr && libraries->import_file != nullptr) {
    for (const std::string& extension : libraries->import_extensions()) {
      if (format_named(table, extension) != nullptr) continue;  // qzm's own readers read these
      table.push_back(imported_format(extension));
    }
  }
  add_own_imported(libraries, &table);
  return table;
}

FormatReader imported_reader(const ConvertLibraries* libraries, const std::string& extension) {
  for (const OwnImported& own : OWN_IMPORTED) {
    if (extension == own.name && has_reader(libraries, own.reader)) return own.reader;
  }
  return IMPORT;
}

FormatEntry imported_format(const std::string& extension) {
  FormatEntry entry = IMPORTED_DEFAULT;
  for (const FormatEntry& known : IMPORTED_CONVENTIONS) {
    if (extension == known.name) entry = known;
  }
  entry.name = extension;
  return entry;
}

std::vector<std::pair<std::string, AxisSystem>> imported_axes_by_extension() {
  std::vector<std::pair<std::string, AxisSystem>> rows;
  for (const FormatEntry& known : IMPORTED_CONVENTIONS) {
    if (known.up != IMPORTED_DEFAULT.up || known.front.index != IMPORTED_DEFAULT.front.index ||
        known.front.sign != IMPORTED_DEFAULT.front.sign) {
      rows.emplace_back(known.name, format_axes(known));
    }
  }
  return rows;
}

std::string format_up_words(const FormatEntry& entry) {
  const std::string up = std::string(1, entry.up) + " up";
  return entry.up_from == FROM_FILE ? up + " unless the file says" : up;
}

AxisSystem format_axes(const FormatEntry& entry) {
  const Axis up{entry.up == 'z' ? 2 : 1, 1};
  // right = up x front: for axes that are both unit vectors along two
  // different axes, the third axis with the sign of the cyclic order
  const int third = 3 - up.index - entry.front.index;
  const bool cyclic = (up.index + 1) % 3 == entry.front.index;
  const Axis right{third, (cyclic ? 1 : -1) * up.sign * entry.front.sign};
  return AxisSystem{right, entry.front, up};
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
