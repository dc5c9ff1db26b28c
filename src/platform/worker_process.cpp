// Risky steps in a process of their own: start, one request, one reply, and
// how the worker ended when no reply came.
#include "platform/worker_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>  // std::strtol
#include <cstring>  // strsignal, std::strerror

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define QZM_WORKER_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define QZM_WORKER_SANITIZED 1
#endif
#endif

extern char** environ;

using Clock = std::chrono::steady_clock;

// ---------------------------------------------------------------- words

std::string signal_text(int number) {
  // strsignal can return null, and then the word "signal" is used instead; for 11 the result reads
  // like "Segmentation fault (signal 11)".
  const char* name = strsignal(number);
  return std::string(name != nullptr ? name : "signal") + " (signal " + std::to_string(number) + ")";
}

// Bad memory access, bad instruction, arithmetic error, abort, bad system call and trap count as
// crashes. SIGKILL, SIGTERM and every other signal fall to false, so worker_run words them "was
// killed".
bool is_crash_signal(int number) {
  switch (number) {
    case SIGSEGV:
    case SIGBUS:
    case SIGILL:
    case SIGFPE:
    case SIGABRT:
    case SIGSYS:
    case SIGTRAP:
      return true;
    default:
      return false;
  }
}

// ---------------------------------------------------------------- the channel

