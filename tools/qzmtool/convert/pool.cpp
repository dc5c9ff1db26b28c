// qzmtool convert's worker processes: started as needed up to the number of
// jobs, each converting file after file with its next file already in its
// channel; one that crashes, hangs past its time or runs out of memory is
// replaced, costing its file alone.
#include "convert/pool.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>

#include "platform/worker_process.h"

using Clock = std::chrono::steady_clock;

// The bytes a worker sent and the batch has not taken yet; grown without
// clearing, since every byte is read into before it is used.
struct Received {
  std::unique_ptr<unsigned char[]> bytes;
  std::size_t size = 0;
  std::size_t capacity = 0;

  unsigned char* room(std::size_t more) {
    if (size + more > capacity) {
      const std::size_t grown = std::max(size + more, 2 * capacity);
      std::unique_ptr<unsigned char[]> bigger(new unsigned char[grown]);
      if (size > 0) std::memcpy(bigger.get(), bytes.get(), size);
      bytes = std::move(bigger);
      capacity = grown;
    }
    return bytes.get() + size;
  }
  void drop_front(std::size_t count) {
    if (count < size) std::memmove(bytes.get(), bytes.get() + count, size - count);
    size -= count;
  }
};

// Files a worker holds at most: the one it converts and the next, so that it
// goes on without waiting for the batch to read a result and answer.
constexpr std::size_t HELD = 2;

struct ConversionPool::Worker {
  pid_t pid = -1;
  int channel = -1;               // tasks go out, results come back
  int err_fd = -1;                // its standard error; -1 once it ended
  ProcessNotes* notes = nullptr;  // null when they could not be mapped
  std::deque<Sent> held;          // sent and not answered; it converts the first
  bool last = false;              // it said it ends after the result it sent: what it holds it never began
  bool closed = false;            // no more files for it
  bool killed = false;            // the first file took too long
  Clock::time_point start;        // of the first file
  Received received;
  LastWords words;

  bool takes() const { return !closed && !last && !killed && held.size() < HELD; }
};

// ---------------------------------------------------------------- both sides

static void put_u64(unsigned char* at, std::uint64_t value) {
  for (int i = 0; i < 8; ++i) at[i] = static_cast<unsigned char>(value >> (8 * i));
}

static std::uint64_t get_u64(const unsigned char* at) {
  std::uint64_t value = 0;
  for (int i = 0; i < 8; ++i) value |= static_cast<std::uint64_t>(at[i]) << (8 * i);
  return value;
}

// ---------------------------------------------------------------- a worker

// A result's head and its file in one call where the channel takes both, so
// the batch wakes once for it.
static bool send_result(int channel, const std::vector<unsigned char>& head, const std::vector<unsigned char>& bytes) {
  iovec parts[2] = {{const_cast<unsigned char*>(head.data()), head.size()},
                    {const_cast<unsigned char*>(bytes.data()), bytes.size()}};
  msghdr message{};
  message.msg_iov = parts;
  message.msg_iovlen = bytes.empty() ? 1 : 2;
  ssize_t sent;
  while ((sent = sendmsg(channel, &message, MSG_NOSIGNAL)) < 0 && errno == EINTR) {
  }
  if (sent < 0) return false;
  const auto done = static_cast<std::size_t>(sent);
  const std::size_t head_done = std::min(done, head.size());
  return send_all(channel, head.data() + head_done, head.size() - head_done) &&
         send_all(channel, bytes.data() + (done - head_done), bytes.size() - (done - head_done));
}

// Each file gets its own processor time: the limit moves on by the time the
// earlier files took.
static void limit_processor_time(int timeout_seconds) {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  const rlim_t used = static_cast<rlim_t>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) + 1;
  rlimit cpu{};
  getrlimit(RLIMIT_CPU, &cpu);
  rlim_t soft = used + static_cast<rlim_t>(timeout_seconds) + 1;
  if (cpu.rlim_max != RLIM_INFINITY && soft > cpu.rlim_max) soft = cpu.rlim_max;
  cpu.rlim_cur = soft;
  setrlimit(RLIMIT_CPU, &cpu);
}

