// The public C interface: QZM files read back field by field or refused with
// the fault named, and conversions that give qzm's bytes and messages.
#include "qzm/qzm.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "model_builder.h"
#include "support/test_files.h"

namespace {

// One triangle, (0,0,0), (100,0,0), (0,100,0), normals (0,0,256); textured
// with corner bytes 0 0, 255 0, 0 255.
Bytes triangle_file(bool textured) {
  // Builds the file in little-endian order: a 7-byte header (magic, flags, vertex count), 18 bytes
  // of positions, a 2-byte face count, 6 bytes of corner indices, a 6-byte face normal, 18 bytes
  // of vertex normals, and 6 texcoord bytes only when textured. That makes 57 bytes plain and 63
  // textured. For example, "6400" reads as 100 and "0001" as 256.
  return hex_bytes(std::string("51 5A 4D") + (textured ? "1F 00" : "0F 00") +
                   "03 00  0000 0000 0000  6400 0000 0000  0000 6400 0000"
                   "01 00  0000 0100 0200"
                   "0000 0000 0001"
                   "0000 0000 0001  0000 0000 0001  0000 0000 0001" +
                   (textured ? "00 00 FF 00 00 FF" : ""));
}

// True only when every pointer is null and every count and the flags are zero. The tests use it
// for a freed model and for a model left behind by a failed load.
bool is_empty(const qzm_model& m) {
  return m.flags == 0 && m.vertex_count == 0 && m.face_count == 0 && m.positions == nullptr && m.faces == nullptr &&
         m.face_normals == nullptr && m.vertex_normals == nullptr && m.texcoords == nullptr;
}

// Both flag values are loaded and every array is checked element by element against the bytes of
// triangle_file. Freeing the model must then return it to the empty state.
TEST(LibLoad, ValidFilesLoadEveryField) {
  for (const bool textured : {false, true}) {
    SCOPED_TRACE(textured);
    const Bytes bytes = triangle_file(textured);
    qzm_model model;
    qzm_error error;
    ASSERT_EQ(qzm_load_memory(bytes.data(), bytes.size(), &model, &error), QZM_OK) << error.message;
    EXPECT_EQ(error.code, QZM_OK);
    // A successful load still writes the error struct, with QZM_OK and an empty message.
    EXPECT_STREQ(error.message, "");
    EXPECT_EQ(model.flags, textured ? 0x1F : 0x0F);
    ASSERT_EQ(model.vertex_count, 3u);
    ASSERT_EQ(model.face_count, 1u);
    EXPECT_EQ(std::vector<int16_t>(model.positions, model.positions + 9),
              (std::vector<int16_t>{0, 0, 0, 100, 0, 0, 0, 100, 0}));
    EXPECT_EQ(std::vector<uint16_t>(model.faces, model.faces + 3), (std::vector<uint16_t>{0, 1, 2}));
    EXPECT_EQ(std::vector<int16_t>(model.face_normals, model.face_normals + 3), (std::vector<int16_t>{0, 0, 256}));
    EXPECT_EQ(std::vector<int16_t>(model.vertex_normals, model.vertex_normals + 9),
              (std::vector<int16_t>{0, 0, 256, 0, 0, 256, 0, 0, 256}));
    if (textured) {
      ASSERT_NE(model.texcoords, nullptr);
      EXPECT_EQ(std::vector<uint8_t>(model.texcoords, model.texcoords + 6),
                (std::vector<uint8_t>{0, 0, 255, 0, 0, 255}));
    } else {
      // Without flag 0x10 there is no texcoord array at all, rather than an empty one.
      EXPECT_EQ(model.texcoords, nullptr);
    }
    qzm_free_model(&model);
    EXPECT_TRUE(is_empty(model));
  }
}

// Each case changes one thing in the 57-byte plain triangle. Each one must give its own status, a
// message that gives the offending numbers, and an empty model.
TEST(LibLoad, DamagedFilesNameTheirFault) {
  const Bytes good = triangle_file(false);
  Bytes magic = good, flags = good, short_file = good, long_file = good, index = good, count = good;
  magic[2] = 'N';
  // Byte 3 is the low byte of the little-endian flags, so the flags read as 0x0011.
  flags[3] = 0x11;
  short_file.pop_back();
  long_file.push_back(0);
  // 9 is the 7-byte header plus the 2-byte face count, so that offset after the 18 position bytes
  // is the third index of face 0.
  index[9 + 18 + 4] = 3;  // corner c of the face names vertex 3 of 3
  // Byte 5 is the low byte of the vertex count. 255 positions need 1530 bytes after the header,
  // far past the 57 that exist, so the file is refused as short before any face data is read.
  count[5] = 0xFF;        // 255 vertices claimed
  const struct {
    const char* name;
    Bytes bytes;
    qzm_status code;
    const char* message;
  } cases[] = {
      {"wrong magic", magic, QZM_ERR_MAGIC, "magic is \"QZN\" (51 5A 4E), not \"QZM\" (51 5A 4D)"},
      {"wrong flags", flags, QZM_ERR_FLAGS, "flags are 0x0011, neither 0x000F nor 0x001F"},
      {"one byte short", short_file, QZM_ERR_SHORT, "file is 56 bytes, 1 short of the 57 bytes its counts imply"},
      {"one byte long", long_file, QZM_ERR_LONG, "file is 58 bytes, 1 more than the 57 bytes its counts imply"},
      {"face index", index, QZM_ERR_FACE_INDEX, "face 0 has corner c = 3, not below the vertex count 3"},
      {"count past the end", count, QZM_ERR_SHORT,
       "file is 57 bytes, too short to hold 255 positions and the face count"},
      {"empty", {}, QZM_ERR_SHORT, "file is 0 bytes, too short for the 7-byte header"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    qzm_model model;
    qzm_error error;
    EXPECT_EQ(qzm_load_memory(c.bytes.data(), c.bytes.size(), &model, &error), c.code);
    EXPECT_EQ(error.code, c.code);
    EXPECT_STREQ(error.message, c.message);
    EXPECT_TRUE(is_empty(model));
  }
}

// Each of the 63 prefixes of the textured file, from 0 to 62 bytes, cuts it somewhere in the
// header, a count or an array. All of them must be reported as short.
TEST(LibLoad, EveryCutOfATexturedFileIsRefusedWithoutReadingPastIt) {
  const Bytes whole = triangle_file(true);
  for (std::size_t size = 0; size < whole.size(); ++size) {
    // a buffer of exactly size bytes, so a read past it is caught
    std::vector<unsigned char> cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(size));
    qzm_model model;
    // An empty cut passes a null pointer with size zero, which must count as a short file rather
    // than an argument fault. A null error pointer must also be accepted.
    EXPECT_EQ(qzm_load_memory(cut.empty() ? nullptr : cut.data(), cut.size(), &model, nullptr), QZM_ERR_SHORT) << size;
    EXPECT_TRUE(is_empty(model));
  }
}

// Loading from a path must give the same model as loading the same bytes from memory. A missing
// file gives QZM_ERR_OPEN with the path in the message.
TEST(LibLoad, FilesLoadAsTheirBytesDo) {
  ScratchDir dir;
  dir.write("TRI.QZM", triangle_file(true));
  qzm_model model;
  qzm_error error;
  ASSERT_EQ(qzm_load_file(dir.file("TRI.QZM").c_str(), &model, &error), QZM_OK);
  EXPECT_EQ(model.face_count, 1u);
  // Index 2 is the u coordinate of the second corner, which the file sets to 255.
  EXPECT_EQ(model.texcoords[2], 255);
  qzm_free_model(&model);
  EXPECT_EQ(qzm_load_file(dir.file("NONE.QZM").c_str(), &model, &error), QZM_ERR_OPEN);
  EXPECT_EQ(std::string(error.message), "cannot open or read " + dir.file("NONE.QZM"));
  EXPECT_EQ(qzm_load_file(nullptr, &model, &error), QZM_ERR_ARGUMENT);
  // Freeing through a null pointer is part of the tested interface and must not crash.
  qzm_free_model(nullptr);
}

// The model is emptied before any check can fail, so freeing it after a
// failure is always safe; without a model nothing is loaded.
TEST(LibLoad, EveryFailureLeavesAnEmptyModel) {
  ScratchDir dir;
  const Bytes good = triangle_file(false);
  const std::string missing = dir.file("NONE.QZM");
  const struct {
    const char* name;
    std::function<qzm_status(qzm_model*, qzm_error*)> load;
    qzm_status code;
  } cases[] = {
      {"no path", [](qzm_model* m, qzm_error* e) { return qzm_load_file(nullptr, m, e); }, QZM_ERR_ARGUMENT},
      {"no data but a size", [](qzm_model* m, qzm_error* e) { return qzm_load_memory(nullptr, 5, m, e); },
       QZM_ERR_ARGUMENT},
      {"no file", [&](qzm_model* m, qzm_error* e) { return qzm_load_file(missing.c_str(), m, e); }, QZM_ERR_OPEN},
      {"short", [&](qzm_model* m, qzm_error* e) { return qzm_load_memory(good.data(), 8, m, e); }, QZM_ERR_SHORT},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    qzm_model model;
    // The 0xA5 fill makes every field non-zero and every pointer non-null, so is_empty passes only
    // if the failing call cleared the whole model itself.
    std::memset(&model, 0xA5, sizeof model);  // what an uninitialised model may hold
    qzm_error error;
    EXPECT_EQ(c.load(&model, &error), c.code);
    EXPECT_EQ(error.code, c.code);
    ASSERT_TRUE(is_empty(model));  // else freeing it would crash
    qzm_free_model(&model);
    std::memset(&model, 0xA5, sizeof model);
    // The same failure must also empty the model when no error struct is given.
    EXPECT_EQ(c.load(&model, nullptr), c.code);
    EXPECT_TRUE(is_empty(model));
  }
  qzm_error error;
  // Without a model pointer, every loader returns QZM_ERR_ARGUMENT, even for input that would
  // otherwise load or fail for another reason.
  EXPECT_EQ(qzm_load_file(missing.c_str(), nullptr, &error), QZM_ERR_ARGUMENT);
  EXPECT_EQ(error.code, QZM_ERR_ARGUMENT);
  EXPECT_EQ(qzm_load_memory(good.data(), good.size(), nullptr, &error), QZM_ERR_ARGUMENT);
  EXPECT_EQ(qzm_load_memory(nullptr, 0, nullptr, nullptr), QZM_ERR_ARGUMENT);
}

// Holds the results of one conversion done both ways, so that a test can compare the two routes
// against each other and against qzm.
struct Converted {
  qzm_status code;
  qzm_convert_result result;
  Bytes file;    // what qzm_convert_file wrote
  Bytes memory;  // what qzm_convert_to_memory gave
};

// Runs the same conversion to a file and to memory. It expects both to return the same status and
// message, and keeps whatever bytes each produced. A failing route leaves its Bytes empty.
Converted convert_both(const ScratchDir& dir, const std::string& input, const qzm_convert_options& options) {
  Converted c{};
  c.code = qzm_convert_file(dir.file(input).c_str(), dir.file("LIB.QZM").c_str(), &options, &c.result);
  // The output is read only if it exists, so a conversion that fails without writing leaves c.file
  // empty.
  if (dir.exists("LIB.QZM")) c.file = dir.read("LIB.QZM");
  uint8_t* data = nullptr;
  size_t size = 0;
  qzm_convert_result memory_result;
  EXPECT_EQ(qzm_convert_to_memory(dir.file(input).c_str(), &options, &data, &size, &memory_result), c.code);
  EXPECT_STREQ(memory_result.message, c.result.message);
  if (data != nullptr) c.memory.assign(data, data + size);
  // The buffer is handed back whether or not the conversion filled it, just as a caller would do
  // after a failure.
  qzm_free_buffer(data);
  return c;
}

// Each scale and centre setting is run through the qzm program first, and its output file and
// console text become the expected result for both library routes.
TEST(LibConvert, GivesQzmsBytesForTheSameOptions) {
  ScratchDir dir;
  dir.write("SAMPLE.3DS", build_3ds(sample_model()));
  dir.write("SAMPLE.ASC", build_asc(sample_model()));
  const struct {
    int center;
    int32_t scale;
    const char* s_option;
  } cases[] = {{0, 1, "-s1"}, {1, 1, "-s1"}, {0, 10, "-s10"}, {1, -25, "-s-25"}, {1, 32767, "-s32767"}};
  for (const char* input : {"SAMPLE.3DS", "SAMPLE.ASC"}) {
    for (const auto& k : cases) {
      SCOPED_TRACE(std::string(input) + " " + k.s_option + (k.center ? " -c" : ""));
      std::vector<std::string> args = {input, "QZM.QZM", k.s_option};
      if (k.center) args.push_back("-c");
      const RunResult run = run_qzm(dir.path(), args);
      ASSERT_EQ(run.status, 0);
      const Bytes expected = dir.read("QZM.QZM");
      const char* const CLIPPED = "Warning! Some verticies were clipped to 16-bit range.";
      // The library reports clipping through warnings and message exactly when qzm printed this
      // line for the same input and options.
      const bool clipped = run.out.find(CLIPPED) != std::string::npos;
      qzm_convert_options options = qzm_default_options();
      options.center = k.center;
      options.scale = k.scale;
      const Converted c = convert_both(dir, input, options);
      ASSERT_EQ(c.code, QZM_OK) << c.result.message;
      EXPECT_EQ(c.file, expected);
      EXPECT_EQ(c.memory, expected);
      EXPECT_EQ(c.result.warnings, clipped ? QZM_WARN_CLIPPED : 0u);
      EXPECT_STREQ(c.result.message, clipped ? CLIPPED : "");
      // Bytes 5 and 6 of the output are the little-endian vertex count. For example, 03 00 gives
      // 3.
      EXPECT_EQ(c.result.vertex_count, (expected[5] | expected[6] << 8));
      // Both sample files carry texture coordinates, so every conversion here reports them.
      EXPECT_EQ(c.result.has_texcoords, 1);
    }
  }
}

TEST(LibConvert, FailuresGiveQzmsMessagesAndNoOutput) {
  ScratchDir dir;
  // The face names vertex 5 while the object has only three vertices.
  const BuildObject missing{"M", {0, 0, 0, 1, 0, 0, 0, 1, 0}, {0, 1, 5}, {}};
  dir.write("MISSING.3DS", build_3ds({missing}));
  dir.write("LARGE.3DS",
            build_3ds({make_fan("F", 32767, 1.0f, false), make_fan("G", 32767, 1.0f, false)}));  // 65538 vertices
  // Six bytes are too few to read a model from, which gives the read error rather than a format
  // error.
  dir.write("SHORT.3DS", hex_bytes("4D 4D 02 00 00 00"));
  // This is valid 3DS content under a name that automatic detection does not recognise, so the
  // format error comes from the name and not from the bytes.
  dir.write("PLAIN.DAT", build_3ds({missing}));
  const struct {
    const char* input;
    int format;
    int32_t scale;
    qzm_status code;
    const char* message;
  } cases[] = {
      {"NONE.3DS", QZM_FORMAT_AUTO, 1, QZM_ERR_INPUT_OPEN, "Error opening file"},
      {"SHORT.3DS", QZM_FORMAT_AUTO, 1, QZM_ERR_INPUT_READ, "Error reading from file"},
      {"MISSING.3DS", QZM_FORMAT_AUTO, 1, QZM_ERR_MISSING_VERTEX, "Object has faces that refer to missing vertices"},
      {"LARGE.3DS", QZM_FORMAT_AUTO, 1, QZM_ERR_TOO_LARGE, "Object has too many verticies or polygons"},
      {"PLAIN.DAT", QZM_FORMAT_AUTO, 1, QZM_ERR_FORMAT, "File format could not be determined or file not found."},
      {"PLAIN.DAT", 7, 1, QZM_ERR_ARGUMENT, "unknown format"},
      {"MISSING.3DS", QZM_FORMAT_AUTO, 0, QZM_ERR_SCALE_INVALID, "Invalid numeric format on scaling parameter"},
      {"MISSING.3DS", QZM_FORMAT_AUTO, 32768, QZM_ERR_SCALE_TOO_LARGE, "Scaling multiplication factor is too large"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    qzm_convert_options options = qzm_default_options();
    options.format = c.format;
    options.scale = c.scale;
    const Converted result = convert_both(dir, c.input, options);
    EXPECT_EQ(result.code, c.code);
    EXPECT_EQ(result.result.code, c.code);
    EXPECT_STREQ(result.result.message, c.message);
    EXPECT_TRUE(result.file.empty());
    EXPECT_TRUE(result.memory.empty());
  }
  // No failing case may leave a partial output file behind.
  EXPECT_FALSE(dir.exists("LIB.QZM"));
}

TEST(LibConvert, AFailedSaveNamesTheOutputAndTheFormatOptionReadsAnyName) {
  ScratchDir dir;
  dir.write("MODEL.DAT", build_3ds({{"T", {0, 0, 0, 1, 0, 0, 0, 1, 0}, {0, 1, 2}, {}}}));
  qzm_convert_options options = qzm_default_options();
  options.format = QZM_FORMAT_3DS;
  // The directories in this path do not exist, so saving fails after the input has been read and
  // converted.
  const std::string output = dir.file("NO/SUCH/DIR.QZM");
  qzm_convert_result result;
  EXPECT_EQ(qzm_convert_file(dir.file("MODEL.DAT").c_str(), output.c_str(), &options, &result), QZM_ERR_SAVE);
  EXPECT_EQ(std::string(result.message), "Error Saving [" + output + "]");
  EXPECT_EQ(qzm_convert_file(dir.file("MODEL.DAT").c_str(), dir.file("OUT.QZM").c_str(), &options, &result), QZM_OK);
  // 57 bytes: a 9-byte header plus face count, 12 bytes per vertex (position and normal), and 12
  // per face (indices and normal). There are no texcoords. Forcing QZM_FORMAT_3DS let the .DAT
  // file convert.
  EXPECT_EQ(dir.read("OUT.QZM").size(), 9u + 12 * 3 + 12 * 1);
  EXPECT_EQ(qzm_convert_file(dir.file("MODEL.DAT").c_str(), nullptr, &options, &result), QZM_ERR_ARGUMENT);
}

// Every call the library cannot make sense of is QZM_ERR_ARGUMENT, with a
// result that says so and holds nothing else.
TEST(LibConvert, MissingPointersAndUnknownFormatsAreArgumentFaults) {
  ScratchDir dir;
  dir.write("SAMPLE.3DS", build_3ds(sample_model()));
  const std::string input = dir.file("SAMPLE.3DS");
  const std::string output = dir.file("OUT.QZM");
  auto with_format = [](int format) {
    qzm_convert_options options = qzm_default_options();
    options.format = format;
    return options;
  };
  const qzm_convert_options defaults = qzm_default_options();
  const struct {
    const char* name;
    std::function<qzm_status(qzm_convert_result*)> call;
    const char* message;
  } cases[] = {
      {"no input to a file",
       [&](qzm_convert_result* r) { return qzm_convert_file(nullptr, output.c_str(), &defaults, r); }, "no input name"},
      {"no input to memory",
       [&](qzm_convert_result* r) {
         uint8_t* data = nullptr;
         size_t size = 0;
         return qzm_convert_to_memory(nullptr, &defaults, &data, &size, r);
       },
       "no input name"},
      {"no output", [&](qzm_convert_result* r) { return qzm_convert_file(input.c_str(), nullptr, &defaults, r); },
       "no output name"},
      {"no data pointer",
       [&](qzm_convert_result* r) {
         // size starts non-zero so the test can see the call reset it to 0 on failure.
         size_t size = 7;
         const qzm_status code = qzm_convert_to_memory(input.c_str(), &defaults, nullptr, &size, r);
         EXPECT_EQ(size, 0u);
         return code;
       },
       "no buffer to fill"},
      {"no size pointer",
       [&](qzm_convert_result* r) {
         uint8_t byte = 0;
         // data starts out pointing at a local byte so the test can see the call reset it to null
         // instead of leaving it unchanged.
         uint8_t* data = &byte;
         const qzm_status code = qzm_convert_to_memory(input.c_str(), &defaults, &data, nullptr, r);
         EXPECT_EQ(data, nullptr);
         return code;
       },
       "no buffer to fill"},
      {"format -1 to a file",
       [&](qzm_convert_result* r) {
         const qzm_convert_options options = with_format(-1);
         return qzm_convert_file(input.c_str(), output.c_str(), &options, r);
       },
       "unknown format"},
      {"format 3 to memory",
       [&](qzm_convert_result* r) {
         const qzm_convert_options options = with_format(3);
         uint8_t* data = nullptr;
         size_t size = 0;
         const qzm_status code = qzm_convert_to_memory(input.c_str(), &options, &data, &size, r);
         EXPECT_EQ(data, nullptr);
         return code;
       },
       "unknown format"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    qzm_convert_result result;
    // The fill means every field checked below must have been written by the failing call, and not
    // just left as a leftover zero.
    std::memset(&result, 0xA5, sizeof result);
    EXPECT_EQ(c.call(&result), QZM_ERR_ARGUMENT);
    EXPECT_EQ(result.code, QZM_ERR_ARGUMENT);
    EXPECT_STREQ(result.message, c.message);
    EXPECT_EQ(result.warnings, 0u);
    EXPECT_EQ(result.vertex_count, 0u);
    EXPECT_EQ(result.face_count, 0u);
    EXPECT_EQ(result.has_texcoords, 0);
    // A null result pointer must give the same status without crashing.
    EXPECT_EQ(c.call(nullptr), QZM_ERR_ARGUMENT);
  }
  EXPECT_FALSE(dir.exists("OUT.QZM"));
}

// Null options are the defaults, and a null result only drops the report.
TEST(LibConvert, NullOptionsAreTheDefaultsAndANullResultReportsNothing) {
  ScratchDir dir;
  dir.write("SAMPLE.ASC", build_asc(sample_model()));
  const std::string input = dir.file("SAMPLE.ASC");
  const qzm_convert_options defaults = qzm_default_options();
  uint8_t* data = nullptr;
  size_t size = 0;
  ASSERT_EQ(qzm_convert_to_memory(input.c_str(), &defaults, &data, &size, nullptr), QZM_OK);
  const Bytes expected(data, data + size);
  qzm_free_buffer(data);
  // Null options must produce exactly the bytes that the explicit defaults produced.
  ASSERT_EQ(qzm_convert_to_memory(input.c_str(), nullptr, &data, &size, nullptr), QZM_OK);
  EXPECT_EQ(Bytes(data, data + size), expected);
  qzm_free_buffer(data);
  EXPECT_EQ(qzm_convert_file(input.c_str(), dir.file("OUT.QZM").c_str(), nullptr, nullptr), QZM_OK);
  EXPECT_EQ(dir.read("OUT.QZM"), expected);
  // A null result still leaves the status as the only report of a failure.
  EXPECT_EQ(qzm_convert_file(dir.file("NONE.ASC").c_str(), dir.file("NONE.QZM").c_str(), nullptr, nullptr),
            QZM_ERR_INPUT_OPEN);
}

// Every code has its own text; the other values of the enum's range have
// none (values beyond it come from C: see header_c99.c).
TEST(LibStatus, EveryCodeHasATextAndNoOtherValueDoes) {
  std::vector<std::string> texts;
  // This walks every value from QZM_OK to QZM_ERR_SAVE, so it relies on the codes being
  // contiguous. Each text must differ from all earlier ones.
  for (int code = QZM_OK; code <= QZM_ERR_SAVE; ++code) {
    const std::string text = qzm_status_text(static_cast<qzm_status>(code));
    EXPECT_NE(text, "unknown status") << code;
    EXPECT_EQ(std::count(texts.begin(), texts.end(), text), 0) << code;
    texts.push_back(text);
  }
  // Values just past the last code, up to 31, all fall back to the same placeholder text.
  for (int code = QZM_ERR_SAVE + 1; code < 32; ++code) {
    EXPECT_STREQ(qzm_status_text(static_cast<qzm_status>(code)), "unknown status") << code;
  }
}

// The host's errno decides nothing and comes back as it was: a vertex that
// underflows to zero fails after any errno, even after an earlier conversion
// whose overflow left a range error behind.
TEST(LibConvert, TheCallersErrnoDecidesNothing) {
  ScratchDir dir;
  const std::string rest = "Vertex 1: X:1 Y:0 Z:0\nVertex 2: X:0 Y:1 Z:0\nFace 0: A:0 B:1 C:2\n";
  const std::string header = "Tri-mesh, Vertices: 3 Faces: 1\n";
  // 1e-400 is below the smallest double and 1e400 is above the largest. The test expects the first
  // file to be refused and the second to convert.
  dir.write("TINY.ASC", header + "Vertex 0: X:0 Y:1e-400 Z:0\n" + rest);
  dir.write("HUGE.ASC", header + "Vertex 0: X:0 Y:1e400 Z:0\n" + rest);
  dir.write("PLAIN.ASC", header + "Vertex 0: X:0 Y:0 Z:0\n" + rest);
  const qzm_convert_options options = qzm_default_options();
  auto convert = [&](const char* input, qzm_convert_result* result) {
    uint8_t* data = nullptr;
    size_t size = 0;
    // errno is saved before each call and compared after it, so the library must restore whatever
    // it changes.
    const int caller_errno = errno;
    const qzm_status code = qzm_convert_to_memory(dir.file(input).c_str(), &options, &data, &size, result);
    EXPECT_EQ(errno, caller_errno) << input;
    qzm_free_buffer(data);
    return code;
  };
  const struct {
    const char* name;
    int caller_errno;
    bool after_overflow;
  } cases[] = {
      {"errno 0", 0, false},
      {"errno EDOM", EDOM, false},
      {"errno ERANGE", ERANGE, false},
      {"after a conversion that overflowed", 0, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    qzm_convert_result result;
    // Setting errno before the calls checks that a value already set, including ERANGE, does not
    // make the tiny vertex pass or fail for a different reason.
    errno = c.caller_errno;
    if (c.after_overflow) {
      // The overflowing conversion runs first, so the underflow check must not depend on a range
      // error left over from it.
      EXPECT_EQ(convert("HUGE.ASC", &result), QZM_OK);
    }
    EXPECT_EQ(convert("TINY.ASC", &result), QZM_ERR_INPUT_READ);
    EXPECT_STREQ(result.message, "Error reading from file");
    // The plain file must still convert after the failure, so the failure leaves no state that
    // affects the next call.
    EXPECT_EQ(convert("PLAIN.ASC", &result), QZM_OK);
  }
}

// Loads run side by side; conversions wait for each other and all give the
// bytes a lone conversion gives.
TEST(LibThreads, LoadsAndConversionsOnSeveralThreads) {
  ScratchDir dir;
  dir.write("SAMPLE.3DS", build_3ds(sample_model()));
  const std::string input = dir.file("SAMPLE.3DS");
  const qzm_convert_options options = qzm_default_options();
  uint8_t* data = nullptr;
  size_t size = 0;
  // A single-threaded conversion gives the reference bytes before any threads start.
  ASSERT_EQ(qzm_convert_to_memory(input.c_str(), &options, &data, &size, nullptr), QZM_OK);
  const Bytes expected(data, data + size);
  qzm_free_buffer(data);

  // Each thread counts into its own slot, so the threads never write to a shared counter.
  std::vector<int> failures(4, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    // t is captured by value so each thread keeps its own index after the loop moves on.
    threads.emplace_back([&, t] {
      for (int round = 0; round < 20; ++round) {
        uint8_t* out = nullptr;
        size_t out_size = 0;
        if (qzm_convert_to_memory(input.c_str(), &options, &out, &out_size, nullptr) != QZM_OK ||
            Bytes(out, out + out_size) != expected) {
          ++failures[t];
        }
        qzm_free_buffer(out);
        qzm_model model;
        if (qzm_load_memory(expected.data(), expected.size(), &model, nullptr) != QZM_OK ||
            std::memcmp(model.positions, expected.data() + 7, 6 * model.vertex_count) != 0) {
          ++failures[t];
        }
        qzm_free_model(&model);
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(failures, std::vector<int>(4, 0));
}

}  // namespace
