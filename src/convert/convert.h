// The conversion as steps that report and never print (but for the normals'
// progress lines when asked) nor end the process: load, normals, centering,
// save. Every step works on the one global mesh store, so conversions must not
// run at the same time.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/file_names.h"
#include "readers/read_status.h"

enum InputFormat : std::uint8_t {
  FORMAT_3DS = 0,
  FORMAT_ASC = 1,
  FORMAT_UNKNOWN = 255,
};

enum ConvertStatus {
  CONVERT_OK = 0,
  CONVERT_ERR_OPEN = 1,            // the input does not open
  CONVERT_ERR_READ = 2,            // the input is malformed or cut short
  CONVERT_ERR_MEMORY = 3,          // the model did not fit in memory
  CONVERT_ERR_TOO_LARGE = 4,       // 65536 or more vertices, or faces
  CONVERT_ERR_MISSING_VERTEX = 5,  // a face names a vertex its object does not have
  CONVERT_ERR_SAVE = 6,            // the output could not be created or written
  CONVERT_WARN_NORMALS = 7,        // some normal could not be calculated; written as zero
  CONVERT_WARN_CLIPPED = 8,        // some scaled coordinate was clipped to 16-bit range
  CONVERT_ERR_SCALE_INVALID = 9,   // a scale factor of 0
  CONVERT_ERR_SCALE_TOO_LARGE = 10,  // a scale factor above MAX_SCALE_FACTOR
  CONVERT_ERR_FORMAT = 11,         // the input format could not be determined
};

constexpr std::int32_t MAX_SCALE_FACTOR = 32767;

// The scale factor that number gives, as the S option takes it: rounded to
// single precision (exact from -16777216 up), then tested. CONVERT_OK,
// CONVERT_ERR_SCALE_INVALID or CONVERT_ERR_SCALE_TOO_LARGE.
ConvertStatus convert_scale_factor(std::int32_t number, std::int32_t* scale);

// Empties the store and reads path with the reader for format (FORMAT_3DS or
// FORMAT_ASC), then tests the totals and the face corners. On
// CONVERT_ERR_TOO_LARGE and CONVERT_ERR_MISSING_VERTEX the store still holds
// the model as read. *has_texture_coords is the reader's. rule says how path
// finds its file.
ConvertStatus convert_load(const char* path, InputFormat format, int* has_texture_coords, PathRule rule = PATH_DOS);

// A reader's failure as a conversion status (CONVERT_OK for READ_OK).
ConvertStatus convert_status_of_read(ReadStatus status);

// The tests of convert_load on a model already in the store, for readers
// outside the core: CONVERT_OK, CONVERT_ERR_TOO_LARGE or
// CONVERT_ERR_MISSING_VERTEX.
ConvertStatus convert_check_loaded();

// Face and vertex normals of the whole store, with the progress lines when
// print_progress is set: CONVERT_OK or CONVERT_WARN_NORMALS.
ConvertStatus convert_normals(int print_progress);

// Moves the mean of all positions to the origin when center is set.
ConvertStatus convert_center(int center);

// Writes the store as a QZM file (safely replacing path) or into *bytes:
// CONVERT_OK, CONVERT_WARN_CLIPPED or CONVERT_ERR_SAVE (CONVERT_ERR_MEMORY for
// bytes that do not fit).
ConvertStatus convert_save(const char* path, std::int32_t scale, int has_texture_coords);
ConvertStatus convert_save_bytes(std::vector<unsigned char>* bytes, std::int32_t scale,
                                 int has_texture_coords);
