// ASC text reader: searches each line for fixed texts and the numbers after labels.
#include "readers/read_asc.h"

#include <cerrno>
#include <cstdint>
#include <cstring>  // std::strstr

#include "mesh/mesh_store.h"
#include "mesh/real_convert.h"
#include "platform/decimal.h"
#include "platform/text_file.h"

static const char* const POSITION_LABELS[] = {"X:", "Y:", "Z:"};
static const char* const CORNER_LABELS[] = {"A:", "B:", "C:"};
static const char* const TEXCOORD_LABELS[] = {"U:", "V:"};

float asc_find_value(const char* label, const char* line, int* found) {
  const char* at = std::strstr(line, label);
  if (at == nullptr) {
    *found = 0;
    return 0.0f;
  }
  // an error left by an earlier number is not cleared: only a change counts
  const int errno_before = errno;
  const float value = to_single(decimal_to_double(at + std::strlen(label)));
  if (value == 0.0f && errno != errno_before) {
    *found = 0;
    return 0.0f;
  }
  *found = 1;
  return value;
}

struct AscInput {
  TextFile* file;
  char line[LINE_BUFFER_SIZE];
};

// Formats "Vertex %d:" or "Face %d:" for a non-negative index.
static void format_tag(char* tag, const char* word, std::int32_t index) {
  char digits[12];
  int n = 0;
  do {
    digits[n++] = static_cast<char>('0' + index % 10);
    index /= 10;
  } while (index > 0);
  std::size_t length = std::strlen(word);
  std::memcpy(tag, word, length);
  tag[length++] = ' ';
  while (n > 0) tag[length++] = digits[--n];
  tag[length++] = ':';
  tag[length] = '\0';
}

// Leaves the line holding tag in the buffer: the line already there, or the
// next one read that holds it. False at the end of input.
static bool find_tag(AscInput* in, const char* tag) {
  while (std::strstr(in->line, tag) == nullptr) {
    if (!text_read_line(in->file, in->line, LINE_BUFFER_SIZE)) return false;
  }
  return true;
}

// Takes the values of count labels, in order; false at the first that fails.
static bool find_values(const char* const* labels, int count, const char* line, float* values) {
  for (int i = 0; i < count; ++i) {
    int found;
    values[i] = asc_find_value(labels[i], line, &found);
    if (!found) return false;
  }
  return true;
}

static ReadStatus store_status(int mesh_result) {
  if (mesh_result == MESH_OK) return READ_OK;
  return mesh_result == MESH_ERR_MEMORY ? READ_ERR_MEMORY : READ_ERR_READ;
}

static ReadStatus read_vertices(AscInput* in, std::int32_t count, int* has_texture_coords) {
  char tag[LINE_BUFFER_SIZE];
  for (std::int32_t i = 0; i < count; ++i) {
    format_tag(tag, "Vertex", i);
    if (!find_tag(in, tag)) return READ_ERR_READ;
    float position[3];
    if (!find_values(POSITION_LABELS, 3, in->line, position)) return READ_ERR_READ;
    ReadStatus status = store_status(mesh_add_vertex(position[0], position[1], position[2]));
    if (status != READ_OK) return status;
    int found_u;
    int found_v;
    const float u = asc_find_value(TEXCOORD_LABELS[0], in->line, &found_u);
    const float v = asc_find_value(TEXCOORD_LABELS[1], in->line, &found_v);
    if (found_v) {  // "V:" alone decides; a missing "U:" reads as 0.0
      status = store_status(mesh_add_texcoord(u, v));
      if (status != READ_OK) return status;
      *has_texture_coords = 1;
    }
  }
  return READ_OK;
}

static ReadStatus read_faces(AscInput* in, std::int32_t count) {
  char tag[LINE_BUFFER_SIZE];
  for (std::int32_t j = 0; j < count; ++j) {
    format_tag(tag, "Face", j);
    if (!find_tag(in, tag)) return READ_ERR_READ;
    float corner[3];
    if (!find_values(CORNER_LABELS, 3, in->line, corner)) return READ_ERR_READ;
    const ReadStatus status = store_status(
        mesh_add_face(to_int_trunc(corner[0]), to_int_trunc(corner[1]), to_int_trunc(corner[2])));
    if (status != READ_OK) return status;
  }
  return READ_OK;
}

// Reads up to the next header line; false at the end of input.
static bool scan_for_header(AscInput* in) {
  // the first read of a scan has less room, as the original reads it
  if (!text_read_line(in->file, in->line, SCAN_READ_SIZE)) return false;
  while (std::strstr(in->line, "Tri-mesh") == nullptr) {
    if (!text_read_line(in->file, in->line, LINE_BUFFER_SIZE)) return false;
  }
  return true;
}

static ReadStatus read_object(AscInput* in, int* has_texture_coords) {
  if (mesh_new_object() == nullptr) return READ_ERR_MEMORY;
  int found;
  const std::int32_t vertex_count = to_int_trunc(asc_find_value("Vertices:", in->line, &found));
  if (!found) return READ_ERR_READ;
  const std::int32_t face_count = to_int_trunc(asc_find_value("Faces:", in->line, &found));
  if (!found) return READ_ERR_READ;
  const ReadStatus status = read_vertices(in, vertex_count, has_texture_coords);
  if (status != READ_OK) return status;
  return read_faces(in, face_count);
}

ReadStatus read_asc_file(const char* path, int* has_texture_coords) {
  AscInput in;
  in.file = text_open(path);
  if (in.file == nullptr) return READ_ERR_OPEN;
  in.line[0] = '\0';
  ReadStatus status = READ_OK;
  while (status == READ_OK && scan_for_header(&in)) status = read_object(&in, has_texture_coords);
  text_close(in.file);
  return status;
}
