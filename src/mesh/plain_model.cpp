// Between the store and a plain model.
#include "mesh/plain_model.h"

// Sums the positions of all objects, so an empty model gives 0; texture coordinates are not
// counted.
std::size_t plain_vertex_count(const PlainModel& model) {
  std::size_t count = 0;
  for (const PlainObject& object : model.objects) count += object.positions.size();
  return count;
}

std::size_t plain_face_count(const PlainModel& model) {
  std::size_t count = 0;
  // Integer division counts whole faces only: 7 corners give 2 faces, and the last corner is left
  // out.
  for (const PlainObject& object : model.objects) count += object.corners.size() / 3;
  return count;
}

void plain_from_store(const MeshStore& store, PlainModel* model) {
  // Cleared first, so the model afterwards holds only the store's objects; has_texture_coords is
  // left as it was.
  model->objects.clear();
  for (const MeshObject* object = store.object_list; object != nullptr; object = object->next) {
    PlainObject plain;
    // A null name marks the object unnamed, so plain_append_to_store later sets no name for it.
    plain.named = object->name != nullptr;
    if (plain.named) plain.name = object->name;
    for (const VertexBlock* block = object->vertex_blocks; block != nullptr; block = block->next) {
      // Blocks are joined in list order, and only the first used entries of each block are taken.
      plain.positions.insert(plain.positions.end(), block->positions, block->positions + block->used);
    }
    for (const TexCoordBlock* block = object->texcoord_blocks; block != nullptr; block = block->next) {
      plain.texcoords.insert(plain.texcoords.end(), block->coords, block->coords + block->used);
    }
    for (const FaceBlock* block = object->face_blocks; block != nullptr; block = block->next) {
      for (int i = 0; i < block->used; ++i) {
        // Each face adds its a, b, c in turn, widened into the 32-bit corner list.
        plain.corners.insert(plain.corners.end(), {block->indices[i].a, block->indices[i].b, block->indices[i].c});
      }
    }
    // Without a mask array, smoothing stays empty.
    if (object->smoothing != nullptr) {
      plain.smoothing.assign(object->smoothing, object->smoothing + object->smoothing_count);
    }
    model->objects.push_back(std::move(plain));
  }
}

int plain_to_store(const PlainModel& model, MeshStore* store) {
  // Resetting first leaves only the model's objects once the append has prepended them.
  mesh_reset(store);
  return plain_append_to_store(model, store);
}

int plain_append_to_store(const PlainModel& model, MeshStore* store) {
  // each new object goes to the head of the list: create the last one first
  for (auto object = model.objects.rbegin(); object != model.objects.rend(); ++object) {
    // The first failing call returns at once, and the objects created before it stay in the store.
    if (mesh_new_object(store) == nullptr) return MESH_ERR_MEMORY;
    int status = MESH_OK;
    if (object->named) status = mesh_set_object_name(store, object->name.data(), object->name.size());
    if (status == MESH_OK) status = mesh_add_vertices(store, object->positions.data(), object->positions.size());
    if (status == MESH_OK) status = mesh_add_texcoords(store, object->texcoords.data(), object->texcoords.size());
    if (status == MESH_OK) status = mesh_add_faces(store, object->corners.data(), object->corners.size() / 3);
    if (status != MESH_OK) return status;
  }
  return MESH_OK;
}
