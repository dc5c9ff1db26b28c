// What qzmtool convert tells the user: each file's outcome in words (an
// error, warnings, notes), the progress bar or lines on standard error, the
// JSON objects on standard output, and the summary.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <vector>

#include "convert/job.h"
#include "convert/options.h"
#include "convert/pool.h"

using Clock = std::chrono::steady_clock;

struct Outcome {
  bool done = false;
  bool failed = false;
  JobResult result;
  std::string error;  // for a failed file
  std::vector<std::string> warnings;
  std::vector<std::string> notes;  // what a step did: shown unless quiet
  long long milliseconds = 0;
};

// The outcome of a conversion that ended as end says, in words; the bytes
// stay in outcome->result for the caller to write.
void outcome_of(PoolEnd&& end, const ConvertArgs& args, Outcome* outcome);

struct Progress {
  bool terminal = false;  // a bar on a terminal, plain lines elsewhere
  bool quiet = false;
  std::size_t total = 0;
  std::size_t done = 0;
  Clock::time_point start = Clock::now();
  std::string current;
  bool bar_shown = false;
};

void clear_bar(Progress* progress);
void draw_bar(Progress* progress);

// One file's notes (unless quiet) and warnings on standard error, a line
// each: "FILE: note: ..." and "FILE: warning: ...". info, render and view
// say them so of an input they convert on the way.
void print_notices(const std::string& input, const std::vector<std::string>& notes,
                   const std::vector<std::string>& warnings, bool quiet);

// One file's lines on standard error: "[n/N] FILE" (unless quiet or on a
// terminal), its notes (unless quiet), warnings and error.
void report(const std::string& input, const Outcome& outcome, Progress* progress);

// One file's JSON object on standard output.
void print_json(const std::string& input, const std::string& output, const Outcome& outcome);

// The closing line; returns the exit status. stopped is the signal that
// ended the batch, or 0.
int print_summary(const std::vector<Outcome>& outcomes, const ConvertArgs& args, const Progress& progress, int stopped);
