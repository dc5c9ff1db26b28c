// The in-memory model: a list of triangle-mesh objects whose vertices, faces
// and texture coordinates live in chains of fixed blocks that never move.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr int BLOCK_CAPACITY = 256;
constexpr float TEXCOORD_LIMIT = 1000.0f;
// A model converts only while its vertex and face totals both stay below this:
// the output counts them in 16 bits.
constexpr std::int32_t MODEL_COUNT_LIMIT = 65536;

struct Vector3 {
  float x, y, z;
};

struct FaceIndices {
  std::uint16_t a, b, c;
};

struct TexCoord {
  float u, v;
};

struct VertexBlock {
  std::int32_t used;
  VertexBlock* next;
  Vector3 positions[BLOCK_CAPACITY];
  Vector3 normals[BLOCK_CAPACITY];
};

struct FaceBlock {
  std::int32_t used;
  FaceBlock* next;
  FaceIndices indices[BLOCK_CAPACITY];
  Vector3 normals[BLOCK_CAPACITY];
};

struct TexCoordBlock {
  std::int32_t used;
  TexCoordBlock* next;
  TexCoord coords[BLOCK_CAPACITY];
};

struct MeshObject {
  VertexBlock* vertex_blocks;
  FaceBlock* face_blocks;
  std::int32_t vertex_count;
  std::int32_t face_count;
  TexCoordBlock* texcoord_blocks;
  MeshObject* next;
  // Last block of each chain, so that an append does not walk the chain.
  VertexBlock* vertex_last;
  FaceBlock* face_last;
  TexCoordBlock* texcoord_last;
  // The name the input gave the object (NUL-terminated, owned by the store),
  // or null when it gave none.
  char* name;
  // Smoothing-group masks of the faces, when a reader was asked to keep them
  // (owned by the store), else null.
  std::uint32_t* smoothing;
  std::int32_t smoothing_count;
};

// One model: its objects, newest first, and the one that receives appends.
// Every conversion owns its own store, so conversions in one process share
// nothing. The store gives its memory back when it goes.
struct MeshStore {
  MeshObject* object_list = nullptr;     // newest object first
  MeshObject* current_object = nullptr;  // receives appended entries

  MeshStore() = default;
  ~MeshStore();
  MeshStore(const MeshStore&) = delete;
  MeshStore& operator=(const MeshStore&) = delete;
  MeshStore(MeshStore&& other) noexcept;
  MeshStore& operator=(MeshStore&& other) noexcept;
};

// Result of the append operations: 0 when stored, MESH_ERR_MEMORY when a new
// block could not be had, MESH_ERR_NO_OBJECT when there is no current object.
constexpr int MESH_OK = 0;
constexpr int MESH_ERR_MEMORY = 1;
constexpr int MESH_ERR_NO_OBJECT = 2;

// Empties the store, giving back every object, block and name it holds.
void mesh_reset(MeshStore* store);
// Creates an empty object at the head of the object list and makes it current.
// Returns null when memory is exhausted.
MeshObject* mesh_new_object(MeshStore* store);

// Appends to the current object. Corner indices keep their low 16 bits; texture
// coordinates are clamped to -1000..1000 (NaN goes to -1000).
int mesh_add_vertex(MeshStore* store, float x, float y, float z);
int mesh_add_face(MeshStore* store, std::int32_t a, std::int32_t b, std::int32_t c);
int mesh_add_texcoord(MeshStore* store, float u, float v);
// The same for count entries at once (count faces: 3 * count corners), in
// the order given; the store takes what fits when memory runs out.
int mesh_add_vertices(MeshStore* store, const Vector3* positions, std::size_t count);
int mesh_add_faces(MeshStore* store, const std::uint32_t* corners, std::size_t count);
int mesh_add_texcoords(MeshStore* store, const TexCoord* pairs, std::size_t count);
// Names the current object with the length bytes at name (a NUL among them ends it).
int mesh_set_object_name(MeshStore* store, const char* name, std::size_t length);
// Appends count smoothing-group masks to the current object's.
int mesh_add_smoothing(MeshStore* store, const std::uint32_t* masks, std::size_t count);

// Accessors by index, 0 <= index < entries in the chain (not checked).
void mesh_get_vertex(const VertexBlock* first_block, std::int32_t index, float* x, float* y, float* z);
void mesh_set_vertex(VertexBlock* first_block, std::int32_t index, float x, float y, float z);
void mesh_set_vertex_normal(VertexBlock* first_block, std::int32_t index, float x, float y, float z);
void mesh_get_face(const FaceBlock* first_block, std::int32_t index, std::uint32_t* a, std::uint32_t* b,
                   std::uint32_t* c, float* nx, float* ny, float* nz);
void mesh_set_face_normal(FaceBlock* first_block, std::int32_t index, float x, float y, float z);
// (0, 0) for a chain that is none, or for an index past the stored pairs.
void mesh_get_texcoord(const TexCoordBlock* first_block, std::int32_t index, float* u, float* v);

std::int32_t mesh_total_vertices(const MeshStore* store);
std::int32_t mesh_total_faces(const MeshStore* store);

// Number of texture pairs stored in a chain.
std::int32_t mesh_texcoord_count(const TexCoordBlock* first_block);
// 1 when the vertex and face totals are both below MODEL_COUNT_LIMIT.
int check_model_limits(const MeshStore* store);
// 1 when every face corner of every object is below that object's vertex count.
int mesh_faces_in_range(const MeshStore* store);

#include <vector>

// The blocks of one chain in order, so hot loops can reach entry k as
// blocks[k / BLOCK_CAPACITY] instead of following k / 256 links.
template <class Block>
void mesh_chain_blocks(Block* first_block, std::vector<Block*>& blocks) {
  blocks.clear();
  for (Block* block = first_block; block != nullptr; block = block->next) blocks.push_back(block);
}
