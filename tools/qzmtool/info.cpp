// qzmtool info: reports on QZM files and on .3DS/.ASC inputs, as text or JSON.
#include "info.h"

#include <cmath>  // std::isfinite
#include <cstdint>
#include <cstdio>  // std::printf, std::snprintf
#include <string>
#include <vector>

#include "convert/convert.h"
#include "convert/convert_words.h"
#include "convert/option_checks.h"  // forward_name
#include "convert/report.h"
#include "mesh/mesh_store.h"
#include "model_input.h"
#include "output_text.h"
#include "writer/qzm_file.h"

// Enough for a person; the count of the rest is one more line.
static constexpr std::size_t MAX_FACE_FAULT_LINES = 10;

// Names and magic bytes may hold anything: text shows them with \xNN escapes.
static std::string text_escaped(const std::string& raw) {
  // Printable ASCII passes through unchanged except the backslash and the double quote, which
  // would make the quoted text ambiguous. Every other byte becomes \x with two upper-case hex
  // digits: a tab gives \x09 and a quote gives \x22. piece holds the four characters plus the
  // terminator.
  std::string out;
  char piece[8];
  for (unsigned char c : raw) {
    if (c >= 0x20 && c < 0x7F && c != '\\' && c != '"') {
      out += static_cast<char>(c);
    } else {
      std::snprintf(piece, sizeof piece, "\\x%02X", c);
      out += piece;
    }
  }
  return out;
}

// Nine digits bring every float back exactly.
static std::string real_text(float value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.9g", static_cast<double>(value));
  return text;
}

static const char* yes_no(bool value) { return value ? "yes" : "no"; }

struct IntBounds {
  bool any;
  int min[3];
  int max[3];
};

// Only whole triples are read: the test i + 2 < size drops a trailing partial vertex, so 7 values
// give two vertices. The first vertex sets both min and max, because any is still false when it is
// read.
static IntBounds position_bounds(const std::vector<std::int16_t>& positions) {
  IntBounds b{};
  for (std::size_t i = 0; i + 2 < positions.size(); i += 3) {
    for (int k = 0; k < 3; ++k) {
      const int v = positions[i + k];
      if (!b.any || v < b.min[k]) b.min[k] = v;
      if (!b.any || v > b.max[k]) b.max[k] = v;
    }
    b.any = true;
  }
  return b;
}

// The magic is taken as raw bytes of magic_bytes length, so it may hold a NUL or any other byte;
// only text_escaped makes it printable.
static std::string magic_text(const QzmFile& file) {
  return std::string(reinterpret_cast<const char*>(file.magic), static_cast<std::size_t>(file.magic_bytes));
}

// Each byte is written as two upper-case hex digits, and every byte after the first gets a leading
// blank, which is why piece needs four chars.
static std::string magic_hex(const QzmFile& file) {
  std::string out;
  char piece[4];
  for (int i = 0; i < file.magic_bytes; ++i) {
    std::snprintf(piece, sizeof piece, i == 0 ? "%02X" : " %02X", file.magic[i]);
    out += piece;
  }
  return out;
}

static void print_qzm_text(const char* path, const QzmFile& file, const std::vector<std::string>& faults) {
  std::printf("file: %s\n", text_escaped(path).c_str());
  std::printf("kind: QZM\n");
  std::printf("magic: \"%s\" (%s)\n", text_escaped(magic_text(file)).c_str(), magic_hex(file).c_str());
  // Header fields are printed only when the read reached them, as the has_ flags tell; a file cut
  // short simply shows fewer lines.
  if (file.has_flags) {
    std::printf("flags: 0x%04X\n", file.flags);
    std::printf("texture bytes: %s\n", file.texture_flag ? "present" : "absent");
  }
  if (file.has_vertex_count) std::printf("vertices: %u\n", file.vertex_count);
  if (file.has_face_count) std::printf("faces: %u\n", file.face_count);
  // The implied size can be reported only once the face count was read, since it is derived from
  // the counts.
  if (file.has_face_count) {
    std::printf("size: %llu bytes, counts imply %llu\n", static_cast<unsigned long long>(file.size),
                static_cast<unsigned long long>(file.implied_size));
  } else {
    std::printf("size: %llu bytes, counts incomplete\n", static_cast<unsigned long long>(file.size));
  }
  const IntBounds b = position_bounds(file.positions);
  if (b.any) {
    std::printf("position bounds: x %d .. %d, y %d .. %d, z %d .. %d\n", b.min[0], b.max[0], b.min[1], b.max[1],
                b.min[2], b.max[2]);
  } else {
    std::printf("position bounds: none\n");
  }
  std::printf("zero face normals: %zu of %zu\n", qzm_zero_vectors(file.face_normals), file.face_normals.size() / 3);
  std::printf("zero vertex normals: %zu of %zu\n", qzm_zero_vectors(file.vertex_normals),
              file.vertex_normals.size() / 3);
  for (const std::string& fault : faults) std::printf("fault: %s\n", fault.c_str());
  // The result line follows from the fault list alone, which is the same test info_qzm uses for
  // its exit status.
  if (faults.empty()) {
    std::printf("result: valid QZM file\n");
  } else {
    std::printf("result: not a valid QZM file\n");
  }
}

