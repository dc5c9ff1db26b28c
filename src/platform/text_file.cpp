// DOS text-mode line reading over a buffered stream.
#include "platform/text_file.h"

#include <cstdlib>  // std::malloc, std::free
#include <cstring>  // std::memchr, std::memcpy

#include "platform/file_names.h"

static constexpr char CTRL_Z = 0x1A;

TextFile* text_open(const char* name, PathRule rule) {
  std::FILE* stream = platform_open_read(name, "r", rule);
  if (stream == nullptr) return nullptr;
  auto* file = static_cast<TextFile*>(std::malloc(sizeof(TextFile)));
  if (file == nullptr) {
    std::fclose(stream);
    return nullptr;
  }
  file->stream = stream;
  file->pos = 0;
  file->size = 0;
  file->at_end = false;
  return file;
}

void text_close(TextFile* file) {
  std::fclose(file->stream);
  std::free(file);
}

// Makes sure a byte is buffered; false when the stream has no more.
static bool fill(TextFile* file) {
  if (file->at_end) return false;
  if (file->pos < file->size) return true;
  file->size = std::fread(file->buffer, 1, TEXT_FILE_BUFFER, file->stream);
  file->pos = 0;
  if (file->size == 0) {
    file->at_end = true;
    return false;
  }
  return true;
}

bool text_read_line(TextFile* file, char* line, std::size_t room) {
  std::size_t length = 0;
  while (length + 1 < room && fill(file)) {
    const char* start = file->buffer + file->pos;
    std::size_t run = file->size - file->pos;
    if (run > room - 1 - length) run = room - 1 - length;
    // the bytes up to a line feed are copied at once unless a carriage
    // return or Ctrl-Z stands among them
    const void* feed = std::memchr(start, '\n', run);
    if (feed != nullptr) run = static_cast<std::size_t>(static_cast<const char*>(feed) - start) + 1;
    std::size_t plain = run;
    if (const void* cr = std::memchr(start, '\r', plain)) {
      plain = static_cast<std::size_t>(static_cast<const char*>(cr) - start);
    }
    if (const void* eof = std::memchr(start, CTRL_Z, plain)) {
      plain = static_cast<std::size_t>(static_cast<const char*>(eof) - start);
    }
    std::memcpy(line + length, start, plain);
    length += plain;
    file->pos += plain;
    if (plain == run) {
      if (feed != nullptr) break;
      continue;
    }
    // a carriage return or Ctrl-Z
    if (file->buffer[file->pos++] == '\r') continue;
    if (length == 0) {
      file->at_end = true;
      return false;
    }
    break;
  }
  if (length == 0) return false;
  line[length] = '\0';
  return true;
}
