// A caller's mesh: qzm_mesh checked and handed to the seam as its arrays.
#include "convert/convert.h"
#include "convert/convert_libraries.h"
#include "lib/options.h"
#include "lib/result.h"
#include "mesh/array_mesh.h"
#include "qzm/qzm.h"

namespace {

// The caller's mesh as the seam's view: what the checks let through.
ArrayMesh array_mesh(const qzm_mesh& mesh) {
  // The view holds the caller's pointers, not copies, so the arrays are read while this call runs.
  ArrayMesh view;
  view.vertex_count = mesh.vertex_count;
  view.face_count = mesh.face_count;
  // An unset up (0) becomes 'z'; the checks in convert_mesh let through only 0, 'y' and 'z'.
  view.up = mesh.up == 'y' ? 'y' : 'z';
  view.positions = mesh.positions;
  view.triangles = mesh.triangles;
  view.texcoords = mesh.texcoords;
  view.smoothing = mesh.smoothing;
  view.hard_edges = mesh.hard_edges;
  // A meters_per_unit of 0 means unset and reads as 1.
  view.meters_per_unit = mesh.meters_per_unit == 0.0 ? 1.0 : mesh.meters_per_unit;
  return view;
}

// The mesh converted into the buffer (output null) or the file output.
qzm_status convert_mesh(const qzm_mesh* mesh, const qzm_options* options, const char* output, uint8_t** data,
                        size_t* size, qzm_result* result) {
  // The outputs are cleared before any refusal, so a failure leaves null and 0.
  if (data != nullptr) *data = nullptr;
  if (size != nullptr) *size = 0;
  libqzm::Report report;
  // A result smaller than the first layout is refused before report.caller is set, so nothing is
  // written into it.
  if (result != nullptr && result->size < libqzm::RESULT_SIZE_1) return report.refuse("");
  report.caller = result;
  if (output == nullptr && (data == nullptr || size == nullptr)) return report.refuse("no buffer to fill");
  if (mesh == nullptr) return report.refuse("no mesh");
  if (mesh->size < libqzm::MESH_SIZE_1) return report.refuse("a mesh without its size");
  // A null array is accepted only when its count is 0.
  if ((mesh->positions == nullptr && mesh->vertex_count > 0) || (mesh->triangles == nullptr && mesh->face_count > 0)) {
    return report.refuse("no positions or no triangles");
  }
  if (mesh->up != 0 && mesh->up != 'y' && mesh->up != 'z') return report.refuse("up takes 'y' or 'z'");
  const double unit = mesh->meters_per_unit;
  // The negated test also catches NaN, negatives and infinity. Only 0 (unset) or a positive value
  // up to 1e300 passes.
  if (unit != 0.0 && !(unit > 0.0 && unit <= 1e300)) return report.refuse("meters_per_unit is not a positive number");
  qzm_options chosen = libqzm::options_as_given(options);
  // The options are checked after options_as_given.
  if (chosen.size < libqzm::OPTIONS_SIZE_1) return report.refuse("options without their size (qzm_options_init)");
  // The input is arrays, so a file format means nothing, and the up axis comes from mesh->up
  // instead.
  chosen.format = QZM_FORMAT_AUTO;
  chosen.up = 0;
  ConvertRequest request;
  if (!libqzm::seam_options(chosen, &request.options, &report)) return report.filled.code;
  // the caller's masks are its smoothing groups
  request.options.smoothing_groups = mesh->smoothing != nullptr;
  const ArrayMesh arrays = array_mesh(*mesh);
  // arrays is local and outlives the request, because run_request returns before this function
  // does.
  request.arrays = &arrays;
  request.libraries = convert_libraries();
  return libqzm::run_request(request, output, data, size, &report);
}

}  // namespace

extern "C" qzm_status qzm_convert_mesh_to_memory(const qzm_mesh* mesh, const qzm_options* options, uint8_t** data,
                                                 size_t* size, qzm_result* result) {
  return convert_mesh(mesh, options, nullptr, data, size, result);
}

extern "C" qzm_status qzm_convert_mesh(const qzm_mesh* mesh, const qzm_options* options, const char* output,
                                       qzm_result* result) {
  if (output == nullptr) {
    libqzm::Report report;
    // This is the same size check convert_mesh makes, so a too-small result is never written.
    if (result != nullptr && result->size < libqzm::RESULT_SIZE_1) return report.refuse("");
    report.caller = result;
    return report.refuse("no output name");
  }
  return convert_mesh(mesh, options, output, nullptr, nullptr, result);
}
