// The conversion processes of qzmtool convert: a pool of long-lived worker
// processes, each converting file after file under a memory limit and a time
// limit per file. A crash, hang or memory blow-up costs that file alone: its
// worker is replaced and the batch goes on. Only the batch writes files.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <string>
#include <vector>

#include "convert/job.h"
#include "convert/process.h"

struct PoolLimits {
  int workers = 1;            // conversions at once
  int timeout_seconds = 300;  // wall and processor time of one file
  long memory_mib = 4096;     // address space of a worker
  bool verbose = false;       // pass what the workers write on standard error on as it comes
};

// How one file's conversion ended.
struct PoolEnd {
  std::size_t task = 0;
  bool has_result = false;  // the worker sent its result
  JobResult result;
  bool out_of_memory = false;  // an allocation failed on the way (also with a result)
  std::string ending;          // without a result: how the worker ended, with its last words
  long long milliseconds = 0;
};

// "the conversion ran out of its memory limit (--memory-limit N)"
std::string memory_limit_words(long memory_mib);

class ConversionPool {
 public:
  ConversionPool(const PoolLimits& limits, const JobOptions& options);
  ~ConversionPool();  // ends every worker
  ConversionPool(const ConversionPool&) = delete;
  ConversionPool& operator=(const ConversionPool&) = delete;

  // Whether a file can start now.
  bool has_room() const;
  // Starts converting input on an idle worker (started when none is idle),
  // as run_job converts it; false, with errno set, when no worker could be
  // started.
  bool start(std::size_t task, const std::string& input, InputFormat format, const std::string& read_as);
  // Whether any file is being converted.
  bool busy() const;
  // Waits up to 200 ms (less when a signal comes) and returns the files that
  // ended; gives up on files past their time.
  std::vector<PoolEnd> collect();
  // Called before text goes to standard error, so a relayed worker's words
  // and the caller's lines do not run into each other.
  void set_before_relay(void (*before)(void*), void* context);

 private:
  struct Worker;
  bool spawn(Worker* worker);
  void retire(Worker* worker);
  void read_words(Worker* worker);

  PoolLimits limits_;
  JobOptions options_;
  std::vector<Worker*> workers_;
  void (*before_relay_)(void*) = nullptr;
  void* relay_context_ = nullptr;
};
