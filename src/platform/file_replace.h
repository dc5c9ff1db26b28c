// Replacing a file safely: the new content goes to a temporary file beside
// the target and is renamed over it only once every byte is written, so a
// failed save leaves an existing file untouched.
#pragma once

#include <cstdio>
#include <string>

enum ReplaceStatus {
  REPLACE_OK = 0,
  REPLACE_ERR_OPEN = 1,   // the file could not be opened or created; nothing was written
  REPLACE_ERR_WRITE = 2,  // a write, flush, close or rename failed; the target is untouched
};

struct ReplaceFile {
  std::FILE* stream;   // write the new content here
  std::string target;  // the file being replaced (links followed)
  std::string temp;    // the temporary file; empty when writing in place
};

// Opens name (found as platform_output_path finds it) for replacement. A
// symbolic link is followed to its target, also one not there yet, so the
// link stays; a device or pipe is written in place; a file the user cannot
// write stays protected; a new file keeps the target's mode, or gets 0666
// less the umask.
ReplaceStatus replace_open(const char* name, ReplaceFile* file);
// The same for a path used exactly as given, case and all.
ReplaceStatus replace_open_exact(const char* path, ReplaceFile* file);

// Closes the stream and, when everything was written, renames the temporary
// file over the target; otherwise removes it.
ReplaceStatus replace_commit(ReplaceFile* file);
