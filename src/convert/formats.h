// The input formats, in one table: each format's name, the extensions that
// tell it, the reader that reads it, how a file of it is recognised, and the
// axes and unit its positions come in. Every front end asks here which
// format a file is and how to read it.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "convert/convert.h"
#include "readers/source_axes.h"  // Axis, AxisSystem

struct ConvertLibraries;

enum class FormatReader : std::uint8_t {
  own_3ds,         // qzm's 3DS reader
  own_asc,         // qzm's ASC reader
  import_library,  // the model import library (ConvertLibraries::import_file)
  own_obj,         // OBJ's own reader (ConvertLibraries::obj_file)
};

// How a file is recognised as the format, besides its extension.
enum class FormatDetection : std::uint8_t {
  name,             // by its name alone
  name_or_content,  // also by its first bytes, when the name has no extension
};

// Where a source's up axis or unit comes from.
enum class FormatConvention : std::uint8_t {
  fixed,      // always the value given in the table
  from_file,  // as the file declares it, else the value given in the table
};

struct FormatEntry {
  std::string name;         // the extension that names it for --format: "3ds", "obj", ...
  const char* description;  // as qzmtool formats lists it
  InputFormat format;
  FormatReader reader;
  FormatDetection detection;
  // the source's axes and unit as the import library delivers them, before
  // the turn to QZM's world (Z up, front toward -Y, right-handed)
  char up;  // 'z' or 'y'
  FormatConvention up_from;
  // the way the front faces, toward a viewer who looks at it: +Z for a Y-up
  // format, -Y for a Z-up one, unless the format defines another
  Axis front;
  bool right_handed;  // false where the file may declare the other hand (FBX)
  FormatConvention unit_from;
  double meters_per_unit;  // 1 for a file that declares no unit: taken as it is
  int public_number;       // QZM_FORMAT_* of include/qzm/qzm.h; -1 for none
};

// Every format this program reads: 3ds and asc, then each extension the
// import library of libraries lists (none when libraries is null or has no
// import library), sorted.
std::vector<FormatEntry> format_table(const ConvertLibraries* libraries);

// The axes an entry says: its up, its front and the right between them.
AxisSystem format_axes(const FormatEntry& entry);

// Its up axis in words, as qzmtool formats lists it: "z up", "y up", or
// "y up unless the file says" for a format whose files may declare theirs.
std::string format_up_words(const FormatEntry& entry);

// The entry of a format the import library reads by this extension (lower
// case, no dot): its row of the table, or Y up as the library delivers it
// for an extension the table does not name ("" for one told by content).
FormatEntry imported_format(const std::string& extension);

// Which reader reads a file the import library would read as extension:
// OBJ's own where libraries has it, else the import library.
FormatReader imported_reader(const ConvertLibraries* libraries, const std::string& extension);

// The extensions whose axes are not the import library's Y up, each with its
// axes: for a file the import library tells by its content.
std::vector<std::pair<std::string, AxisSystem>> imported_axes_by_extension();

// The entry of table named name (an extension, any case, with or without its
// dot); null for none.
const FormatEntry* format_named(const std::vector<FormatEntry>& table, const std::string& name);
// the entry would outlive a table made for the call
const FormatEntry* format_named(std::vector<FormatEntry>&& table, const std::string& name) = delete;

// The entry of a public number (QZM_FORMAT_3DS, QZM_FORMAT_ASC); false for
// any other number, QZM_FORMAT_AUTO included.
bool format_of_public_number(int number, FormatEntry* entry);

// What the name and the first bytes of a file may tell.
enum class FormatProbe : std::uint8_t {
  never,              // the name and the caller's format alone
  without_extension,  // the first bytes of a name without an extension
  any_name,           // the first bytes of a name whose extension tells nothing
};

struct FormatQuestion {
  std::string path;    // the file's name
  std::string format;  // the format the caller names (--format, read_as), or ""
  FormatProbe probe = FormatProbe::never;
  // the file whose first bytes are read; "" for path
  std::string content_path;
  // the formats there are: format_table of the program's libraries
  const std::vector<FormatEntry>* table = nullptr;
};

enum class FormatProblem : std::uint8_t {
  none,
  no_extension,       // nothing told the format, and the name has no extension
  unknown_extension,  // nothing told the format, and the name's extension is no format's
};

struct FormatChoice {
  InputFormat format = FORMAT_UNKNOWN;
  // FORMAT_OTHER: the extension the import library reads the file as, when
  // its name does not say it; "" when the name does or the import library
  // is to recognise the file itself
  std::string read_as;
  // the extension that told the format (the name's or the caller's); "" when
  // the first bytes did or nothing could
  std::string told_by;
  FormatProblem problem = FormatProblem::none;
  std::string words;  // the problem in words; "" for none
};

// Which format a file is and how to read it: by its extension, then by the
// format the caller names, then, as probe allows, by its first bytes (the
// 3D Studio main chunk), and a name without an extension is left to the
// import library's own detection when there is one.
FormatChoice convert_choose_format(const FormatQuestion& question);

// qzm's test of a name: ".3DS" or ".ASC" anywhere in it, in any case, ".ASC"
// winning; FORMAT_UNKNOWN for neither.
InputFormat format_by_dos_name(const char* name);

// The format the first bytes of a file tell: FORMAT_3DS for the 3D Studio
// main chunk (id 0x4D4D and a length from its own six bytes up to the file's
// size); FORMAT_UNKNOWN otherwise, also when the file does not open. Other
// formats are left to the import library, which knows its own signatures.
InputFormat format_by_content(const std::string& path);
