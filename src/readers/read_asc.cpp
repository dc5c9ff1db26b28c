// ASC text reader: searches each line for fixed texts and the numbers after labels.
#include "readers/read_asc.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>  // std::malloc, std::free
#include <cstring>  // std::memchr, std::strstr
#include <string>

#include "mesh/mesh_store.h"
#include "mesh/real_convert.h"
#include "platform/decimal.h"
#include "platform/file_names.h"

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

// The first occurrence of each two-character label "L:" in the line
// [line, end), one for each of the count letters (null where it does not
// occur). The first "L:" is the first colon whose previous character is L,
// so one walk over the colons finds every label.
static void find_short_labels(const char* line, const char* end, const char* letters, int count, const char** at) {
  int missing = count;
  for (int i = 0; i < count; ++i) at[i] = nullptr;
  if (line == end) return;
  for (const char* colon = line + 1; missing > 0; ++colon) {
    colon = static_cast<const char*>(std::memchr(colon, ':', static_cast<std::size_t>(end - colon)));
    if (colon == nullptr) return;
    for (int i = 0; i < count; ++i) {
      if (colon[-1] == letters[i]) {
        if (at[i] == nullptr) {
          at[i] = colon - 1;
          --missing;
        }
        break;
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

// The file's bytes as DOS text mode gives them (carriage returns dropped), a
// window at a time, read in place: the current piece of a line is ended by a
// NUL written over the byte behind it, which is put back before the next
// piece is taken. Pieces end where text_read_line's would: after a line feed,
// at room - 1 characters, or at a Ctrl-Z, which ends the input when it comes
// first.
struct AscText {
  std::FILE* stream;
  char* data;               // WINDOW_SIZE + 1 bytes: room for the NUL behind a last piece
  std::size_t pos;          // next unread byte
  std::size_t size;         // bytes in data
  bool at_end;              // no more input
  char* piece_end;          // where the NUL of the current piece stands, or null
  char saved;               // the byte it covers
  std::size_t plain_until;  // data[pos, plain_until) holds no Ctrl-Z and no NUL
};

static constexpr std::size_t WINDOW_SIZE = 1 << 16;
static constexpr char CTRL_Z = 0x1A;

// Reads on so that at least need bytes lie ahead, unless the stream ends
// first; true when the bytes ahead moved.
static bool text_refill(AscText* text, std::size_t need) {
  if (text->size - text->pos >= need || text->stream == nullptr) return false;
  std::memmove(text->data, text->data + text->pos, text->size - text->pos);
  text->size -= text->pos;
  text->pos = 0;
  while (text->size < need) {
    char* fresh = text->data + text->size;
    const std::size_t got = std::fread(fresh, 1, WINDOW_SIZE - text->size, text->stream);
    if (got == 0) {
      std::fclose(text->stream);
      text->stream = nullptr;
      break;
    }
    // carriage returns take no room in a piece, so they go before pieces are cut
    char* write = static_cast<char*>(std::memchr(fresh, '\r', got));
    if (write == nullptr) {
      text->size += got;
      continue;
    }
    for (const char* read = write; read != fresh + got; ++read) {
      if (*read != '\r') *write++ = *read;
    }
    text->size = static_cast<std::size_t>(write - text->data);
  }
  return true;
}

// Where the first Ctrl-Z or NUL at or after from lies (size when none): most
// files have neither, so a piece seldom has to be searched for them.
static std::size_t next_unusual(const AscText* text, std::size_t from) {
  const std::size_t length = text->size - from;
  const char* start = text->data + from;
  const void* eof = std::memchr(start, CTRL_Z, length);
  const std::size_t eof_at = eof != nullptr ? static_cast<std::size_t>(static_cast<const char*>(eof) - start) : length;
  const void* nul = std::memchr(start, '\0', eof_at);
  return from + (nul != nullptr ? static_cast<std::size_t>(static_cast<const char*>(nul) - start) : eof_at);
}

// Takes the next piece, at most room - 1 characters, as a NUL-ended line;
// *line_end is its first NUL, which ends it for every search as it ends a
// C string.
static bool text_next_piece(AscText* text, std::size_t room, char** line, const char** line_end) {
  if (text->piece_end != nullptr) {
    *text->piece_end = text->saved;
    text->piece_end = nullptr;
  }
  if (text->at_end) return false;
  if (text_refill(text, room - 1) || text->plain_until < text->pos) text->plain_until = next_unusual(text, text->pos);
  char* start = text->data + text->pos;
  std::size_t length = std::min(room - 1, text->size - text->pos);
  if (const void* feed = std::memchr(start, '\n', length)) {
    length = static_cast<std::size_t>(static_cast<const char*>(feed) - start) + 1;
  }
  std::size_t taken = length;
  const bool unusual = text->pos + length > text->plain_until;
  if (unusual) {
    if (const void* eof = std::memchr(start, CTRL_Z, length)) {
      length = static_cast<std::size_t>(static_cast<const char*>(eof) - start);
      taken = length + 1;
    }
  }
  if (length == 0) {
    text->at_end = true;
    return false;
  }
  text->pos += taken;
  text->piece_end = start + length;
  text->saved = *text->piece_end;
  *text->piece_end = '\0';
  *line = start;
  *line_end = text->piece_end;
  if (unusual) {
    if (const void* nul = std::memchr(start, '\0', length)) *line_end = static_cast<const char*>(nul);
  }
  return true;
}

struct AscInput {
  MeshStore* store;
  AscText text;
  char* line;             // the current piece, NUL-ended in place
  const char* line_end;   // its first NUL: all the line its searches see
  std::string name;       // for the next object; empty when none was met
  bool range_error_seen;  // a number of this file had a range error
};

static bool next_line(AscInput* in, std::size_t room) {
  return text_next_piece(&in->text, room, &in->line, &in->line_end);
}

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

// Whether line holds tag, as strstr finds it: the tag's first letter ("V" or
// "F") is rare in a line, so its few places are tried rather than every one.
static bool line_holds(const char* line, const char* end, const char* tag, std::size_t tag_length) {
  if (static_cast<std::size_t>(end - line) < tag_length) return false;
  // a tag line most often starts with its tag
  // its last digit tells it from the line of the tag before, which is
  // searched first: compared alone, it spares most of the calls
  const std::size_t digit = tag_length - 2;
  if (line[digit] == tag[digit] && std::memcmp(line, tag, tag_length) == 0) return true;
  const char* last = end - tag_length;  // the last place the tag fits
  for (const char* from = line + 1; from <= last;) {
    const char* at = static_cast<const char*>(std::memchr(from, tag[0], static_cast<std::size_t>(last - from) + 1));
    if (at == nullptr) return false;
    if (at[1] == tag[1] && std::memcmp(at + 1, tag + 1, tag_length - 1) == 0) return true;
    from = at + 1;
  }
  return false;
}

// Leaves the line holding tag current: the line already there, or the next
// one read that holds it. False at the end of input.
static bool find_tag(AscInput* in, const char* tag, std::size_t tag_length) {
  while (!line_holds(in->line, in->line_end, tag, tag_length)) {
    if (!next_line(in, LINE_BUFFER_SIZE)) return false;
  }
  return true;
}

static ReadStatus read_vertices(AscInput* in, std::int32_t count, int* has_texture_coords) {
  char tag[LINE_BUFFER_SIZE];
  for (std::int32_t i = 0; i < count; ++i) {
    if (!find_tag(in, tag, format_tag(tag, "Vertex", i))) return READ_ERR_READ;
    const char* at[5];
    const char* end = in->line_end;
    find_short_labels(in->line, end, POSITION_AND_TEXCOORD_LETTERS, 5, at);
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
    find_short_labels(in->line, in->line_end, CORNER_LETTERS, 3, at);
    float corner[3];
    if (!values_at(at, in->line_end, 3, &in->range_error_seen, corner)) return READ_ERR_READ;
    const ReadStatus status = read_status_of_store(
        mesh_add_face(in->store, to_int_trunc(corner[0]), to_int_trunc(corner[1]), to_int_trunc(corner[2])));
    if (status != READ_OK) return status;
  }
  return READ_OK;
}

// Reads up to the next header line; false at the end of input.
static bool scan_for_header(AscInput* in) {
  // the first read of a scan has less room: a longer line arrives in two pieces
  if (!next_line(in, SCAN_READ_SIZE)) return false;
  note_name(in);
  while (std::strstr(in->line, "Tri-mesh") == nullptr) {
    if (!next_line(in, LINE_BUFFER_SIZE)) return false;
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
  in.text.stream = platform_open_read(path, "r", rule);
  if (in.text.stream == nullptr) return READ_ERR_OPEN;
  in.text.data = static_cast<char*>(std::malloc(WINDOW_SIZE + 1));
  if (in.text.data == nullptr) {
    std::fclose(in.text.stream);
    return READ_ERR_OPEN;
  }
  char empty[] = "";
  in.line = empty;
  in.line_end = empty;
  ReadStatus status = READ_OK;
  while (status == READ_OK && scan_for_header(&in)) status = read_object(&in, has_texture_coords);
  if (in.text.stream != nullptr) std::fclose(in.text.stream);
  std::free(in.text.data);
  return status;
}
