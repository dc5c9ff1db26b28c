// The mesh store: objects and their block chains, appends and indexed access.
#include "mesh/mesh_store.h"

#include <cstdlib>  // std::calloc, std::free
#include <cstring>  // std::memchr, std::memcpy

// Frees every block of a chain. The next pointer is read before each free, because the block is
// gone afterwards.
template <class Block>
static void free_chain(Block* block) {
  while (block != nullptr) {
    Block* next = block->next;
    std::free(block);
    block = next;
  }
}

// Frees every object with its three chains, its name and its smoothing masks. Null names or masks
// are fine here, since std::free ignores null.
void mesh_reset(MeshStore* store) {
  MeshObject* object = store->object_list;
  while (object != nullptr) {
    MeshObject* next = object->next;
    free_chain(object->vertex_blocks);
    free_chain(object->face_blocks);
    free_chain(object->texcoord_blocks);
    std::free(object->name);
    std::free(object->smoothing);
    std::free(object);
    object = next;
  }
  // Clearing both pointers leaves an empty store that can take new objects again.
  store->object_list = nullptr;
  store->current_object = nullptr;
}

MeshStore::~MeshStore() { mesh_reset(this); }

MeshStore::MeshStore(MeshStore&& other) noexcept
    : object_list(other.object_list), current_object(other.current_object) {
  // The source is left empty, so its destructor frees nothing the new store now owns.
  other.object_list = nullptr;
  other.current_object = nullptr;
}

MeshStore& MeshStore::operator=(MeshStore&& other) noexcept {
  // Without this check, moving a store into itself would free its objects and then keep the freed
  // pointers.
  if (this != &other) {
    mesh_reset(this);
    object_list = other.object_list;
    current_object = other.current_object;
    other.object_list = nullptr;
    other.current_object = nullptr;
  }
  return *this;
}

MeshObject* mesh_new_object(MeshStore* store) {
  // calloc zeroes the object: counts are 0 and every chain, name and smoothing pointer is null.
  // chain_append_block relies on the null first pointer to start a chain.
  auto* object = static_cast<MeshObject*>(std::calloc(1, sizeof(MeshObject)));
  if (object == nullptr) return nullptr;
  // New objects go to the head of the list, so the list runs newest first and the new object
  // becomes current.
  object->next = store->object_list;
  store->object_list = object;
  store->current_object = object;
  return object;
}

int mesh_set_object_name(MeshStore* store, const char* name, std::size_t length) {
  if (store->current_object == nullptr) return MESH_ERR_NO_OBJECT;
  // A NUL within the length bytes ends the name early. For example, "ab\0cd" with length 5 is
  // stored as "ab".
  const void* end = std::memchr(name, '\0', length);
  if (end != nullptr) length = static_cast<std::size_t>(static_cast<const char*>(end) - name);
  auto* copy = static_cast<char*>(std::malloc(length + 1));
  if (copy == nullptr) return MESH_ERR_MEMORY;
  std::memcpy(copy, name, length);
  copy[length] = '\0';
  // The old name is freed only after the copy succeeds, so a failure keeps the previous name.
  std::free(store->current_object->name);
  store->current_object->name = copy;
  return MESH_OK;
}

int mesh_add_smoothing(MeshStore* store, const std::uint32_t* masks, std::size_t count) {
  if (store->current_object == nullptr) return MESH_ERR_NO_OBJECT;
  const std::size_t kept = static_cast<std::size_t>(store->current_object->smoothing_count);
  // Keeps the total count within int32. A request that would pass INT32_MAX is refused as a memory
  // error before anything changes.
  if (count > static_cast<std::size_t>(INT32_MAX) - kept) return MESH_ERR_MEMORY;
  void* grown = std::realloc(store->current_object->smoothing, (kept + count) * sizeof *masks + 1);
  // On failure realloc keeps the old array, so the object's masks and count stay as they were.
  if (grown == nullptr) return MESH_ERR_MEMORY;
  store->current_object->smoothing = static_cast<std::uint32_t*>(grown);
  // The copy is skipped for a zero count, so masks is never read then.
  if (count > 0) std::memcpy(store->current_object->smoothing + kept, masks, count * sizeof *masks);
  store->current_object->smoothing_count = static_cast<std::int32_t>(kept + count);
  return MESH_OK;
}