// A task is the format, the length of read_as, two bytes unused and the
// path's length (8 bytes), then the path and read_as; a
// result is its record's length (8 bytes, the top bit set when the worker
// ends after it, the next when an allocation failed on the way) and the
// record. The flag travels with the result: by the time the batch reads it
// the worker may be on its next file, with its notes cleared.
constexpr std::uint64_t RETIRING = std::uint64_t{1} << 63;
constexpr std::uint64_t OUT_OF_MEMORY = std::uint64_t{1} << 62;
constexpr std::uint64_t LENGTH = OUT_OF_MEMORY - 1;
[[noreturn]] static void worker_main(int channel, int err_fd, ProcessNotes* notes, const PoolLimits& limits,
                                     const JobOptions& options) {
  restore_signals();
#if !defined(__SANITIZE_ADDRESS__) && !defined(QZM_SANITIZED)
  // the sanitizers reserve far more address space than any limit allows
  const rlim_t bytes = address_space_limit(limits.memory_mib);
  watch_memory(notes, bytes);
  const rlimit memory{bytes, bytes};
  setrlimit(RLIMIT_AS, &memory);
#endif
  // third-party code must not write into the batch's output; what it says
  // on standard error is kept for a crash, and shown with --verbose
  const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
  dup2(err_fd, STDERR_FILENO);
  dup2(limits.verbose || null < 0 ? err_fd : null, STDOUT_FILENO);
  JobOptions job = options;
  job.verbose = limits.verbose;
  for (;;) {
    unsigned char head[8];
    if (!read_all(channel, head, sizeof head)) _exit(0);  // the batch has no more files
    const auto format = static_cast<InputFormat>(head[0]);
    const std::size_t length = head[4] | (head[5] << 8) | (head[6] << 16) | (static_cast<std::size_t>(head[7]) << 24);
    std::string path(length, '\0');
    std::string read_as(head[1], '\0');
    if (!read_all(channel, reinterpret_cast<unsigned char*>(path.data()), length) ||
        !read_all(channel, reinterpret_cast<unsigned char*>(read_as.data()), read_as.size())) {
      _exit(0);
    }
    if (notes != nullptr) notes->out_of_memory = 0;
    limit_processor_time(limits.timeout_seconds);
    JobResult result;
    run_job(path.c_str(), format, read_as, job, &result);
    // after a failed allocation the heap is best given back whole: a fresh
    // worker takes the next file
    const bool out_of_memory = notes != nullptr && notes->out_of_memory;
    const bool retiring = result.status == CONVERT_ERR_MEMORY || out_of_memory;
    std::vector<unsigned char> start(8);
    const std::vector<unsigned char> record_head = encode_job_head(result);
    put_u64(start.data(), (record_head.size() + result.bytes.size()) | (retiring ? RETIRING : 0) |
                              (out_of_memory ? OUT_OF_MEMORY : 0));
    start.insert(start.end(), record_head.begin(), record_head.end());
    if (!send_result(channel, start, result.bytes)) _exit(3);
    if (retiring) _exit(0);
  }
}

// ---------------------------------------------------------------- the pool

ConversionPool::ConversionPool(const PoolLimits& limits, const JobOptions& options)
    : limits_(limits), options_(options) {}

ConversionPool::~ConversionPool() {
  for (Worker* worker : workers_) {
    if (!worker->held.empty()) kill(worker->pid, SIGKILL);
    shutdown(worker->channel, SHUT_WR);  // an idle worker ends at the end of its tasks
  }
  while (!workers_.empty()) retire(workers_.back());
}

void ConversionPool::set_before_relay(void (*before)(void*), void* context) {
  before_relay_ = before;
  relay_context_ = context;
}

