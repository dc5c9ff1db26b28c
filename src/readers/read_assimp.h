// Reader for every model format the Open Asset Import Library (Assimp) reads,
// built only when Assimp is found (target qzm_assimp; qzm does not link it).
//
// What a conversion through Assimp makes of a scene:
// - Every mesh of the scene is merged into the one model. The scene graph is
//   walked depth-first, pre-order from the root, each node's meshes in their
//   order; each mesh instance becomes one object, created in that order (as
//   the 3DS reader creates them in file order) and named after its node (no
//   name when the node has none). A mesh that two nodes use is stored twice.
// - Each instance is placed by its node's transform times those of all its
//   ancestors, then by the change of axes and units below, so the file holds
//   what a viewer shows. Where the combined transform mirrors (negative
//   determinant) the corner order of its faces is reversed, so they keep
//   facing outwards. An identity transform leaves the positions exactly as
//   delivered; any other is applied in double precision and each coordinate
//   rounded once to single.
// - Axes: the model comes out in 3D Studio's world, Z up and its front toward
//   -Y. A Y-up source is turned by (x, y, z) -> (x, -z, y) (its front, +Z,
//   becomes -Y); a Z-up one is left as it is. The source's up axis is, in
//   this order: AssimpReadInfo::up when it is y or z; the axis system an FBX
//   header declares (up, front and right axes with their signs, so a header
//   of the other handedness mirrors; Assimp only reports it); a Collada
//   file's <up_axis>; else AssimpReadInfo::axes, the format's axes as Assimp
//   delivers them, which the caller takes from its table of formats. A given
//   up axis replaces what the file declares. Last, forward turns the model
//   about Z so that its front faces -Y, in the same one change.
// - Units: a file that declares its unit comes in meters: FBX by its
//   UnitScaleFactor (centimeters per unit; Assimp only reports it), Collada
//   by its <unit meter>; glTF is in meters already. Other files are taken as
//   they are. Scale, if any, is the converter's, after this.
// - Assimp puts a Collada file's unit and its turn to Y up on the root node;
//   this reader takes them from there and applies the unit and its own turn
//   instead, so neither applies twice. With a given up axis Assimp's turn is
//   switched off and the file is read as it stands.
// - Polygons are triangulated (Assimp's aiProcess_Triangulate). Points and
//   lines are dropped and counted, once per instance.
// - Vertices are shared as the source shares them. A mesh in which some
//   vertex is a corner of more than one primitive (glTF, PLY, ...) keeps its
//   vertices in their order; vertices only dropped points and lines or nothing
//   use are left out, and the indices follow. A mesh in which every vertex is
//   the corner of exactly one primitive (how Assimp delivers OBJ, STL, FBX,
//   Collada, 3DS) has its corners joined where position, texture coordinate
//   and the source's normal are all bitwise equal, so hard edges and texture
//   seams stay split. A joined vertex takes the place of its first corner, so
//   such a mesh in which nothing joins keeps its order too. Triangulation is
//   applied only after this test, as it makes the triangles of one polygon
//   share vertices. (A source that lists every corner apart on purpose and
//   repeats a corner's every attribute bit for bit is joined as well: the
//   data cannot tell it from an OBJ.)
// - Texture coordinates are the first channel's (u, v) as Assimp delivers
//   them: v counts from the bottom, as in 3D Studio (Assimp flips glTF's).
//   has_texture_coords is 1 when any stored object has a first channel; an
//   object without one stores no pairs, and its corners are written as (0, 0).
// - The source's normals are not stored (the converter computes its own);
//   they only take part in joining corners.
// - Data are kept as delivered: no vertex joining by distance, no removal of
//   "invalid" data (aiProcess_FindInvalidData would delete a whole mesh over
//   one infinite coordinate, or a texture channel whose pairs are all equal),
//   no generated skeleton meshes. Assimp's structure validation stays on, so a
//   scene with indices out of range is refused rather than read.
// - Everything after the read is qzm's: the load checks (65536 or more
//   vertices or faces are refused), normals, centering, scale, clipping and
//   the writer.
// - Other files the model names (a glTF buffer, an OBJ's material library,
//   textures, scenes a scene draws in) are read only from the model's own
//   folder and below, judged where '..' and symbolic links really lead, unless
//   AssimpReadInfo::allow_external_files says otherwise: a model from
//   elsewhere must not turn a file it points at (a key, a password file) into
//   coordinates that get printed. A refused file counts as missing; when the
//   read then fails, its reason names it. When the read does without it (an
//   OBJ without its materials), refused_files lists it and Assimp's log (with
//   verbose) says so. The model file itself is always read.
#pragma once

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "mesh/plain_model.h"
#include "readers/read_status.h"
#include "readers/source_axes.h"

