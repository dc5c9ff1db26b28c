// The library's conversions of every input and of a caller's mesh: the
// bytes, warnings and words of qzmtool convert for the same model.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>  // offsetof
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "model_builder.h"
#include "qzm/qzm.h"
#include "support/test_files.h"

namespace {

// Every test builds its sphere through this one call, so a file and a set of arrays made from it
// describe the same geometry; with_uvs only chooses whether texture pairs come with it.
BuildObject sphere(bool with_uvs) { return make_sphere("ball", 6, 8, 40.0f, with_uvs); }

// Holds what one conversion gave back; bytes stays empty when the library handed back no buffer,
// which the failure tests rely on.
struct Converted {
  qzm_status code;
  qzm_result result;
  Bytes bytes;
};

// The result is initialized before the call so the library can read its size, which a later test
// checks; the buffer is copied into bytes and given back through qzm_free_buffer at once, so a
// Converted owns only its own copy.
Converted convert_path(const std::string& input, const qzm_options& options) {
  Converted c;
  qzm_result_init(&c.result);
  uint8_t* data = nullptr;
  size_t size = 0;
  c.code = qzm_convert_any_to_memory(input.c_str(), &options, &data, &size, &c.result);
  if (data != nullptr) c.bytes.assign(data, data + size);
  qzm_free_buffer(data);
  return c;
}

// qzmtool's notes and warnings for input, as the library words them.
std::string tool_words(const std::string& err, const std::string& input) {
  // Keeps only the stderr lines that begin with the input's name and ": ", strips that prefix and
  // joins them with newlines. For input "m.3ds", the text "m.3ds: note: scale 2\nother\n" gives
  // "note: scale 2".
  std::string words;
  std::size_t at = 0;
  while (at < err.size()) {
    std::size_t end = err.find('\n', at);
    // A last line with no newline runs to the end of the text; after a trailing newline, at
    // reaches err.size() and the loop stops without an empty line.
    if (end == std::string::npos) end = err.size();
    const std::string line = err.substr(at, end - at);
    const std::string prefix = input + ": ";
    if (line.compare(0, prefix.size(), prefix) == 0) {
      if (!words.empty()) words.push_back('\n');
      words.append(line, prefix.size(), std::string::npos);
    }
    at = end + 1;
  }
  return words;
}

// A record in words, its option as spelling names it ("" for none).
std::string record_words(const qzm_message& m, const std::string& spelling) {
  // Without an option the sentence stands alone; otherwise the hint's "{option}" placeholder, 8
  // characters long, is replaced by spelling and the hint is inserted into the sentence at
  // hint_at. For a hint of " ({option})" and the spelling scale="auto", " (scale=\"auto\")" is
  // inserted.
  std::string text = m.sentence;
  if (m.option == QZM_HINT_NONE) return text;
  std::string hint = m.hint;
  const std::size_t at = hint.find("{option}");
  // A hint with no placeholder returns a marked text, so the comparison fails where it is read
  // rather than misplacing the option.
  if (at == std::string::npos) return text + " [no {option} in the hint]";
  hint.replace(at, 8, spelling);
  return text.insert(m.hint_at, hint);
}

// The records as qzmtool convert words them: its message line (the error
// alone, else the notes, then the warnings).
std::string command_line_words(const qzm_result& r) {
  // Errors come first, then notes, then warnings, each group in record order. The skip test drops
  // every error when the code is QZM_OK and every non-error when it is not: a failed conversion is
  // worded by its error alone.
  std::string words;
  for (const int severity : {QZM_SEVERITY_ERROR, QZM_SEVERITY_NOTE, QZM_SEVERITY_WARNING}) {
    for (uint32_t i = 0; i < r.message_count; ++i) {
      const qzm_message& m = r.messages[i];
      if (m.severity != severity || (r.code == QZM_OK) == (severity == QZM_SEVERITY_ERROR)) continue;
      // Maps each hinted option to the flag qzmtool takes; --max-faces carries the record's
      // option_value, and an option not listed gets an empty spelling.
      const std::string spelling = m.option == QZM_HINT_SCALE_AUTO  ? "--scale auto"
                                   : m.option == QZM_HINT_FIT       ? "--fit"
                                   : m.option == QZM_HINT_MAX_FACES ? "--max-faces " + std::to_string(m.option_value)
                                   : m.option == QZM_HINT_SMOOTHING_GROUPS ? "--smoothing-groups"
                                                                           : "";
      if (!words.empty()) words.push_back('\n');
      if (severity == QZM_SEVERITY_NOTE) words += "note: ";
      if (severity == QZM_SEVERITY_WARNING) words += "warning: ";
      words += record_words(m, spelling);
    }
  }
  return words;
}

// Runs qzmtool convert and the library on the same input with matching options, and wants the same
// bytes, the same message and records that reword into that message.
TEST(LibAny, GivesQzmtoolConvertsBytesAndWords) {
  ScratchDir dir;
  BuildObject ball = sphere(true);
  for (float& p : ball.positions) p *= 0.01f;  // small enough that the grid warns
  // The fan goes into the 3ds file beside the shrunken ball, so that file holds two objects.
  dir.write("m.3ds", build_3ds({ball, make_fan("fan", 5, 30.0f, false)}));
  dir.write("m.asc", build_asc({ball}));
  dir.write("m.obj", build_obj({sphere(true)}, Up::y));
  dir.write("m.glb", build_glb({sphere(false), make_fan("fan", 7, 20.0f, true)}));
  // A name with no extension: its case passes --format 3ds, and format on the library side, to say
  // how to read it.
  dir.write("plain", build_3ds({sphere(true)}));
  // args is what qzmtool is given and set what the library is given; each pair must say the same
  // thing, or the bytes differ.
  struct Case {
    const char* input;
    std::vector<std::string> args;
    void (*set)(qzm_options*);
  } cases[] = {
      {"m.3ds", {}, [](qzm_options*) {}},
      {"m.3ds", {"--center", "--scale", "-300"}, [](qzm_options* o) { o->center = 1, o->scale = -300; }},
      {"m.3ds",
       {"--scale", "auto", "--smoothing-groups"},
       [](qzm_options* o) { o->auto_scale = 1, o->smoothing_groups = 1; }},
      {"m.asc", {"--crease", "30"}, [](qzm_options* o) { o->crease = 30; }},
      {"m.obj", {}, [](qzm_options*) {}},
      {"m.obj",
       {"--up", "z", "--scale", "auto", "--smoothing-groups"},
       [](qzm_options* o) { o->up = 'z', o->auto_scale = 1, o->smoothing_groups = 1; }},
      {"m.glb", {"--center", "--optimize"}, [](qzm_options* o) { o->center = 1, o->optimize = 1; }},
      {"m.glb", {"--fit", "--max-faces", "40"}, [](qzm_options* o) { o->fit = 1, o->max_faces = 40; }},
      {"plain", {"--format", "3ds"}, [](qzm_options* o) { o->format = QZM_FORMAT_3DS; }},
  };
  for (const Case& k : cases) {
    // The tool runs in the scratch directory, so "out.qzm" and the bare input name resolve there.
    std::vector<std::string> argv = {QZMTOOL_BINARY, "convert", "-o", "out.qzm"};
    std::string trace = k.input;
    for (const std::string& arg : k.args) argv.push_back(arg), trace += " " + arg;
    argv.push_back(k.input);
    SCOPED_TRACE(trace);
    const RunResult run = run_program(dir.path(), argv);
    ASSERT_EQ(run.status, 0) << run.err;
    qzm_options options;
    qzm_options_init(&options);
    k.set(&options);
    const Converted c = convert_path(dir.file(k.input), options);
    ASSERT_EQ(c.code, QZM_OK) << c.result.message;
    EXPECT_EQ(c.bytes, dir.read("out.qzm"));
    // The library's message must equal the tool's stderr lines for this input with the name prefix
    // removed.
    EXPECT_EQ(c.result.message, tool_words(run.err, k.input));
    // Rebuilding the words from the records, with qzmtool's flag spellings, must give the same
    // message.
    EXPECT_EQ(command_line_words(c.result), c.result.message);
    for (uint32_t i = 0; i < c.result.message_count; ++i) {
      // No sentence spells a flag; flags appear only through the hint, whose placeholder each
      // caller fills in its own way.
      EXPECT_EQ(std::string(c.result.messages[i].sentence).find("--"), std::string::npos);
    }
    // A result set up by qzm_result_init on this build reports the whole struct's size.
    EXPECT_EQ(c.result.size, sizeof(qzm_result));
    // the file form writes the same bytes
    qzm_result to_file;
    qzm_result_init(&to_file);
    ASSERT_EQ(qzm_convert_any(dir.file(k.input).c_str(), dir.file("lib.qzm").c_str(), &options, &to_file), QZM_OK);
    EXPECT_EQ(dir.read("lib.qzm"), c.bytes);
    EXPECT_EQ(to_file.warnings, c.result.warnings);
  }
}

// Each failure must come back as the same code in the return value and in result.code, with no
// bytes, a non-empty message and an error as the last record.
TEST(LibAny, FailuresAndRefusalsGiveACodeAndWords) {
  ScratchDir dir;
  // A file holding only a comment line reads as an input error, not as an empty model.
  dir.write("empty.obj", std::string("# nothing\n"));
  dir.write("m.3ds", build_3ds({sphere(false)}));
  dir.write("m.xyz", std::string("?"));
  qzm_options options;
  qzm_options_init(&options);
  struct Case {
    const char* input;
    void (*set)(qzm_options*);
    qzm_status code;
  } cases[] = {
      {"missing.3ds", [](qzm_options*) {}, QZM_ERR_INPUT_OPEN},
      {"empty.obj", [](qzm_options*) {}, QZM_ERR_INPUT_READ},
      {"m.xyz", [](qzm_options*) {}, QZM_ERR_FORMAT},
      {"m.3ds", [](qzm_options* o) { o->scale = 0; }, QZM_ERR_SCALE_INVALID},
      {"m.3ds", [](qzm_options* o) { o->up = 'x'; }, QZM_ERR_ARGUMENT},
      {"m.3ds", [](qzm_options* o) { o->crease = 181; }, QZM_ERR_ARGUMENT},
      {"m.3ds", [](qzm_options* o) { o->max_faces = 10; }, QZM_ERR_ARGUMENT},
      {"m.3ds", [](qzm_options* o) { o->size = 0; }, QZM_ERR_ARGUMENT},
      {"m.3ds", [](qzm_options* o) { o->format = 9; }, QZM_ERR_ARGUMENT},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.input);
    // Options are reset for each case, since every set function changes only its own field and
    // would otherwise add to the last case's.
    qzm_options_init(&options);
    k.set(&options);
    const Converted c = convert_path(dir.file(k.input), options);
    EXPECT_EQ(c.code, k.code);
    EXPECT_EQ(c.result.code, k.code);
    EXPECT_TRUE(c.bytes.empty());
    EXPECT_STRNE(c.result.message, "");
    ASSERT_GE(c.result.message_count, 1u);
    EXPECT_EQ(c.result.messages[c.result.message_count - 1].severity, QZM_SEVERITY_ERROR);
    EXPECT_EQ(command_line_words(c.result), c.result.message);
  }
  qzm_result result;
  qzm_result_init(&result);
  // A null input or output path is refused; the third call shows that null options and a null
  // result still convert.
  EXPECT_EQ(qzm_convert_any(nullptr, "x.qzm", nullptr, &result), QZM_ERR_ARGUMENT);
  EXPECT_EQ(qzm_convert_any(dir.file("m.3ds").c_str(), nullptr, nullptr, &result), QZM_ERR_ARGUMENT);
  EXPECT_EQ(qzm_convert_any(dir.file("m.3ds").c_str(), dir.file("x.qzm").c_str(), nullptr, nullptr), QZM_OK);
  qzm_result_init(&result);
  // With size 8 the call is refused before anything is written, so result.code keeps the QZM_OK
  // that qzm_result_init put there.
  result.size = 8;  // smaller than any version: untouched
  EXPECT_EQ(qzm_convert_any(dir.file("m.3ds").c_str(), dir.file("x.qzm").c_str(), nullptr, &result), QZM_ERR_ARGUMENT);
  EXPECT_EQ(result.code, QZM_OK);
}

