// The table of formats and the one decision of which format a file is.
#include "convert/formats.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "convert/convert_libraries.h"
#include "qzm/qzm.h"
#include "support/test_files.h"
#include "support/triangle.h"

namespace {

// An import library that reads these extensions (3ds among them, as
// Assimp's does); nothing is ever imported here.
ReadStatus no_import(const char*, AssimpReadInfo*, PlainModel*) { return READ_ERR_READ; }
std::vector<std::string> some_extensions() { return {"3ds", "fbx", "obj", "stl"}; }
const ConvertLibraries IMPORTING{no_import, nullptr, nullptr, some_extensions, nullptr, nullptr, nullptr, nullptr};

TEST(Formats, TheTableListsQzmsReadersFirstThenTheImportLibrarysWithTheirConventions) {
  const std::vector<FormatEntry> table = format_table(&IMPORTING);
  std::vector<std::string> names;
  for (const FormatEntry& entry : table) names.push_back(entry.name);
  // the import library's 3ds is qzm's own
  EXPECT_EQ(names, (std::vector<std::string>{"3ds", "asc", "fbx", "obj", "stl"}));
  EXPECT_EQ(table[0].reader, FormatReader::own_3ds);
  EXPECT_EQ(table[1].reader, FormatReader::own_asc);
  EXPECT_EQ(table[0].up, 'z');
  EXPECT_EQ(table[2].up_from, FormatConvention::from_file);  // fbx: the header's axis system
  EXPECT_EQ(table[2].unit_from, FormatConvention::from_file);
  EXPECT_EQ(table[3].up, 'y');  // obj: as the import library delivers it
  EXPECT_EQ(table[4].up, 'z');  // stl: by custom
  EXPECT_EQ(format_table(nullptr).size(), 2u);

  FormatEntry entry;
  ASSERT_TRUE(format_of_public_number(QZM_FORMAT_3DS, &entry));
  EXPECT_EQ(entry.format, FORMAT_3DS);
  ASSERT_TRUE(format_of_public_number(QZM_FORMAT_ASC, &entry));
  EXPECT_EQ(entry.format, FORMAT_ASC);
  EXPECT_FALSE(format_of_public_number(QZM_FORMAT_AUTO, &entry));
  EXPECT_FALSE(format_of_public_number(3, &entry));
  ASSERT_NE(format_named(table, ".OBJ"), nullptr);
  EXPECT_EQ(format_named(table, ".OBJ")->name, "obj");
  EXPECT_EQ(format_named(table, "."), nullptr);
  EXPECT_EQ(format_named(table, "ply"), nullptr);
}

TEST(Formats, EachFormatsAxesAreAsTheImportLibraryDeliversThem) {
  // a point 1 to the right, 2 toward the front and 3 up, in the source's
  // coordinates, lands at QZM's (1, -2, 3) whatever the format's axes
  const struct {
    const char* extension;
    char up;
    Point3d source;
  } cases[] = {
      {"blend", 'z', {1, -2, 3}},  // Blender's world is QZM's: the importer keeps it
      {"stl", 'z', {1, -2, 3}},
      {"3mf", 'z', {1, -2, 3}},
      {"amf", 'z', {1, -2, 3}},
      {"smd", 'z', {1, -2, 3}},
      {"ogex", 'z', {1, -2, 3}},
      {"gltf", 'y', {1, 3, 2}},  // Y up, front toward +Z
      {"obj", 'y', {1, 3, 2}},
      {"ply", 'y', {1, 3, 2}},
      // Z up by their definitions, turned to Y up by their importers already
      {"dxf", 'y', {1, 3, 2}},
      {"ifc", 'y', {1, 3, 2}},
      {"md2", 'y', {1, 3, 2}},
      // left-handed, mirrored into the right hand by their importers already
      {"x", 'y', {1, 3, 2}},
      {"lwo", 'y', {1, 3, 2}},
      {"", 'y', {1, 3, 2}},  // told by its content
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.extension);
    const FormatEntry entry = imported_format(c.extension);
    EXPECT_EQ(entry.up, c.up);
    EXPECT_EQ(entry.reader, FormatReader::import_library);
    const Affine change = change_of_axes(format_axes(entry), entry.meters_per_unit);
    EXPECT_FALSE(mirrors(change));
    const Point3d qzm = applied(change, c.source);
    EXPECT_EQ(qzm.x, 1.0);
    EXPECT_EQ(qzm.y, -2.0);  // the front toward -Y
    EXPECT_EQ(qzm.z, 3.0);
  }
  // a file told by its content picks from the formats that are not Y up
  std::vector<std::string> named;
  for (const auto& row : imported_axes_by_extension()) named.push_back(row.first);
  EXPECT_NE(std::find(named.begin(), named.end(), "stl"), named.end());
  EXPECT_NE(std::find(named.begin(), named.end(), "blend"), named.end());
  EXPECT_EQ(std::find(named.begin(), named.end(), "gltf"), named.end());
  EXPECT_EQ(std::find(named.begin(), named.end(), "fbx"), named.end());
}

