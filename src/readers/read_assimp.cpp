// Assimp scenes into the mesh store; the rules are in read_assimp.h.
#include "readers/read_assimp.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <exception>
#include <new>
#include <unordered_map>
#include <utility>

#include <assimp/DefaultLogger.hpp>
#include <assimp/IOStream.hpp>
#include <assimp/IOSystem.hpp>
#include <assimp/Importer.hpp>
#include <assimp/MemoryIOWrapper.h>
#include <assimp/config.h>
#include <assimp/postprocess.h>
#include <assimp/scene.h>

#include "mesh/mesh_store.h"
#include "mesh/plain_model.h"
#include "mesh/real_convert.h"

namespace {

// Row-major affine transform in double, so a chain of node transforms rounds
// once, when a coordinate becomes a single.
struct Transform {
  double m[3][4];
  bool identity;
};

Transform identity_transform() {
  Transform t{};
  for (int r = 0; r < 3; ++r) t.m[r][r] = 1.0;
  t.identity = true;
  return t;
}

bool exactly_identity(const aiMatrix4x4& m) {
  for (unsigned r = 0; r < 4; ++r) {
    for (unsigned c = 0; c < 4; ++c) {
      if (m[r][c] != (r == c ? 1.0f : 0.0f)) return false;
    }
  }
  return true;
}

// parent * local: the node's transform applies first.
Transform combine(const Transform& parent, const aiMatrix4x4& local) {
  const double l[3][4] = {{local.a1, local.a2, local.a3, local.a4},
                          {local.b1, local.b2, local.b3, local.b4},
                          {local.c1, local.c2, local.c3, local.c4}};
  if (exactly_identity(local)) return parent;
  Transform t{};
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 4; ++c) {
      double sum = parent.m[r][0] * l[0][c] + parent.m[r][1] * l[1][c] + parent.m[r][2] * l[2][c];
      if (c == 3) sum += parent.m[r][3];
      t.m[r][c] = sum;
    }
  }
  t.identity = false;
  return t;
}

bool mirrors(const Transform& t) {
  const auto& m = t.m;
  const double det = m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
                     m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
                     m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
  return det < 0.0;
}

Vector3 transformed(const Transform& t, const aiVector3D& p) {
  if (t.identity) return Vector3{p.x, p.y, p.z};
  float out[3];
  for (int r = 0; r < 3; ++r) {
    out[r] = to_single(t.m[r][0] * p.x + t.m[r][1] * p.y + t.m[r][2] * p.z + t.m[r][3]);
  }
  return Vector3{out[0], out[1], out[2]};
}

std::uint32_t float_bits(float value) {
  std::uint32_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}

// What makes two corners one vertex: the bits of position, first texture
// pair and normal (zero for what the mesh lacks).
using CornerKey = std::array<std::uint32_t, 8>;

struct CornerKeyHash {
  std::size_t operator()(const CornerKey& key) const {
    std::uint64_t h = 1469598103934665603ull;
    for (const std::uint32_t word : key) h = (h ^ word) * 1099511628211ull;
    return static_cast<std::size_t>(h ^ (h >> 32));
  }
};

CornerKey corner_key(const aiMesh* mesh, unsigned vertex) {
  CornerKey key{};
  const aiVector3D& p = mesh->mVertices[vertex];
  key[0] = float_bits(p.x);
  key[1] = float_bits(p.y);
  key[2] = float_bits(p.z);
  if (mesh->HasTextureCoords(0)) {
    key[3] = float_bits(mesh->mTextureCoords[0][vertex].x);
    key[4] = float_bits(mesh->mTextureCoords[0][vertex].y);
  }
  if (mesh->HasNormals()) {
    key[5] = float_bits(mesh->mNormals[vertex].x);
    key[6] = float_bits(mesh->mNormals[vertex].y);
    key[7] = float_bits(mesh->mNormals[vertex].z);
  }
  return key;
}

// 1 for a mesh in which every vertex is the corner of exactly one primitive.
bool corners_unshared(const aiMesh* mesh) {
  std::vector<unsigned char> used(mesh->mNumVertices, 0);
  for (unsigned f = 0; f < mesh->mNumFaces; ++f) {
    const aiFace& face = mesh->mFaces[f];
    for (unsigned k = 0; k < face.mNumIndices; ++k) {
      if (used[face.mIndices[k]]++ != 0) return false;
    }
  }
  return std::find(used.begin(), used.end(), 0) == used.end();
}

class SceneReader {
 public:
  SceneReader(const aiScene* scene, const std::vector<bool>& join, AssimpReadInfo* info, PlainModel* model)
      : scene_(scene), join_(join), info_(info), model_(model) {}