// qzm_result_fields describes every byte of the struct but padding, in
// order, so a caller that builds its own view of it (the Python package) lays
// it out as the library does; and it names every figure.
TEST(LibAny, TheResultsFieldsDescribeTheWholeStruct) {
  // Walks the field table in order: each offset must start at or after the end of the field
  // before, with a gap under 8 bytes, and the last field must end at sizeof(qzm_result).
  uint32_t count = 0;
  const qzm_field* fields = qzm_result_fields(&count);
  ASSERT_NE(fields, nullptr);
  std::size_t end = 0;
  std::vector<std::string> figures;
  for (uint32_t i = 0; i < count; ++i) {
    const qzm_field& f = fields[i];
    SCOPED_TRACE(f.name);
    EXPECT_GE(f.offset, end);
    EXPECT_LT(f.offset - end, 8u);  // no more than padding between members
    end = f.offset + f.size;
    if (f.figure) figures.push_back(f.name);
    // Only the field named "message" may have the text type; every other field must be something
    // else.
    const bool text = std::string(f.name) == "message";
    EXPECT_EQ(f.type == QZM_FIELD_TEXT, text);
  }
  EXPECT_EQ(end, sizeof(qzm_result));
  // Each of these names must be among the fields marked as figures.
  for (const char* figure : {"vertex_count", "face_count", "scale", "fit_error", "miss_ratio_after"}) {
    EXPECT_NE(std::find(figures.begin(), figures.end(), figure), figures.end()) << figure;
  }
}

