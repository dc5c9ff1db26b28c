// One conversion of qzmtool convert, run where it cannot harm the batch: the
// result travels back to the batch as bytes, and only the batch writes files.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "convert/convert.h"
#include "convert/convert_words.h"

// The options of one conversion, every front end's.
using JobOptions = ConvertOptions;

constexpr unsigned JOB_WARN_NORMALS = CONVERT_WARNED_NORMALS;      // some normal could not be calculated
constexpr unsigned JOB_WARN_CLIPPED = CONVERT_WARNED_CLIPPED;      // some coordinate was clipped
constexpr unsigned JOB_WARN_NO_GROUPS = CONVERT_WARNED_NO_GROUPS;  // smoothing groups asked of a format without them
constexpr unsigned JOB_WARN_GRID = CONVERT_WARNED_GRID;            // the grid took the area of over 1% of the faces
constexpr unsigned JOB_WARN_TILES = CONVERT_WARNED_TILES;          // faces spanning several texture tiles were clamped

// The fixed-size part of a result.
struct JobFigures {
  ConvertStatus status;  // CONVERT_OK (with warnings) or the error
  unsigned warnings;
  std::uint32_t vertices;
  std::uint32_t faces;
  std::int32_t has_texture_coords;
  std::int64_t dropped_points;  // primitives the import library dropped
  std::int64_t dropped_lines;
  std::int32_t smoothing_chunks;  // group chunks met, when smoothing groups were asked for
  // with fit: the model before, and the simplifier's error relative to the
  // model's size; fitted is 0 when nothing was simplified
  std::int32_t fitted;
  std::uint64_t faces_before;
  std::uint64_t vertices_before;
  double fit_error;
  std::int32_t fit_sloppy;  // the sloppy simplifier finished the job
  // the scale written at, the largest that fits, and the grid's and the
  // texture tiles' figures
  std::int32_t scale;
  std::int32_t largest_scale;
  std::uint64_t faces_with_area;
  std::uint64_t faces_lost_area;
  std::uint64_t faces_tiled;
  std::uint64_t faces_clamped;
  std::uint64_t emptied_objects;
  // with optimize: the average cache miss ratio before and after
  std::int32_t optimized;
  double miss_ratio_before;
  double miss_ratio_after;
};

struct JobResult {
  JobFigures figures;
  ConvertWords words;                // the error, warnings and notes in qzmtool's words
  std::vector<unsigned char> bytes;  // the QZM file when the status is CONVERT_OK
};

// Converts input in this process into result->bytes. A FORMAT_OTHER input is
// read as the format read_as names (an extension, as --format gives it)
// rather than as its name or its content tells, unless read_as is empty.
void run_job(const char* input, InputFormat format, const std::string& read_as, const JobOptions& options,
             JobResult* result);

// The record of a result is its head (this function's bytes: the figures and
// the detail) followed by result.bytes, so the file is never copied into it.
std::vector<unsigned char> encode_job_head(const JobResult& result);
bool decode_job_result(const unsigned char* record, std::size_t size, JobResult* result);