  ReadStatus read() {
    // explicit stack: a deep scene graph must not exhaust the call stack
    std::vector<std::pair<const aiNode*, Transform>> stack;
    if (scene_->mRootNode != nullptr) {
      stack.emplace_back(scene_->mRootNode, combine(identity_transform(), scene_->mRootNode->mTransformation));
    }
    while (!stack.empty()) {
      const aiNode* node = stack.back().first;
      const Transform transform = stack.back().second;
      stack.pop_back();
      for (unsigned i = 0; i < node->mNumMeshes; ++i) {
        const ReadStatus status = read_instance(node, node->mMeshes[i], transform);
        if (status != READ_OK) return status;
      }
      for (unsigned i = node->mNumChildren; i-- > 0;) {
        const aiNode* child = node->mChildren[i];
        stack.emplace_back(child, combine(transform, child->mTransformation));
      }
    }
    return READ_OK;
  }

 private:
  ReadStatus read_instance(const aiNode* node, unsigned mesh_index, const Transform& transform) {
    const aiMesh* mesh = scene_->mMeshes[mesh_index];
    long triangles = 0;
    for (unsigned f = 0; f < mesh->mNumFaces; ++f) {
      const unsigned n = mesh->mFaces[f].mNumIndices;
      if (n == 1) ++info_->dropped_points;
      if (n == 2) ++info_->dropped_lines;
      if (n == 3) ++triangles;
    }
    if (triangles == 0 || mesh->mVertices == nullptr) return READ_OK;

    // objects in scene order here; the caller turns them to the store's order
    PlainObject& object = model_->objects.emplace_back();
    if (node->mName.length > 0) {
      object.named = true;
      object.name.assign(node->mName.C_Str(), std::strlen(node->mName.C_Str()));
    }
    const bool textured = mesh->HasTextureCoords(0);
    if (textured) info_->has_texture_coords = 1;
    object.positions.reserve(mesh->mNumVertices);
    if (textured) object.texcoords.reserve(mesh->mNumVertices);
    object.corners.reserve(3 * static_cast<std::size_t>(triangles));

    // the object's index of each source vertex
    std::vector<std::uint32_t> index(mesh->mNumVertices, 0);
    std::uint32_t next = 0;
    auto store_vertex = [&](unsigned v) {
      object.positions.push_back(transformed(transform, mesh->mVertices[v]));
      if (textured) object.texcoords.push_back(TexCoord{mesh->mTextureCoords[0][v].x, mesh->mTextureCoords[0][v].y});
    };

    std::vector<bool> used(mesh->mNumVertices, false);
    for (unsigned f = 0; f < mesh->mNumFaces; ++f) {
      const aiFace& face = mesh->mFaces[f];
      if (face.mNumIndices != 3) continue;
      for (unsigned k = 0; k < 3; ++k) used[face.mIndices[k]] = true;
    }
    // a joined vertex takes the place of its first source vertex, so a mesh
    // in which nothing joins keeps its order and indices
    std::unordered_map<CornerKey, std::uint32_t, CornerKeyHash> joined;
    for (unsigned v = 0; v < mesh->mNumVertices; ++v) {
      if (!used[v]) continue;
      if (join_[mesh_index]) {
        const auto [it, inserted] = joined.emplace(corner_key(mesh, v), next);
        if (!inserted) {
          index[v] = it->second;
          continue;
        }
      }
      store_vertex(v);
      index[v] = next++;
    }

    const bool reverse = mirrors(transform);
    for (unsigned f = 0; f < mesh->mNumFaces; ++f) {
      const aiFace& face = mesh->mFaces[f];
      if (face.mNumIndices != 3) continue;
      const std::uint32_t a = index[face.mIndices[0]];
      const std::uint32_t b = index[face.mIndices[1]];
      const std::uint32_t c = index[face.mIndices[2]];
      object.corners.push_back(a);
      object.corners.push_back(reverse ? c : b);
      object.corners.push_back(reverse ? b : c);
    }
    return READ_OK;
  }

  const aiScene* scene_;
  const std::vector<bool>& join_;
  AssimpReadInfo* info_;
  PlainModel* model_;
};

// Assimp's log on standard error for the length of one read, when asked and
// when the program has not set up a logger of its own.
class LogScope {
 public:
  explicit LogScope(bool verbose) {
    if (verbose && Assimp::DefaultLogger::isNullLogger()) {
      Assimp::DefaultLogger::create("", Assimp::Logger::VERBOSE, aiDefaultLogStream_STDERR);
      created_ = true;
    }
  }
  ~LogScope() {
    if (created_) Assimp::DefaultLogger::kill();
  }
  LogScope(const LogScope&) = delete;
  LogScope& operator=(const LogScope&) = delete;

 private:
  bool created_ = false;
};

bool ran_out_of_memory(const Assimp::Importer& importer) {
  if (importer.GetException()) {
    try {
      std::rethrow_exception(importer.GetException());
    } catch (const std::bad_alloc&) {
      return true;
    } catch (...) {
    }
  }
  // a bad_alloc that the importer caught itself leaves only its text
  return std::strstr(importer.GetErrorString(), "bad_alloc") != nullptr;
}

