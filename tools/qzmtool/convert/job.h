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

struct JobResult {
  ConvertStatus status = CONVERT_OK;  // CONVERT_OK (with warnings) or the error
  unsigned warnings = 0;              // CONVERT_WARNED_* bits
  ConvertFigures figures;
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
