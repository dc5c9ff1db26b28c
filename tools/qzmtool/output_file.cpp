// qzmtool's outputs through the safe replacement.
#include "output_file.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>  // std::strerror

#include "platform/file_replace.h"

// Set once, at startup, by note_closed_standard_descriptors; it stays false until that call.
static bool standard_output_closed = false;

void note_closed_standard_descriptors(unsigned closed) {
  // Bit n stands for descriptor n, e.g. closed = 0b010 means only standard output was closed.
  standard_output_closed = (closed & (1u << STDOUT_FILENO)) != 0;
}

static std::string standard_output(const std::function<void(std::FILE*)>& write) {
  if (standard_output_closed) return std::string("cannot write standard output: ") + std::strerror(EBADF);
  // errno is cleared so that the message gives a reason only when this write or flush set one.
  errno = 0;
  write(stdout);
  // The error flag is read before fflush, because a flush can succeed after an earlier write has
  // already failed.
  const bool failed = std::ferror(stdout) != 0;
  if (std::fflush(stdout) == 0 && !failed) return "";
  return std::string("cannot write standard output") + (errno != 0 ? ": " + std::string(std::strerror(errno)) : "");
}

std::string write_output_file(const std::string& output, const std::string& input,
                              const std::function<void(std::FILE*)>& write) {
  if (output == "-") return standard_output(write);
  const std::string text = "cannot write " + output;
  // This is checked before anything is opened, so a refused output creates no file.
  if (!input.empty() && replace_would_overwrite(input.c_str(), output.c_str())) {
    return text + ": it is the input";
  }
  ReplaceFile file;
  // The stream is handed to write only if the open worked, and the name is replaced only when the
  // commit reports REPLACE_OK.
  ReplaceStatus status = replace_open_exact(output.c_str(), &file);
  if (status == REPLACE_OK) {
    write(file.stream);
    status = replace_commit(&file);
  }
  if (status == REPLACE_OK) return "";
  if (status == REPLACE_ERR_NOT_REGULAR) return text + ": not a regular file";
  return file.error != 0 ? text + ": " + std::strerror(file.error) : text;
}
