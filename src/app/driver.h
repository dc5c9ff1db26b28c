// The conversion driver: the fixed sequence of a run and its console output.
#pragma once

// Prints message and a line feed to standard output and ends the process
// with exit status 1.
[[noreturn]] void fatal_error(const char* message);

// Loads input_name, checks it, computes normals, centers and writes
// output_name; returns the exit status (ends the process on fatal errors).
int run_conversion();
