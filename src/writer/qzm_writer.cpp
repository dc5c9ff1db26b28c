// QZM model file writer: streams the store front to back, one section at a time.
#include "writer/qzm_writer.h"

#include <fcntl.h>     // open
#include <sys/stat.h>  // stat, fchmod, umask
#include <unistd.h>    // close, readlink

#include <climits>  // PATH_MAX
#include <cstdlib>  // mkstemp
#include <string>
#include <vector>

#include "mesh/mesh_store.h"
#include "mesh/real_convert.h"
#include "platform/file_names.h"

// Collects little-endian fields and hands them to the stream in pieces, so
// the file is streamed without a library call per field.
struct OutBuffer {
  std::FILE* stream;
  std::size_t size;
  unsigned char bytes[8192];
};

static void out_flush(OutBuffer* out) {
  if (out->size > 0) std::fwrite(out->bytes, 1, out->size, out->stream);
  out->size = 0;
}

// Makes room for one record, so the field writers below need no test each.
static void out_reserve(OutBuffer* out, std::size_t count) {
  if (out->size + count > sizeof out->bytes) out_flush(out);
}

static void out_u8(OutBuffer* out, std::uint32_t value) {
  out->bytes[out->size++] = static_cast<unsigned char>(value & 0xFF);
}

static void out_u16(OutBuffer* out, std::uint32_t value) {
  out_u8(out, value);
  out_u8(out, value >> 8);
}

std::int16_t position_value(float coordinate, std::int32_t scale, int* clipped) {
  const double p = static_cast<double>(scale) * coordinate;
  const float f = to_single(p);
  if (!(p >= -COORD_LIMIT)) {  // NaN too
    *clipped = 1;
    return -COORD_LIMIT;
  }
  if (f > COORD_LIMIT) {
    *clipped = 1;
    return COORD_LIMIT;
  }
  return static_cast<std::int16_t>(to_int_trunc(f));
}

int write_vertex_section(std::FILE* stream, std::int32_t scale) {
  OutBuffer out{stream, 0, {}};
  int clipped = 0;
  out_reserve(&out, 2);
  out_u16(&out, static_cast<std::uint32_t>(mesh_total_vertices()));
  for (const MeshObject* object = object_list; object != nullptr; object = object->next) {
    for (const VertexBlock* block = object->vertex_blocks; block; block = block->next) {
      for (int i = 0; i < block->used; ++i) {
        const Vector3& p = block->positions[i];
        out_reserve(&out, 6);
        out_u16(&out, static_cast<std::uint16_t>(position_value(p.x, scale, &clipped)));
        out_u16(&out, static_cast<std::uint16_t>(position_value(p.y, scale, &clipped)));
        out_u16(&out, static_cast<std::uint16_t>(position_value(p.z, scale, &clipped)));
      }
    }
  }
  out_flush(&out);
  return clipped;
}

int write_face_section(std::FILE* stream) {
  OutBuffer out{stream, 0, {}};
  out_reserve(&out, 2);
  out_u16(&out, static_cast<std::uint32_t>(mesh_total_faces()));
  std::uint32_t base = 0;
  for (const MeshObject* object = object_list; object != nullptr; object = object->next) {
    for (const FaceBlock* block = object->face_blocks; block; block = block->next) {
      for (int i = 0; i < block->used; ++i) {
        const FaceIndices& f = block->indices[i];
        out_reserve(&out, 6);
        out_u16(&out, f.a + base);  // out_u16 keeps the low 16 bits: modulo 65536
        out_u16(&out, f.b + base);
        out_u16(&out, f.c + base);
      }
    }
    base += static_cast<std::uint32_t>(object->vertex_count);
  }
  out_flush(&out);
  return 0;
}

static void out_normal(OutBuffer* out, const Vector3& n, float s) {
  // low 16 bits of the truncated product; NaN truncates to INT32_MIN, whose low bits are 0
  out_reserve(out, 6);
  out_u16(out, static_cast<std::uint32_t>(to_int_trunc(double{n.x} * s)));
  out_u16(out, static_cast<std::uint32_t>(to_int_trunc(double{n.y} * s)));
  out_u16(out, static_cast<std::uint32_t>(to_int_trunc(double{n.z} * s)));
}

int write_face_normal_section(std::FILE* stream, std::int32_t normal_scale) {
  OutBuffer out{stream, 0, {}};
  const float s = static_cast<float>(normal_scale);
  for (const MeshObject* object = object_list; object != nullptr; object = object->next) {
    for (const FaceBlock* block = object->face_blocks; block; block = block->next) {
      for (int i = 0; i < block->used; ++i) out_normal(&out, block->normals[i], s);
    }
  }
  out_flush(&out);
  return 0;
}

int write_vertex_normal_section(std::FILE* stream, std::int32_t normal_scale) {
  OutBuffer out{stream, 0, {}};
  const float s = static_cast<float>(normal_scale);
  for (const MeshObject* object = object_list; object != nullptr; object = object->next) {
    for (const VertexBlock* block = object->vertex_blocks; block; block = block->next) {
      for (int i = 0; i < block->used; ++i) out_normal(&out, block->normals[i], s);
    }
  }
  out_flush(&out);
  return 0;
}

