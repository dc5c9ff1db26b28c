// qzmtool export: the QZM file as a scene of one mesh, handed to the import
// library's exporter in memory and written through the safe replacement.
#include "export_model.h"

#include <cmath>
#include <cstdio>
#include <memory>
#include <numeric>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#ifdef QZM_WITH_ASSIMP
#include <assimp/config.h>
#include <assimp/material.h>
#include <assimp/scene.h>
#include <assimp/Exporter.hpp>
#endif

#include "convert/convert_libraries.h"
#include "convert/formats.h"
#include "convert/naming.h"
#include "convert/options.h"
#include "model_input.h"
#include "output_file.h"
#include "output_text.h"
#include "platform/file_replace.h"
#include "writer/qzm_file.h"

namespace {

struct ExportTarget {
  const char* extension;
  const char* exporter;  // the exporter's id
};

// STL and PLY binary: smaller, and no digits to lose; OBJ without a
// material library, as a QZM file has no materials to put in one.
constexpr ExportTarget TARGETS[] = {
    {"gltf", "gltf2"}, {"glb", "glb2"}, {"obj", "objnomtl"}, {"stl", "stlb"}, {"ply", "plyb"}};
constexpr const char* TARGET_WORDS = ".gltf (with its .bin beside it), .glb, .obj, .stl or .ply";

const ExportTarget* target_of(const std::string& extension) {
  for (const ExportTarget& target : TARGETS) {
    if (extension == target.extension) return &target;
  }
  return nullptr;
}

#ifdef QZM_WITH_ASSIMP

// One exported vertex per QZM vertex and distinct texture pair of its
// corners: the first pair keeps the vertex, each other pair gets a copy at
// the end, so a format with one pair per vertex loses none, and a file whose
// vertices each have one pair keeps its order and count.
struct SplitMesh {
  std::vector<std::uint32_t> vertex;   // the QZM vertex of each exported one
  std::vector<std::uint16_t> pair;     // its texture bytes, u low; 0 when no corner uses it
  std::vector<std::uint32_t> corners;  // three per face
};

SplitMesh split_by_pairs(const QzmFile& file) {
  const std::size_t vertices = file.positions.size() / 3;
  SplitMesh mesh;
  mesh.vertex.resize(vertices);
  std::iota(mesh.vertex.begin(), mesh.vertex.end(), 0u);
  mesh.pair.assign(vertices, 0);
  mesh.corners.reserve(file.faces.size());
  std::vector<bool> assigned(vertices, false);
  std::unordered_map<std::uint32_t, std::uint32_t> copies;  // vertex << 16 | pair: the copy
  for (std::size_t i = 0; i < file.faces.size(); ++i) {
    const std::uint32_t vertex = file.faces[i];
    if (!file.texture_flag) {
      mesh.corners.push_back(vertex);
      continue;
    }
    const auto pair = static_cast<std::uint16_t>(file.texcoords[2 * i] | file.texcoords[2 * i + 1] << 8);
    if (!assigned[vertex] || mesh.pair[vertex] == pair) {
      assigned[vertex] = true;
      mesh.pair[vertex] = pair;
      mesh.corners.push_back(vertex);
      continue;
    }
    const auto [at, added] = copies.try_emplace(vertex << 16 | pair, static_cast<std::uint32_t>(mesh.vertex.size()));
    if (added) {
      mesh.vertex.push_back(vertex);
      mesh.pair.push_back(pair);
    }
    mesh.corners.push_back(at->second);
  }
  return mesh;
}

// A texture byte's coordinate: b / 255 rounded up to a multiple of 2^-24. At
// least b / 255, so it truncates back to b; and 1 - t is exact, so a format
// that counts v from the top (glTF) flips it and back without a loss.
float texture_coordinate(std::uint8_t byte) {
  return static_cast<float>(std::ceil(byte * 16777216.0 / 255.0) / 16777216.0);
}

// From QZM's world (Z up, front toward -Y, right-handed) to the target's: a
// Y-up format takes (x, y, z) -> (x, z, -y), the inverse of the reader's
// turn; a left-handed one mirrors x.
struct TargetAxes {
  bool y_up = false;
  bool mirror = false;
};

aiVector3D turned(const TargetAxes& axes, double x, double y, double z) {
  const auto fx = static_cast<float>(axes.mirror ? -x : x);
  const auto fy = static_cast<float>(y);
  const auto fz = static_cast<float>(z);
  return axes.y_up ? aiVector3D(fx, fz, -fy) : aiVector3D(fx, fy, fz);
}

std::unique_ptr<aiScene> scene_of(const QzmFile& file, const std::string& name, std::int32_t scale,
                                  const TargetAxes& axes) {
  const SplitMesh split = split_by_pairs(file);
  auto scene = std::make_unique<aiScene>();
  auto* mesh = new aiMesh;
  scene->mMeshes = new aiMesh* [1] { mesh };
  scene->mNumMeshes = 1;
  // nothing named as the output may be: a glTF file's buffer takes its name
  // unless a name in the file has it already
  scene->mMaterials = new aiMaterial* [1] { new aiMaterial };
  scene->mNumMaterials = 1;
  scene->mRootNode = new aiNode(name);
  scene->mRootNode->mMeshes = new unsigned[1]{0};
  scene->mRootNode->mNumMeshes = 1;

  mesh->mPrimitiveTypes = aiPrimitiveType_TRIANGLE;
  mesh->mMaterialIndex = 0;
  const auto count = static_cast<unsigned>(split.vertex.size());
  mesh->mNumVertices = count;
  mesh->mVertices = new aiVector3D[count];
  mesh->mNormals = new aiVector3D[count];
  if (file.texture_flag) {
    mesh->mTextureCoords[0] = new aiVector3D[count];
    mesh->mNumUVComponents[0] = 2;
  }
  const double divisor = scale;
  for (unsigned i = 0; i < count; ++i) {
    const std::size_t v = 3 * static_cast<std::size_t>(split.vertex[i]);
    mesh->mVertices[i] =
        turned(axes, file.positions[v] / divisor, file.positions[v + 1] / divisor, file.positions[v + 2] / divisor);
    // stored as 256 times the unit normal, truncated: made unit again
    const double n[3] = {file.vertex_normals[v] / 256.0, file.vertex_normals[v + 1] / 256.0,
                         file.vertex_normals[v + 2] / 256.0};
    const double length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    const double by = length > 0 ? length : 1.0;
    mesh->mNormals[i] = turned(axes, n[0] / by, n[1] / by, n[2] / by);
    if (file.texture_flag) {
      const std::uint16_t pair = split.pair[i];
      mesh->mTextureCoords[0][i] = aiVector3D(texture_coordinate(static_cast<std::uint8_t>(pair & 0xFF)),
                                              texture_coordinate(static_cast<std::uint8_t>(pair >> 8)), 0.0f);
    }
  }
  const auto faces = static_cast<unsigned>(split.corners.size() / 3);
  mesh->mNumFaces = faces;
  mesh->mFaces = new aiFace[faces];
  for (unsigned f = 0; f < faces; ++f) {
    const std::uint32_t* corner = &split.corners[3 * static_cast<std::size_t>(f)];
    aiFace& face = mesh->mFaces[f];
    face.mNumIndices = 3;
    // a mirror turns the faces inside out unless their corners turn too
    face.mIndices = axes.mirror ? new unsigned[3]{corner[0], corner[2], corner[1]}
                                : new unsigned[3]{corner[0], corner[1], corner[2]};
  }
  return scene;
}

std::string file_name_of(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string folder_of(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? "" : path.substr(0, slash + 1);
}

int fail(const std::string& words) {
  std::fprintf(stderr, "qzmtool: %s\n", line_text(words).c_str());
  return 1;
}

int export_with_library(const QzmFile& file, const char* qzm_path, const std::string& out, const ExportTarget& target,
                        std::int32_t scale) {
  // the up axis and hand of the format as the input side knows them
  const std::vector<FormatEntry> table = format_table(convert_libraries());
  const FormatEntry* entry = format_named(table, target.extension);
  TargetAxes axes;
  if (entry != nullptr) axes = TargetAxes{entry->up == 'y', !entry->right_handed};

  // the input's whole name, extension and all, which the output's stem is not
  const std::unique_ptr<aiScene> scene = scene_of(file, file_name_of(qzm_path), scale, axes);
  Assimp::Exporter exporter;
  Assimp::ExportProperties properties;
  // the name the exporter gives the files beside the first (a glTF's .bin)
  const std::string out_name = file_name_of(out);
  properties.SetPropertyString(AI_CONFIG_EXPORT_BLOB_NAME, out_name);
  const aiExportDataBlob* blob = exporter.ExportToBlob(scene.get(), target.exporter, 0, &properties);
  if (blob == nullptr) {
    std::string why = exporter.GetErrorString();
    if (why.empty())
      why = file.faces.empty() ? "the exporter writes no model without faces" : "the exporter gave no reason";
    return fail("cannot export " + std::string(qzm_path) + " as ." + target.extension + ": " + why);
  }

  // every file is checked against the input before the first is written
  std::vector<std::pair<std::string, const aiExportDataBlob*>> files;
  for (const aiExportDataBlob* at = blob; at != nullptr; at = at->next) {
    const std::string name = at == blob ? out_name : at->name.C_Str();
    if (name.empty() || name.find('/') != std::string::npos) {
      return fail("cannot export " + std::string(qzm_path) + ": the exporter named a file '" + name + "'");
    }
    files.emplace_back(at == blob ? out : folder_of(out) + name, at);
  }
  for (const auto& [path, data] : files) {
    if (replace_would_overwrite(qzm_path, path.c_str())) return fail("cannot write " + path + ": it is the input");
  }
  // the files beside first, so that the main file never names a missing one
  for (auto at = files.rbegin(); at != files.rend(); ++at) {
    const aiExportDataBlob* data = at->second;
    const std::string failure = write_output_file(
        at->first, qzm_path, [data](std::FILE* stream) { std::fwrite(data->data, 1, data->size, stream); });
    if (!failure.empty()) return fail(failure);
  }
  return 0;
}

#endif

}  // namespace

int export_command(const char* qzm_path, const char* out_path, std::int32_t scale) {
  const std::string out = out_path;
  const std::string extension = extension_of(out);
  const ExportTarget* target = target_of(extension);
  if (target == nullptr) {
    const std::string what = extension.empty() ? out + " has no extension to tell the format: export writes "
                                               : "'." + extension + "' is not a format export writes: it writes ";
    return tool_usage_error(COMMAND_EXPORT, what + TARGET_WORDS);
  }
  QzmFile file;
  if (qzm_read_file(qzm_path, &file) != QZM_READ_OK) {
    std::fprintf(stderr, "qzmtool: %s\n", line_text(cannot_read(qzm_path, qzm_path)).c_str());
    return 1;
  }
  if (!qzm_file_faults(file, 0).empty()) {
    std::fprintf(stderr, "qzmtool: %s is not a valid QZM file (see qzmtool info)\n", line_text(qzm_path).c_str());
    return 1;
  }
#ifdef QZM_WITH_ASSIMP
  return export_with_library(file, qzm_path, out, *target, scale);
#else
  (void)scale;
  std::fprintf(stderr, "qzmtool: export writes through the model import library, which this qzmtool lacks\n");
  return 1;
#endif
}
