// Files a model names are read from its own folder and below only, unless
// external files are allowed: a model from elsewhere must not turn a file it
// points at into coordinates.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "assimp/gltf_fixture.h"
#include "mesh/plain_model.h"
#include "readers/read_assimp.h"
#include "support/test_files.h"

namespace {

namespace fs = std::filesystem;

// The working folder for the length of a scope: Assimp resolves an absolute
// buffer path as it stands only for a model named without its folder.
class InFolder {
 public:
  explicit InFolder(const std::string& folder) : before_(fs::current_path()) { fs::current_path(folder); }
  ~InFolder() { fs::current_path(before_); }
  InFolder(const InFolder&) = delete;
  InFolder& operator=(const InFolder&) = delete;

 private:
  fs::path before_;
};

// One triangle whose buffer lies in a file of its own, at uri.
std::string gltf_with_buffer(const std::string& uri, Bytes* bin) {
  const GltfMesh triangle{{0, 0, 0, 1, 0, 0, 0, 1, 0}, {}, {}, 4};
  std::string json = gltf_text({triangle}, R"([{"mesh":0}])", "[0]", bin);
  json.insert(json.size() - 3, ",\"uri\":\"" + uri + "\"");  // into the one buffer
  return json;
}

// root/
//   secret.bin, x.mtl      outside the model's folder
//   model/                 the model's folder
//     sub/b.bin            below it
//     link.bin -> ../secret.bin
//   alias -> model         the same folder by another name
struct Tree {
  ScratchDir root;
  std::string model = root.file("model");
  Tree() {
    Bytes bin;
    gltf_with_buffer("", &bin);
    fs::create_directories(model + "/sub");
    root.write("secret.bin", bin);
    root.write("model/sub/b.bin", bin);
    root.write("x.mtl", std::string("newmtl red\nKd 1 0 0\n"));
    fs::create_symlink("../secret.bin", model + "/link.bin");
    fs::create_symlink("model", root.file("alias"));
  }
};

enum class Named { in_folder, by_alias, bare };  // root/model/m, root/alias/m, or m from root/model

TEST(AssimpExternalFiles, OnlyTheModelsFolderUnlessAllowed) {
  Tree tree;
  const std::string secret = tree.root.file("secret.bin");
  const struct {
    const char* label;
    const char* file;  // in the model's folder
    std::string text;  // a glTF's buffer uri, or an OBJ
    Named named;
    std::string refused;  // the name a read without permission refuses; "" for none
    bool reads_without;   // the model reads (its triangle) without permission,
    bool reads_with;      // and with it
  } cases[] = {
      {"up and out", "m.gltf", "../secret.bin", Named::in_folder, "../secret.bin", false, true},
      {"absolute", "m.gltf", secret, Named::bare, secret, false, true},
      // Assimp 5.2 takes a file URI for a name below the folder, and finds nothing there
      {"file URI", "m.gltf", "file://" + secret, Named::bare, "", false, false},
      {"below", "m.gltf", "sub/b.bin", Named::in_folder, "", true, true},
      {"below, by another name for the folder", "m.gltf", "sub/b.bin", Named::by_alias, "", true, true},
      {"a link that leads out", "m.gltf", "link.bin", Named::in_folder, "link.bin", false, true},
      // the model does without its materials
      {"materials", "m.obj", "mtllib ../x.mtl\nv 0 0 0\nv 1 0 0\nv 0 1 0\nusemtl red\nf 1 2 3\n", Named::in_folder,
       "../x.mtl", true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    Bytes unused;
    const bool obj = std::string(c.file).ends_with(".obj");
    tree.root.write(std::string("model/") + c.file, obj ? c.text : gltf_with_buffer(c.text, &unused));
    const std::string path = c.named == Named::bare       ? c.file
                             : c.named == Named::by_alias ? tree.root.file("alias/") + c.file
                                                          : tree.model + "/" + c.file;
    const InFolder folder(tree.model);
    for (const bool allowed : {false, true}) {
      SCOPED_TRACE(allowed ? "allowed" : "not allowed");
      AssimpReadInfo info;
      info.allow_external_files = allowed;
      PlainModel model;
      const ReadStatus status = read_assimp_plain(path.c_str(), &info, &model);
      const bool refused = !allowed && !c.refused.empty();
      const bool reads = allowed ? c.reads_with : c.reads_without;
      EXPECT_EQ(info.refused_files, refused ? std::vector<std::string>{c.refused} : std::vector<std::string>{});
      EXPECT_EQ(status, reads ? READ_OK : READ_ERR_READ) << info.error;
      EXPECT_EQ(plain_face_count(model), reads ? 1u : 0u);
      // a failure names the file it missed
      const std::string named = refused ? "refused to read '" + c.refused +
                                              "': outside the model's folder (allow it with --allow-external-files)"
                                        : c.text;
      if (!reads) {
        EXPECT_NE(info.error.find(named), std::string::npos) << info.error;
      }
    }
  }
}

#ifdef QZMTOOL_BINARY
TEST(AssimpExternalFiles, QzmtoolNamesTheRefusedFileAndReadsItWhenAllowed) {
  Tree tree;
  Bytes unused;
  tree.root.write("model/m.gltf", gltf_with_buffer("../secret.bin", &unused));
  const RunResult refused = run_program(tree.model, {QZMTOOL_BINARY, "convert", "-q", "m.gltf"});
  EXPECT_EQ(refused.status, 1);
  EXPECT_NE(refused.err.find("m.gltf: error: refused to read '../secret.bin': outside the model's folder "
                             "(allow it with --allow-external-files)"),
            std::string::npos)
      << refused.err;
  EXPECT_FALSE(fs::exists(tree.model + "/m.qzm"));
  const RunResult allowed =
      run_program(tree.model, {QZMTOOL_BINARY, "convert", "-q", "--allow-external-files", "m.gltf"});
  EXPECT_EQ(allowed.status, 0) << allowed.err;
  EXPECT_TRUE(fs::exists(tree.model + "/m.qzm"));
}
#endif

}  // namespace
