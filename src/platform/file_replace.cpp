// Safe file replacement through a temporary file and rename.
#include "platform/file_replace.h"

#include <fcntl.h>     // open
#include <sys/stat.h>  // stat, fchmod, umask
#include <unistd.h>    // close, readlink

#include <climits>  // PATH_MAX
#include <cstdlib>  // mkstemp

#include "platform/file_names.h"

static std::string directory_of(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// Where the bytes go: the file that a chain of symbolic links from path ends
// at, also one that does not exist yet (opening the link for writing would
// create it), so that the rename replaces the target and keeps the links.
// False for a loop of links.
static bool output_target(std::string current, std::string* target) {
  for (int hops = 0; hops < 40; ++hops) {
    struct stat info;
    if (lstat(current.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) {
      *target = current;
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

static mode_t new_file_mode() {
  const mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}

static ReplaceStatus open_target(const std::string& path, ReplaceFile* file) {
  *file = ReplaceFile{nullptr, {}, {}};
  if (!output_target(path, &file->target)) return REPLACE_ERR_OPEN;
  mode_t mode = new_file_mode();
  struct stat info;
  if (stat(file->target.c_str(), &info) == 0) {
    if (!S_ISREG(info.st_mode)) {
      // a device or pipe cannot be replaced by rename
      file->stream = std::fopen(file->target.c_str(), "wb");
      return file->stream != nullptr ? REPLACE_OK : REPLACE_ERR_OPEN;
    }
    // a file the user protected stays protected: the rename must not replace it
    const int probe = open(file->target.c_str(), O_WRONLY);
    if (probe < 0) return REPLACE_ERR_OPEN;
    close(probe);
    mode = info.st_mode & 07777;
  }
  std::string temp = directory_of(file->target) + ".qzm-XXXXXX";
  const int fd = mkstemp(temp.data());
  if (fd < 0) return REPLACE_ERR_OPEN;
  std::FILE* stream = fdopen(fd, "wb");
  if (stream == nullptr || fchmod(fd, mode) != 0) {
    if (stream != nullptr) {
      std::fclose(stream);
    } else {
      close(fd);
    }
    std::remove(temp.c_str());
    return REPLACE_ERR_OPEN;
  }
  file->stream = stream;
  file->temp = temp;
  return REPLACE_OK;
}

ReplaceStatus replace_open(const char* name, ReplaceFile* file) {
  return open_target(platform_output_path(name), file);
}

ReplaceStatus replace_open_exact(const char* path, ReplaceFile* file) { return open_target(path, file); }

ReplaceStatus replace_commit(ReplaceFile* file) {
  bool failed = std::ferror(file->stream) != 0 || std::fflush(file->stream) != 0;
  if (std::fclose(file->stream) != 0) failed = true;
  file->stream = nullptr;
  if (file->temp.empty()) return failed ? REPLACE_ERR_WRITE : REPLACE_OK;
  if (failed || std::rename(file->temp.c_str(), file->target.c_str()) != 0) {
    std::remove(file->temp.c_str());
    return REPLACE_ERR_WRITE;
  }
  return REPLACE_OK;
}
