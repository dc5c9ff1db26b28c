// The conversion processes of qzmtool convert: a pool of long-lived worker
// processes, each converting file after file under a memory limit and a time
// limit per file. A worker holds its next file while it converts one, so it
// never waits on the batch between files. A crash, hang or memory blow-up
// costs that file alone: its worker is replaced, the file it held goes to
// another, and the batch goes on. Only the batch writes files.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <deque>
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

  // Whether a worker can take a file now: an idle one, one still to be
  // started, or a busy one that holds no next file yet.
  bool has_room() const;
  // Hands input to a worker, idle ones first, to be converted as run_job
  // converts it; false, with errno set, when no worker could be started.
  bool start(std::size_t task, const std::string& input, InputFormat format, const std::string& read_as);
  // Whether any file is being converted or waits for a worker.
  bool busy() const;
  // Waits up to 200 ms (less when a signal comes) and returns the files that
  // ended; gives up on files past their time. A file a worker held but had
  // not begun when it ended goes to another worker, never into the ends.
  std::vector<PoolEnd> collect();
  // Called before text goes to standard error, so a relayed worker's words
  // and the caller's lines do not run into each other.
  void set_before_relay(void (*before)(void*), void* context);

 private:
  struct Worker;
  struct Sent {
    std::size_t task;
    std::vector<unsigned char> message;
  };
  bool spawn(Worker* worker);
  void retire(Worker* worker);
  void read_words(Worker* worker);
  Worker* taker(int* error);
  void feed();

  PoolLimits limits_;
  JobOptions options_;
  std::vector<Worker*> workers_;
  std::deque<Sent> waiting_;        // files no worker holds, in the order they came
  std::vector<PoolEnd> unstarted_;  // files no worker could be started for
  int start_error_ = 0;             // the errno of the last of them
  void (*before_relay_)(void*) = nullptr;
  void* relay_context_ = nullptr;
};
