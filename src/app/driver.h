// The conversion driver: the fixed sequence of a run and its console output.
#pragma once

#include <cstdint>

#include "app/status.h"

constexpr std::int32_t MODEL_COUNT_LIMIT = 65536;

// Prints message and a line feed to standard output and ends the process
// with exit status 1.
[[noreturn]] void fatal_error(const char* message);

// The console text for a reader's failure ("" for READ_OK).
const char* read_status_message(ReadStatus status);

// 1 when the vertex and face totals are both below MODEL_COUNT_LIMIT.
int check_model_limits();

// Loads input_name, checks it, computes normals, centers and writes
// output_name; returns the exit status (ends the process on fatal errors).
int run_conversion();
