// qzmtool convert: stopping the batch on a signal, and how a conversion
// process ended.
#include "convert/process.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>  // strsignal
#include <new>      // std::set_new_handler, std::bad_alloc

// ---------------------------------------------------------------- the batch

static constexpr int STOP_SIGNALS[] = {SIGINT, SIGTERM, SIGHUP};
static struct sigaction found_actions[3];
static bool handlers_installed = false;
static volatile sig_atomic_t stop_number = 0;

static void note_stop(int number) {
  // the first signal says why; work is left to the loop that reads the flag
  if (stop_number == 0) stop_number = number;
}

void stop_on_signals() {
  for (int i = 0; i < 3; ++i) {
    if (sigaction(STOP_SIGNALS[i], nullptr, &found_actions[i]) != 0) continue;
    if (found_actions[i].sa_handler == SIG_IGN) continue;  // nohup stays
    struct sigaction action {};
    action.sa_handler = note_stop;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;  // no SA_RESTART: poll and waitpid return EINTR
    sigaction(STOP_SIGNALS[i], &action, nullptr);
  }
  handlers_installed = true;
}

int stop_signal() { return stop_number; }

void restore_signals() {
  if (!handlers_installed) return;
  for (int i = 0; i < 3; ++i) sigaction(STOP_SIGNALS[i], &found_actions[i], nullptr);
}

// ---------------------------------------------------------------- a conversion's memory

ProcessNotes* map_process_notes() {
  void* page = mmap(nullptr, sizeof(ProcessNotes), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
  if (page == MAP_FAILED) return nullptr;
  auto* notes = static_cast<ProcessNotes*>(page);
  notes->out_of_memory = 0;
  return notes;
}

void unmap_process_notes(ProcessNotes* notes) {
  if (notes != nullptr) munmap(notes, sizeof(ProcessNotes));
}

static ProcessNotes* watched_notes = nullptr;
static unsigned long long watched_limit = 0;
// the handler must run where a failed stack growth cannot reach it
static char crash_stack[1 << 16];

static void note_failed_new() {
  watched_notes->out_of_memory = 1;
  throw std::bad_alloc();
}

// The address space in use, from /proc/self/statm; 0 when it cannot be read.
// Only calls that are safe in a signal handler.
static unsigned long long address_space_in_use() {
  const int fd = open("/proc/self/statm", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  char text[64];
  const ssize_t got = read(fd, text, sizeof text - 1);
  close(fd);
  if (got <= 0) return 0;
  unsigned long long pages = 0;
  for (ssize_t i = 0; i < got && text[i] >= '0' && text[i] <= '9'; ++i) {
    pages = pages * 10 + static_cast<unsigned>(text[i] - '0');
  }
  return pages * static_cast<unsigned long long>(sysconf(_SC_PAGESIZE));
}

static void note_crash(int number) {
  const int at_crash = errno;
  if (at_crash == ENOMEM || address_space_in_use() + (1ull << 20) >= watched_limit) {
    watched_notes->out_of_memory = 1;
  }
  // ends the process by the same signal once this handler returns
  signal(number, SIG_DFL);
  raise(number);
}

void watch_memory(ProcessNotes* notes, unsigned long long limit_bytes) {
  if (notes == nullptr || limit_bytes == 0) return;
  watched_notes = notes;
  watched_limit = limit_bytes;
  std::set_new_handler(note_failed_new);
  stack_t stack{};
  stack.ss_sp = crash_stack;
  stack.ss_size = sizeof crash_stack;
  if (sigaltstack(&stack, nullptr) != 0) return;
  struct sigaction action {};
  action.sa_handler = note_crash;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_ONSTACK;
  for (const int number : {SIGSEGV, SIGBUS, SIGABRT}) sigaction(number, &action, nullptr);
}

// ---------------------------------------------------------------- last words

static bool blank(const std::string& text) { return text.find_first_not_of(" \t\r") == std::string::npos; }

void LastWords::add(const char* data, std::size_t size) {
  for (std::size_t i = 0; i < size; ++i) {
    if (data[i] != '\n') {
      if (current_.size() < KEPT) current_ += data[i];
      continue;
    }
    if (!blank(current_)) last_ = current_;
    current_.clear();
  }
}

std::string LastWords::text() const {
  std::string words = blank(current_) ? last_ : current_;
  const std::size_t end = words.find_last_not_of(" \t\r");
  words.erase(end == std::string::npos ? 0 : end + 1);
  return words;
}
