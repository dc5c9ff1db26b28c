// Little-endian binary input with checked reads and its own buffering, so a
// chunk walk can seek and read field by field without a system call each.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "platform/file_names.h"
#include "readers/read_status.h"

constexpr std::size_t BINARY_INPUT_BUFFER = 1 << 16;

struct BinaryInput {
  std::FILE* stream;
  std::uint64_t size;          // file size, taken once at open
  std::uint64_t buffer_start;  // file offset of buffer[0]
  std::size_t pos;             // next byte of buffer
  std::size_t length;          // bytes in buffer
  unsigned char buffer[BINARY_INPUT_BUFFER];
};

// Opens name for binary reading (found by rule, as platform_open_read finds
// it) and takes its size. Returns null when it does not open.
BinaryInput* input_open(const char* name, PathRule rule = PATH_DOS);
void input_close(BinaryInput* in);

std::uint64_t input_tell(const BinaryInput* in);
// Moves to an absolute offset; an offset past the end is allowed and makes
// every later read fail.
void input_seek(BinaryInput* in, std::uint64_t offset);

// Each returns READ_OK, or READ_ERR_READ when the file ends first.
ReadStatus read_bytes(BinaryInput* in, void* out, std::size_t count);
ReadStatus read_u8(BinaryInput* in, std::uint8_t* value);
ReadStatus read_u16le(BinaryInput* in, std::uint16_t* value);
ReadStatus read_u32le(BinaryInput* in, std::uint32_t* value);
ReadStatus read_f32le(BinaryInput* in, float* value);

// Decoders for bytes already read.
inline std::uint16_t decode_u16le(const unsigned char* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }
inline std::uint32_t decode_u32le(const unsigned char* p) {
  return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
         (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
inline float decode_f32le(const unsigned char* p) {
  return std::bit_cast<float>(decode_u32le(p));  // the bits as they are, NaN payloads too
}
