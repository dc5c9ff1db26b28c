// Both readers keep each object's name on the object.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mesh/mesh_store.h"
#include "model_builder.h"
#include "readers/read_3ds.h"
#include "readers/read_asc.h"
#include "support/test_files.h"

namespace {

BuildObject triangle(const std::string& name) { return {name, {0, 0, 0, 1, 0, 0, 0, 1, 0}, {0, 1, 2}, {}}; }

// Names in file order ("(none)" for an object without one).
std::vector<std::string> names_read(const std::string& file, const Bytes& bytes) {
  ScratchDir dir;
  dir.write(file, bytes);
  MeshStore store;
  int texture = 0;
  const std::string path = dir.file(file);
  const ReadStatus status = file.ends_with(".3DS") ? read_3ds_file(path.c_str(), &store, &texture)
                                                   : read_asc_file(path.c_str(), &store, &texture);
  EXPECT_EQ(status, READ_OK);
  std::vector<std::string> names;
  for (const MeshObject* o = store.object_list; o != nullptr; o = o->next) {
    names.insert(names.begin(), o->name != nullptr ? o->name : "(none)");
  }
  return names;
}

Bytes text_bytes(const std::string& text) { return Bytes(text.begin(), text.end()); }

TEST(ObjectNames, BothFormatsNameObjectsInFileOrder) {
  const std::vector<BuildObject> model = {triangle("BOX"), triangle("Cone 2"), triangle("x")};
  const std::vector<std::string> expected = {"BOX", "Cone 2", "x"};
  EXPECT_EQ(names_read("IN.3DS", build_3ds(model)), expected);
  EXPECT_EQ(names_read("IN.ASC", text_bytes(build_asc(model))), expected);
}

TEST(ObjectNames, A3dsNameCoversEveryMeshAfterIt) {
  // a mesh before any name, then named-object chunk "A" holding two meshes
  const Bytes file = hex_bytes(
      "4D 4D 1E 00 00 00"  // main chunk, 30 bytes
      "00 41 06 00 00 00"  // triangle mesh, empty
      "00 40 12 00 00 00"  // named object, 18 bytes
      "41 00"              // "A"
      "00 41 06 00 00 00"  // triangle mesh
      "00 41 06 00 00 00"  // triangle mesh
  );
  EXPECT_EQ(names_read("IN.3DS", file), (std::vector<std::string>{"(none)", "A", "A"}));
}

TEST(ObjectNames, AnAscNameIsUsedOnceAndLosesQuotesAndBlanks) {
  const std::string text =
      "Named object: \"Front\"  \r\n"
      "Tri-mesh, Vertices: 0     Faces: 0\r\n"
      "Tri-mesh, Vertices: 0     Faces: 0\r\n"
      "Named object:\tBack\r\n"
      "Tri-mesh, Vertices: 0     Faces: 0\r\n";
  EXPECT_EQ(names_read("IN.ASC", text_bytes(text)), (std::vector<std::string>{"Front", "(none)", "Back"}));
}

}  // namespace
