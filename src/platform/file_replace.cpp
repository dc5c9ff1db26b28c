// Safe file replacement: an unnamed file linked into place, or a temporary
// file renamed over the target.
#include "platform/file_replace.h"

#include <fcntl.h>     // open, O_TMPFILE, AT_FDCWD
#include <signal.h>    // sigaction, raise
#include <sys/stat.h>  // stat, fchmod
#include <time.h>      // clock_gettime
#include <unistd.h>    // close, linkat, readlink, unlink

#include <atomic>
#include <cerrno>
#include <climits>  // PATH_MAX
#include <cstring>  // std::strlen, std::memcpy
#include <new>      // std::nothrow

#include "platform/file_names.h"

static std::string directory_of(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// The file a chain of symbolic links from path ends at, also one that does
// not exist yet; false for a loop of links.
static bool link_end(std::string current, std::string* end) {
  for (int hops = 0; hops < 40; ++hops) {
    struct stat info;
    if (lstat(current.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) {
      *end = current;
      return true;
    }
    char link[PATH_MAX];
    const ssize_t length = readlink(current.c_str(), link, sizeof link);
    if (length < 0 || static_cast<std::size_t>(length) >= sizeof link) return false;
    link[length] = '\0';
    // a relative link is relative to the directory that holds it
    current = link[0] == '/' ? std::string(link) : directory_of(current) + link;
  }
  return false;
}

// ---------------------------------------------------------------- names a signal must remove

// Temporary names that exist while a file is written, for the signal handler.
// Fixed slots, so the handler reads them without locks or allocation.
namespace {
constexpr int PENDING_SLOTS = 16;
enum SlotState { SLOT_FREE = 0, SLOT_FILLING = 1, SLOT_SET = 2 };
struct PendingName {
  std::atomic<int> state{SLOT_FREE};
  char path[PATH_MAX];
};
PendingName pending_names[PENDING_SLOTS];
}  // namespace

// The slot that holds name, or -1 when none was free (the name then stays
// unknown to the handler, as it would without one).
static int pending_add(const std::string& name) {
  if (name.size() >= PATH_MAX) return -1;
  for (int i = 0; i < PENDING_SLOTS; ++i) {
    int expected = SLOT_FREE;
    if (pending_names[i].state.compare_exchange_strong(expected, SLOT_FILLING)) {
      std::memcpy(pending_names[i].path, name.c_str(), name.size() + 1);
      pending_names[i].state.store(SLOT_SET);
      return i;
    }
  }
  return -1;
}

static void pending_remove(int slot) {
  if (slot >= 0) pending_names[slot].state.store(SLOT_FREE);
}

static void remove_pending_and_reraise(int number) {
  const int saved = errno;
  for (PendingName& name : pending_names) {
    if (name.state.load() == SLOT_SET) unlink(name.path);
  }
  errno = saved;
  struct sigaction plain {};
  plain.sa_handler = SIG_DFL;
  sigemptyset(&plain.sa_mask);
  sigaction(number, &plain, nullptr);
  raise(number);  // delivered once the handler returns: the process ends as it would have
}

void replace_remove_on_signals() {
  for (const int number : {SIGINT, SIGTERM, SIGHUP}) {
    struct sigaction current {};
    if (sigaction(number, nullptr, &current) != 0 || current.sa_handler == SIG_IGN) continue;  // nohup stays
    struct sigaction action {};
    action.sa_handler = remove_pending_and_reraise;
    sigemptyset(&action.sa_mask);
    sigaction(number, &action, nullptr);
  }
}

// ---------------------------------------------------------------- opening

// A fresh name beside target for a temporary file; O_EXCL settles clashes.
static std::string temporary_name(const std::string& directory, unsigned attempt) {
  static std::atomic<unsigned> counter{0};
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  unsigned long long seed = static_cast<unsigned long long>(now.tv_nsec) ^
                            (static_cast<unsigned long long>(getpid()) << 20) ^
                            (static_cast<unsigned long long>(counter.fetch_add(1)) << 40) ^ attempt;
  static const char LETTERS[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  std::string name = directory + ".qzm-";
  for (int i = 0; i < 6; ++i) {
    name += LETTERS[seed % 62];
    seed = seed / 62 + 0x9e3779b97f4a7c15ull * (seed % 62 + 1);
  }
  return name;
}

static bool is_dev_null(const struct stat& info) {
  struct stat null;
  return S_ISCHR(info.st_mode) && stat("/dev/null", &null) == 0 && info.st_rdev == null.st_rdev;
}

static ReplaceStatus fail_open(ReplaceFile* file, int error) {
  file->error = error;
  return REPLACE_ERR_OPEN;
}

// An unnamed file in directory: written first, linked in by replace_commit.
// -1 where the file system or the kernel has no such files.
static int open_unnamed(const std::string& directory) {
#ifdef O_TMPFILE
  // linking it needs its /proc name; asked once, not for every file of a batch
  static const bool linkable = access("/proc/self/fd", X_OK) == 0;
  if (!linkable) return -1;
  return open(directory.empty() ? "." : directory.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
#else
  (void)directory;
  return -1;
#endif
}

// A stream over fd that keeps the errno of a failed write, which stdio
// would otherwise lose ("No space left on device", not a bare failure).
namespace {
struct NotedStream {
  int fd;
  int error;
};
}  // namespace

static ssize_t noted_write(void* cookie, const char* data, std::size_t size) {
  auto* noted = static_cast<NotedStream*>(cookie);
  std::size_t done = 0;
  while (done < size) {
    const ssize_t n = write(noted->fd, data + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      noted->error = n < 0 ? errno : ENOSPC;
      return done > 0 ? static_cast<ssize_t>(done) : -1;
    }
    done += static_cast<std::size_t>(n);
  }
  return static_cast<ssize_t>(done);
}

static int noted_close(void* cookie) {
  auto* noted = static_cast<NotedStream*>(cookie);
  const int result = close(noted->fd);
  delete noted;
  return result;
}

static std::FILE* open_noted(int fd, int** error) {
  auto* noted = new (std::nothrow) NotedStream{fd, 0};
  if (noted == nullptr) return nullptr;
  cookie_io_functions_t functions{nullptr, noted_write, nullptr, noted_close};
  std::FILE* stream = fopencookie(noted, "wb", functions);
  if (stream == nullptr) {
    delete noted;
    return nullptr;
  }
  *error = &noted->error;
  return stream;
}

static ReplaceStatus open_target(const std::string& path, bool refuse_special, ReplaceFile* file) {
  *file = ReplaceFile{nullptr, {}, {}, -1, -1, 0, nullptr};
  // The bytes go to path itself, so that a symbolic link there is replaced as
  // a name (as mv replaces it) and a file it leads to is never written
  // through it. Only a link to a device, pipe or folder, which cannot be
  // replaced, is followed: the kernel opens it, under its own rules for links.
  file->target = path;
  struct stat info;
  const bool taken = lstat(path.c_str(), &info) == 0;  // something has the name
  bool exists = taken;
  if (taken && S_ISLNK(info.st_mode)) {
    struct stat end;
    if (stat(path.c_str(), &end) != 0) {
      if (errno == ELOOP) return fail_open(file, ELOOP);
      exists = false;  // a dangling link gives way to the new file
    } else if (S_ISREG(end.st_mode)) {
      exists = false;  // the link gives way to the new file
    } else {
      info = end;
    }
  }
  if (exists && !S_ISREG(info.st_mode)) {
    if (refuse_special && !is_dev_null(info)) {
      file->error = S_ISDIR(info.st_mode) ? EISDIR : 0;
      return S_ISDIR(info.st_mode) ? REPLACE_ERR_OPEN : REPLACE_ERR_NOT_REGULAR;
    }
    // a device or pipe cannot be replaced: it is written in place
    file->stream = std::fopen(file->target.c_str(), "wb");
    return file->stream != nullptr ? REPLACE_OK : fail_open(file, errno);
  }
  if (exists) {
    // a file the user protected stays protected: the new one must not replace
    // it (asked as open would ask, without opening it)
    if (faccessat(AT_FDCWD, file->target.c_str(), W_OK, AT_EACCESS | AT_SYMLINK_NOFOLLOW) != 0) {
      return fail_open(file, errno);
    }
    file->mode = static_cast<int>(info.st_mode & 07777);
  }
  const std::string directory = directory_of(file->target);
  // a name that is taken is replaced by a rename in any case: the new file
  // gets a temporary name at once rather than a link and a second name
  int fd = taken ? -1 : open_unnamed(directory);
  int slot = -1;
  if (fd < 0) {
    // a new file gets 0666 less the umask from the kernel itself
    for (unsigned attempt = 0; attempt < 100; ++attempt) {
      file->temp = temporary_name(directory, attempt);
      slot = pending_add(file->temp);
      fd = open(file->temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
      if (fd >= 0 || errno != EEXIST) break;
      pending_remove(slot);
      slot = -1;
    }
    if (fd < 0) {
      const int error = errno;
      pending_remove(slot);
      file->temp.clear();
      return fail_open(file, error);
    }
  }
  if ((exists && fchmod(fd, static_cast<mode_t>(file->mode)) != 0) ||
      (file->stream = open_noted(fd, &file->write_error)) == nullptr) {
    const int error = errno;
    close(fd);
    if (!file->temp.empty()) unlink(file->temp.c_str());
    pending_remove(slot);
    file->temp.clear();
    return fail_open(file, error);
  }
  file->fd = file->temp.empty() ? fd : -1;
  return REPLACE_OK;
}

ReplaceStatus replace_open(const char* name, ReplaceFile* file) {
  return open_target(platform_output_path(name), false, file);
}

ReplaceStatus replace_open_exact(const char* path, ReplaceFile* file) { return open_target(path, true, file); }

// ---------------------------------------------------------------- committing

static int slot_of(const std::string& name) {
  for (int i = 0; i < PENDING_SLOTS; ++i) {
    if (pending_names[i].state.load() == SLOT_SET && name == pending_names[i].path) return i;
  }
  return -1;
}

// Gives the complete unnamed file fd the target's name. An existing target is
// replaced through a name of its own and a rename, so it is never missing.
static int link_unnamed(int fd, const std::string& target) {
  char proc[64];
  std::snprintf(proc, sizeof proc, "/proc/self/fd/%d", fd);
  if (linkat(AT_FDCWD, proc, AT_FDCWD, target.c_str(), AT_SYMLINK_FOLLOW) == 0) return 0;
  if (errno != EEXIST) return errno;
  const std::string directory = directory_of(target);
  for (unsigned attempt = 0; attempt < 100; ++attempt) {
    const std::string temp = temporary_name(directory, attempt);
    const int slot = pending_add(temp);
    if (linkat(AT_FDCWD, proc, AT_FDCWD, temp.c_str(), AT_SYMLINK_FOLLOW) != 0) {
      const int error = errno;
      pending_remove(slot);
      if (error == EEXIST) continue;
      return error;
    }
    int error = 0;
    if (std::rename(temp.c_str(), target.c_str()) != 0) {
      error = errno;
      unlink(temp.c_str());
    }
    pending_remove(slot);
    return error;
  }
  return EEXIST;
}

ReplaceStatus replace_commit(ReplaceFile* file) {
  // the reason a write failed, as the stream noted it; else what is known
  const auto noted = [file](int otherwise) {
    return file->write_error != nullptr && *file->write_error != 0 ? *file->write_error : otherwise;
  };
  int error = std::ferror(file->stream) != 0 ? noted(EIO) : 0;
  if (std::fflush(file->stream) != 0 && error == 0) error = noted(errno != 0 ? errno : EIO);
  if (error == 0 && file->fd >= 0) error = link_unnamed(file->fd, file->target);
  if (std::fclose(file->stream) != 0 && error == 0) error = errno != 0 ? errno : EIO;
  file->stream = nullptr;
  file->write_error = nullptr;  // gone with the stream
  file->fd = -1;
  if (!file->temp.empty()) {
    const int slot = slot_of(file->temp);
    if (error == 0 && std::rename(file->temp.c_str(), file->target.c_str()) != 0) error = errno;
    if (error != 0) unlink(file->temp.c_str());
    pending_remove(slot);
  }
  file->error = error;
  return error == 0 ? REPLACE_OK : REPLACE_ERR_WRITE;
}

// ---------------------------------------------------------------- the input kept safe

bool replace_would_overwrite(const char* input, const char* output) {
  struct stat in;
  if (stat(input, &in) != 0 || !S_ISREG(in.st_mode)) return false;
  // a link to the input is refused too, rather than replaced: it names the input
  std::string target;
  if (!link_end(output, &target)) return false;
  struct stat out;
  if (stat(target.c_str(), &out) == 0) return out.st_dev == in.st_dev && out.st_ino == in.st_ino;
  // not there yet: the same name in the same folder would still be the input
  struct stat in_folder;
  struct stat out_folder;
  const std::string input_path = input;
  const std::size_t slash = input_path.find_last_of('/');
  const std::string input_name = slash == std::string::npos ? input_path : input_path.substr(slash + 1);
  const std::size_t target_slash = target.find_last_of('/');
  const std::string target_name = target_slash == std::string::npos ? target : target.substr(target_slash + 1);
  const std::string input_dir = directory_of(input_path);
  const std::string target_dir = directory_of(target);
  return input_name == target_name && stat(input_dir.empty() ? "." : input_dir.c_str(), &in_folder) == 0 &&
         stat(target_dir.empty() ? "." : target_dir.c_str(), &out_folder) == 0 &&
         in_folder.st_dev == out_folder.st_dev && in_folder.st_ino == out_folder.st_ino;
}
