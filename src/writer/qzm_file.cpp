// Reads a QZM model file section by section and lists its faults.
#include "writer/qzm_file.h"

#include <sys/types.h>  // off_t

#include <cstdio>   // std::FILE, std::fread, fseeko, ftello, std::snprintf
#include <cstring>  // std::memcmp

#include "platform/file_names.h"

// The bytes of a file that decoding may look at.
struct ByteView {
  const unsigned char* data;
  std::size_t count;
  std::size_t size() const { return count; }
  // No bounds check: every caller compares the offset with size() first, so an index must stay
  // below count.
  unsigned char operator[](std::uint64_t offset) const { return data[offset]; }
};

// Little-endian: the byte at offset is the low half. The caller must ensure offset + 1 lies below
// size().
static std::uint16_t u16_at(const ByteView& bytes, std::uint64_t offset) {
  return static_cast<std::uint16_t>(bytes[offset] | (bytes[offset + 1] << 8));
}

// Reads count records of three 16-bit values from offset on, as many as the
// bytes hold.
template <class T>
static void read_triples(const ByteView& bytes, std::uint64_t offset, std::uint32_t count, std::vector<T>* out) {
  // Clearing first means a short read never leaves earlier contents behind. Only whole six-byte
  // records are kept: with count 4 and 20 bytes left, three records (nine values) are read.
  out->clear();
  for (std::uint32_t i = 0; i < count && offset + 6 <= bytes.size(); ++i, offset += 6) {
    for (int k = 0; k < 3; ++k) out->push_back(static_cast<T>(u16_at(bytes, offset + 2 * k)));
  }
}

// Each field is decoded only when the bytes reach it, and decoding stops at the first one they
// don't. The has_ flags tell the fault pass how far it got.
void qzm_decode(const unsigned char* data, std::size_t available, std::uint64_t size, QzmFile* file) {
  *file = QzmFile{};
  file->size = size;
  // Only the smaller of available and size is looked at. For example, size 10 with 1000 bytes
  // available gives a view of 10.
  const ByteView bytes{data, available < size ? available : static_cast<std::size_t>(size)};
  file->magic_bytes = bytes.size() < 3 ? static_cast<int>(bytes.size()) : 3;
  for (int i = 0; i < file->magic_bytes; ++i) file->magic[i] = bytes[i];
  // The flags occupy bytes 3 and 4, so a fifth byte is needed.
  file->has_flags = bytes.size() >= 5;
  if (!file->has_flags) return;
  file->flags = u16_at(bytes, 3);
  file->texture_flag = (file->flags & QZM_FLAG_TEXCOORDS) != 0;
  file->has_vertex_count = bytes.size() >= QZM_HEADER_SIZE;
  if (!file->has_vertex_count) return;
  const std::uint32_t v = file->vertex_count = u16_at(bytes, 5);
  read_triples(bytes, 7, v, &file->positions);
  // Positions take six bytes each after the header. With V = 2 the face count sits at 19 and needs
  // bytes up to 21.
  const std::uint64_t face_count_at = 7 + 6 * std::uint64_t{v};
  file->has_face_count = bytes.size() >= face_count_at + 2;
  if (!file->has_face_count) return;
  const std::uint32_t f = file->face_count = u16_at(bytes, face_count_at);
  // This is computed from the counts alone, even when the data stops short. The size faults
  // compare it with the real size.
  file->implied_size = qzm_file_size(v, f, file->texture_flag);
  const std::uint64_t faces_at = face_count_at + 2;
  read_triples(bytes, faces_at, f, &file->faces);
  // Face normals follow the 6F bytes of faces, and vertex normals follow another 6F bytes of face
  // normals.
  read_triples(bytes, faces_at + 6 * std::uint64_t{f}, f, &file->face_normals);
  read_triples(bytes, faces_at + 12 * std::uint64_t{f}, v, &file->vertex_normals);
  if (!file->texture_flag) return;
  // For V = 2, F = 1 with textures: faces_at 21, texcoords at 21 + 12 + 12 = 45, and the file ends
  // at 51, which equals qzm_file_size(2, 1, true).
  const std::uint64_t texcoords_at = faces_at + 12 * std::uint64_t{f} + 6 * std::uint64_t{v};
  // Each face takes six bytes, a u and v for each of its three corners. A partial last face is
  // dropped.
  for (std::uint64_t i = 0; i < f && texcoords_at + 6 * (i + 1) <= bytes.size(); ++i) {
    for (int k = 0; k < 6; ++k) file->texcoords.push_back(bytes[texcoords_at + 6 * i + k]);
  }
}

QzmReadStatus qzm_read_file(const char* path, QzmFile* file) {
  *file = QzmFile{};
  std::FILE* stream = platform_open_read(path, "rb");
  if (stream == nullptr) return QZM_READ_ERR_OPEN;
  // Seeking to the end gives the size. A stream that cannot seek or tell is treated as unopenable.
  const bool sized = fseeko(stream, 0, SEEK_END) == 0;
  const off_t end = sized ? ftello(stream) : -1;
  if (end < 0 || fseeko(stream, 0, SEEK_SET) != 0) {
    std::fclose(stream);
    return QZM_READ_ERR_OPEN;  // a directory, a pipe
  }
  const std::uint64_t size = static_cast<std::uint64_t>(end);
  // bytes past the largest file are only counted, never read
  std::vector<unsigned char> bytes(size < QZM_LARGEST_FILE_SIZE ? size : QZM_LARGEST_FILE_SIZE);
  // An empty file reads nothing and still decodes, giving magic_bytes 0.
  const bool complete = bytes.empty() || std::fread(bytes.data(), 1, bytes.size(), stream) == bytes.size();
  std::fclose(stream);
  if (!complete) return QZM_READ_ERR_OPEN;
  // The true size is passed, so a file longer than any counts allow still reports its full length.
  qzm_decode(bytes.data(), bytes.size(), size, file);
  return QZM_READ_OK;
}