TEST(Formats, TheNameThenTheCallersFormatThenTheFirstBytesAsTheCallerAllows) {
  ScratchDir dir;
  dir.write("chunk", triangle_3ds());
  dir.write("chunk.dat", triangle_3ds());
  dir.write("junk", std::string("solid x\n"));
  // a main chunk longer than the file is no 3DS file
  dir.write("short", hex_bytes("4D 4D 40 00 00 00 00 00"));
  const std::vector<FormatEntry> importing = format_table(&IMPORTING);
  const std::vector<FormatEntry> own_only = format_table(nullptr);
  using enum FormatProbe;
  const struct {
    const char* name;
    std::string path;
    const char* format;
    FormatProbe probe;
    const std::vector<FormatEntry>* table;
    InputFormat expected;
    const char* read_as;
    const char* told_by;
    const char* words;
  } cases[] = {
      {"by extension, any case", "a.OBJ", "", never, &importing, FORMAT_OTHER, "", "obj", ""},
      {"3ds is qzm's", "a.3Ds", "", never, &importing, FORMAT_3DS, "", "3ds", ""},
      {"the extension wins over the format", "a.asc", "obj", never, &importing, FORMAT_ASC, "", "asc", ""},
      {"the caller's format for another extension", "a.dat", "obj", never, &importing, FORMAT_OTHER, "obj", "obj", ""},
      {"the caller's 3ds", "a.dat", "3DS", never, &importing, FORMAT_3DS, "", "3ds", ""},
      {"unknown extension", "a.dat", "", never, &importing, FORMAT_UNKNOWN, "", "",
       "unknown format '.dat' (see qzmtool formats)"},
      {"no extension, not probed", "a", "", never, &importing, FORMAT_UNKNOWN, "", "",
       "no extension to tell the format by"},
      {"a hidden file has no extension", ".obj", "", never, &importing, FORMAT_UNKNOWN, "", "",
       "no extension to tell the format by"},
      {"a 3DS main chunk", dir.file("chunk"), "", without_extension, &importing, FORMAT_3DS, "", "", ""},
      {"anything else to the import library", dir.file("junk"), "", without_extension, &importing, FORMAT_OTHER, "", "",
       ""},
      {"a chunk longer than the file", dir.file("short"), "", without_extension, &importing, FORMAT_OTHER, "", "", ""},
      {"no import library", dir.file("junk"), "", without_extension, &own_only, FORMAT_UNKNOWN, "", "",
       "no extension to tell the format by"},
      {"an extension is not probed", dir.file("chunk.dat"), "", without_extension, &importing, FORMAT_UNKNOWN, "", "",
       "unknown format '.dat' (see qzmtool formats)"},
      {"unless any name is", dir.file("chunk.dat"), "", any_name, &importing, FORMAT_3DS, "", "", ""},
      {"a missing file", dir.file("none"), "", without_extension, &own_only, FORMAT_UNKNOWN, "", "",
       "no extension to tell the format by"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FormatQuestion question;
    question.path = c.path;
    question.format = c.format;
    question.probe = c.probe;
    question.table = c.table;
    const FormatChoice choice = convert_choose_format(question);
    EXPECT_EQ(choice.format, c.expected);
    EXPECT_EQ(choice.read_as, c.read_as);
    EXPECT_EQ(choice.told_by, c.told_by);
    EXPECT_EQ(choice.words, c.words);
    EXPECT_EQ(choice.problem == FormatProblem::none, std::string(c.words).empty());
  }
  // the bytes may be read from another file than the name tells, as qzm finds it
  FormatQuestion found;
  found.path = "CHUNK";
  found.content_path = dir.file("chunk");
  found.probe = without_extension;
  found.table = &own_only;
  EXPECT_EQ(convert_choose_format(found).format, FORMAT_3DS);
}

TEST(Formats, QzmsDosRuleFindsEitherExtensionAnywhereAscWinning) {
  EXPECT_EQ(format_by_dos_name("box.3ds"), FORMAT_3DS);
  EXPECT_EQ(format_by_dos_name("BOX.3DS.OLD"), FORMAT_3DS);
  EXPECT_EQ(format_by_dos_name("a.asc.3ds"), FORMAT_ASC);
  EXPECT_EQ(format_by_dos_name("model.dat"), FORMAT_UNKNOWN);
}

}  // namespace