// Returns the slot for a new entry at the end of a chain, or null when a new
// block was needed and could not be had. The caller stores the entry there.
template <class Block>
static Block* chain_append_block(Block** first, Block** last) {
  // A new block is needed when the chain is empty or its last block is full. The empty test comes
  // first, so *last is not read before it is set.
  if (*first == nullptr || (*last)->used == BLOCK_CAPACITY) {
    auto* block = static_cast<Block*>(std::malloc(sizeof(Block)));
    if (block == nullptr) return nullptr;
    block->used = 0;
    block->next = nullptr;
    if (*first == nullptr) {
      *first = block;
    } else {
      (*last)->next = block;
    }
    *last = block;
  }
  // The returned block always has a free slot at index used.
  return *last;
}

int mesh_add_vertex(MeshStore* store, float x, float y, float z) {
  MeshObject* object = store->current_object;
  if (object == nullptr) return MESH_ERR_NO_OBJECT;
  VertexBlock* block = chain_append_block(&object->vertex_blocks, &object->vertex_last);
  if (block == nullptr) return MESH_ERR_MEMORY;
  block->positions[block->used++] = Vector3{x, y, z};
  object->vertex_count++;
  return MESH_OK;
}

int mesh_add_face(MeshStore* store, std::int32_t a, std::int32_t b, std::int32_t c) {
  MeshObject* object = store->current_object;
  if (object == nullptr) return MESH_ERR_NO_OBJECT;
  FaceBlock* block = chain_append_block(&object->face_blocks, &object->face_last);
  if (block == nullptr) return MESH_ERR_MEMORY;
  // the low 16 bits, computed without signed overflow
  block->indices[block->used++] =
      FaceIndices{static_cast<std::uint16_t>(a & 0xFFFF), static_cast<std::uint16_t>(b & 0xFFFF),
                  static_cast<std::uint16_t>(c & 0xFFFF)};
  // The count grows only after the entry is stored, so a memory failure leaves it unchanged.
  object->face_count++;
  return MESH_OK;
}

static float clamp_texcoord(float t) {
  if (t > TEXCOORD_LIMIT) t = TEXCOORD_LIMIT;
  // Any comparison with NaN is false, so NaN takes this branch too. For example, 2500 becomes
  // 1000, and both -inf and NaN become -1000.
  if (!(t >= -TEXCOORD_LIMIT)) t = -TEXCOORD_LIMIT;  // NaN too
  return t;
}

int mesh_add_texcoord(MeshStore* store, float u, float v) {
  MeshObject* object = store->current_object;
  if (object == nullptr) return MESH_ERR_NO_OBJECT;
  TexCoordBlock* block = chain_append_block(&object->texcoord_blocks, &object->texcoord_last);
  if (block == nullptr) return MESH_ERR_MEMORY;
  block->coords[block->used++] = TexCoord{clamp_texcoord(u), clamp_texcoord(v)};
  return MESH_OK;
}

// Appends count entries to a chain a block at a time; fill(block, at, from,
// n) stores entries from..from+n at slots at..at+n of block.
template <class Block, class Fill>
static int chain_append(Block** first, Block** last, std::size_t count, Fill fill) {
  // Each pass fills what room the last block has left. For example, with 250 used and a count of
  // 10, six entries go there and four go into a new block.
  for (std::size_t done = 0; done < count;) {
    Block* block = chain_append_block(first, last);
    if (block == nullptr) return MESH_ERR_MEMORY;
    const std::size_t room = static_cast<std::size_t>(BLOCK_CAPACITY - block->used);
    const std::size_t n = count - done < room ? count - done : room;
    // fill runs before used is raised, so at is the first free slot.
    fill(block, block->used, done, n);
    block->used += static_cast<std::int32_t>(n);
    done += n;
  }
  return MESH_OK;
}

