// Assimp scenes into the mesh store; the rules are in read_assimp.h.
#include "readers/read_assimp.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <new>
#include <utility>

#include <assimp/DefaultIOSystem.h>
#include <assimp/MemoryIOWrapper.h>
#include <assimp/commonMetaData.h>
#include <assimp/config.h>
#include <assimp/importerdesc.h>
#include <assimp/postprocess.h>
#include <assimp/scene.h>
#include <assimp/DefaultLogger.hpp>
#include <assimp/IOStream.hpp>
#include <assimp/IOSystem.hpp>
#include <assimp/Importer.hpp>

#include "mesh/mesh_store.h"
#include "mesh/plain_model.h"
#include "mesh/real_convert.h"
#include "mesh/value_bits.h"
#include "mesh/vertex_join.h"
#include "platform/decimal.h"
#include "readers/source_axes.h"

namespace {

bool exactly_identity(const aiMatrix4x4& m) {
  for (unsigned r = 0; r < 4; ++r) {
    for (unsigned c = 0; c < 4; ++c) {
      if (m[r][c] != (r == c ? 1.0f : 0.0f)) return false;
    }
  }
  return true;
}

Affine from_matrix(const aiMatrix4x4& m) {
  Affine t{};
  const double rows[3][4] = {{m.a1, m.a2, m.a3, m.a4}, {m.b1, m.b2, m.b3, m.b4}, {m.c1, m.c2, m.c3, m.c4}};
  std::memcpy(t.m, rows, sizeof t.m);
  t.identity = false;
  return t;
}

// parent * local: the node's transform applies first.
Affine combine(const Affine& parent, const aiMatrix4x4& local) {
  if (exactly_identity(local)) return parent;
  return product(parent, from_matrix(local));
}

// The decimal a file most likely holds, from the single Assimp keeps of it:
// the shortest digits that give that single back, read as a double, so that
// a unit of 0.0254 is applied as 0.0254 and not as 0.0253999997.
double as_written(float value) { return float_as_written(value); }

std::string source_format(const aiScene* scene) {
  aiString name;
  if (scene->mMetaData != nullptr && scene->mMetaData->Get(AI_METADATA_SOURCE_FORMAT, name)) return name.C_Str();
  return "";
}

bool header_axis(const aiMetadata& header, const char* axis_key, const char* sign_key, Axis* axis) {
  std::int32_t index = 0, sign = 0;
  if (!header.Get(axis_key, index) || !header.Get(sign_key, sign)) return false;
  if (index < 0 || index > 2 || (sign != 1 && sign != -1)) return false;
  *axis = Axis{index, sign};
  return true;
}

// The axis system an FBX header declares, when it names three different axes.
bool fbx_axes(const aiScene* scene, AxisSystem* axes) {
  if (scene->mMetaData == nullptr) return false;
  const aiMetadata& header = *scene->mMetaData;
  return header_axis(header, "CoordAxis", "CoordAxisSign", &axes->right) &&
         header_axis(header, "FrontAxis", "FrontAxisSign", &axes->front) &&
         header_axis(header, "UpAxis", "UpAxisSign", &axes->up) && axes->right.index != axes->front.index &&
         axes->right.index != axes->up.index && axes->front.index != axes->up.index;
}

// Meters per unit of an FBX file: its UnitScaleFactor counts centimeters.
double fbx_meters_per_unit(const aiScene* scene) {
  if (scene->mMetaData == nullptr) return 1.0;
  float single = 0;
  double factor = 0;
  if (scene->mMetaData->Get("UnitScaleFactor", single)) {
    factor = as_written(single);
  } else if (!scene->mMetaData->Get("UnitScaleFactor", factor)) {
    return 1.0;
  }
  return std::isfinite(factor) && factor > 0 ? factor / 100 : 1.0;
}

// Assimp's Collada importer sets the root's transform to the file's unit
// times a turn of the file's up axis to Y; these are the turns Assimp 5.2
// makes, each with the file's axes it stands for.
struct ColladaTurn {
  int rows[3][3];
  AxisSystem axes;
  char up;
};
constexpr ColladaTurn COLLADA_TURNS[] = {
    {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, Y_UP, 'y'},
    {{{1, 0, 0}, {0, 0, 1}, {0, -1, 0}}, Z_UP, 'z'},
    {{{0, -1, 0}, {1, 0, 0}, {0, 0, 1}}, {{1, -1}, {2, 1}, {0, 1}}, 'x'},
};

// The unit and turn the Collada root holds; false when it holds anything else.
bool collada_root(const aiScene* scene, double* meters_per_unit, const ColladaTurn** turn) {
  const aiMatrix4x4& m = scene->mRootNode->mTransformation;
  const float unit = std::max({std::fabs(m.a1), std::fabs(m.a2), std::fabs(m.a3)});
  if (!(unit > 0) || !std::isfinite(unit) || m.a4 != 0 || m.b4 != 0 || m.c4 != 0 || m.d1 != 0 || m.d2 != 0 ||
      m.d3 != 0 || m.d4 != 1) {
    return false;
  }
  for (const ColladaTurn& candidate : COLLADA_TURNS) {
    bool same = true;
    for (unsigned r = 0; r < 3; ++r) {
      for (unsigned c = 0; c < 3; ++c) same = same && m[r][c] == unit * static_cast<float>(candidate.rows[r][c]);
    }
    if (same) {
      *meters_per_unit = as_written(unit);
      *turn = &candidate;
      return true;
    }
  }
  return false;
}

// From the scene as Assimp delivers it to 3D Studio's axes in meters.
struct SourceFrame {
  Affine change = identity_affine();
  bool replace_root = false;  // the root's transform is Assimp's own unit and turn, which change replaces
};

// The axes of the format the importer read, for a file whose name told none:
// the row of the first of the importer's extensions that has one.
AxisSystem axes_by_importer(const Assimp::Importer& importer, const std::string& format, const AssimpReadInfo& info) {
  for (std::size_t i = 0; i < importer.GetImporterCount(); ++i) {
    const aiImporterDesc* desc = importer.GetImporterInfo(i);
    if (desc == nullptr || desc->mName == nullptr || format != desc->mName || desc->mFileExtensions == nullptr) {
      continue;
    }
    const std::string list = desc->mFileExtensions;  // "stl stla", space separated
    std::size_t start = 0;
    while (start < list.size()) {
      std::size_t end = list.find(' ', start);
      if (end == std::string::npos) end = list.size();
      const std::string extension = list.substr(start, end - start);
      for (const auto& row : info.axes_by_extension) {
        if (row.first == extension) return row.second;
      }
      start = end + 1;
    }
  }
  return info.axes;
}

// Decides the change of axes and units, and reports it in info.
SourceFrame source_frame(const Assimp::Importer& importer, const aiScene* scene, AssimpReadInfo* info) {
  const std::string format = source_format(scene);
  AxisSystem axes = info->axes_by_extension.empty() ? info->axes : axes_by_importer(importer, format, *info);
  info->up_axis = static_cast<char>('x' + axes.up.index);
  SourceFrame frame;
  if (format == "Autodesk FBX Importer") {
    info->meters_per_unit = fbx_meters_per_unit(scene);
    if (fbx_axes(scene, &axes)) {
      info->up_axis = static_cast<char>('x' + axes.up.index);
      info->up_from = AssimpUpFrom::file;
    }
  } else if (format == "Collada Importer") {
    const ColladaTurn* turn = nullptr;
    if (scene->mRootNode != nullptr && collada_root(scene, &info->meters_per_unit, &turn)) {
      frame.replace_root = true;
      axes = turn->axes;
      info->up_axis = turn->up;
      info->up_from = AssimpUpFrom::file;
    }
  }
  if (info->up != AssimpUp::automatic) {
    axes = info->up == AssimpUp::z ? Z_UP : Y_UP;
    info->up_axis = info->up == AssimpUp::z ? 'z' : 'y';
    info->up_from = AssimpUpFrom::given;
  }
  frame.change = change_of_axes(axes, info->meters_per_unit, info->forward);
  return frame;
}

// What makes two corners one vertex: the values of position, first texture
// pair and normal as bits (zero for what the mesh lacks).
using CornerJoin = VertexJoin<8>;

CornerJoin::Key corner_key(const aiMesh* mesh, unsigned vertex) {
  CornerJoin::Key key{};
  const aiVector3D& p = mesh->mVertices[vertex];
  key[0] = value_bits(p.x);
  key[1] = value_bits(p.y);
  key[2] = value_bits(p.z);
  if (mesh->HasTextureCoords(0)) {
    key[3] = value_bits(mesh->mTextureCoords[0][vertex].x);
    key[4] = value_bits(mesh->mTextureCoords[0][vertex].y);
  }
  if (mesh->HasNormals()) {
    key[5] = value_bits(mesh->mNormals[vertex].x);
    key[6] = value_bits(mesh->mNormals[vertex].y);
    key[7] = value_bits(mesh->mNormals[vertex].z);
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
  SceneReader(const aiScene* scene, const std::vector<bool>& join, const SourceFrame& frame, AssimpReadInfo* info,
              PlainModel* model)
      : scene_(scene), join_(join), frame_(frame), info_(info), model_(model) {}

  ReadStatus read() {
    // explicit stack: a deep scene graph must not exhaust the call stack
    std::vector<std::pair<const aiNode*, Affine>> stack;
    if (scene_->mRootNode != nullptr) {
      const Affine root =
          frame_.replace_root ? identity_affine() : combine(identity_affine(), scene_->mRootNode->mTransformation);
      stack.emplace_back(scene_->mRootNode, root);
    }
    while (!stack.empty()) {
      const aiNode* node = stack.back().first;
      const Affine transform = stack.back().second;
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
    if (low_.x <= high_.x && low_.y <= high_.y && low_.z <= high_.z) {
      info_->has_source_bounds = true;
      const double low[3] = {low_.x, low_.y, low_.z}, high[3] = {high_.x, high_.y, high_.z};
      std::copy(low, low + 3, info_->source_min);
      std::copy(high, high + 3, info_->source_max);
    }
    return READ_OK;
  }

 private:
  ReadStatus read_instance(const aiNode* node, unsigned mesh_index, const Affine& transform) {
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

    // the object's index of each source vertex; first, which ones a triangle uses
    constexpr std::uint32_t UNUSED = UINT32_MAX;
    std::vector<std::uint32_t>& index = index_;  // kept from mesh to mesh
    index.assign(mesh->mNumVertices, UNUSED);
    for (unsigned f = 0; f < mesh->mNumFaces; ++f) {
      const aiFace& face = mesh->mFaces[f];
      if (face.mNumIndices != 3) continue;
      for (unsigned k = 0; k < 3; ++k) index[face.mIndices[k]] = 0;
    }
    const Affine whole = product(frame_.change, transform);
    const aiVector3D* vertices = mesh->mVertices;
    const aiVector3D* pairs = textured ? mesh->mTextureCoords[0] : nullptr;
    auto store_vertex = [&](unsigned v) {
      const aiVector3D& p = vertices[v];
      if (whole.identity) {
        object.positions.push_back(Vector3{p.x, p.y, p.z});
        add_to_bounds(Point3d{p.x, p.y, p.z});
      } else {
        // the source's bounds from the node transforms alone; the change of
        // axes after them, then one rounding
        const Point3d in_source = applied(transform, Point3d{p.x, p.y, p.z});
        add_to_bounds(in_source);
        object.positions.push_back(rounded(applied(frame_.change, in_source)));
      }
      if (textured) object.texcoords.push_back(TexCoord{pairs[v].x, pairs[v].y});
    };

    if (join_[mesh_index]) {
      // a joined vertex takes the place of its first source vertex, so a mesh
      // in which nothing joins keeps its order and indices
      CornerJoin joined;
      joined.reserve(mesh->mNumVertices);
      for (unsigned v = 0; v < mesh->mNumVertices; ++v) {
        if (index[v] == UNUSED) continue;
        const CornerJoin::Joined corner = joined.join(corner_key(mesh, v));
        index[v] = corner.vertex;
        if (corner.added) store_vertex(v);
      }
    } else {
      // Assimp shares these vertices already: each used one is kept in order
      std::uint32_t next = 0;
      for (unsigned v = 0; v < mesh->mNumVertices; ++v) {
        if (index[v] == UNUSED) continue;
        store_vertex(v);
        index[v] = next++;
      }
    }

    const bool reverse = mirrors(whole);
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

  // NaN takes no part. Spelled as the C library's fmin and fmax decide on
  // x86-64 (the later of two equal values, so the later of both zeros wins),
  // without a call for each coordinate.
  static void lower(double& low, double value) {
    if (value <= low) low = value;
  }
  static void raise(double& high, double value) {
    if (value >= high) high = value;
  }
  void add_to_bounds(const Point3d& p) {
    lower(low_.x, p.x);
    lower(low_.y, p.y);
    lower(low_.z, p.z);
    raise(high_.x, p.x);
    raise(high_.y, p.y);
    raise(high_.z, p.z);
  }

  const aiScene* scene_;
  const std::vector<bool>& join_;
  const SourceFrame& frame_;
  AssimpReadInfo* info_;
  PlainModel* model_;
  std::vector<std::uint32_t> index_;
  Point3d low_{INFINITY, INFINITY, INFINITY};
  Point3d high_{-INFINITY, -INFINITY, -INFINITY};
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

// Where a name leads: absolute, every link followed and '..' resolved as the
// system would (the part that does not exist, by its text); empty when that
// cannot be told.
std::filesystem::path led_to(const std::filesystem::path& name) {
  std::error_code error;
  const std::filesystem::path absolute = std::filesystem::absolute(name, error);
  if (error) return {};
  std::filesystem::path out = std::filesystem::weakly_canonical(absolute, error);
  if (error) return {};
  // a folder's trailing slash would be a component of its own
  return out.has_filename() ? out : out.parent_path();
}

bool within(const std::filesystem::path& folder, const std::filesystem::path& path) {
  if (folder.empty() || path.empty()) return false;
  return std::mismatch(folder.begin(), folder.end(), path.begin(), path.end()).first == folder.end();
}

// The system's files, less those outside the model's folder: such a file is
// missing, and each one Assimp tries to open is recorded (not those it only
// asks about: on a miss it asks about garbled variants of the name). Checked
// where the name really leads, so neither '..' nor a link gets out.
class FolderOnly : public Assimp::DefaultIOSystem {
 public:
  FolderOnly(const char* input, std::vector<std::string>* refused) : refused_(refused) {
    const std::string given = input;
    const std::size_t slash = given.rfind('/');
    prefix_ = slash == std::string::npos ? "" : given.substr(0, slash + 1);
    folder_ = led_to(prefix_.empty() ? "." : prefix_);
    input_ = led_to(given);
  }
  bool Exists(const char* file) const override { return allowed(file) && DefaultIOSystem::Exists(file); }
  Assimp::IOStream* Open(const char* file, const char* mode) override {
    if (allowed(file)) return DefaultIOSystem::Open(file, mode);
    if (file != nullptr && file[0] != '\0') refuse(file);
    return nullptr;
  }

 private:
  bool allowed(const char* file) const {
    if (file == nullptr || file[0] == '\0') return false;
    const std::filesystem::path path = led_to(file);
    // inside; or the model itself, wherever a link to it leads
    return within(folder_, path) || (!path.empty() && path == input_);
  }

  void refuse(const char* file) {
    // as the model names it: Assimp puts the model's folder in front, or
    // tries the bare name in the working folder first and then the model's
    std::string name = file;
    if (name.starts_with(prefix_)) {
      name.erase(0, prefix_.size());
    } else if (name[0] != '/' && allowed((prefix_ + name).c_str())) {
      return;
    }
    if (std::find(refused_->begin(), refused_->end(), name) == refused_->end()) {
      refused_->push_back(name);
      Assimp::DefaultLogger::get()->warn(("refused to read '" + name + "': outside the model's folder").c_str());
    }
  }

  std::vector<std::string>* refused_;
  std::string prefix_;  // the input's folder as given, with its slash
  std::filesystem::path folder_, input_;
};

// Why a read failed: Assimp's words, after the files refused on the way,
// which are the likely cause.
std::string failure_text(const std::string& words, const std::vector<std::string>& refused) {
  if (refused.empty()) return words;
  std::string text = "refused to read ";
  for (std::size_t i = 0; i < refused.size(); ++i) text += (i > 0 ? ", '" : "'") + refused[i] + "'";
  text += ": outside the model's folder (allow it with --allow-external-files)";
  return words.empty() ? text : text + "; " + words;
}

// Imports with import(importer), then fills the model; the same for a file
// and for bytes in memory.
template <class Import>
ReadStatus read_scene(Import import, AssimpReadInfo* info, PlainModel* model) {
  LogScope log(info->verbose);
  Assimp::Importer importer;
  // bones are no geometry: no stand-in meshes for scenes that have only them
  importer.SetPropertyBool(AI_CONFIG_IMPORT_NO_SKELETON_MESHES, true);
  // a given up axis replaces the one a Collada file declares
  if (info->up != AssimpUp::automatic) importer.SetPropertyBool(AI_CONFIG_IMPORT_COLLADA_IGNORE_UP_DIRECTION, true);
  const aiScene* scene = import(importer);
  if (scene == nullptr) {
    info->error = failure_text(importer.GetErrorString(), info->refused_files);
    return ran_out_of_memory(importer) ? READ_ERR_MEMORY : READ_ERR_READ;
  }
  // which meshes list every corner apart, told before triangulation makes
  // the triangles of one polygon share vertices
  std::vector<bool> join(scene->mNumMeshes);
  for (unsigned i = 0; i < scene->mNumMeshes; ++i) join[i] = corners_unshared(scene->mMeshes[i]);
  // ReadFile validated the scene; triangulating a valid scene keeps it valid
  scene = importer.ApplyPostProcessing(aiProcess_Triangulate);
  if (scene == nullptr || scene->mNumMeshes != join.size()) {
    info->error = importer.GetErrorString();
    if (info->error.empty()) info->error = "triangulation failed";
    return ran_out_of_memory(importer) ? READ_ERR_MEMORY : READ_ERR_READ;
  }
  const SourceFrame frame = source_frame(importer, scene, info);
  const ReadStatus status = SceneReader(scene, join, frame, info, model).read();
  std::reverse(model->objects.begin(), model->objects.end());  // the last read is written first
  model->has_texture_coords = info->has_texture_coords;
  return status;
}

void start_read(AssimpReadInfo* info, PlainModel* model) {
  info->has_texture_coords = 0;
  info->dropped_points = 0;
  info->dropped_lines = 0;
  info->error.clear();
  info->refused_files.clear();
  info->up_axis = 'y';
  info->up_from = AssimpUpFrom::format;
  info->meters_per_unit = 1.0;
  info->has_source_bounds = false;
  std::fill(info->source_min, info->source_min + 3, 0.0);
  std::fill(info->source_max, info->source_max + 3, 0.0);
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
  const auto import = [path, info](Assimp::Importer& importer) {
    // the importer owns it; allowed, Assimp's own reads everything
    if (!info->allow_external_files) importer.SetIOHandler(new FolderOnly(path, &info->refused_files));
    return importer.ReadFile(path, aiProcess_ValidateDataStructure);
  };
  return read_plain(import, info, model);
}

ReadStatus read_assimp_plain_memory(const void* data, std::size_t size, const char* extension, AssimpReadInfo* info,
                                    PlainModel* model) {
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
