// The one conversion. A request (a source file or a model already in memory,
// and the options of every front end) and a sink (a file, bytes, or the
// converted model) give a result: a status, warnings, counts and the figures
// of each step. Nothing here prints, ends the process or keeps anything
// between calls, so conversions may run in several threads at once.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "convert/figures.h"
#include "readers/read_status.h"
#include "readers/source_axes.h"  // Forward

struct ArrayMesh;
struct MeshStore;
struct PlainModel;
struct ConvertLibraries;

enum InputFormat : std::uint8_t {
  FORMAT_3DS = 0,
  FORMAT_ASC = 1,
  FORMAT_OTHER = 2,  // through the model import library (ConvertLibraries)
  FORMAT_UNKNOWN = 255,
};

enum ConvertStatus {
  CONVERT_OK = 0,
  CONVERT_ERR_OPEN = 1,              // the input does not open
  CONVERT_ERR_READ = 2,              // the input is malformed or cut short
  CONVERT_ERR_MEMORY = 3,            // the model did not fit in memory
  CONVERT_ERR_TOO_LARGE = 4,         // 65536 or more vertices, or faces; with fit, faces over max_faces
  CONVERT_ERR_MISSING_VERTEX = 5,    // a face names a vertex its object does not have
  CONVERT_ERR_SAVE = 6,              // the output could not be created or written
  CONVERT_WARN_NORMALS = 7,          // some normal could not be calculated; written as zero
  CONVERT_WARN_CLIPPED = 8,          // some scaled coordinate was clipped to 16-bit range
  CONVERT_ERR_SCALE_INVALID = 9,     // a scale factor of 0
  CONVERT_ERR_SCALE_TOO_LARGE = 10,  // a scale factor above MAX_SCALE_FACTOR
  CONVERT_ERR_FORMAT = 11,           // the input format could not be determined
  CONVERT_ERR_OVER_INPUT = 12,       // the output would replace the input; nothing was written
  CONVERT_ERR_NOT_REGULAR = 13,      // the output is a pipe, socket or device
  CONVERT_ERR_NO_TRIANGLES = 14,     // the input holds no triangle (with refuse_empty)
  CONVERT_ERR_NOT_FINITE = 15,       // positions that are not finite numbers (other formats, arrays)
};

constexpr std::int32_t MAX_SCALE_FACTOR = 32767;

// Warnings of a conversion that succeeded, as bits.
constexpr unsigned CONVERT_WARNED_NORMALS = 1;    // some normal could not be calculated
constexpr unsigned CONVERT_WARNED_CLIPPED = 2;    // some coordinate was clipped
constexpr unsigned CONVERT_WARNED_NO_GROUPS = 4;  // smoothing groups asked of a format without them
constexpr unsigned CONVERT_WARNED_GRID = 8;       // the 16-bit grid took the area of over 1% of the faces
constexpr unsigned CONVERT_WARNED_TILES = 16;     // faces spanning more than one texture tile were clamped

struct ConvertOptions {
  bool center = false;            // move the mean of all positions to the origin
  std::int32_t scale = 1;         // as convert_scale_factor gives it
  bool smoothing_groups = false;  // split vertices by the .3DS smoothing groups
  double crease = -1.0;           // split vertices at edges sharper than this many degrees; < 0: off
  bool fit = false;               // simplify a model over the limits (or max_faces) until it fits
  std::uint32_t max_faces = 0;    // with fit: a smaller face budget; 0: the format's limit
  bool optimize = false;          // reorder for the vertex cache and vertex fetch
  bool verbose = false;           // the import library may log to standard error
  // The source's up axis for other formats: 0 as the file or its format
  // says, 'y' or 'z' to say it instead.
  char up = 0;
  // Where the source's front faces once its up axis is applied; the model is
  // turned about Z so that it faces -Y, QZM's own (every format, 3D Studio's
  // too: a quarter turn is exact, and neg_y changes nothing).
  Forward forward = Forward::neg_y;
  // Scale by the largest factor (1 to 32767) at which no coordinate clips,
  // after centering when center is set; scale is then not used.
  bool auto_scale = false;
  bool refuse_empty = false;  // an input without a triangle is CONVERT_ERR_NO_TRIANGLES
  // Count the faces that lose their area on the 16-bit grid (the grid
  // figures of the result, and CONVERT_WARNED_GRID).
  bool measure_grid = false;
  // Other formats: files the model names may lie outside its folder (else
  // they are refused, as AssimpReadInfo says).
  bool allow_external_files = false;
};

