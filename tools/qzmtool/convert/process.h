// The processes of qzmtool convert: the batch stops cleanly on SIGINT, SIGTERM
// and SIGHUP, and each conversion process leaves word of how it ended.
#pragma once

#include <signal.h>

#include <cstddef>
#include <string>

#include "platform/worker_process.h"  // signal_text, is_crash_signal

// ---------------------------------------------------------------- the batch

// Handlers for SIGINT, SIGTERM and SIGHUP that only note the signal (one that
// is ignored, as under nohup, stays ignored). Without SA_RESTART, so a poll
// that waits returns at once.
void stop_on_signals();
// The signal that asked the batch to stop; 0 while none did.
int stop_signal();
// For a conversion process: the dispositions the batch started with.
void restore_signals();

// ---------------------------------------------------------------- a conversion's memory

// Written by a conversion process, read by the batch once it has ended: a
// page shared across fork.
struct ProcessNotes {
  volatile sig_atomic_t out_of_memory;  // an allocation failed
};
// Null when no page could be mapped (the notes are then not kept).
ProcessNotes* map_process_notes();
void unmap_process_notes(ProcessNotes* notes);

// In a conversion process, before its memory limit is set: notes in *notes
// an allocation that fails. Operator new's failures are noted as they happen
// (and still throw std::bad_alloc); a crash (SIGSEGV, SIGBUS, SIGABRT) counts
// when errno says ENOMEM at that moment, as a failed malloc leaves it, or the
// address space is within a megabyte of limit_bytes, as when the stack cannot
// grow. The crash itself goes on to end the process by its signal. Nothing
// is watched without a limit (0).
void watch_memory(ProcessNotes* notes, unsigned long long limit_bytes);

// ---------------------------------------------------------------- last words

// The last line with something on it that a conversion process wrote to its
// standard error, kept as the bytes arrive.
class LastWords {
 public:
  void add(const char* data, std::size_t size);
  // The line being written when it holds more than blanks, else the last
  // complete one; empty when there was none.
  std::string text() const;

 private:
  static constexpr std::size_t KEPT = 300;  // bytes of a line; a longer one is cut
  std::string current_;
  std::string last_;
};
