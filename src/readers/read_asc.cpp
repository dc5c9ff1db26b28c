// ASC text reader: searches each line for fixed texts and the numbers after labels.
#include "readers/read_asc.h"

#include <cstdint>
#include <cstring>  // std::strstr
#include <string>

#include "mesh/mesh_store.h"
#include "mesh/real_convert.h"
#include "platform/decimal.h"
#include "platform/text_file.h"

// The labels "X:", "Y:", "Z:" of a position, "U:", "V:" of its texture
// coordinate and "A:", "B:", "C:" of a face's corners, by their letters.
static const char POSITION_AND_TEXCOORD_LETTERS[] = "XYZUV";
static const char CORNER_LETTERS[] = "ABC";

// The number at text, whose line ends at end, by the success rule of asc_find_value.
static float value_after_label(const char* text, const char* end, bool* range_error_seen, int* found) {
  bool range_error = false;
  const float value = to_single(decimal_to_double(text, end, &range_error));
  // as qzm has always read a file: once one number had a range error, a
  // later one goes unnoticed
  const bool hidden = *range_error_seen;
  if (range_error) *range_error_seen = true;
  if (value == 0.0f && range_error && !hidden) {
    *found = 0;
    return 0.0f;
  }
  *found = 1;
  return value;
}

float asc_find_value(const char* label, const char* line, bool* range_error_seen, int* found) {
  const char* at = std::strstr(line, label);
  if (at == nullptr) {
    *found = 0;
    return 0.0f;
  }
  const char* text = at + std::strlen(label);
  return value_after_label(text, text + std::strlen(text), range_error_seen, found);
}

// The first occurrence of each two-character label "L:" in line, one for
// each of the count letters (null where it does not occur). The first "L:"
// is the first colon whose previous character is L, so one walk over the
// colons finds every label.
static void find_short_labels(const char* line, const char* letters, int count, const char** at) {
  int missing = count;
  for (int i = 0; i < count; ++i) at[i] = nullptr;
  if (line[0] == '\0') return;
  for (const char* colon = std::strchr(line + 1, ':'); colon != nullptr && missing > 0;
       colon = std::strchr(colon + 1, ':')) {
    for (int i = 0; i < count; ++i) {
      if (at[i] == nullptr && colon[-1] == letters[i]) {
        at[i] = colon - 1;
        --missing;
      }
    }
  }
}

// The numbers after the labels found in a line that ends at end, in order;
// false at the first label that is missing or whose number fails.
static bool values_at(const char* const* at, const char* end, int count, bool* range_error_seen, float* values) {
  for (int i = 0; i < count; ++i) {
    int found = 0;
    values[i] = at[i] != nullptr ? value_after_label(at[i] + 2, end, range_error_seen, &found) : 0.0f;
    if (!found) return false;
  }
  return true;
}

struct AscInput {
  MeshStore* store;
  TextFile* file;
  char line[LINE_BUFFER_SIZE];
  std::string name;       // for the next object; empty when none was met
  bool range_error_seen;  // a number of this file had a range error
};

static const char NAME_LABEL[] = "Named object:";

// The text after "Named object:" without blanks, line end and quotes.
static std::string object_name(const char* label_end) {
  std::string name(label_end);
  while (!name.empty() && (name.back() == '\n' || name.back() == ' ' || name.back() == '\t')) name.pop_back();
  std::size_t start = 0;
  while (start < name.size() && (name[start] == ' ' || name[start] == '\t')) ++start;
  name.erase(0, start);
  if (name.size() >= 2 && name.front() == '"' && name.back() == '"') name = name.substr(1, name.size() - 2);
  return name;
}

static void note_name(AscInput* in) {
  if (const char* at = std::strstr(in->line, NAME_LABEL)) in->name = object_name(at + sizeof NAME_LABEL - 1);
}

// Formats "Vertex %d:" or "Face %d:" for a non-negative index; returns its length.
static std::size_t format_tag(char* tag, const char* word, std::int32_t index) {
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
  return length;
}

// Leaves the line holding tag in the buffer: the line already there, or the
// next one read that holds it. False at the end of input.
// Whether line holds tag, as strstr finds it: the tag's first letter ("V" or
// "F") is rare in a line, so its few places are tried rather than every one.
static bool line_holds(const char* line, const char* tag, std::size_t tag_length) {
  for (const char* at = std::strchr(line, tag[0]); at != nullptr; at = std::strchr(at + 1, tag[0])) {
    if (std::strncmp(at, tag, tag_length) == 0) return true;
  }
  return false;
}