// A caller built before the records: qzm_result_init and the conversions
// write nothing past the first version's struct, and its message is whole.
TEST(LibAny, AnOlderCallersResultIsFilledAsFarAsItReaches) {
  ScratchDir dir;
  BuildObject ball = sphere(false);
  dir.write("m.3ds", build_3ds({ball}));
  // The first version's struct ended where message_count now begins.
  constexpr std::size_t FIRST_SIZE = offsetof(qzm_result, message_count);
  // Every byte is filled with 0xAB, so any write past FIRST_SIZE shows up in the loop below.
  std::vector<unsigned char> memory(sizeof(qzm_result), 0xAB);
  auto* result = reinterpret_cast<qzm_result*>(memory.data());
  (qzm_result_init)(result);  // the function an older caller calls
  EXPECT_EQ(result->size, FIRST_SIZE);
  qzm_options options;
  qzm_options_init(&options);
  options.auto_scale = 1;
  EXPECT_EQ(qzm_convert_any(dir.file("m.3ds").c_str(), dir.file("x.qzm").c_str(), &options, result), QZM_OK);
  EXPECT_EQ(result->size, FIRST_SIZE);
  // The whole message fits within the first version's struct, starting with the auto-scale note.
  EXPECT_EQ(std::string(result->message).rfind("note: scale ", 0), 0u) << result->message;
  for (std::size_t i = FIRST_SIZE; i < memory.size(); ++i) ASSERT_EQ(memory[i], 0xAB) << "byte " << i;
  // the same call with today's struct adds the record, whose hint names no spelling
  qzm_result now;
  qzm_result_init(&now);
  EXPECT_EQ(qzm_convert_any(dir.file("m.3ds").c_str(), dir.file("x.qzm").c_str(), &options, &now), QZM_OK);
  ASSERT_EQ(now.message_count, 1u);
  EXPECT_EQ(now.messages[0].kind, QZM_MESSAGE_AUTO_SCALE);
  EXPECT_EQ(now.messages[0].severity, QZM_SEVERITY_NOTE);
  EXPECT_EQ(now.messages[0].option, QZM_HINT_SCALE_AUTO);
  EXPECT_EQ(now.messages[0].figures[0], now.scale);
  // The older caller's message equals the record worded with the command-line spelling, so both
  // forms carry the same text.
  EXPECT_EQ("note: " + record_words(now.messages[0], "--scale auto"), std::string(result->message));
  // Another spelling fills the same hint; the expected text here shows the hint is the placeholder
  // in parentheses after a space.
  EXPECT_EQ(record_words(now.messages[0], "scale=\"auto\""),
            std::string(now.messages[0].sentence).insert(now.messages[0].hint_at, " (scale=\"auto\")"));
}

