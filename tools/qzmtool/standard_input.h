// An input of "-": standard input copied into a private temporary file, since
// the readers and the conversion processes open their input by name. The
// file has no name in any folder, so nothing is left behind, whatever ends
// the process.
#pragma once

#include <string>

class StdinCopy {
 public:
  StdinCopy() = default;
  ~StdinCopy();  // closes the file, which then goes
  StdinCopy(const StdinCopy&) = delete;
  StdinCopy& operator=(const StdinCopy&) = delete;

  // Copies all of standard input into a new file of mode 0600 in $TMPDIR
  // (else /tmp). "" when done, else why not (the file is then gone).
  // stopped is asked after each interrupted read: a non-zero answer gives up.
  std::string make(int (*stopped)());
  // A name that opens the copy, in this process and those forked from it.
  const std::string& path() const { return path_; }
  void remove();

 private:
  int fd_ = -1;
  std::string path_;
};
