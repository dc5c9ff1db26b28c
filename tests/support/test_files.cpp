// Test helpers: scratch directories and running the real binary.
#include "support/test_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>

ScratchDir::ScratchDir() {
  const char* base = std::getenv("TMPDIR");
  std::string pattern = std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/qzm-test-XXXXXX";
  // mkdtemp replaces the trailing XXXXXX in place, so on success pattern holds the created
  // directory's path; an unset or empty TMPDIR falls back to /tmp.
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

ScratchDir::~ScratchDir() {
  std::error_code ignored;
  // make read-only parts removable again
  for (auto it = std::filesystem::recursive_directory_iterator(path_, ignored);
       it != std::filesystem::recursive_directory_iterator(); it.increment(ignored)) {
    // Directories a test locked are opened back up to 0755 so remove_all can delete their
    // contents; symlinks are skipped so chmod stays inside the tree, and errors are swallowed so
    // the destructor never throws.
    if (it->is_directory(ignored) && !it->is_symlink(ignored)) chmod(it->path().c_str(), 0755);
  }
  chmod(path_.c_str(), 0755);
  std::filesystem::remove_all(path_, ignored);
}

void ScratchDir::write(const std::string& name, const Bytes& bytes) const {
  std::ofstream out(file(name), std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  // One check after the write catches both a failed open, such as a missing parent directory, and
  // a failed write.
  if (!out) throw std::runtime_error("cannot write " + name);
}

void ScratchDir::write(const std::string& name, const std::string& text) const {
  write(name, Bytes(text.begin(), text.end()));
}

bool ScratchDir::exists(const std::string& name) const {
  struct stat info;
  // lstat rather than stat, so a dangling symlink still counts as existing.
  return lstat(file(name).c_str(), &info) == 0;
}

Bytes ScratchDir::read(const std::string& name) const { return read_file(file(name)); }

std::vector<std::string> ScratchDir::list() const {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(path_)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

Bytes read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

RunResult run_program(const std::string& dir, const std::vector<std::string>& argv, const RunControl& control) {
  int pipe_fds[2];
  if (pipe(pipe_fds) != 0) throw std::runtime_error("pipe failed");
  // standard error goes to a file, so neither pipe can fill while the other is read
  std::FILE* err_file = std::tmpfile();
  if (err_file == nullptr) throw std::runtime_error("tmpfile failed");
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    setpgid(0, 0);
    dup2(pipe_fds[1], STDOUT_FILENO);
    dup2(fileno(err_file), STDERR_FILENO);
    close(pipe_fds[0]);
    close(pipe_fds[1]);
    // Standard input is /dev/null, so a program that reads it sees end of file instead of waiting.
    const int devnull = open("/dev/null", O_RDONLY);
    if (devnull >= 0) dup2(devnull, STDIN_FILENO);
    // Exit 126 for a bad directory and 127 for a failed exec, which reach the test as status.
    if (chdir(dir.c_str()) != 0) _exit(126);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    _exit(127);
  }
  setpgid(pid, pid);  // also here, so no signal can go out before the child has its group
  close(pipe_fds[1]);
  const auto start = std::chrono::steady_clock::now();
  std::string out;
  bool timed_out = false;
  bool signalled = false;
  bool sent = false;
  bool exited = false;  // reaped while it was being held still
  bool reading = true;
  int wstatus = 0;
  for (;;) {
    // Standard output is drained in 10 ms polls until end of file, which comes only once every
    // holder of the write end has closed it; then the child is reaped, with a 5 ms sleep between
    // tries.
    if (reading) {
      pollfd ready{pipe_fds[0], POLLIN, 0};
      if (poll(&ready, 1, 10) > 0) {
        char buffer[4096];
        const ssize_t n = read(pipe_fds[0], buffer, sizeof buffer);
        if (n > 0) out.append(buffer, static_cast<std::size_t>(n));
        if (n == 0 || (n < 0 && errno != EINTR)) reading = false;
      }
    } else {
      // A child reaped during the stop check below cannot be waited for again.
      if (exited) break;
      const pid_t done = waitpid(pid, &wstatus, WNOHANG);
      if (done == pid) break;
      if (done < 0 && errno != EINTR) throw std::runtime_error("waitpid failed");
      usleep(5000);
    }
    if (!signalled && !exited && control.signal != 0 && control.signal_when && control.signal_when()) {
      // the group is held still while the evidence is looked at again, so a
      // program that ran on meanwhile is never signalled on stale evidence
      kill(-pid, SIGSTOP);
      int stop_status = 0;
      pid_t seen;
      while ((seen = waitpid(pid, &stop_status, WUNTRACED)) < 0 && errno == EINTR) {
      }
      // The child exited or died instead of stopping, so its status is kept for the result and no
      // signal is sent.
      if (seen == pid && !WIFSTOPPED(stop_status)) {
        wstatus = stop_status;
        exited = true;
      } else if (control.signal_when()) {
        kill(control.signal_group ? -pid : pid, control.signal);
        sent = true;
      }
      kill(-pid, SIGCONT);
      // Set even when the second check says no, so signal_when is never asked again.
      signalled = true;
    }
    if (!timed_out && control.timeout_seconds > 0 &&
        std::chrono::steady_clock::now() - start > std::chrono::seconds(control.timeout_seconds)) {
      // The loop keeps running after the kill, still reading to end of file and reaping, so out
      // keeps whatever was written before.
      kill(-pid, SIGKILL);
      timed_out = true;
    }
  }
  close(pipe_fds[0]);
  const int end_signal = WIFSIGNALED(wstatus) ? WTERMSIG(wstatus) : 0;
  // A run killed by SIGKILL (9) reports 137; a normal exit reports its own code.
  const int status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + end_signal;
  std::string err;
  char buffer[4096];
  ssize_t n;
  // The child wrote through a shared descriptor, which moved the shared offset, so the file is
  // rewound before reading.
  std::rewind(err_file);
  while ((n = static_cast<ssize_t>(std::fread(buffer, 1, sizeof buffer, err_file))) > 0) {
    err.append(buffer, static_cast<std::size_t>(n));
  }
  std::fclose(err_file);
  return RunResult{out, status, err, end_signal, timed_out, sent};
}

RunResult run_qzm(const std::string& dir, const std::vector<std::string>& args) {
  std::vector<std::string> argv{QZM_BINARY};
  argv.insert(argv.end(), args.begin(), args.end());
  return run_program(dir, argv);
}

Bytes hex_bytes(const std::string& hex) {
  Bytes bytes;
  std::string digits;
  for (char c : hex) {
    if (c != ' ' && c != '\n') digits += c;
  }
  // Digits are taken in pairs, so "4D 4D 02" gives the bytes 0x4D, 0x4D, 0x02; an odd last digit
  // is dropped, and stoul throws on a non-hex pair.
  for (std::size_t i = 0; i + 1 < digits.size(); i += 2) {
    bytes.push_back(static_cast<unsigned char>(std::stoul(digits.substr(i, 2), nullptr, 16)));
  }
  return bytes;
}

std::string hex_string(const Bytes& bytes) {
  std::string out;
  char piece[4];
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    std::snprintf(piece, sizeof piece, "%02X", bytes[i]);
    out += piece;
    // Every sixteenth byte ends a line and every other byte is followed by a space, so a 17-byte
    // dump ends with one byte and a space on its second line.
    out += (i + 1) % 16 == 0 ? '\n' : ' ';
  }
  return out;
}

// The bits are reinterpreted, not converted: 0x3F800000 gives 1.0f.
float float_from_bits(std::uint32_t bits) { return std::bit_cast<float>(bits); }

std::uint32_t bits_of(float value) { return std::bit_cast<std::uint32_t>(value); }