// The seam checks the options; the library names them by its fields. An up
// axis beyond a char's range is no 'y' however it is cut.
TEST(LibConvertAny, OptionsOutOfRangeAreRefusedInTheSeamsWords) {
  // Each case sets one bad field and wants its exact code and sentence, which names the option by
  // its field name.
  ScratchDir dir;
  dir.write("m.3ds", build_3ds({sphere(false)}));
  struct Case {
    const char* name;
    void (*set)(qzm_options*);
    qzm_status code;
    const char* message;
  } cases[] = {
      {"up x", [](qzm_options* o) { o->up = 'x'; }, QZM_ERR_ARGUMENT, "up takes 'y' or 'z'"},
      {"up y + 256", [](qzm_options* o) { o->up = 'y' + 256; }, QZM_ERR_ARGUMENT, "up takes 'y' or 'z'"},
      {"forward 4", [](qzm_options* o) { o->forward = 4; }, QZM_ERR_ARGUMENT,
       "forward takes QZM_FORWARD_NEG_Y, QZM_FORWARD_POS_Y, QZM_FORWARD_NEG_X or QZM_FORWARD_POS_X"},
      {"forward -1", [](qzm_options* o) { o->forward = -1; }, QZM_ERR_ARGUMENT,
       "forward takes QZM_FORWARD_NEG_Y, QZM_FORWARD_POS_Y, QZM_FORWARD_NEG_X or QZM_FORWARD_POS_X"},
      {"crease NaN", [](qzm_options* o) { o->crease = std::nan(""); }, QZM_ERR_ARGUMENT,
       "crease takes degrees from 0 to 180"},
      {"max faces 65536", [](qzm_options* o) { o->fit = 1, o->max_faces = 65536; }, QZM_ERR_ARGUMENT,
       "max_faces takes a number from 1 to 65535"},
      {"max faces without fit", [](qzm_options* o) { o->max_faces = 10; }, QZM_ERR_ARGUMENT, "max_faces needs fit"},
      {"format 9", [](qzm_options* o) { o->format = 9; }, QZM_ERR_ARGUMENT, "unknown format"},
      {"scale 32768", [](qzm_options* o) { o->scale = 32768; }, QZM_ERR_SCALE_TOO_LARGE,
       "Scaling multiplication factor is too large"},
  };
  // Options are initialized afresh per case, so only the one field under test is out of range.
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    qzm_options options;
    qzm_options_init(&options);
    k.set(&options);
    const Converted c = convert_path(dir.file("m.3ds"), options);
    EXPECT_EQ(c.code, k.code);
    EXPECT_STREQ(c.result.message, k.message);
  }
}

// forward came later: a struct of the size before it reads QZM's own front,
// whatever lies past its end.
TEST(LibConvertAny, AnOptionsStructFromBeforeForwardKeepsQzmsFront) {
  ScratchDir dir;
  dir.write("m.3ds", build_3ds({sphere(false)}));
  qzm_options options;
  qzm_options_init(&options);
  // A plain conversion and one with the front turned must differ, or the later comparison would
  // prove nothing.
  const Converted plain = convert_path(dir.file("m.3ds"), options);
  ASSERT_EQ(plain.code, QZM_OK) << plain.result.message;
  options.forward = QZM_FORWARD_POS_X;
  const Converted turned = convert_path(dir.file("m.3ds"), options);
  ASSERT_EQ(turned.code, QZM_OK) << turned.result.message;
  EXPECT_NE(turned.bytes, plain.bytes);
  options.forward = 7;  // no front: would be refused were it read
  // With size ending just before forward, the library reads no forward at all, so the invalid 7 is
  // ignored and the bytes equal the plain conversion.
  options.size = offsetof(qzm_options, forward);
  const Converted older = convert_path(dir.file("m.3ds"), options);
  ASSERT_EQ(older.code, QZM_OK) << older.result.message;
  EXPECT_EQ(older.bytes, plain.bytes);
}

