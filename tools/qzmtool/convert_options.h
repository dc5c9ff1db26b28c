// The command line of qzmtool convert: GNU-style options from one table,
// inputs and options in any order, "--" ending the options.
#pragma once

#include <string>
#include <vector>

#include "convert_job.h"

constexpr int EXIT_USAGE = 2;

struct ConvertArgs {
  std::vector<std::string> inputs;
  std::string output;      // -o
  std::string output_dir;  // -d
  bool parents = false;    // --parents: each input's path kept below output_dir
  std::string format;      // --format: an extension qzmtool formats lists, lower case; or empty
  int jobs = 0;            // 0: one per core
  bool json = false;
  bool quiet = false;
  bool verbose = false;
  JobOptions job;
  int timeout_seconds = 300;
  long memory_mib = 4096;
};

// Reads argv (argv[0] names the command). Returns -1 when the arguments are
// complete, else the exit status: 0 after --help or --version, EXIT_USAGE
// after a usage error, which it reports.
int parse_convert_args(int argc, char** argv, ConvertArgs* args);

// Reports a usage error on standard error and returns EXIT_USAGE.
int convert_usage_error(const std::string& message);