static std::string hex_triplet(const unsigned char* bytes, int count) {
  std::string out;
  char piece[4];
  for (int i = 0; i < count; ++i) {
    // piece holds a space, two hex digits and the terminator. Two bytes 0x41, 0x42 give "41 42".
    std::snprintf(piece, sizeof piece, i == 0 ? "%02X" : " %02X", bytes[i]);
    out += piece;
  }
  return out;
}

static std::string printable(const unsigned char* bytes, int count) {
  std::string out;
  // Bytes outside printable ASCII (0x20 to 0x7E) show as '.'.
  for (int i = 0; i < count; ++i) out += bytes[i] >= 0x20 && bytes[i] < 0x7F ? static_cast<char>(bytes[i]) : '.';
  return out;
}

static std::string line_of(const char* pattern, unsigned long long a, unsigned long long b = 0,
                           unsigned long long c = 0) {
  char line[160];
  // Patterns use up to three %llu; unused ones receive 0. Output beyond 159 characters is cut by
  // snprintf.
  std::snprintf(line, sizeof line, pattern, a, b, c);
  return line;
}

static void add_size_faults(const QzmFile& file, std::vector<QzmFault>* faults) {
  // At most one size fault is added, and it names the earliest field the file fails to reach.
  if (!file.has_vertex_count) {
    faults->push_back({QZM_FAULT_SHORT, line_of("file is %llu bytes, too short for the 7-byte header", file.size)});
  } else if (!file.has_face_count) {
    faults->push_back(
        {QZM_FAULT_SHORT, line_of("file is %llu bytes, too short to hold %llu positions and the face count", file.size,
                                  file.vertex_count)});
  } else if (file.size < file.implied_size) {
    // For example, a 40-byte file whose counts imply 51 reads "11 short of the 51 bytes".
    faults->push_back({QZM_FAULT_SHORT, line_of("file is %llu bytes, %llu short of the %llu bytes its counts imply",
                                                file.size, file.implied_size - file.size, file.implied_size)});
  } else if (file.size > file.implied_size) {
    faults->push_back({QZM_FAULT_LONG, line_of("file is %llu bytes, %llu more than the %llu bytes its counts imply",
                                               file.size, file.size - file.implied_size, file.implied_size)});
  }
}

static void add_face_faults(const QzmFile& file, std::size_t max_face_lines, std::vector<QzmFault>* faults) {
  static const char* const CORNER_NAMES[] = {"a", "b", "c"};
  std::size_t bad_faces = 0;
  // Only complete faces are checked. Each corner at or above vertex_count is named with its
  // letter.
  for (std::size_t face = 0; face < file.faces.size() / 3; ++face) {
    std::string corners;
    for (int k = 0; k < 3; ++k) {
      const std::uint16_t index = file.faces[3 * face + k];
      if (index < file.vertex_count) continue;
      corners += corners.empty() ? "" : ", ";
      corners += std::string(CORNER_NAMES[k]) + " = " + std::to_string(index);
    }
    if (corners.empty()) continue;
    // Every bad face is counted, but only the first max_face_lines get a line. With a limit of 2
    // and 5 bad faces, the result is two lines plus "3 more faces".
    if (++bad_faces <= max_face_lines) {
      faults->push_back({QZM_FAULT_FACE_INDEX, "face " + std::to_string(face) + " has corner " + corners +
                                                   ", not below the vertex count " +
                                                   std::to_string(file.vertex_count)});
    }
  }
  if (bad_faces > max_face_lines) {
    faults->push_back({QZM_FAULT_FACE_INDEX, line_of("%llu more faces have a corner not below the vertex count %llu",
                                                     bad_faces - max_face_lines, file.vertex_count)});
  }
}

std::vector<QzmFault> qzm_file_faults(const QzmFile& file, std::size_t max_face_lines) {
  std::vector<QzmFault> faults;
  // a file cut inside the magic is reported by its size alone
  if (std::memcmp(file.magic, QZM_MAGIC, static_cast<std::size_t>(file.magic_bytes)) != 0) {
    faults.push_back({QZM_FAULT_MAGIC, "magic is \"" + printable(file.magic, file.magic_bytes) + "\" (" +
                                           hex_triplet(file.magic, file.magic_bytes) + "), not \"QZM\" (51 5A 4D)"});
  }
  // Flags are checked only when present, since a file cut shorter has already been reported by its
  // size.
  if (file.has_flags && file.flags != QZM_FLAGS && file.flags != QZM_FLAGS_TEXTURED) {
    faults.push_back({QZM_FAULT_FLAGS, line_of("flags are 0x%04llX, neither 0x000F nor 0x001F", file.flags)});
  }
  add_size_faults(file, &faults);
  add_face_faults(file, max_face_lines, &faults);
  return faults;
}

std::size_t qzm_zero_vectors(const std::vector<std::int16_t>& values) {
  std::size_t zero = 0;
  // A trailing record with fewer than three values is not counted.
  for (std::size_t i = 0; i + 2 < values.size(); i += 3) {
    if (values[i] == 0 && values[i + 1] == 0 && values[i + 2] == 0) ++zero;
  }
  return zero;
}