TEST(LibFormats, TheFormatNumbersComeFromTheTableOfFormats) {
  // Names match without regard to case and with or without a leading dot.
  EXPECT_EQ(qzm_format_number("3ds"), QZM_FORMAT_3DS);
  EXPECT_EQ(qzm_format_number(".ASC"), QZM_FORMAT_ASC);
  // OBJ has no number here; its reader is chosen from the input's extension.
  EXPECT_EQ(qzm_format_number("obj"), -1);  // told by the input's own extension
  EXPECT_EQ(qzm_format_number(""), -1);
  EXPECT_EQ(qzm_format_number(nullptr), -1);
}

// qzm_version reports the library that is linked, and it must agree with the major and minor
// numbers of the header compiled here.
TEST(LibVersion, TheLibraryTellsTheVersionItWasBuiltAs) {
  // a program built against one header may load another library
  EXPECT_EQ(std::string(qzm_version()), std::to_string(QZM_VERSION_MAJOR) + "." + std::to_string(QZM_VERSION_MINOR));
}

// A model's arrays as a caller holds them: texture pairs per corner.
struct Arrays {
  // Three floats per vertex, three indices per triangle, and two texture floats per triangle
  // corner rather than per vertex.
  std::vector<float> positions;
  std::vector<uint32_t> triangles;
  std::vector<float> texcoords;
  std::vector<uint32_t> smoothing;
  std::vector<uint8_t> hard;
  // The mesh points into these vectors, so it is valid only while this Arrays lives and its
  // vectors are not resized; empty optional arrays are passed as null.
  qzm_mesh mesh() const {
    qzm_mesh m{};
    m.size = sizeof m;
    m.vertex_count = static_cast<uint32_t>(positions.size() / 3);
    m.face_count = static_cast<uint32_t>(triangles.size() / 3);
    m.up = 'z';
    m.positions = positions.data();
    m.triangles = triangles.data();
    m.texcoords = texcoords.empty() ? nullptr : texcoords.data();
    m.smoothing = smoothing.empty() ? nullptr : smoothing.data();
    m.hard_edges = hard.empty() ? nullptr : hard.data();
    return m;
  }
};

// Texture pairs are copied per corner from the vertex each corner names, so a vertex used by three
// faces has its pair written three times.
Arrays arrays_of(const BuildObject& object) {
  Arrays a;
  a.positions = object.positions;
  for (const uint16_t corner : object.faces) {
    a.triangles.push_back(corner);
    if (!object.uvs.empty()) {
      a.texcoords.push_back(object.uvs[2 * corner]);
      a.texcoords.push_back(object.uvs[2 * corner + 1]);
    }
  }
  return a;
}

// Mirrors convert_path for a caller's mesh: initialize, convert, copy, free.
Converted convert_mesh(const qzm_mesh& mesh, const qzm_options& options) {
  Converted c;
  qzm_result_init(&c.result);
  uint8_t* data = nullptr;
  size_t size = 0;
  c.code = qzm_convert_mesh_to_memory(&mesh, &options, &data, &size, &c.result);
  if (data != nullptr) c.bytes.assign(data, data + size);
  qzm_free_buffer(data);
  return c;
}

// Eight combinations of up axis, texture and centering; each must give the same bytes, message and
// scale from the arrays as from an OBJ file of the same sphere.
TEST(LibMesh, ArraysGiveTheBytesOfTheSameModelFromAFile) {
  ScratchDir dir;
  for (const bool y_up : {false, true}) {
    for (const bool textured : {false, true}) {
      for (const bool center : {false, true}) {
        // the front turned the same way for both
        const int32_t forward = center ? QZM_FORWARD_POS_X : QZM_FORWARD_NEG_Y;
        SCOPED_TRACE(std::string(y_up ? "y up" : "z up") + (textured ? " textured" : "") + (center ? " centered" : ""));
        const BuildObject ball = sphere(textured);
        dir.write("m.obj", build_obj({ball}, y_up ? Up::y : Up::as_is));
        Arrays arrays = arrays_of(ball);
        qzm_mesh mesh = arrays.mesh();
        if (y_up) {
          // After positions is replaced the old mesh would point at freed storage, so the mesh is
          // rebuilt before up is set.
          arrays.positions = y_up_positions(ball.positions);
          mesh = arrays.mesh();
          mesh.up = 'y';
        }
        qzm_options options;
        qzm_options_init(&options);
        options.center = center;
        // Auto scale goes with centering, so the centered runs also compare the scale each path
        // chose.
        options.auto_scale = center;
        options.up = y_up ? 'y' : 'z';
        options.forward = forward;
        const Converted from_file = convert_path(dir.file("m.obj"), options);
        ASSERT_EQ(from_file.code, QZM_OK) << from_file.result.message;
        const Converted from_arrays = convert_mesh(mesh, options);
        ASSERT_EQ(from_arrays.code, QZM_OK) << from_arrays.result.message;
        EXPECT_EQ(from_arrays.bytes, from_file.bytes);
        EXPECT_STREQ(from_arrays.result.message, from_file.result.message);
        EXPECT_EQ(from_arrays.result.scale, from_file.result.scale);
      }
    }
  }
}