bool ConversionPool::has_room() const {
  if (!waiting_.empty()) return false;
  for (const Worker* worker : workers_) {
    if (worker->takes()) return true;
  }
  return workers_.size() < static_cast<std::size_t>(limits_.workers);
}

bool ConversionPool::busy() const {
  if (!waiting_.empty() || !unstarted_.empty()) return true;
  for (const Worker* worker : workers_) {
    if (!worker->held.empty()) return true;
  }
  return false;
}

bool ConversionPool::spawn(Worker* worker) {
  int channel[2] = {-1, -1};
  int err[2] = {-1, -1};
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, channel) != 0) return false;
  if (pipe2(err, O_CLOEXEC) != 0) {
    const int error = errno;
    close(channel[0]);
    close(channel[1]);
    errno = error;  // for the message
    return false;
  }
  ProcessNotes* notes = map_process_notes();
  std::fflush(stdout);
  std::fflush(stderr);
  const pid_t parent = getpid();
  const pid_t pid = fork();
  if (pid < 0) {
    const int error = errno;
    for (const int fd : {channel[0], channel[1], err[0], err[1]}) close(fd);
    unmap_process_notes(notes);
    errno = error;
    return false;
  }
  if (pid == 0) {
    // a worker never outlives the batch, even one killed without a word
    die_with_parent(parent);
    close(channel[0]);
    close(err[0]);
    for (const Worker* other : workers_) {
      close(other->channel);
      if (other->err_fd >= 0) close(other->err_fd);
    }
    worker_main(channel[1], err[1], notes, limits_, options_);
  }
  close(channel[1]);
  close(err[1]);
  for (const int fd : {channel[0], err[0]}) fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
  worker->pid = pid;
  worker->channel = channel[0];
  worker->err_fd = err[0];
  worker->notes = notes;
  return true;
}

// The worker for the next file: an idle one, else a new one while there are
// fewer than the jobs, else a busy one with room for its next file; null,
// with *error set when a worker could not be started, when none can take it.
// A worker on its way out still counts: what it held and never began goes
// first to its successor, so one job still converts the files in order.
ConversionPool::Worker* ConversionPool::taker(int* error) {
  *error = 0;
  Worker* queue_to = nullptr;
  for (Worker* worker : workers_) {
    if (worker->takes() && worker->held.empty()) return worker;
    if (worker->takes() && queue_to == nullptr) queue_to = worker;
  }
  if (workers_.size() < static_cast<std::size_t>(limits_.workers)) {
    auto* worker = new Worker;
    if (spawn(worker)) {
      workers_.push_back(worker);
      return worker;
    }
    *error = errno;
    delete worker;
  }
  return queue_to;
}

// Hands the waiting files to workers, in order, as long as one can take them.
void ConversionPool::feed() {
  int failed_sends = 0;
  while (!waiting_.empty()) {
    int error = 0;
    Worker* worker = taker(&error);
    if (worker == nullptr) {
      if (error == 0) return;  // every worker holds its next file already
      // no worker could be started for it: the file ends here
      PoolEnd end;
      end.task = waiting_.front().task;
      end.ending = std::string("cannot start a conversion: ") + std::strerror(error);
      unstarted_.push_back(std::move(end));
      start_error_ = error;
      waiting_.pop_front();
      continue;
    }
    Sent& sent = waiting_.front();
    if (!send_all(worker->channel, sent.message.data(), sent.message.size())) {
      // it died meanwhile: what it was converting ends by collect, this file
      // goes to another worker
      worker->closed = true;
      if (worker->held.empty()) {
        kill(worker->pid, SIGKILL);
        retire(worker);
      } else {
        shutdown(worker->channel, SHUT_WR);
      }
      if (++failed_sends < 2) continue;
      PoolEnd end;
      end.task = sent.task;
      end.ending = std::string("cannot start a conversion: ") + std::strerror(EPIPE);
      unstarted_.push_back(std::move(end));
      start_error_ = EPIPE;
      waiting_.pop_front();
      continue;
    }
    if (worker->held.empty()) {
      worker->killed = false;
      worker->start = Clock::now();
      worker->words = LastWords{};
    }
    worker->held.push_back(std::move(sent));
    waiting_.pop_front();
  }
}