// The bytes as the one file of that name, and nothing else: whatever other
// file the model names is missing. (Assimp's own memory reader serves its
// buffer as every name that begins like the buffer's, so an OBJ from memory
// would read itself as its material library.)
class OneFile : public Assimp::IOSystem {
 public:
  OneFile(const void* data, std::size_t size, std::string name)
      : data_(static_cast<const std::uint8_t*>(data)), size_(size), name_(std::move(name)) {}
  bool Exists(const char* file) const override { return name_ == file; }
  char getOsSeparator() const override { return '/'; }
  Assimp::IOStream* Open(const char* file, const char* mode) override {
    if (name_ != file || std::strpbrk(mode, "wa+") != nullptr) return nullptr;
    return new Assimp::MemoryIOStream(data_, size_);
  }
  void Close(Assimp::IOStream* stream) override { delete stream; }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::string name_;
};

// Imports with import(importer), then fills the model; the same for a file
// and for bytes in memory.
template <class Import>
ReadStatus read_scene(Import import, AssimpReadInfo* info, PlainModel* model) {
  LogScope log(info->verbose);
  Assimp::Importer importer;
  // bones are no geometry: no stand-in meshes for scenes that have only them
  importer.SetPropertyBool(AI_CONFIG_IMPORT_NO_SKELETON_MESHES, true);
  const aiScene* scene = import(importer);
  if (scene == nullptr) {
    info->error = importer.GetErrorString();
    return ran_out_of_memory(importer) ? READ_ERR_MEMORY : READ_ERR_READ;
  }
  // which meshes list every corner apart, told before triangulation makes
  // the triangles of one polygon share vertices
  std::vector<bool> join(scene->mNumMeshes);
  for (unsigned i = 0; i < scene->mNumMeshes; ++i) join[i] = corners_unshared(scene->mMeshes[i]);
  scene = importer.ApplyPostProcessing(aiProcess_Triangulate | aiProcess_ValidateDataStructure);
  if (scene == nullptr || scene->mNumMeshes != join.size()) {
    info->error = importer.GetErrorString();
    if (info->error.empty()) info->error = "triangulation failed";
    return ran_out_of_memory(importer) ? READ_ERR_MEMORY : READ_ERR_READ;
  }
  const ReadStatus status = SceneReader(scene, join, info, model).read();
  std::reverse(model->objects.begin(), model->objects.end());  // the last read is written first
  model->has_texture_coords = info->has_texture_coords;
  return status;
}

void start_read(AssimpReadInfo* info, PlainModel* model) {
  info->has_texture_coords = 0;
  info->dropped_points = 0;
  info->dropped_lines = 0;
  info->error.clear();
  *model = PlainModel{};
}

template <class Import>
ReadStatus read_plain(Import import, AssimpReadInfo* info, PlainModel* model) {
  try {
    return read_scene(import, info, model);
  } catch (const std::bad_alloc&) {
    info->error = "out of memory";
    return READ_ERR_MEMORY;
  }
}

}  // namespace

ReadStatus read_assimp_plain(const char* path, AssimpReadInfo* info, PlainModel* model) {
  start_read(info, model);
  std::FILE* probe = std::fopen(path, "rb");
  if (probe == nullptr) {
    info->error = std::string("cannot open ") + path;
    return READ_ERR_OPEN;
  }
  std::fclose(probe);
  const auto import = [path](Assimp::Importer& importer) {
    return importer.ReadFile(path, aiProcess_ValidateDataStructure);
  };
  return read_plain(import, info, model);
}

ReadStatus read_assimp_plain_memory(const void* data, std::size_t size, const char* extension,
                                    AssimpReadInfo* info, PlainModel* model) {
  start_read(info, model);
  const std::string name = std::string("model.") + (extension != nullptr ? extension : "");
  const auto import = [&](Assimp::Importer& importer) {
    importer.SetIOHandler(new OneFile(data, size, name));  // the importer owns it
    return importer.ReadFile(name, aiProcess_ValidateDataStructure);
  };
  return read_plain(import, info, model);
}

ReadStatus read_assimp_file(const char* path, MeshStore* store, AssimpReadInfo* info) {
  PlainModel model;
  const ReadStatus status = read_assimp_plain(path, info, &model);
  if (status != READ_OK) return status;
  // an object of more vertices than 16-bit corners reach is refused by the
  // size test before its corners matter
  return read_status_of_store(plain_append_to_store(model, store));
}

std::vector<std::string> assimp_extensions() {
  Assimp::Importer importer;
  std::string list;  // "*.3ds;*.obj;..."
  importer.GetExtensionList(list);
  std::vector<std::string> extensions;
  std::size_t start = 0;
  while (start <= list.size()) {
    std::size_t end = list.find(';', start);
    if (end == std::string::npos) end = list.size();
    std::string item = list.substr(start, end - start);
    if (item.starts_with("*.")) item.erase(0, 2);
    for (char& ch : item) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    if (!item.empty()) extensions.push_back(item);
    start = end + 1;
  }
  std::sort(extensions.begin(), extensions.end());
  extensions.erase(std::unique(extensions.begin(), extensions.end()), extensions.end());
  return extensions;
}