// Vertex 2 is raised to z = 50 so the two faces are not coplanar, and parting them along the
// diagonal would change the normals.
TEST(LibMesh, HardEdgesAndSmoothingMasksSplitVertices) {
  // a square folded along its diagonal 0-2: two faces sharing two vertices
  Arrays square;
  square.positions = {0, 0, 0, 100, 0, 0, 100, 100, 50, 0, 100, 0};
  square.triangles = {0, 1, 2, 0, 2, 3};
  // hard has one flag per face edge, three per face; smoothing has one mask per face; vertices is
  // the count the conversion must report.
  const struct {
    std::vector<uint8_t> hard;
    std::vector<uint32_t> smoothing;
    uint32_t vertices;
  } cases[] = {
      {{}, {}, 4},
      {{0, 0, 0, 0, 0, 0}, {}, 4},
      {{0, 1, 0, 0, 0, 0}, {}, 4},  // an outer edge: nothing to part
      {{0, 0, 1, 0, 0, 0}, {}, 6},  // the shared edge, flagged by one face
      {{}, {1, 1}, 4},
      {{}, {1, 2}, 6},
      {{}, {0, 0}, 6},  // flat
  };
  // Each case starts from the same square and adds only its own flags or masks.
  for (const auto& k : cases) {
    Arrays a = square;
    a.hard = k.hard;
    a.smoothing = k.smoothing;
    qzm_options options;
    qzm_options_init(&options);
    const Converted c = convert_mesh(a.mesh(), options);
    ASSERT_EQ(c.code, QZM_OK) << c.result.message;
    EXPECT_EQ(c.result.vertex_count, k.vertices);
    // Giving masks, or none, must never raise the no-groups warning.
    EXPECT_EQ(c.result.warnings & QZM_WARN_NO_GROUPS, 0u);
  }
}

// Face 0's corners get (0, 0.5), (1, 0) and (1, 1); face 1's get (u0, 0.5), (1, 1) and (0, 1).
// Vertex 2 has (1, 1) in both, so only vertex 0 can be split.
TEST(LibMesh, ACornersTexturePairIsItsValue) {
  // vertex 0 is a corner of both faces; the second names its pair (u0, 0.5)
  Arrays square;
  square.positions = {0, 0, 0, 100, 0, 0, 100, 100, 0, 0, 100, 0};
  square.triangles = {0, 1, 2, 0, 2, 3};
  // The lambda copies the square, so each call sees only its own u0.
  auto with_u0 = [&square](float u0) {
    Arrays a = square;
    a.texcoords = {0, 0.5f, 1, 0, 1, 1, u0, 0.5f, 1, 1, 0, 1};
    qzm_options options;
    qzm_options_init(&options);
    return convert_mesh(a.mesh(), options);
  };
  const Converted plus = with_u0(0.0f);
  const Converted minus = with_u0(-0.0f);  // the same pair: one vertex, one byte
  const Converted other = with_u0(0.5f);   // another pair: a copy of vertex 0
  for (const Converted* c : {&plus, &minus, &other}) ASSERT_EQ(c->code, QZM_OK) << c->result.message;
  EXPECT_EQ(plus.result.vertex_count, 4u);
  EXPECT_EQ(minus.bytes, plus.bytes);
  EXPECT_EQ(other.result.vertex_count, 5u);
}

