// DOS text-mode line reading over a buffered stream.
#include "platform/text_file.h"

#include <cstdlib>  // std::malloc, std::free

#include "platform/file_names.h"

static constexpr char CTRL_Z = 0x1A;

TextFile* text_open(const char* name) {
  std::FILE* stream = platform_open_read(name, "r");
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
    const char c = file->buffer[file->pos++];
    if (c == '\r') continue;
    if (c == CTRL_Z) {
      if (length == 0) {
        file->at_end = true;
        return false;
      }
      break;
    }
    line[length++] = c;
    if (c == '\n') break;
  }
  if (length == 0) return false;
  line[length] = '\0';
  return true;
}