bool ConversionPool::start(std::size_t task, const std::string& input, InputFormat format, const std::string& read_as) {
  if (read_as.size() > 255) {
    errno = ENAMETOOLONG;
    return false;
  }
  std::vector<unsigned char> message(8);
  message[0] = static_cast<unsigned char>(format);
  message[1] = static_cast<unsigned char>(read_as.size());
  for (int i = 0; i < 4; ++i) message[4 + i] = static_cast<unsigned char>(input.size() >> (8 * i));
  message.insert(message.end(), input.begin(), input.end());
  message.insert(message.end(), read_as.begin(), read_as.end());
  waiting_.push_back(Sent{task, std::move(message)});
  feed();
  if (!unstarted_.empty() && unstarted_.back().task == task) {
    unstarted_.pop_back();
    errno = start_error_;
    return false;
  }
  return true;
}

// Keeps what a worker wrote to its standard error; with --verbose it is
// passed on as it comes.
void ConversionPool::read_words(Worker* worker) {
  if (worker->err_fd < 0) return;
  unsigned char buffer[1 << 14];
  for (;;) {
    const ssize_t n = read(worker->err_fd, buffer, sizeof buffer);
    if (n > 0) {
      worker->words.add(reinterpret_cast<const char*>(buffer), static_cast<std::size_t>(n));
      if (limits_.verbose) {
        if (before_relay_ != nullptr) before_relay_(relay_context_);
        std::fwrite(buffer, 1, static_cast<std::size_t>(n), stderr);
      }
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) {
      close(worker->err_fd);
      worker->err_fd = -1;
    }
    return;
  }
}

void ConversionPool::retire(Worker* worker) {
  close(worker->channel);
  if (worker->err_fd >= 0) close(worker->err_fd);
  while (waitpid(worker->pid, nullptr, 0) < 0 && errno == EINTR) {
  }
  unmap_process_notes(worker->notes);
  workers_.erase(std::find(workers_.begin(), workers_.end(), worker));
  delete worker;
}

std::string memory_limit_words(long memory_mib) {
  return "the conversion ran out of its memory limit (--memory-limit " + std::to_string(memory_mib) + ")";
}

// How a worker that left no result for its file ended, with its last words.
static std::string ending_text(bool killed, int wait_status, bool out_of_memory, const PoolLimits& limits,
                               const LastWords& words) {
  std::string text;
  const int number = WIFSIGNALED(wait_status) ? WTERMSIG(wait_status) : 0;
  if (killed) {
    text = "gave up after " + std::to_string(limits.timeout_seconds) + " s (--timeout)";
  } else if (number == SIGXCPU) {
    text = "gave up after " + std::to_string(limits.timeout_seconds) + " s of processor time (--timeout)";
  } else if (number != 0 && out_of_memory) {
    text = memory_limit_words(limits.memory_mib) + ": " + signal_text(number);
  } else if (number != 0) {
    text = std::string(is_crash_signal(number) ? "the conversion crashed: " : "the conversion was killed: ") +
           signal_text(number);
  } else {
    text = "the conversion ended without a result";
  }
  const std::string last = words.text();
  if (!last.empty()) text += "; last words: \"" + last + "\"";
  return text;
}