// With 100 meters per unit, the second vertex's x of 1 unit becomes 100 meters, read as a
// little-endian 16-bit value.
TEST(LibMesh, UnitsScaleAndBadMeshesAreRefused) {
  Arrays square;
  square.positions = {0, 0, 0, 1, 0, 0, 1, 1, 0};
  square.triangles = {0, 1, 2};
  qzm_options options;
  qzm_options_init(&options);
  qzm_mesh mesh = square.mesh();
  mesh.meters_per_unit = 100;
  Converted c = convert_mesh(mesh, options);
  ASSERT_EQ(c.code, QZM_OK);
  ASSERT_GE(c.bytes.size(), 15u);
  EXPECT_EQ(c.bytes[13] | c.bytes[14] << 8, 100);  // x of the second vertex, in meters

  // Each case spoils one field of an otherwise valid mesh and wants its code and no bytes.
  const struct {
    void (*spoil)(qzm_mesh*);
    qzm_status code;
  } cases[] = {
      {[](qzm_mesh* m) { m->up = 'x'; }, QZM_ERR_ARGUMENT},
      {[](qzm_mesh* m) { m->meters_per_unit = -1; }, QZM_ERR_ARGUMENT},
      {[](qzm_mesh* m) { m->positions = nullptr; }, QZM_ERR_ARGUMENT},
      {[](qzm_mesh* m) { m->size = 4; }, QZM_ERR_ARGUMENT},
      {[](qzm_mesh* m) { m->vertex_count = 2; }, QZM_ERR_MISSING_VERTEX},
      {[](qzm_mesh* m) { m->face_count = 0; }, QZM_ERR_INPUT_READ},
  };
  // The mesh is rebuilt each time so a spoil never carries into the next case.
  for (const auto& k : cases) {
    mesh = square.mesh();
    k.spoil(&mesh);
    c = convert_mesh(mesh, options);
    EXPECT_EQ(c.code, k.code);
    EXPECT_TRUE(c.bytes.empty());
  }
  uint8_t* data = nullptr;
  size_t size = 0;
  // A null mesh is refused, and so is a null place for the buffer pointer.
  EXPECT_EQ(qzm_convert_mesh_to_memory(nullptr, nullptr, &data, &size, nullptr), QZM_ERR_ARGUMENT);
  mesh = square.mesh();
  EXPECT_EQ(qzm_convert_mesh_to_memory(&mesh, nullptr, nullptr, &size, nullptr), QZM_ERR_ARGUMENT);
}

// A mesh written to a file gives the buffer's bytes, through the safe
// replacement: a link at the name gives way, a missing folder is a save error.
TEST(LibMesh, AMeshWrittenToAFileIsTheBuffersBytes) {
  // m.qzm is first made a link to kept: the conversion must replace the name with a regular file
  // holding the buffer's bytes and leave the link's target as it was.
  ScratchDir dir;
  Arrays square;
  square.positions = {0, 0, 0, 1, 0, 0, 1, 1, 0};
  square.triangles = {0, 1, 2};
  qzm_options options;
  qzm_options_init(&options);
  options.scale = 100;
  const qzm_mesh mesh = square.mesh();
  const Converted in_memory = convert_mesh(mesh, options);
  ASSERT_EQ(in_memory.code, QZM_OK);
  const std::string kept = "not to be written through";
  dir.write("kept", kept);
  std::filesystem::create_symlink(dir.file("kept"), dir.file("m.qzm"));
  qzm_result result;
  qzm_result_init(&result);
  ASSERT_EQ(qzm_convert_mesh(&mesh, &options, dir.file("m.qzm").c_str(), &result), QZM_OK);
  EXPECT_FALSE(std::filesystem::is_symlink(dir.file("m.qzm")));
  EXPECT_EQ(dir.read("m.qzm"), in_memory.bytes);
  EXPECT_EQ(dir.read("kept"), Bytes(kept.begin(), kept.end()));
  EXPECT_EQ(result.face_count, 1);
  // A folder that does not exist gives a save error, not an argument error.
  EXPECT_EQ(qzm_convert_mesh(&mesh, &options, dir.file("none/m.qzm").c_str(), &result), QZM_ERR_SAVE);
  EXPECT_EQ(qzm_convert_mesh(&mesh, &options, nullptr, &result), QZM_ERR_ARGUMENT);
}

// A triangle past the vertices is refused in the words and the one record
// of every other missing vertex.
TEST(LibMesh, ACornerPastTheVerticesIsAMissingVertex) {
  // Index 3 names a fourth vertex of a three-vertex mesh.
  Arrays square;
  square.positions = {0, 0, 0, 1, 0, 0, 1, 1, 0};
  square.triangles = {0, 1, 3};
  qzm_options options;
  qzm_options_init(&options);
  const Converted c = convert_mesh(square.mesh(), options);
  EXPECT_EQ(c.code, QZM_ERR_MISSING_VERTEX);
  // The failure has exactly one record, an error whose sentence is the message itself.
  EXPECT_STREQ(c.result.message, "a face refers to a vertex its object does not have");
  ASSERT_EQ(c.result.message_count, 1u);
  EXPECT_EQ(c.result.messages[0].kind, QZM_MESSAGE_ERROR);
  EXPECT_EQ(c.result.messages[0].severity, QZM_SEVERITY_ERROR);
  EXPECT_STREQ(c.result.messages[0].sentence, c.result.message);
  EXPECT_TRUE(c.bytes.empty());
}