static bool find_tag(AscInput* in, const char* tag, std::size_t tag_length) {
  while (!line_holds(in->line, tag, tag_length)) {
    if (!text_read_line(in->file, in->line, LINE_BUFFER_SIZE)) return false;
  }
  return true;
}

static ReadStatus read_vertices(AscInput* in, std::int32_t count, int* has_texture_coords) {
  char tag[LINE_BUFFER_SIZE];
  for (std::int32_t i = 0; i < count; ++i) {
    if (!find_tag(in, tag, format_tag(tag, "Vertex", i))) return READ_ERR_READ;
    const char* at[5];
    find_short_labels(in->line, POSITION_AND_TEXCOORD_LETTERS, 5, at);
    const char* end = in->line + std::strlen(in->line);
    float position[3];
    if (!values_at(at, end, 3, &in->range_error_seen, position)) return READ_ERR_READ;
    ReadStatus status = read_status_of_store(mesh_add_vertex(in->store, position[0], position[1], position[2]));
    if (status != READ_OK) return status;
    float u;
    float v;
    values_at(at + 3, end, 1, &in->range_error_seen, &u);        // a missing or failed "U:" reads as 0.0
    if (values_at(at + 4, end, 1, &in->range_error_seen, &v)) {  // "V:" alone decides whether a pair is stored
      status = read_status_of_store(mesh_add_texcoord(in->store, u, v));
      if (status != READ_OK) return status;
      *has_texture_coords = 1;
    }
  }
  return READ_OK;
}

static ReadStatus read_faces(AscInput* in, std::int32_t count) {
  char tag[LINE_BUFFER_SIZE];
  for (std::int32_t j = 0; j < count; ++j) {
    if (!find_tag(in, tag, format_tag(tag, "Face", j))) return READ_ERR_READ;
    const char* at[3];
    find_short_labels(in->line, CORNER_LETTERS, 3, at);
    float corner[3];
    if (!values_at(at, in->line + std::strlen(in->line), 3, &in->range_error_seen, corner)) return READ_ERR_READ;
    const ReadStatus status = read_status_of_store(
        mesh_add_face(in->store, to_int_trunc(corner[0]), to_int_trunc(corner[1]), to_int_trunc(corner[2])));
    if (status != READ_OK) return status;
  }
  return READ_OK;
}

// Reads up to the next header line; false at the end of input.
static bool scan_for_header(AscInput* in) {
  // the first read of a scan has less room: a longer line arrives in two pieces
  if (!text_read_line(in->file, in->line, SCAN_READ_SIZE)) return false;
  note_name(in);
  while (std::strstr(in->line, "Tri-mesh") == nullptr) {
    if (!text_read_line(in->file, in->line, LINE_BUFFER_SIZE)) return false;
    note_name(in);
  }
  return true;
}

static ReadStatus read_object(AscInput* in, int* has_texture_coords) {
  if (mesh_new_object(in->store) == nullptr) return READ_ERR_MEMORY;
  if (!in->name.empty()) {
    const ReadStatus named = read_status_of_store(mesh_set_object_name(in->store, in->name.data(), in->name.size()));
    if (named != READ_OK) return named;
    in->name.clear();
  }
  int found;
  const std::int32_t vertex_count = to_int_trunc(asc_find_value("Vertices:", in->line, &in->range_error_seen, &found));
  if (!found) return READ_ERR_READ;
  const std::int32_t face_count = to_int_trunc(asc_find_value("Faces:", in->line, &in->range_error_seen, &found));
  if (!found) return READ_ERR_READ;
  const ReadStatus status = read_vertices(in, vertex_count, has_texture_coords);
  if (status != READ_OK) return status;
  return read_faces(in, face_count);
}

ReadStatus read_asc_file(const char* path, MeshStore* store, int* has_texture_coords, PathRule rule) {
  AscInput in{};
  in.store = store;
  in.file = text_open(path, rule);
  if (in.file == nullptr) return READ_ERR_OPEN;
  in.line[0] = '\0';
  ReadStatus status = READ_OK;
  while (status == READ_OK && scan_for_header(&in)) status = read_object(&in, has_texture_coords);
  text_close(in.file);
  return status;
}
