// One conversion of qzmtool convert, run where it cannot harm the batch: the
// result travels back to the batch as bytes, and only the batch writes files.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "convert/convert.h"

enum JobFormat {
  JOB_3DS = 0,    // qzm's own readers
  JOB_ASC = 1,
  JOB_OTHER = 2,  // through the model import library
};

struct JobOptions {
  bool center;
  std::int32_t scale;  // as convert_scale_factor gives it
  bool verbose;        // the import library may log to standard error
};

constexpr unsigned JOB_WARN_NORMALS = 1;  // some normal could not be calculated
constexpr unsigned JOB_WARN_CLIPPED = 2;  // some coordinate was clipped

struct JobResult {
  ConvertStatus status;  // CONVERT_OK (with warnings) or the error
  unsigned warnings;
  std::uint32_t vertices;
  std::uint32_t faces;
  std::int32_t has_texture_coords;
  std::int64_t dropped_points;  // primitives the import library dropped
  std::int64_t dropped_lines;
  std::string detail;               // the import library's reason for a failure
  std::vector<unsigned char> bytes;  // the QZM file when the status is CONVERT_OK
};

// Converts input in this process into result->bytes.
void run_job(const char* input, JobFormat format, const JobOptions& options, JobResult* result);

// The result as bytes for a pipe, and back; false for a record cut short.
std::vector<unsigned char> encode_job_result(const JobResult& result);
bool decode_job_result(const std::vector<unsigned char>& record, JobResult* result);

// Whether formats other than .3DS and .ASC can be read, and their extensions
// (lower case, without the dot).
bool other_formats_available();
std::vector<std::string> other_format_extensions();
