// qzmtool's side of the converter's inputs: which kind a file is and how it
// is read, loading it into the mesh store, object names, and the scale limits.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "convert/convert.h"
#include "convert/convert_words.h"
#include "mesh/mesh_store.h"

// One FILE of info, render or view, and how it is read.
struct ToolInput {
  std::string path;                     // the file read: as given, or the copy of standard input
  std::string name;                     // as given ("-" for standard input), for messages and reports
  bool qzm = false;                     // a QZM file, read as it is
  InputFormat format = FORMAT_UNKNOWN;  // else the format it is converted from
  std::string read_as;                  // FORMAT_OTHER: the format --format named, when the name does not tell
  std::string kind_name;                // QZM, 3DS, ASC, another format's extension in capitals, or "other"
  std::string problem;                  // neither: why
  bool known() const { return qzm || format != FORMAT_UNKNOWN; }
};

// How path is read: by its extension (.qzm, or any that convert reads, in
// any case), then as format says (convert's --format, or ""), then by its
// first bytes (the magic "QZM", the 3DS main chunk), and for a name without
// an extension by the import library's own detection. .3DS and .ASC names
// and the first bytes are found as qzm finds names.
ToolInput tool_input(const std::string& path, const std::string& name, const std::string& format);

// Why the file at path (found as qzm finds names) does not open for reading,
// in the system's words; "" when it opens.
std::string read_problem(const std::string& path);
// "cannot read NAME: why" for an input at path that could not be read.
std::string cannot_read(const std::string& name, const std::string& path);

struct InputObject {
  bool named;  // the input gave the object a name
  std::string name;
  std::int32_t vertex_count;
  std::int32_t face_count;
  std::int32_t texcoord_count;
  float min[3];  // bounds of the positions; valid when vertex_count > 0
  float max[3];
};

// The figures of the reading (ConvertFigures: has_texture_coords, the .3DS
// smoothing chunks, an other format's up axis, unit and bounds), and what
// qzmtool adds to them.
struct InputModel : ConvertFigures {
  std::vector<InputObject> objects;  // in file order
  // .3DS only: the distinct groups (bits) the masks use, and the faces with mask 0
  int smoothing_groups = 0;
  std::int64_t faces_without_group = 0;
};

// The request that reads input as convert reads it, with options (.3DS and
// .ASC names found as qzm finds them); it points into input.
ConvertRequest input_request(const ToolInput& input, const ConvertOptions& options);

// Why a request failed, in words: the import library's reason when it gave
// one, else qzm's message for .3DS and .ASC and qzmtool convert's words for
// the rest.
std::string input_failure(const ToolInput& input, ConvertStatus status, const ConvertResult& result);

// input converted as qzmtool convert converts it with options, under the
// rules of every front end but qzm (convert_companion_rules) save one: an
// input without a triangle is still shown, not refused. The QZM bytes go to
// *bytes, and *words is what convert says of it: info, render and view tell
// the notes and warnings as convert does.
ConvertStatus convert_input(const ToolInput& input, const ConvertOptions& options, std::vector<unsigned char>* bytes,
                            ConvertResult* result, ConvertWords* words);

// Loads input as the converter does into store and describes the objects in
// file order. The store keeps the model, also when the converter would
// refuse it (CONVERT_ERR_TOO_LARGE, CONVERT_ERR_MISSING_VERTEX); any other
// failure leaves no model, and *failure says why.
ConvertStatus load_input_model(const ToolInput& input, const ConvertOptions& options, MeshStore* store,
                               InputModel* model, std::string* failure);
// Whether a status of load_input_model left a model in the store.
bool input_model_loaded(ConvertStatus status);