// A bound in JSON: an integer as it is, a single as nine digits bring it
// back, a double likewise (as printf gives it, as before), and null for a
// single that is not a finite number.
static void json_value(JsonWriter* json, int value) { json->number(value); }
// JSON has no literal for NaN or infinity, so a non-finite single is written as null.
static void json_value(JsonWriter* json, float value) {
  std::isfinite(value) ? json->real(value, "%.9g") : json->null();
}
static void json_value(JsonWriter* json, double value) { json->real(value, "%.9g"); }

// {"min": [x, y, z], "max": [x, y, z]}, or null for a model without a position.
template <class T>
static void json_bounds(JsonWriter* json, bool any, const T* min, const T* max) {
  if (!any) {
    json->null();
    return;
  }
  json->begin_object();
  // The key is chosen by comparing pointers, so min is written first and max second.
  for (const T* corner : {min, max}) {
    json->key(corner == min ? "min" : "max").begin_array();
    for (int k = 0; k < 3; ++k) json_value(json, corner[k]);
    json->end_array();
  }
  json->end_object();
}

static void print_qzm_json(const char* path, const QzmFile& file, const std::vector<std::string>& faults) {
  JsonWriter json;
  json.begin_object(true);
  json.key("file").string(path);
  json.key("kind").string("QZM");
  json.key("valid").boolean(faults.empty());
  json.key("magic").string(magic_text(file));
  json.key("magic_hex").string(magic_hex(file));
  json.key("flags");
  // The braces make the unsigned overload of number the one called; when the read did not reach a
  // field, it appears as null rather than being left out.
  file.has_flags ? json.number(std::uint32_t{file.flags}) : json.null();
  json.key("texture_bytes");
  file.has_flags ? json.boolean(file.texture_flag) : json.null();
  json.key("vertices");
  file.has_vertex_count ? json.number(std::uint32_t{file.vertex_count}) : json.null();
  json.key("faces");
  file.has_face_count ? json.number(std::uint32_t{file.face_count}) : json.null();
  json.key("size").number(std::uint64_t{file.size});
  json.key("implied_size");
  file.has_face_count ? json.number(std::uint64_t{file.implied_size}) : json.null();
  const IntBounds bounds = position_bounds(file.positions);
  json.key("bounds");
  json_bounds(&json, bounds.any, bounds.min, bounds.max);
  json.key("zero_face_normals").number(std::uint64_t{qzm_zero_vectors(file.face_normals)});
  json.key("zero_vertex_normals").number(std::uint64_t{qzm_zero_vectors(file.vertex_normals)});
  json.key("faults").begin_array(true);
  for (const std::string& fault : faults) json.string(fault);
  json.end_array();
  json.end_object();
  std::printf("%s\n", json.text().c_str());
}

// An unreadable file prints only an error line. Faults are collected with per-face lines capped at
// MAX_FACE_FAULT_LINES, and the exit status is 1 when any fault is found, even though the report
// itself is printed.
static int info_qzm(const char* path, const char* name, bool json) {
  QzmFile file;
  if (qzm_read_file(path, &file) != QZM_READ_OK) {
    std::fprintf(stderr, "qzmtool: %s\n", line_text(cannot_read(name, path)).c_str());
    return 1;
  }
  std::vector<std::string> faults;
  for (const QzmFault& fault : qzm_file_faults(file, MAX_FACE_FAULT_LINES)) faults.push_back(fault.text);
  if (json) {
    print_qzm_json(name, file, faults);
  } else {
    print_qzm_text(name, file, faults);
  }
  return faults.empty() ? 0 : 1;
}