static std::uint8_t texcoord_byte(float t) {
  return static_cast<std::uint8_t>(to_int_trunc(double{t} * TEXCOORD_SCALE) & 0xFF);
}

int write_texcoord_section(std::FILE* stream) {
  OutBuffer out{stream, 0, {}};
  // each pair is converted once; a vertex is the corner of several faces
  std::vector<std::uint8_t> bytes;
  for (const MeshObject* object = object_list; object != nullptr; object = object->next) {
    bytes.clear();
    for (const TexCoordBlock* block = object->texcoord_blocks; block; block = block->next) {
      for (int i = 0; i < block->used; ++i) {
        bytes.push_back(texcoord_byte(block->coords[i].u));
        bytes.push_back(texcoord_byte(block->coords[i].v));
      }
    }
    // a corner past the stored pairs reads as (0, 0), as for an object without any
    const std::size_t pairs = bytes.size() / 2;
    for (const FaceBlock* block = object->face_blocks; block; block = block->next) {
      for (int i = 0; i < block->used; ++i) {
        const std::uint16_t corners[3] = {block->indices[i].a, block->indices[i].b,
                                          block->indices[i].c};
        out_reserve(&out, 6);
        for (const std::uint16_t corner : corners) {
          const bool stored = corner < pairs;
          out_u8(&out, stored ? bytes[2u * corner] : 0u);
          out_u8(&out, stored ? bytes[2u * corner + 1] : 0u);
        }
      }
    }
  }
  out_flush(&out);
  return 0;
}

static std::string directory_of(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// Where the bytes go: the file that a chain of symbolic links ends at, also
// one that does not exist yet (opening the link for writing would create it),
// so that the rename replaces the target and keeps the links. False for a
// loop of links.
static bool output_target(const char* path, std::string* target) {
  std::string current = platform_output_path(path);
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

static int write_sections(std::FILE* stream, std::int32_t scale, std::int32_t normal_scale,
                          int has_texture_coords) {
  OutBuffer header{stream, 0, {}};
  out_reserve(&header, 5);
  out_u8(&header, 'Q');
  out_u8(&header, 'Z');
  out_u8(&header, 'M');
  out_u16(&header, has_texture_coords ? (QZM_FLAGS | QZM_FLAG_TEXCOORDS) : QZM_FLAGS);
  out_flush(&header);
  const int clipped = write_vertex_section(stream, scale);
  write_face_section(stream);
  write_face_normal_section(stream, normal_scale);
  write_vertex_normal_section(stream, normal_scale);
  if (has_texture_coords) write_texcoord_section(stream);
  return clipped;
}

// Writes straight into a device or pipe, which cannot be replaced by rename.
static SaveStatus write_in_place(const std::string& target, std::int32_t scale,
                                 std::int32_t normal_scale, int has_texture_coords) {
  std::FILE* stream = std::fopen(target.c_str(), "wb");
  if (stream == nullptr) return SAVE_ERR_OPEN;
  const int clipped = write_sections(stream, scale, normal_scale, has_texture_coords);
  const bool failed = std::ferror(stream) != 0 || std::fflush(stream) != 0;
  if (std::fclose(stream) != 0 || failed) return SAVE_ERR_WRITE;
  return clipped ? SAVE_CLIPPED : SAVE_OK;
}

SaveStatus write_model_file(const char* path, std::int32_t scale, std::int32_t normal_scale,
                            int has_texture_coords) {
  std::string target;
  if (!output_target(path, &target)) return SAVE_ERR_OPEN;
  mode_t mode = new_file_mode();
  struct stat info;
  if (stat(target.c_str(), &info) == 0) {
    if (!S_ISREG(info.st_mode)) {
      return write_in_place(target, scale, normal_scale, has_texture_coords);
    }
    // a file the user protected stays protected: the rename must not replace it
    const int probe = open(target.c_str(), O_WRONLY);
    if (probe < 0) return SAVE_ERR_OPEN;
    close(probe);
    mode = info.st_mode & 07777;
  }
  std::string temp = directory_of(target) + ".qzm-XXXXXX";
  const int fd = mkstemp(temp.data());
  if (fd < 0) return SAVE_ERR_OPEN;
  std::FILE* stream = fdopen(fd, "wb");
  if (stream == nullptr || fchmod(fd, mode) != 0) {
    if (stream != nullptr) std::fclose(stream); else close(fd);
    std::remove(temp.c_str());
    return SAVE_ERR_OPEN;
  }
  const int clipped = write_sections(stream, scale, normal_scale, has_texture_coords);
  bool failed = std::ferror(stream) != 0 || std::fflush(stream) != 0;
  if (std::fclose(stream) != 0) failed = true;
  if (failed || std::rename(temp.c_str(), target.c_str()) != 0) {
    std::remove(temp.c_str());
    return SAVE_ERR_WRITE;
  }
  return clipped ? SAVE_CLIPPED : SAVE_OK;
}
