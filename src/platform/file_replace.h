// Replacing a file safely: the new content is written where no one sees it
// (an unnamed file where the file system allows, else a temporary file beside
// the target) and takes the target's name only once every byte is written,
// so a failed or interrupted save leaves an existing file untouched.
#pragma once

#include <cstdio>
#include <string>

enum ReplaceStatus {
  REPLACE_OK = 0,
  REPLACE_ERR_OPEN = 1,         // the file could not be opened or created; nothing was written
  REPLACE_ERR_WRITE = 2,        // a write, flush, close or rename failed; the target is untouched
  REPLACE_ERR_NOT_REGULAR = 3,  // the target is a pipe, socket or device (refused by replace_open_exact)
};

struct ReplaceFile {
  std::FILE* stream;   // write the new content here
  std::string target;  // the name being replaced
  std::string temp;    // the temporary file's name; empty when unnamed or writing in place
  int fd;              // the unnamed file's descriptor until it is linked; -1 otherwise
  int mode;            // the mode an unnamed file that replaces a file gets
  int error;           // the errno of a failure, 0 when there was none
  int* write_error;    // where the stream notes why a write failed; null writing in place
};

// Opens name (found as platform_output_path finds it) for replacement. A
// symbolic link there is replaced as a name, as mv replaces it: the file it
// leads to is never written through it; a device or pipe (also one a link
// leads to) is written in place; a file the user cannot write stays protected; a replaced file keeps its mode, a new
// one gets 0666 less the umask (applied by the kernel, the umask is never changed).
ReplaceStatus replace_open(const char* name, ReplaceFile* file);
// The same for a path used exactly as given, case and all, but a target that
// is not a regular file is refused (REPLACE_ERR_NOT_REGULAR), /dev/null aside.
ReplaceStatus replace_open_exact(const char* path, ReplaceFile* file);

// Closes the stream and, when everything was written, gives the new file the
// target's name; otherwise removes it. file->error says why it failed.
ReplaceStatus replace_commit(ReplaceFile* file);

// True when writing output (a path as given, links followed: a link to the
// input names it) would write over
// the existing file input: the same device and inode, or, for an output that
// does not exist yet, the same file reached through the path it resolves to.
bool replace_would_overwrite(const char* input, const char* output);

// For programs, never the library: on SIGINT, SIGTERM and SIGHUP removes a
// temporary file still being written, then ends the process by that signal
// as it would have ended without the handler.
void replace_remove_on_signals();