struct InputSummary {
  std::int32_t vertices;
  std::int32_t faces;
  std::int32_t texcoords;
  bool any_vertex;
  float min[3];
  float max[3];
  bool totals_fit;
  bool faces_in_range;
  std::int32_t scale;               // largest clean scale, 0 for none
  std::int32_t scale_centered;      // the same with -C
  std::uint64_t faces_with_area;    // faces with an area as read
  std::uint64_t faces_lost_at_one;  // of those, without one on the grid at scale 1
};

// Counts are summed over all objects. Objects without vertices add their counts but are skipped
// for the bounds, so their min and max are never read. The totals check, the range check, the
// scale limits and the grid figures at scale 1 all come from the store.
static InputSummary summarise(const MeshStore& store, const InputModel& model) {
  InputSummary s{};
  for (const InputObject& object : model.objects) {
    s.vertices += object.vertex_count;
    s.faces += object.face_count;
    s.texcoords += object.texcoord_count;
    if (object.vertex_count == 0) continue;
    for (int k = 0; k < 3; ++k) {
      if (!s.any_vertex || object.min[k] < s.min[k]) s.min[k] = object.min[k];
      if (!s.any_vertex || object.max[k] > s.max[k]) s.max[k] = object.max[k];
    }
    s.any_vertex = true;
  }
  // A nonzero return from check_model_limits means the totals fit.
  s.totals_fit = check_model_limits(&store) != 0;
  s.faces_in_range = mesh_faces_in_range(&store) != 0;
  convert_scale_limits(store, &s.scale, &s.scale_centered);
  convert_grid_figures(store, 1, &s.faces_with_area, &s.faces_lost_at_one);
  return s;
}

static std::string float_bounds_text(const float* min, const float* max) {
  return "x " + real_text(min[0]) + " .. " + real_text(max[0]) + ", y " + real_text(min[1]) + " .. " +
         real_text(max[1]) + ", z " + real_text(min[2]) + " .. " + real_text(max[2]);
}

// The program that converts an input, in its own options: qzm for .3DS and
// .ASC, qzmtool convert for the formats only it reads.
struct ConverterWords {
  const char* program;
  const char* scale;   // the option before the number
  const char* center;  // with the blank after it
};

// FORMAT_OTHER is worded for qzmtool convert and every other kind for qzm. qzm's scale option has
// no blank after it, so a scale of 12 reads -S12 for qzm and --scale 12 for qzmtool convert.
static ConverterWords converter_words(InputFormat kind) {
  if (kind == FORMAT_OTHER) return ConverterWords{"qzmtool convert", "--scale ", "--center "};
  return ConverterWords{"qzm", "-S", "-C "};
}

// A scale of 0 means even 1 clips. MAX_SCALE_FACTOR is reported as the program's ceiling rather
// than as a clipping point. Any other N is shown beside N + 1, which clips. Example for qzm,
// centered, scale 12: "12 (-C -S12; -S13 clips)".
static void print_scale_line(const char* label, std::int32_t scale, bool centered, const ConverterWords& words) {
  const char* options = centered ? words.center : "";
  if (scale == 0) {
    std::printf("%s: none, a coordinate clips even at %s1\n", label, words.scale);
  } else if (scale == MAX_SCALE_FACTOR) {
    std::printf("%s: %d (%s%s%d, the largest scale %s takes)\n", label, scale, options, words.scale, scale,
                words.program);
  } else {
    std::printf("%s: %d (%s%s%d; %s%d clips)\n", label, scale, options, words.scale, scale, words.scale, scale + 1);
  }
}

// Whether the file marks hard edges with smoothing groups, for
// qzmtool convert --smoothing-groups.
static void print_smoothing_text(const InputModel& model) {
  // A model without smoothing chunks gets a single line. Malformed chunks are named only when
  // there are some.
  if (model.smoothing_chunks == 0) {
    std::printf("smoothing groups: none\n");
    return;
  }
  std::printf("smoothing groups: %d distinct in %d chunks, %lld faces in none", model.smoothing_groups,
              model.smoothing_chunks, static_cast<long long>(model.faces_without_group));
  if (model.bad_smoothing_chunks > 0) {
    std::printf("; %d malformed chunks (convert --smoothing-groups refuses the file)", model.bad_smoothing_chunks);
  }
  std::printf("\n");
}

