// Standard input into a temporary file, removed afterwards and on a signal.
#include "standard_input.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <climits>  // PATH_MAX
#include <cstdlib>  // std::getenv, mkstemps
#include <cstring>
#include <vector>

// The name a signal handler removes: a plain array, safe to read there.
static char copy_path[PATH_MAX];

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

std::string StdinCopy::make(const std::string& extension, int (*stopped)()) {
  remove();
  const char* folder = std::getenv("TMPDIR");
  std::string name = folder != nullptr && folder[0] != '\0' ? folder : "/tmp";
  if (name.back() != '/') name += '/';
  const std::string suffix = extension.empty() ? "" : "." + extension;
  name += "qzmtool-XXXXXX" + suffix;
  if (name.size() >= sizeof copy_path) return "cannot make a temporary file: " + std::string(std::strerror(ENAMETOOLONG));
  std::vector<char> buffer(name.begin(), name.end());
  buffer.push_back('\0');
  const int fd = mkstemps(buffer.data(), static_cast<int>(suffix.size()));
  if (fd < 0) return "cannot make a temporary file in " + name.substr(0, name.rfind('/')) + ": " + std::strerror(errno);
  path_ = buffer.data();
  std::memcpy(copy_path, buffer.data(), buffer.size());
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
      problem = "cannot write " + path_ + ": " + std::strerror(errno);
      break;
    }
  }
  if (close(fd) != 0 && problem.empty()) problem = "cannot write " + path_ + ": " + std::strerror(errno);
  if (!problem.empty()) remove();
  return problem;
}

void StdinCopy::remove() {
  if (path_.empty()) return;
  copy_path[0] = '\0';
  unlink(path_.c_str());
  path_.clear();
}

StdinCopy::~StdinCopy() { remove(); }

static void remove_and_end(int number) {
  if (copy_path[0] != '\0') unlink(copy_path);
  signal(number, SIG_DFL);
  raise(number);
}

void remove_copy_on_signals() {
  for (const int number : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) {
    struct sigaction found {};
    if (sigaction(number, nullptr, &found) != 0 || found.sa_handler == SIG_IGN) continue;  // nohup stays
    struct sigaction action {};
    action.sa_handler = remove_and_end;
    sigemptyset(&action.sa_mask);
    sigaction(number, &action, nullptr);
  }
}
