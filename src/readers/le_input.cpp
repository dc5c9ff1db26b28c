// Little-endian binary input for the 3DS reader.
#include "readers/le_input.h"

#include <cstdlib>  // std::malloc, std::free
#include <cstring>  // std::memcpy

#include "platform/file_names.h"

// The size is measured by seeking to the end and reading the offset, then the stream is rewound;
// any failure frees everything and gives null.
BinaryInput* input_open(const char* name, PathRule rule) {
  std::FILE* stream = platform_open_read(name, "rb", rule);
  if (stream == nullptr) return nullptr;
  auto* in = static_cast<BinaryInput*>(std::malloc(sizeof(BinaryInput)));
  // free of a null pointer does nothing, so a failed malloc and a failed seek share the same
  // cleanup.
  if (in == nullptr || fseeko(stream, 0, SEEK_END) != 0) {
    std::free(in);
    std::fclose(stream);
    return nullptr;
  }
  const off_t size = ftello(stream);
  if (size < 0 || fseeko(stream, 0, SEEK_SET) != 0) {
    std::free(in);
    std::fclose(stream);
    return nullptr;
  }
  in->stream = stream;
  // size bounds every refill; the buffer starts empty at offset 0.
  in->size = static_cast<std::uint64_t>(size);
  in->buffer_start = 0;
  in->pos = 0;
  in->length = 0;
  return in;
}

void input_close(BinaryInput* in) {
  std::fclose(in->stream);
  std::free(in);
}

std::uint64_t input_tell(const BinaryInput* in) { return in->buffer_start + in->pos; }

void input_seek(BinaryInput* in, std::uint64_t offset) {
  // A target inside the buffered bytes, their end included, only moves pos. With buffer_start 0
  // and length 65536, a seek to 65536 sets pos to 65536, so the next read refills from there.
  if (offset >= in->buffer_start && offset <= in->buffer_start + in->length) {
    in->pos = static_cast<std::size_t>(offset - in->buffer_start);
    return;
  }
  // refilled lazily by the next read
  in->buffer_start = offset;
  in->pos = 0;
  in->length = 0;
}

// Refills the buffer at the current offset; false when no byte is left.
static bool refill(BinaryInput* in) {
  const std::uint64_t offset = input_tell(in);
  // At or past size nothing is read, so reading past the end gives READ_ERR_READ without touching
  // the stream.
  if (offset >= in->size) return false;
  if (fseeko(in->stream, static_cast<off_t>(offset), SEEK_SET) != 0) return false;
  in->buffer_start = offset;
  in->pos = 0;
  // Near the end of the file, fread may return fewer bytes than the buffer holds.
  in->length = std::fread(in->buffer, 1, BINARY_INPUT_BUFFER, in->stream);
  return in->length > 0;
}

ReadStatus read_bytes(BinaryInput* in, void* out, std::size_t count) {
  auto* dest = static_cast<unsigned char*>(out);
  while (count > 0) {
    // If a refill fails partway, the bytes already copied stay in out and pos has moved past them.
    if (in->pos >= in->length && !refill(in)) return READ_ERR_READ;
    std::size_t take = in->length - in->pos;
    if (take > count) take = count;
    std::memcpy(dest, in->buffer + in->pos, take);
    in->pos += take;
    dest += take;
    count -= take;
  }
  return READ_OK;
}

ReadStatus read_u8(BinaryInput* in, std::uint8_t* value) { return read_bytes(in, value, 1); }

ReadStatus read_u16le(BinaryInput* in, std::uint16_t* value) {
  unsigned char b[2];
  // value is written only after all bytes arrived, so it is unchanged on failure.
  if (read_bytes(in, b, 2) != READ_OK) return READ_ERR_READ;
  *value = decode_u16le(b);
  return READ_OK;
}

ReadStatus read_u32le(BinaryInput* in, std::uint32_t* value) {
  unsigned char b[4];
  if (read_bytes(in, b, 4) != READ_OK) return READ_ERR_READ;
  *value = decode_u32le(b);
  return READ_OK;
}

ReadStatus read_f32le(BinaryInput* in, float* value) {
  unsigned char b[4];
  if (read_bytes(in, b, 4) != READ_OK) return READ_ERR_READ;
  *value = decode_f32le(b);
  return READ_OK;
}
