// qzmtool's side of the converter's inputs: which kind a file is, loading a
// .3DS or .ASC file into the mesh store, object names, and the scale limits.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "convert/convert.h"
#include "mesh/mesh_store.h"

enum ToolFileKind {
  KIND_QZM = 0,
  KIND_3DS = 1,
  KIND_ASC = 2,
  KIND_UNKNOWN = 3,
};

// By extension (.QZM, .3DS, .ASC in any case); otherwise by the first bytes:
// "QZM", or the 3DS main chunk id 4D 4D. KIND_UNKNOWN when neither tells.
ToolFileKind tool_file_kind(const char* path);
const char* tool_kind_name(ToolFileKind kind);

struct InputObject {
  bool named;        // the input gave the object a name
  std::string name;
  std::int32_t vertex_count;
  std::int32_t face_count;
  std::int32_t texcoord_count;
  float min[3];  // bounds of the positions; valid when vertex_count > 0
  float max[3];
};

struct InputModel {
  std::vector<InputObject> objects;  // in file order
  int has_texture_coords;            // as the reader reports it
  // .3DS only: the smoothing-group chunks, the distinct groups (bits) their
  // masks use, the faces with mask 0, and the chunks that were malformed
  int smoothing_chunks;
  int smoothing_groups;
  std::int64_t faces_without_group;
  int bad_smoothing_chunks;
};

// The request that reads path as qzm reads it (KIND_3DS or KIND_ASC).
ConvertRequest input_request(const char* path, ToolFileKind kind);

// Loads path as the converter does (KIND_3DS or KIND_ASC) into store and
// describes the objects in file order. The store keeps the model, also when
// the converter would refuse it (CONVERT_ERR_TOO_LARGE,
// CONVERT_ERR_MISSING_VERTEX); any other failure leaves no model.
ConvertStatus load_input_model(const char* path, ToolFileKind kind, MeshStore* store, InputModel* model);
// Whether a status of load_input_model left a model in the store.
bool input_model_loaded(ConvertStatus status);