// Since have is at most INT32_MAX, the subtraction cannot overflow. For example, have = INT32_MAX
// - 5 accepts at most 5 more.
static bool count_fits(std::int32_t have, std::size_t more) {
  return more <= static_cast<std::size_t>(INT32_MAX - have);
}

int mesh_add_vertices(MeshStore* store, const Vector3* positions, std::size_t count) {
  MeshObject* object = store->current_object;
  if (object == nullptr) return MESH_ERR_NO_OBJECT;
  if (!count_fits(object->vertex_count, count)) return MESH_ERR_MEMORY;
  const int status = chain_append(&object->vertex_blocks, &object->vertex_last, count,
                                  [&](VertexBlock* block, int at, std::size_t from, std::size_t n) {
                                    for (std::size_t i = 0; i < n; ++i) block->positions[at + i] = positions[from + i];
                                    // The count rises per block filled, so after a mid-way memory
                                    // failure it still matches the vertices actually stored.
                                    object->vertex_count += static_cast<std::int32_t>(n);
                                  });
  return status;
}

int mesh_add_faces(MeshStore* store, const std::uint32_t* corners, std::size_t count) {
  MeshObject* object = store->current_object;
  if (object == nullptr) return MESH_ERR_NO_OBJECT;
  // Like vertices, the face count is checked up front, so the per-block increments below cannot
  // overflow int32.
  if (!count_fits(object->face_count, count)) return MESH_ERR_MEMORY;
  return chain_append(
      &object->face_blocks, &object->face_last, count, [&](FaceBlock* block, int at, std::size_t from, std::size_t n) {
        for (std::size_t i = 0; i < n; ++i) {
          // Corners are read three per face, so face from + i starts at corner 3 * (from + i).
          const std::uint32_t* c = corners + 3 * (from + i);
          block->indices[at + i] =
              FaceIndices{static_cast<std::uint16_t>(c[0] & 0xFFFF), static_cast<std::uint16_t>(c[1] & 0xFFFF),
                          static_cast<std::uint16_t>(c[2] & 0xFFFF)};
        }
        // As with vertices, the count follows each stored block, so a partial append leaves it
        // accurate.
        object->face_count += static_cast<std::int32_t>(n);
      });
}

int mesh_add_texcoords(MeshStore* store, const TexCoord* pairs, std::size_t count) {
  MeshObject* object = store->current_object;
  if (object == nullptr) return MESH_ERR_NO_OBJECT;
  return chain_append(
      &object->texcoord_blocks, &object->texcoord_last, count,
      [&](TexCoordBlock* block, int at, std::size_t from, std::size_t n) {
        for (std::size_t i = 0; i < n; ++i) {
          // Each pair is clamped just as mesh_add_texcoord clamps a single pair.
          block->coords[at + i] = TexCoord{clamp_texcoord(pairs[from + i].u), clamp_texcoord(pairs[from + i].v)};
        }
      });
}

template <class Block>
static Block* chain_block_at(Block* block, std::int32_t index) {
  // Follows index / 256 links with no null checks, so the index must lie within the chain. For
  // example, index 600 goes two blocks on and uses slot 600 % 256 = 88.
  for (std::int32_t q = index / BLOCK_CAPACITY; q > 0; --q) block = block->next;
  return block;
}

void mesh_get_vertex(const VertexBlock* first_block, std::int32_t index, float* x, float* y, float* z) {
  const Vector3& p = chain_block_at(first_block, index)->positions[index % BLOCK_CAPACITY];
  *x = p.x;
  *y = p.y;
  *z = p.z;
}

void mesh_set_vertex(VertexBlock* first_block, std::int32_t index, float x, float y, float z) {
  chain_block_at(first_block, index)->positions[index % BLOCK_CAPACITY] = Vector3{x, y, z};
}