// What every front end but qzm's own asks (qzmtool convert, the library and
// those on it): a file of nothing is an error, and the faces the 16-bit grid
// flattens are told.
inline void convert_companion_rules(ConvertOptions* options) {
  options->refuse_empty = true;
  options->measure_grid = true;
}

// Where the import library runs: in a worker process of its own, so that
// its crash, hang or memory blow-up fails the conversion with a sentence
// instead of ending the caller.
struct ImportIsolation {
  const char* worker_program = nullptr;  // this worker program; null: this process forked
  int timeout_seconds = 300;             // wall and processor time of the import
  long memory_mib = 4096;                // the worker's address space
};

struct ConvertRequest {
  // The source: a file in format...
  const char* path = nullptr;
  InputFormat format = FORMAT_UNKNOWN;
  // ...found as qzm finds names (either slash, any case) rather than exactly
  // as given; the output's name too.
  bool dos_names = false;
  // ...or a model already in memory, when path is null...
  const PlainModel* model = nullptr;
  // ...or a program's arrays, when path and model are null: read by the
  // arrays reader, a triangle past the vertices being
  // CONVERT_ERR_MISSING_VERTEX. Their smoothing masks are the caller's own,
  // so smoothing_groups splits by them without a warning.
  const ArrayMesh* arrays = nullptr;
  ConvertOptions options;
  // Other formats, fit and optimize; null: .3DS and .ASC with qzm's steps.
  const ConvertLibraries* libraries = nullptr;
  // Other formats: read as the format this extension names, whatever the
  // path's own says; null or "": as the name says.
  const char* read_as = nullptr;
  // Other formats: the import in a worker process; null: in this one.
  const ImportIsolation* isolation = nullptr;
};

struct ConvertSink {
  const char* path = nullptr;                   // a file, through the safe replacement
  std::vector<unsigned char>* bytes = nullptr;  // or the file's bytes, appended here
  MeshStore* store = nullptr;                   // or the converted model itself
};

struct ObjectCounts {
  std::int32_t faces;
  std::int32_t vertices;
};

// The figures (figures.def) are fields of the result: result.faces.
struct ConvertResult : ConvertFigures {
  ConvertStatus status = CONVERT_OK;  // CONVERT_OK (warnings aside) or the error
  unsigned warnings = 0;              // CONVERT_WARNED_* bits
  std::vector<ObjectCounts> objects;  // in the order the normals met them
  std::string detail;                 // the import library's reason for a failure
};

// The scale factor that number gives, as qzm's S option takes it: rounded to
// single precision (exact from -16777216 up), then tested. CONVERT_OK,
// CONVERT_ERR_SCALE_INVALID or CONVERT_ERR_SCALE_TOO_LARGE.
ConvertStatus convert_scale_factor(std::int32_t number, std::int32_t* scale);

// Reads the source, splits, fits and optimizes as asked, computes the
// normals, centers and writes to the sink. Returns result->status.
ConvertStatus convert_run(const ConvertRequest& request, const ConvertSink& sink, ConvertResult* result);

// Only the reading and the load checks, into store (emptied first). The store
// keeps a model that is too large or has a corner past its vertices
// (CONVERT_ERR_TOO_LARGE, CONVERT_ERR_MISSING_VERTEX). With smoothing_groups,
// a malformed group chunk is counted and taken as none rather than failing.
// The model is read as it is: no splitting, fitting or other steps.
ConvertStatus convert_read(const ConvertRequest& request, MeshStore* store, ConvertResult* result);

// convert_read, then the normals (and the centering when asked), for showing
// a model as the converter sees it: also one that it would refuse.
ConvertStatus convert_for_display(const ConvertRequest& request, MeshStore* store, ConvertResult* result);

// The largest scale in 1..32767 at which no coordinate of store clips by the
// writer's position rule: *plain as the store is, *centered after centering.
// 0 when even scale 1 clips (a coordinate beyond 32767, or not a number).
void convert_scale_limits(const MeshStore& store, std::int32_t* plain, std::int32_t* centered);

// The largest scale in 1..32767 at which none of coordinates clips by the
// writer's position rule; 0 when even scale 1 clips.
std::int32_t convert_largest_clean_scale(std::span<const float> coordinates);

// The faces of store that have an area, and those of them that lose it when
// the positions are written at scale.
void convert_grid_figures(const MeshStore& store, std::int32_t scale, std::uint64_t* faces_with_area,
                          std::uint64_t* faces_lost_area);

// The file's smoothing groups are read when asked: a .3DS file's, or an
// OBJ's where this program reads OBJ with its own reader.
bool convert_reads_smoothing_groups(const ConvertRequest& request);

// A reader's failure as a conversion status (CONVERT_OK for READ_OK).
ConvertStatus convert_status_of_read(ReadStatus status);
