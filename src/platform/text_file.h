// Text files read the way DOS text mode reads them: carriage returns are
// dropped and a Ctrl-Z byte (0x1A) marks the end of input.
#pragma once

#include <cstddef>
#include <cstdio>

#include "platform/file_names.h"

constexpr std::size_t TEXT_FILE_BUFFER = 1 << 16;

struct TextFile {
  std::FILE* stream;
  std::size_t pos;   // next unread byte of buffer
  std::size_t size;  // bytes in buffer
  bool at_end;       // no more input: the stream ended, failed or met a leading Ctrl-Z
  char buffer[TEXT_FILE_BUFFER];
};

// Opens name (found by rule, as platform_open_read finds it); null when it
// does not open.
TextFile* text_open(const char* name, PathRule rule = PATH_DOS);
void text_close(TextFile* file);

// Reads one piece of a line into line, fgets-style: at most room - 1
// characters, stopping after a line feed, which is kept, and a NUL after it.
// A carriage return is dropped and takes no room. A Ctrl-Z before any
// character is the end of input; after some characters it ends the piece and
// reading goes on behind it. Returns false at the end of input (or a failed
// read), with line undefined. room must be at least 2.
bool text_read_line(TextFile* file, char* line, std::size_t room);