static void print_input_text(const ToolInput& input, const InputModel& model, const InputSummary& s) {
  const InputFormat kind = input.format;
  std::printf("file: %s\n", text_escaped(input.name).c_str());
  std::printf("kind: %s\n", input.kind_name.c_str());
  std::printf("objects: %zu\n", model.objects.size());
  for (std::size_t i = 0; i < model.objects.size(); ++i) {
    const InputObject& object = model.objects[i];
    std::printf("  object %zu", i + 1);
    if (object.named) std::printf(" \"%s\"", text_escaped(object.name).c_str());
    std::printf(": %d vertices, %d faces, %d texture pairs", object.vertex_count, object.face_count,
                object.texcoord_count);
    if (object.vertex_count > 0) std::printf(", bounds %s", float_bounds_text(object.min, object.max).c_str());
    std::printf("\n");
  }
  std::printf("totals: %d vertices, %d faces, %d texture pairs\n", s.vertices, s.faces, s.texcoords);
  std::printf("texture coordinates: %s\n", yes_no(model.has_texture_coords != 0));
  // Smoothing groups are reported for .3DS input only.
  if (kind == FORMAT_3DS) print_smoothing_text(model);
  if (s.any_vertex) {
    std::printf("bounds: %s\n", float_bounds_text(s.min, s.max).c_str());
  } else {
    std::printf("bounds: none\n");
  }
  std::printf("totals fit: %s (vertices and faces must each stay below %d)\n", yes_no(s.totals_fit), MODEL_COUNT_LIMIT);
  std::printf("faces in range: %s\n", yes_no(s.faces_in_range));
  const ConverterWords words = converter_words(kind);
  // Only the formats read through the import library have a source axis, source units and a
  // default-scale grid to report.
  if (kind == FORMAT_OTHER) {
    const char* from = model.up_from_file ? "as the file declares" : "by the format's convention or --up";
    const Forward forward = static_cast<Forward>(model.source_forward);
    // the front is told only when it was turned
    const std::string front =
        forward == Forward::neg_y ? "" : std::string(", front toward ") + forward_name(forward) + " turned to -Y";
    std::printf("source: %c up (%s), %.9g m per unit, turned to Z up in meters%s\n", model.source_up, from,
                model.meters_per_unit, front.c_str());
    if (model.has_source_bounds) {
      // told as singles, the precision of the positions they bound
      const auto single = [](double value) { return real_text(static_cast<float>(value)); };
      std::printf("source bounds (its own units): x %s .. %s, y %s .. %s, z %s .. %s\n",
                  single(model.source_min[0]).c_str(), single(model.source_max[0]).c_str(),
                  single(model.source_min[1]).c_str(), single(model.source_max[1]).c_str(),
                  single(model.source_min[2]).c_str(), single(model.source_max[2]).c_str());
    }
    std::printf("at the default scale 1: %llu of %llu faces lose their area on the 16-bit grid\n",
                static_cast<unsigned long long>(s.faces_lost_at_one),
                static_cast<unsigned long long>(s.faces_with_area));
  }
  print_scale_line("largest scale without clipping", s.scale, false, words);
  print_scale_line("largest scale without clipping, centered", s.scale_centered, true, words);
  // in the words of the program that would refuse it
  const auto refusal = kind == FORMAT_OTHER ? convert_status_words : convert_status_message;
  // Exactly one result line is printed. Too large is checked first, a missing vertex only when the
  // totals fit, and converts only when both tests pass.
  if (!s.totals_fit) std::printf("result: %s refuses it: %s\n", words.program, refusal(CONVERT_ERR_TOO_LARGE));
  if (s.totals_fit && !s.faces_in_range) {
    std::printf("result: %s refuses it: %s\n", words.program, refusal(CONVERT_ERR_MISSING_VERTEX));
  }
  if (s.totals_fit && s.faces_in_range) std::printf("result: %s converts it\n", words.program);
}