static long long milliseconds_since(Clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

std::vector<PoolEnd> ConversionPool::collect() {
  std::vector<PoolEnd> ends = std::move(unstarted_);
  unstarted_.clear();
  // two for each worker, in order; poll passes over a descriptor of -1
  std::vector<pollfd> fds;
  for (const Worker* worker : workers_) {
    fds.push_back(pollfd{worker->channel, POLLIN, 0});
    fds.push_back(pollfd{worker->err_fd, POLLIN, 0});
  }
  // a signal ends the wait; ends at hand are returned at once
  if (!fds.empty()) poll(fds.data(), fds.size(), ends.empty() ? 200 : 0);
  std::vector<Worker*> gone;
  std::size_t at = 0;
  for (Worker* worker : workers_) {
    const bool channel_ready = fds[at].revents != 0;
    if (fds[at + 1].revents != 0) read_words(worker);
    at += 2;
    bool ended = false;
    // only what poll found: a read that finds nothing costs a call for each worker
    while (channel_ready) {
      // straight into the record's buffer: a model may be megabytes
      Received& received = worker->received;
      std::size_t want = 1 << 16;
      if (received.size >= 8) {
        // the length is known: the rest of the record in as few reads as it takes
        const std::uint64_t total = 8 + (get_u64(received.bytes.get()) & LENGTH);
        if (total > received.size && total - received.size > want)
          want = static_cast<std::size_t>(total - received.size);
      }
      const ssize_t n = read(worker->channel, received.room(want), want);
      if (n > 0) received.size += static_cast<std::size_t>(n);
      if (n > 0 && static_cast<std::size_t>(n) < want) break;  // all there was; the rest wakes poll again
      if (n > 0) continue;
      if (n < 0 && errno == EINTR) continue;
      ended = n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK);
      break;
    }
    // a fast worker may have answered for both the files it held
    while (!worker->held.empty() && !worker->last && worker->received.size >= 8) {
      const std::uint64_t head = get_u64(worker->received.bytes.get());
      const std::uint64_t size = head & LENGTH;
      if (worker->received.size - 8 < size) break;
      PoolEnd end;
      end.task = worker->held.front().task;
      end.milliseconds = milliseconds_since(worker->start);
      end.out_of_memory = (head & OUT_OF_MEMORY) != 0;
      end.has_result = decode_job_result(worker->received.bytes.get() + 8, size, &end.result);
      if (!end.has_result) end.ending = "the conversion ended without a result";
      worker->received.drop_front(8 + size);
      worker->held.pop_front();
      worker->last = (head & RETIRING) != 0;
      // the worker went straight on to the file it held
      worker->killed = false;
      worker->start = Clock::now();
      worker->words = LastWords{};
      ends.push_back(std::move(end));
    }
    if (!ended && !worker->held.empty() && !worker->last && !worker->killed &&
        Clock::now() >= worker->start + std::chrono::seconds(limits_.timeout_seconds)) {
      kill(worker->pid, SIGKILL);  // its end of the channel closes with it
      worker->killed = true;
    }
    if (ended) gone.push_back(worker);
  }
  for (Worker* worker : gone) {
    int wait_status = 0;
    while (waitpid(worker->pid, &wait_status, 0) < 0 && errno == EINTR) {
    }
    worker->pid = -1;
    read_words(worker);  // all it wrote is in the pipe now
    if (!worker->held.empty() && !worker->last) {
      PoolEnd end;
      end.task = worker->held.front().task;
      end.milliseconds = milliseconds_since(worker->start);
      end.out_of_memory = worker->notes != nullptr && worker->notes->out_of_memory;
      end.ending = ending_text(worker->killed, wait_status, end.out_of_memory, limits_, worker->words);
      ends.push_back(std::move(end));
      worker->held.pop_front();
    }
    // what it held and never began goes first to the next worker
    while (!worker->held.empty()) {
      waiting_.push_front(std::move(worker->held.back()));
      worker->held.pop_back();
    }
    close(worker->channel);
    if (worker->err_fd >= 0) close(worker->err_fd);
    unmap_process_notes(worker->notes);
    workers_.erase(std::find(workers_.begin(), workers_.end(), worker));
    delete worker;
  }
  feed();
  for (PoolEnd& end : unstarted_) ends.push_back(std::move(end));
  unstarted_.clear();
  return ends;
}