void mesh_set_vertex_normal(VertexBlock* first_block, std::int32_t index, float x, float y, float z) {
  chain_block_at(first_block, index)->normals[index % BLOCK_CAPACITY] = Vector3{x, y, z};
}

void mesh_get_face(const FaceBlock* first_block, std::int32_t index, std::uint32_t* a, std::uint32_t* b,
                   std::uint32_t* c, float* nx, float* ny, float* nz) {
  const FaceBlock* block = chain_block_at(first_block, index);
  const int slot = index % BLOCK_CAPACITY;
  *a = block->indices[slot].a;
  *b = block->indices[slot].b;
  *c = block->indices[slot].c;
  *nx = block->normals[slot].x;
  *ny = block->normals[slot].y;
  *nz = block->normals[slot].z;
}

void mesh_set_face_normal(FaceBlock* first_block, std::int32_t index, float x, float y, float z) {
  chain_block_at(first_block, index)->normals[index % BLOCK_CAPACITY] = Vector3{x, y, z};
}

void mesh_get_texcoord(const TexCoordBlock* first_block, std::int32_t index, float* u, float* v) {
  *u = 0.0f;
  *v = 0.0f;
  // Both outputs are set to zero first, so every early return yields (0, 0).
  if (first_block == nullptr || index < 0) return;
  // an object may hold fewer pairs than a corner needs: those read as (0, 0)
  const TexCoordBlock* block = first_block;
  for (std::int32_t q = index / BLOCK_CAPACITY; q > 0; --q) {
    block = block->next;
    // A chain shorter than the index needs ends here instead of following a null link.
    if (block == nullptr) return;
  }
  const int slot = index % BLOCK_CAPACITY;
  // A slot past the last block's used entries also reads (0, 0). For example, with 260 pairs
  // stored, index 300 lands in block 1 at slot 44, but that block's used is only 4.
  if (slot >= block->used) return;
  *u = block->coords[slot].u;
  *v = block->coords[slot].v;
}

// Sums in 64 bits and saturates, so that no count in a file can overflow it.
static std::int32_t saturated_total(const MeshStore* store, std::int32_t MeshObject::*count) {
  // Each object's count is at most INT32_MAX, so a 64-bit total cannot overflow before it is
  // checked. Once the total passes INT32_MAX, the result is capped there.
  std::int64_t total = 0;
  for (const MeshObject* object = store->object_list; object != nullptr; object = object->next) {
    total += object->*count;
    if (total > INT32_MAX) return INT32_MAX;
  }
  return static_cast<std::int32_t>(total);
}

std::int32_t mesh_total_vertices(const MeshStore* store) { return saturated_total(store, &MeshObject::vertex_count); }

std::int32_t mesh_total_faces(const MeshStore* store) { return saturated_total(store, &MeshObject::face_count); }

int check_model_limits(const MeshStore* store) {
  // A saturated total reads as INT32_MAX, which still fails this test. So a model whose counts
  // overflow int32 never passes as small.
  return mesh_total_vertices(store) < MODEL_COUNT_LIMIT && mesh_total_faces(store) < MODEL_COUNT_LIMIT;
}

std::int32_t mesh_texcoord_count(const TexCoordBlock* first_block) {
  std::int32_t count = 0;
  for (const TexCoordBlock* block = first_block; block != nullptr; block = block->next) {
    count += block->used;
  }
  return count;
}

int mesh_faces_in_range(const MeshStore* store) {
  for (const MeshObject* object = store->object_list; object != nullptr; object = object->next) {
    // Each object's corners index only that object's own vertices, so the bound is per object and
    // not the model total.
    const std::int32_t limit = object->vertex_count;
    for (const FaceBlock* block = object->face_blocks; block != nullptr; block = block->next) {
      for (int i = 0; i < block->used; ++i) {
        const FaceIndices& f = block->indices[i];
        // The first corner out of range gives 0. A store with no objects or no faces gives 1.
        if (f.a >= limit || f.b >= limit || f.c >= limit) return 0;
      }
    }
  }
  return 1;
}