// The source's up axis: found by the rules above, or given.
enum class AssimpUp { automatic, y, z };

// Where the up axis that was applied came from.
enum class AssimpUpFrom {
  format,  // the format's definition, custom or importer's convention
  file,    // the file declares it (FBX, Collada)
  given,   // AssimpReadInfo::up
};

struct AssimpReadInfo {
  // In: Assimp's own log goes to standard error when set; silent otherwise.
  bool verbose = false;
  // In: the source's up axis, or automatic for the rules above.
  AssimpUp up = AssimpUp::automatic;
  // In: the format's axes, for a file that declares none.
  AxisSystem axes = Y_UP;
  // In: for a file whose name tells no format, the axes of the formats whose
  // axes are not `axes`, by extension: the row of an extension that the
  // importer which read the file lists is taken.
  std::vector<std::pair<std::string, AxisSystem>> axes_by_extension;
  // In: where the front faces once the up axis is applied.
  Forward forward = Forward::neg_y;
  // In: other files the model names may lie outside its folder.
  bool allow_external_files = false;
  // In: keep the file's smoothing groups as face masks (OBJ's own reader).
  bool smoothing_groups = false;
  // Out, reset by every read.
  int has_texture_coords = 0;
  long dropped_points = 0;   // point primitives left out
  long dropped_lines = 0;    // line primitives left out
  long smoothing_faces = 0;  // faces in a smoothing group, when kept
  std::string error;         // why the read failed (Assimp's words when it refused)
  // Files the model named outside its folder, not read: relative to that
  // folder where Assimp asked for them so, in the order asked.
  std::vector<std::string> refused_files;
  // The source's up axis as applied: 'y' or 'z' ('x' where a file declares
  // it), and where that came from.
  char up_axis = 'y';
  AssimpUpFrom up_from = AssimpUpFrom::format;
  // Meters per source unit, as applied: 0.01 for centimeters, 1 for a file
  // that declares no unit.
  double meters_per_unit = 1.0;
  // The stored vertices' bounds in source units and axes: after the node
  // transforms (less Assimp's own on a Collada root), before the change of
  // axes and units. False when no vertex is stored.
  bool has_source_bounds = false;
  double source_min[3] = {0, 0, 0};
  double source_max[3] = {0, 0, 0};
};

// Appends the scene in path to store.
// READ_OK; READ_ERR_OPEN when the file does not open; READ_ERR_READ when
// Assimp refuses it (info->error holds its reason; nothing is stored);
// READ_ERR_MEMORY when Assimp or the store runs out of memory.
ReadStatus read_assimp_file(const char* path, MeshStore* store, AssimpReadInfo* info);

// The same scene as a plain model, for objects beyond the store's 16-bit
// corners: objects in the store's order (the last one read first).
ReadStatus read_assimp_plain(const char* path, AssimpReadInfo* info, PlainModel* model);

// The same from size bytes in memory, in the format that extension names
// (lower case without the dot, as assimp_extensions() lists them). Nothing
// else is opened: a file the model names (an OBJ's materials, a glTF buffer
// outside its data: URIs) is missing, with allow_external_files too, since
// bytes have no folder to find it in. Never READ_ERR_OPEN.
ReadStatus read_assimp_plain_memory(const void* data, std::size_t size, const char* extension, AssimpReadInfo* info,
                                    PlainModel* model);

// The file name extensions Assimp reads, lower case without the dot, sorted.
std::vector<std::string> assimp_extensions();