bool send_all(int fd, const unsigned char* data, std::size_t size) {
  // Loops until every byte is out; a partial send moves data forward and shrinks size by what
  // went.
  while (size > 0) {
    // a peer that is gone is an error here, never a SIGPIPE
    const ssize_t n = send(fd, data, size, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    // When the socket buffer is full, this waits up to one second for room and retries; the next
    // send decides, whatever poll returned.
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      pollfd wait{fd, POLLOUT, 0};
      poll(&wait, 1, 1000);
      continue;
    }
    // Zero or any other error ends with false; because of MSG_NOSIGNAL, a closed peer arrives here
    // as EPIPE.
    if (n <= 0) return false;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

bool read_all(int fd, unsigned char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = read(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    // A read of 0 is end of input before size bytes came, so a cut-short message fails rather than
    // returning fewer bytes.
    if (n <= 0) return false;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

// A message is its length (8 bytes, little-endian) and its bytes.
static bool send_message(int fd, const std::vector<unsigned char>& bytes) {
  unsigned char head[8];
  // Byte i carries bits 8i to 8i+7 of the length: 300 bytes (0x12C) give the head 2C 01 00 00 00
  // 00 00 00.
  for (int i = 0; i < 8; ++i) head[i] = static_cast<unsigned char>(static_cast<std::uint64_t>(bytes.size()) >> (8 * i));
  // The body is sent only after the whole head went through.
  return send_all(fd, head, sizeof head) && send_all(fd, bytes.data(), bytes.size());
}

static std::uint64_t message_length(const unsigned char* head) {
  std::uint64_t length = 0;
  // The inverse of send_message's head: 2C 01 followed by six zero bytes decodes to 300.
  for (int i = 0; i < 8; ++i) length |= static_cast<std::uint64_t>(head[i]) << (8 * i);
  return length;
}

bool worker_read_request(int channel, std::vector<unsigned char>* request) {
  unsigned char head[8];
  if (!read_all(channel, head, sizeof head)) return false;
  const std::uint64_t length = message_length(head);
  // With the cap, a bad head cannot make assign reserve an unbounded amount; exactly 4 GiB is
  // still accepted.
  if (length > (std::uint64_t{1} << 32)) return false;  // requests are names and options
  // The request is sized first and then filled in place; a length of 0 reads nothing and succeeds.
  request->assign(static_cast<std::size_t>(length), 0);
  return read_all(channel, request->data(), request->size());
}

bool worker_send_reply(int channel, const std::vector<unsigned char>& reply) { return send_message(channel, reply); }

// ---------------------------------------------------------------- the worker's side

bool die_with_parent(pid_t parent) {
  // PR_SET_PDEATHSIG makes the kernel send SIGKILL when the thread that created this process ends.
  if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0) return false;
  // the parent may have gone before the wish was made
  if (getppid() != parent) raise(SIGKILL);
  return true;
}

std::uint64_t memory_limit_bytes(long memory_mib, std::uint64_t largest) {
  if (memory_mib <= 0) return 0;
  const auto mib = static_cast<std::uint64_t>(memory_mib);
  // Comparing against largest shifted right avoids the overflowing product. With a 32-bit largest
  // of 2^32 - 1, largest >> 20 is 4095, so 4096 MiB gives largest. With a 64-bit RLIM_INFINITY,
  // 4096 gives 4096 << 20 = 4294967296. Values of zero or below give 0.
  return mib > (largest >> 20) ? largest : mib << 20;
}

rlim_t address_space_limit(long memory_mib) {
  return static_cast<rlim_t>(memory_limit_bytes(memory_mib, RLIM_INFINITY));
}

static void apply_limits(const WorkerLimits& limits) {
#ifndef QZM_WORKER_SANITIZED
  // the sanitizers reserve far more address space than any limit allows
  const rlim_t bytes = address_space_limit(limits.memory_mib);
  // The soft and hard limits are equal, so the worker cannot raise its own limit again.
  const rlimit memory{bytes, bytes};
  setrlimit(RLIMIT_AS, &memory);
#endif
  // With a timeout of 300, the soft limit is 301 s and sends SIGXCPU, which worker_run reports as
  // processor time. The hard limit is 302 s and ends the worker outright. The wall deadline in
  // take_reply normally comes first, since processor time never runs ahead of wall time in a
  // single thread.
  const rlim_t seconds = static_cast<rlim_t>(limits.timeout_seconds) + 1;
  const rlimit cpu{seconds, seconds + 1};
  setrlimit(RLIMIT_CPU, &cpu);
}

static void to_null(int fd, int flags) {
  // O_CLOEXEC keeps the temporary descriptor from outliving an exec; dup2's copy on fd does not
  // carry the flag.
  const int null = open("/dev/null", flags | O_CLOEXEC);
  // If /dev/null cannot be opened, fd is left as it was.
  if (null >= 0 && null != fd) {
    dup2(null, fd);
    close(null);
  }
}

// A forked worker: the caller's signal handlers are not its own.
static void plain_signals() {
  // A signal the caller ignores stays ignored; a handler copied by fork is reset to the default
  // action.
  for (const int number : {SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGCHLD}) {
    struct sigaction found {};
    // A null new action makes sigaction only report the current disposition.
    if (sigaction(number, nullptr, &found) != 0 || found.sa_handler == SIG_IGN) continue;
    signal(number, SIG_DFL);
  }
}

int worker_program_main(int argc, char** argv, int (*serve)(int channel)) {
  // qzm-worker --worker PARENT TIMEOUT MEMORY
  if (argc != 5 || std::strcmp(argv[1], "--worker") != 0) return 2;
  // strtol without an end check reads text that is not a number as 0, which the checks below
  // refuse.
  const long parent = std::strtol(argv[2], nullptr, 10);
  WorkerLimits limits;
  limits.timeout_seconds = static_cast<int>(std::strtol(argv[3], nullptr, 10));
  limits.memory_mib = std::strtol(argv[4], nullptr, 10);
  struct stat channel;
  // Descriptor 3 must be a socket, as start_program arranges; anything else ends with status 2
  // before serve runs.
  if (parent <= 0 || limits.timeout_seconds <= 0 || limits.memory_mib <= 0 || fstat(3, &channel) != 0 ||
      !S_ISSOCK(channel.st_mode)) {
    return 2;
  }
  die_with_parent(static_cast<pid_t>(parent));
  apply_limits(limits);
  return serve(3);
}

// ---------------------------------------------------------------- the caller's side

static pid_t start_forked(const WorkerStart& start, const WorkerLimits& limits, int channel, int other) {
  // The pid is taken before fork so the child can compare it with getppid inside die_with_parent.
  const pid_t parent = getpid();
  const pid_t pid = fork();
  // The caller gets the child's pid, or -1 with errno set when fork failed; only the child goes
  // on.
  if (pid != 0) return pid;
  close(other);
  die_with_parent(parent);
  plain_signals();
  apply_limits(limits);
  to_null(STDIN_FILENO, O_RDONLY);
  to_null(STDOUT_FILENO, O_WRONLY);  // a library that prints must not print into the caller's output
  if (!limits.verbose) to_null(STDERR_FILENO, O_WRONLY);
  // _exit skips the atexit handlers and stdio buffers copied from the caller, so the caller's
  // pending output is not flushed twice.
  _exit(start.serve(channel));
}

static pid_t start_program(const WorkerStart& start, const WorkerLimits& limits, int channel, int* error) {
  // the channel is the worker's descriptor 3; dup2 onto itself would keep close-on-exec
  int moved = -1;
  if (channel == 3) {
    // F_DUPFD_CLOEXEC takes the lowest free descriptor from 4 up. The copy stays close-on-exec, so
    // only the dup2 onto 3 survives exec.
    moved = fcntl(channel, F_DUPFD_CLOEXEC, 4);
    if (moved < 0) {
      *error = errno;
      return -1;
    }
    channel = moved;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The file actions run in the child in order: standard descriptors on /dev/null, then the
  // channel onto 3. The channel comes from a SOCK_CLOEXEC pair, so 3 is the only copy the program
  // keeps.
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  if (!limits.verbose) posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, channel, 3);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  // The program starts with no blocked signals and these five at their default action. Unlike
  // plain_signals, this also resets the ones the caller ignores.
  sigset_t none;
  sigset_t defaults;
  sigemptyset(&none);
  sigemptyset(&defaults);
  for (const int number : {SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGCHLD}) sigaddset(&defaults, number);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  // Passing our pid lets worker_program_main check that its parent is still this process.
  const std::string parent = std::to_string(getpid());
  const std::string timeout = std::to_string(limits.timeout_seconds);
  const std::string memory = std::to_string(limits.memory_mib);
  char* args[] = {const_cast<char*>(start.program.c_str()), const_cast<char*>("--worker"),
                  const_cast<char*>(parent.c_str()),        const_cast<char*>(timeout.c_str()),
                  const_cast<char*>(memory.c_str()),        nullptr};
  pid_t pid = -1;
  *error = posix_spawn(&pid, start.program.c_str(), &actions, &attributes, args, environ);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  // Once the spawn is done, the caller closes the extra copy; worker_run closes the original end.
  if (moved >= 0) close(moved);
  // posix_spawn returns its error number rather than setting errno, so failure is reported through
  // *error.
  return *error == 0 ? pid : -1;
}

// Reads the reply until the worker closes its end or the time is up.
static bool take_reply(int channel, pid_t pid, int timeout_seconds, std::vector<unsigned char>* reply, bool* killed) {
  // A steady clock keeps changes to the system time from moving the deadline.
  const Clock::time_point deadline = Clock::now() + std::chrono::seconds(timeout_seconds);
  std::vector<unsigned char> received;
  unsigned char buffer[1 << 16];
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    // At the deadline the worker is killed only once; the loop then keeps reading until end of
    // file.
    if (left <= 0 && !*killed) {
      kill(pid, SIGKILL);  // its end of the channel closes with it
      *killed = true;
    }
    pollfd ready{channel, POLLIN, 0};
    // Each wait lasts at most one second: 2500 ms left waits 1000, 400 left waits 400. After the
    // kill, the loop waits in one-second rounds for the channel to close.
    const int waited = poll(&ready, 1, *killed ? 1000 : static_cast<int>(left > 1000 ? 1000 : left));
    // A poll that timed out or was interrupted loops round to check the deadline again; any other
    // poll error stops reading.
    if (waited < 0 && errno != EINTR) break;
    if (waited <= 0) continue;
    const ssize_t n = read(channel, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    // 0 means the worker's end closed, because it finished or died; a read error also stops.
    if (n <= 0) break;
    received.insert(received.end(), buffer, buffer + n);
  }
  // The stream must be exactly one message. A head saying 5 with 13 bytes received gives a 5-byte
  // reply. A worker killed halfway, or one that sent more, gives false.
  if (received.size() < 8 || message_length(received.data()) != received.size() - 8) return false;
  reply->assign(received.begin() + 8, received.end());
  return true;
}

bool worker_run(const WorkerStart& start, const WorkerLimits& limits, const std::vector<unsigned char>& request,
                std::vector<unsigned char>* reply, std::string* ending) {
  reply->clear();
  int ends[2];
  // SOCK_CLOEXEC keeps both ends out of any program that is exec'd; start_program copies the
  // worker's end onto 3 explicitly.
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) {
    *ending = std::string("could not be started: ") + std::strerror(errno);
    return false;
  }
  int error = 0;
  const pid_t pid = start.serve != nullptr ? start_forked(start, limits, ends[1], ends[0])
                                           : start_program(start, limits, ends[1], &error);
  // A fork failure leaves its reason in errno; start_program has already put its reason in error.
  if (start.serve != nullptr && pid < 0) error = errno;
  // With the worker's end closed here, end of file in take_reply comes only when the worker's own
  // copy closes.
  close(ends[1]);
  if (pid < 0) {
    close(ends[0]);
    *ending = "could not be started: " + (start.program.empty() ? "" : start.program + ": ") + std::strerror(error);
    return false;
  }
  // a worker that died at once makes this fail; its ending tells why
  if (send_message(ends[0], request)) shutdown(ends[0], SHUT_WR);
  // take_reply sets killed when the deadline passes, so that killing is not reported as an outside
  // kill.
  bool killed = false;
  const bool replied = take_reply(ends[0], pid, limits.timeout_seconds, reply, &killed);
  close(ends[0]);
  int status = 0;
  pid_t waited;
  // Retrying on EINTR makes sure the worker is reaped and no zombie is left behind.
  while ((waited = waitpid(pid, &status, 0)) < 0 && errno == EINTR) {
  }
  // A complete reply counts even if the worker crashed or was killed after sending it.
  if (replied) return true;
  // number is 0 when waitpid failed or the worker exited normally.
  const int number = waited == pid && WIFSIGNALED(status) ? WTERMSIG(status) : 0;
  // Our own kill is checked first, because its SIGKILL would otherwise read as "was killed".
  // SIGXCPU comes from RLIMIT_CPU. Exit status 127 is the status a spawned child commonly ends
  // with when its exec failed.
  if (killed) {
    *ending = "gave up after " + std::to_string(limits.timeout_seconds) + " s";
  } else if (number == SIGXCPU) {
    *ending = "gave up after " + std::to_string(limits.timeout_seconds) + " s of processor time";
  } else if (number != 0) {
    *ending = std::string(is_crash_signal(number) ? "crashed: " : "was killed: ") + signal_text(number);
  } else if (waited == pid && WIFEXITED(status) && WEXITSTATUS(status) == 127) {
    *ending = "could not be started: " + start.program + " did not run";
  } else {
    *ending = "ended without a result";
  }
  return false;
}

unsigned reopen_standard_descriptors() {
  unsigned closed = 0;
  for (int fd = 0; fd <= 2; ++fd) {
    // F_GETFD fails with EBADF only for a closed descriptor; an open one, or any other error, is
    // skipped.
    if (fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
    closed |= 1u << fd;
    // open takes the lowest free descriptor: this one
    const int null = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
    // Normally open returns fd itself; if it returns some other descriptor, the copy is moved onto
    // fd.
    if (null >= 0 && null != fd) {
      dup2(null, fd);
      close(null);
    }
  }
  // With 0 and 2 closed, the result is 0b101, that is 5.
  return closed;
}
