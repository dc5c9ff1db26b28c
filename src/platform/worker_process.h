// Running a risky step (a third-party importer) in a process of its own, so
// that its crash, hang or memory blow-up costs that step alone, never the
// caller. The worker is this process forked (for single-threaded programs)
// or a worker program started afresh (for a library inside any caller); it
// gets one request and sends one reply over a socket, and dies with the
// thread that started it.
#pragma once

#include <sys/resource.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct WorkerLimits {
  int timeout_seconds = 300;  // wall and processor time
  long memory_mib = 4096;     // address space (not applied under the sanitizers)
  bool verbose = false;       // the worker's standard error goes to ours; else nowhere
};

// How a worker is started: this process forked, which then calls serve with
// the channel and ends; or program run with the arguments that
// worker_program_main takes, the channel as its descriptor 3.
struct WorkerStart {
  int (*serve)(int channel) = nullptr;
  std::string program;
};

// Sends request to a new worker and takes its whole reply. True when a
// reply came; otherwise *ending says how the worker ended, as "crashed:
// Segmentation fault (signal 11)", "gave up after 300 s", "could not be
// started: No such file or directory".
bool worker_run(const WorkerStart& start, const WorkerLimits& limits, const std::vector<unsigned char>& request,
                std::vector<unsigned char>* reply, std::string* ending);

// memory_mib in bytes for a limit that holds at most largest: a limit past
// largest is largest (no limit), never the low bits of the product, which a
// 32-bit rlim_t would keep of 4096 MiB, the default: 0.
std::uint64_t memory_limit_bytes(long memory_mib, std::uint64_t largest);

// memory_mib as the address space limit setrlimit takes; RLIM_INFINITY where
// that cannot hold it.
rlim_t address_space_limit(long memory_mib);

// The whole of size bytes over a socket (a peer that is gone is an error,
// never a SIGPIPE), or from a descriptor; false when the channel failed.
bool send_all(int fd, const unsigned char* data, std::size_t size);
bool read_all(int fd, unsigned char* data, std::size_t size);

// The worker's side: the whole request, then the reply. False when the
// channel failed.
bool worker_read_request(int channel, std::vector<unsigned char>* request);
bool worker_send_reply(int channel, const std::vector<unsigned char>& reply);

// For a worker program's main: checks its arguments (as worker_run passes
// them), ties its life to its parent's, applies the limits, then runs
// serve(3). Returns the exit status.
int worker_program_main(int argc, char** argv, int (*serve)(int channel));

// Reopens any of descriptors 0, 1 and 2 that is closed on /dev/null, so
// that a file or socket opened later never takes their place; returns the
// closed ones as bits (1 << fd).
unsigned reopen_standard_descriptors();

// "Segmentation fault (signal 11)".
std::string signal_text(int number);
// Whether a process ended by this signal crashed (a fault, an abort), rather
// than being stopped from outside.
bool is_crash_signal(int number);

// In a new process: dies with SIGKILL when the thread that started it
// ends, and at once when parent has already gone. False when the kernel
// does not offer that.
bool die_with_parent(pid_t parent);
