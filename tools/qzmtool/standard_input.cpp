// Standard input into a temporary file without a name.
#include "standard_input.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>  // std::getenv, mkstemp
#include <cstring>
#include <vector>

static bool write_all(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

// A file in folder that has no name, so that nothing is left behind however
// the process ends: O_TMPFILE where the file system has it, else a named file
// unlinked at once. -1 with errno set when neither can be made.
static int unnamed_file(const std::string& folder) {
#ifdef O_TMPFILE
  const int unnamed = open(folder.c_str(), O_TMPFILE | O_RDWR, 0600);
  if (unnamed >= 0 || (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)) return unnamed;
#endif
  std::string name = folder + "/qzmtool-XXXXXX";
  std::vector<char> buffer(name.begin(), name.end());
  buffer.push_back('\0');
  const int fd = mkstemp(buffer.data());
  if (fd >= 0) unlink(buffer.data());
  return fd;
}

std::string StdinCopy::make(int (*stopped)()) {
  remove();
  const char* tmpdir = std::getenv("TMPDIR");
  std::string folder = tmpdir != nullptr && tmpdir[0] != '\0' ? tmpdir : "/tmp";
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  const int fd = unnamed_file(folder);
  if (fd < 0) return "cannot make a temporary file in " + folder + ": " + std::strerror(errno);
  fd_ = fd;
  // readers open their input by name: this one reaches the file, also in
  // the conversion processes forked from here
  path_ = "/proc/self/fd/" + std::to_string(fd);
  std::string problem;
  char chunk[1 << 16];
  for (;;) {
    const ssize_t n = read(STDIN_FILENO, chunk, sizeof chunk);
    if (n == 0) break;
    if (n < 0 && errno == EINTR) {
      if (stopped != nullptr && stopped() != 0) {
        problem = "stopped while reading standard input";
        break;
      }
      continue;
    }
    if (n < 0) {
      problem = std::string("cannot read standard input: ") + std::strerror(errno);
      break;
    }
    if (!write_all(fd, chunk, static_cast<std::size_t>(n))) {
      problem = "cannot write the copy of standard input: " + std::string(std::strerror(errno));
      break;
    }
  }
  if (!problem.empty()) remove();
  return problem;
}

void StdinCopy::remove() {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
  path_.clear();
}

StdinCopy::~StdinCopy() { remove(); }
