// The import library alone, in one process: reads every file named on the
// command line as qzmtool's reader asks it to (structure validated once, then
// triangulated), one importer per file, and writes nothing. The floor that a
// batch of conversions is measured against.
#include <assimp/config.h>
#include <assimp/postprocess.h>
#include <assimp/scene.h>
#include <assimp/Importer.hpp>

#include <cstdio>

int main(int argc, char** argv) {
  int failed = 0;
  for (int i = 1; i < argc; ++i) {
    Assimp::Importer importer;
    importer.SetPropertyBool(AI_CONFIG_IMPORT_NO_SKELETON_MESHES, true);
    const aiScene* scene = importer.ReadFile(argv[i], aiProcess_ValidateDataStructure);
    if (scene != nullptr) scene = importer.ApplyPostProcessing(aiProcess_Triangulate);
    if (scene == nullptr) {
      std::fprintf(stderr, "%s: %s\n", argv[i], importer.GetErrorString());
      failed = 1;
    }
  }
  return failed;
}
