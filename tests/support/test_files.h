// Helpers for tests: scratch directories, file bytes, and running the real
// qzm binary the way a user does.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

using Bytes = std::vector<unsigned char>;

// A fresh directory under the system's temporary folder, removed with its
// contents when the object goes away.
class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return path_ + "/" + name; }
  void write(const std::string& name, const Bytes& bytes) const;
  void write(const std::string& name, const std::string& text) const;
  bool exists(const std::string& name) const;
  Bytes read(const std::string& name) const;
  // Names of the entries, sorted, without "." and "..".
  std::vector<std::string> list() const;

 private:
  std::string path_;
};

struct RunResult {
  std::string out;         // everything written to standard output
  int status;              // exit status, or 128 + signal number
  std::string err;         // everything written to standard error
  int end_signal = 0;      // the signal that ended it; 0 when it exited
  bool timed_out = false;  // killed after RunControl::timeout_seconds
  bool signalled = false;  // RunControl::signal was sent
};

// What a run may be put through on the way. The program runs in a process
// group of its own, so that everything it started can be reached too.
struct RunControl {
  int timeout_seconds = 0;  // then its group is killed; 0: no limit
  // Asked every few milliseconds while it runs; once it says so, asked again
  // with the program's group stopped, and the signal goes only if it still
  // does (RunResult::signalled tells).
  std::function<bool()> signal_when;
  int signal = 0;             // sent at most once
  bool signal_group = false;  // to its whole group, as a terminal's Ctrl-C is
};

// Runs the qzm binary with args in dir, with no standard input.
RunResult run_qzm(const std::string& dir, const std::vector<std::string>& args);
// Runs any program (argv[0] is looked up in PATH) in dir.
RunResult run_program(const std::string& dir, const std::vector<std::string>& argv, const RunControl& control = {});

Bytes read_file(const std::string& path);
// Bytes from a hex string such as "51 5A 4D 0F 00"; spaces are ignored.
Bytes hex_bytes(const std::string& hex);
// Hex dump for readable failure messages.
std::string hex_string(const Bytes& bytes);

// Single-precision bits as a float, and back.
float float_from_bits(std::uint32_t bits);
std::uint32_t bits_of(float value);