static void print_input_json(const ToolInput& input, const InputModel& model, const InputSummary& s,
                             const std::vector<std::string>& warnings) {
  const InputFormat kind = input.format;
  JsonWriter json;
  json.begin_object(true);
  json.key("file").string(input.name);
  json.key("kind").string(input.kind_name);
  json.key("objects").begin_array(true);
  for (const InputObject& object : model.objects) {
    json.begin_object().key("name");
    object.named ? json.string(object.name) : json.null();
    json.key("vertices").number(object.vertex_count);
    json.key("faces").number(object.face_count);
    json.key("texture_pairs").number(object.texcoord_count);
    json.key("bounds");
    json_bounds(&json, object.vertex_count > 0, object.min, object.max);
    json.end_object();
  }
  json.end_array();
  json.key("vertices").number(s.vertices);
  json.key("faces").number(s.faces);
  json.key("texture_pairs").number(s.texcoords);
  json.key("texture_coordinates").boolean(model.has_texture_coords != 0);
  json.key("smoothing_groups");
  // smoothing_groups is always present, and is null for any format other than .3DS, so a reader of
  // the JSON finds the same keys for every kind.
  if (kind == FORMAT_3DS) {
    json.begin_object();
    json.key("chunks").number(std::int32_t{model.smoothing_chunks});
    json.key("groups").number(std::int32_t{model.smoothing_groups});
    json.key("faces_without_group").number(std::int64_t{model.faces_without_group});
    json.key("malformed_chunks").number(std::int32_t{model.bad_smoothing_chunks});
    json.end_object();
  } else {
    json.null();
  }
  json.key("bounds");
  json_bounds(&json, s.any_vertex, s.min, s.max);
  json.key("totals_fit").boolean(s.totals_fit);
  json.key("faces_in_range").boolean(s.faces_in_range);
  json.key("converts").boolean(s.totals_fit && s.faces_in_range);
  // as convert's JSON gives them
  json.key("warnings").begin_array(true);
  for (const std::string& warning : warnings) json.string(warning);
  json.end_array();
  // The source and grid objects appear only for the formats read through the import library, as in
  // the text report.
  if (kind == FORMAT_OTHER) {
    json.key("source").begin_object();
    json.key("up").string(std::string(1, model.source_up));
    json.key("up_from_file").boolean(model.up_from_file);
    json.key("forward").string(forward_name(static_cast<Forward>(model.source_forward)));
    json.key("meters_per_unit").real(model.meters_per_unit, "%.9g");
    json.key("bounds");
    json_bounds(&json, model.has_source_bounds, model.source_min.data(), model.source_max.data());
    json.end_object();
    json.key("default_scale_grid").begin_object();
    json.key("faces_with_area").number(s.faces_with_area);
    json.key("faces_lost_area").number(s.faces_lost_at_one);
    json.end_object();
  }
  json.key("largest_scale").number(s.scale);
  json.key("largest_scale_centered").number(s.scale_centered);
  json.end_object();
  std::printf("%s\n", json.text().c_str());
}

// Loading alone gives the figures. The full conversion is then run as well, only to collect the
// notes and warnings convert would give, and its bytes and result are discarded. The notices are
// printed before the report. The exit status is 0 exactly when the report says the input converts.
static int info_input(const ToolInput& input, const ConvertOptions& options, bool json) {
  InputModel model;
  MeshStore store;
  std::string failure;
  const ConvertStatus status = load_input_model(input, options, &store, &model, &failure);
  // input_model_loaded decides from the status whether the model can be reported on, and failure
  // carries the reason that is printed.
  if (!input_model_loaded(status)) {
    std::fprintf(stderr, "qzmtool: %s: %s\n", line_text(input.name).c_str(), line_text(failure).c_str());
    return 1;
  }
  const InputSummary summary = summarise(store, model);
  // what convert would say of the input: the figures above do not tell it all
  std::vector<unsigned char> bytes;
  ConvertResult converted;
  ConvertWords words;
  convert_input(input, options, &bytes, &converted, &words);
  print_notices(input.name, words.notes, words.warnings, false);
  if (json) {
    print_input_json(input, model, summary, words.warnings);
  } else {
    print_input_text(input, model, summary);
  }
  return summary.totals_fit && summary.faces_in_range ? 0 : 1;
}

// An input whose kind could not be told is refused with its problem text before anything is read.
// Otherwise QZM files and convertible inputs take separate paths.
int info_command(const ToolInput& input, const ConvertOptions& options, bool json) {
  if (!input.known()) {
    std::fprintf(stderr, "qzmtool: %s: %s\n", line_text(input.name).c_str(), line_text(input.problem).c_str());
    return 1;
  }
  return input.qzm ? info_qzm(input.path.c_str(), input.name.c_str(), json) : info_input(input, options, json);
}