// Files of other formats and meshes on several threads at once: each thread
// gets what one thread alone gets.
TEST(LibAny, ThreadsConvertFilesAndMeshesAlike) {
  // Three file formats and one set of arrays, each converted once alone and then by its own thread
  // eight times.
  ScratchDir dir;
  dir.write("m.obj", build_obj({sphere(true)}, Up::y));
  dir.write("m.glb", build_glb({sphere(false), make_fan("fan", 9, 20.0f, true)}));
  dir.write("m.3ds", build_3ds({sphere(true)}));
  const Arrays arrays = arrays_of(sphere(true));
  qzm_options options;
  qzm_options_init(&options);
  options.auto_scale = 1;
  // Job 3 converts the arrays; jobs 0 to 2 convert the named files. Each call makes its own result
  // and buffer.
  auto convert = [&](int job) {
    if (job == 3) return convert_mesh(arrays.mesh(), options).bytes;
    const char* const names[] = {"m.obj", "m.glb", "m.3ds"};
    return convert_path(dir.file(names[job]), options).bytes;
  };
  std::vector<Bytes> expected;
  // The expected bytes come from one thread before any other starts, and none may be empty.
  for (int job = 0; job < 4; ++job) {
    expected.push_back(convert(job));
    ASSERT_FALSE(expected.back().empty());
  }
  // Each thread writes only its own slot, so the threads never write the same string, and the
  // slots are read only after every join.
  std::vector<std::string> faults(4);
  std::vector<std::thread> threads;
  for (int job = 0; job < 4; ++job) {
    threads.emplace_back([&, job] {
      // A thread stops after its first mismatch, keeping the round it happened in.
      for (int round = 0; round < 8 && faults[job].empty(); ++round) {
        if (convert(job) != expected[job]) faults[job] = "other bytes in round " + std::to_string(round);
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(faults, std::vector<std::string>(4));
}

#ifdef QZM_WITH_WORKER
// With isolate, the import library runs in qzm-worker: its crash is a code
// and a sentence, and a model it reads gives the bytes of an import here.
TEST(LibAny, IsolatedImportsSurviveTheImportersCrash) {
  // With isolate the import runs in the worker; a fixture that crashes the importer must give an
  // input error whose message begins "the import ".
  qzm_options options;
  qzm_options_init(&options);
  options.isolate = 1;
  for (const char* fixture : {"crash.fbx", "crash.glb"}) {
    SCOPED_TRACE(fixture);
    const Converted c = convert_path(std::string(QZM_TEST_DATA) + "/" + fixture, options);
    EXPECT_EQ(c.code, QZM_ERR_INPUT_READ);
    EXPECT_EQ(std::string(c.result.message).rfind("the import ", 0), 0u) << c.result.message;
    EXPECT_TRUE(c.bytes.empty());
  }
  const std::string box = "/usr/share/assimp/models/glTF2/BoxTextured-glTF-Binary/BoxTextured.glb";
  // The model is read from a path the system may lack; the test is skipped when it does.
  if (!std::filesystem::exists(box)) GTEST_SKIP() << "needs Debian's assimp-testmodels";
  qzm_options here;
  qzm_options_init(&here);
  // The same file read in the worker and in this process must give the same bytes and message.
  const Converted isolated = convert_path(box, options);
  const Converted in_process = convert_path(box, here);
  ASSERT_EQ(isolated.code, QZM_OK) << isolated.result.message;
  EXPECT_TRUE(isolated.bytes == in_process.bytes);
  EXPECT_STREQ(isolated.result.message, in_process.result.message);
  // a worker that is not there is said so
  setenv("QZM_WORKER", "/nonexistent/qzm-worker", 1);
  const Converted missing = convert_path(box, options);
  unsetenv("QZM_WORKER");
  EXPECT_EQ(missing.code, QZM_ERR_INPUT_READ);
  EXPECT_STREQ(missing.result.message,
               "the import could not be started: /nonexistent/qzm-worker: No such file or directory");
}

// The OBJ reader is third-party code as well: with isolate it reads in the
// worker, with the same bytes, smoothing groups and words as here.
TEST(LibAny, AnIsolatedObjKeepsItsSmoothingGroups) {
  ScratchDir dir;
  // Four vertices and four faces: two in smoothing group 1 and two in group 2.
  dir.write("wedge.obj", std::string("v 0 0 0\nv 1 0 0\nv 0 1 0\nv 0 0 1\n"
                                     "s 1\nf 1 3 2\nf 1 2 4\ns 2\nf 1 4 3\nf 2 3 4\n"));
  qzm_options here;
  qzm_options_init(&here);
  here.smoothing_groups = 1;
  here.scale = 100;
  // The isolated options are a copy of the others, so isolate is the only difference.
  qzm_options isolated = here;
  isolated.isolate = 1;
  const Converted a = convert_path(dir.file("wedge.obj"), here);
  const Converted b = convert_path(dir.file("wedge.obj"), isolated);
  ASSERT_EQ(a.code, QZM_OK) << a.result.message;
  ASSERT_EQ(b.code, QZM_OK) << b.result.message;
  EXPECT_TRUE(a.bytes == b.bytes);
  EXPECT_EQ(a.result.smoothing_chunks, b.result.smoothing_chunks);
  EXPECT_EQ(a.result.vertex_count, b.result.vertex_count);
  // Both runs must have read smoothing chunks, so the comparison above covers the groups.
  EXPECT_GT(b.result.smoothing_chunks, 0);
  EXPECT_GT(b.result.vertex_count, 4);  // the two groups split the shared corners
  EXPECT_STREQ(a.result.message, b.result.message);
}
#endif

}  // namespace
