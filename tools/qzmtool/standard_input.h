// An input of "-": standard input copied into a private temporary file, since
// the readers and the conversion processes open their input by name.
#pragma once

#include <string>

class StdinCopy {
 public:
  StdinCopy() = default;
  ~StdinCopy();  // removes the file
  StdinCopy(const StdinCopy&) = delete;
  StdinCopy& operator=(const StdinCopy&) = delete;

  // Copies all of standard input into a new file of mode 0600 in $TMPDIR
  // (else /tmp) named qzmtool-XXXXXX.<extension>, so that the name tells the
  // format. "" when done, else why not (the file is then gone). stopped is
  // asked after each interrupted read: a non-zero answer gives up.
  std::string make(const std::string& extension, int (*stopped)());
  const std::string& path() const { return path_; }
  void remove();

 private:
  std::string path_;
};

// For a command that handles no signal itself: SIGINT, SIGTERM, SIGHUP and
// SIGPIPE remove the copy, then end the process as the signal would have.
// One copy per process.
void remove_copy_on_signals();
