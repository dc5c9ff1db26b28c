// ASC reader: labels and their numbers, the failure table, and what the
// forward-only line search does with real and unusual exports.
#include "readers/read_asc.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

#include "mesh/mesh_store.h"
#include "support/test_files.h"

namespace {

// ---- asc_find_value -------------------------------------------------------

// errno_before is the caller's errno, which decides nothing and comes back
// unchanged; seen_before and seen_after tell whether a range error of the
// file was noted before and after the number.
TEST(AscFindValue, LabelsNumbersAndRangeErrors) {
  // bits is the expected float's bit pattern and found is the expected flag. Both seen defaults
  // mean no range error was noted, either before or by this number.
  struct Case {
    const char* name;
    const char* label;
    const char* line;
    int errno_before;
    std::uint32_t bits;
    int found;
    bool seen_before = false;
    bool seen_after = false;
  };
  // From the table: an absent label gives found 0. A label with no digits after it gives 0 with
  // found 1, which covers inf, nan and a lone sign, while 0x10 reads only its 0. A number is
  // parsed as a double, then rounded to single. Overflow is kept as infinity with the range error
  // noted. A range error toward zero fails, unless one was already noted for the file.
  const Case cases[] = {
      {"plain", "X:", "Vertex 0:  X:1.5     Y:2", 0, 0x3FC00000, 1},
      {"first occurrence", "X:", "X:-2.5 X:7", 0, 0xC0200000, 1},
      {"searched from the start", "Y:", "Y:3 X:1 Y:5", 0, 0x40400000, 1},
      {"label missing", "Z:", "X:1 Y:2", 0, 0, 0},
      {"case matters", "x:", "X:1", 0, 0, 0},
      {"no number at the end", "X:", "Vertex 0: X:", 0, 0, 1},
      {"no number before LF", "X:", "X:\n", 0, 0, 1},
      {"a word", "X:", "X:abc", 0, 0, 1},
      {"inf is no number", "X:", "X:inf", 0, 0, 1},
      {"nan is no number", "X:", "X:nan", 0, 0, 1},
      {"hexadecimal reads its 0", "X:", "X:0x10", 0, 0, 1},
      {"sign alone", "X:", "X:-", 0, 0, 1},
      {"white space and sign", "X:", "X: \t -2.5", 0, 0xC0200000, 1},
      {"point first", "X:", "X:+.5", 0, 0x3F000000, 1},
      {"e without digits", "X:", "X:2e Y:1", 0, 0x40000000, 1},
      {"rounded to single", "X:", "X:0.1", 0, 0x3DCCCCCD, 1},
      {"rounded to single, even", "X:", "X:16777217", 0, 0x4B800000, 1},
      // 1 + 2^-24 + 1e-30: the double is the midpoint 1 + 2^-24, which then ties to even
      {"through double first", "X:", "X:1.000000059604644775390625000001", 0, 0x3F800000, 1},
      // just below the midpoint to 2^128, but its nearest double is the midpoint itself
      {"through double to infinity", "X:", "X:3.4028235677973366e38", 0, 0x7F800000, 1},
      {"largest single", "X:", "X:3.4028235e38", 0, 0x7F7FFFFF, 1},
      {"smallest single", "X:", "X:1.5e-45", 0, 0x00000001, 1},
      {"half the smallest single ties to zero", "X:", "X:7.00649232162408535e-46", 0, 0, 1},
      {"1e-50 is zero without a range error", "X:", "X:1e-50", 0, 0, 1},
      {"-1e-50 keeps its sign", "X:", "X:-1e-50", 0, 0x80000000, 1},
      {"1e40 is infinity", "X:", "X:1e40", 0, 0x7F800000, 1},
      {"-1e40", "X:", "X:-1e40", 0, 0xFF800000, 1},
      {"double overflow is not zero", "X:", "X:1e400", 0, 0x7F800000, 1, false, true},
      {"1e-400 fails", "X:", "X:1e-400", 0, 0, 0, false, true},
      {"-1e-400 fails", "X:", "X:-1e-400", 0, 0, 0, false, true},
      {"1e-400 after another errno fails", "X:", "X:1e-400", EDOM, 0, 0, false, true},
      {"1e-400 fails after the caller's own range error", "X:", "X:1e-400", ERANGE, 0, 0, false, true},
      {"1e-400 hidden by an earlier range error", "X:", "X:1e-400", 0, 0, 1, true, true},
      {"an earlier range error stays noted", "X:", "X:2", ERANGE, 0x40000000, 1, true, true},
      {"no range error after the caller's", "X:", "X:2", ERANGE, 0x40000000, 1},
      {"subnormal double with a range error", "X:", "X:1e-310", 0, 0, 0, false, true},
  };
  // found starts at -1, so every case shows the function wrote it. errno is preset to check that
  // it comes back untouched, whether it was 0, EDOM or ERANGE.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int found = -1;
    bool seen = c.seen_before;
    errno = c.errno_before;
    const float value = asc_find_value(c.label, c.line, &seen, &found);
    EXPECT_EQ(errno, c.errno_before);
    EXPECT_EQ(bits_of(value), c.bits);
    EXPECT_EQ(found, c.found);
    EXPECT_EQ(seen, c.seen_after);
  }
}

// ---- read_asc_file ----------------------------------------------------------

std::string format_real(float value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.9g", static_cast<double>(value));
  return text;
}

// The whole store in file order: "{v(x y z)... f(a b c)... t(u v)...}" per object.
std::string dump_store(const MeshStore& store) {
  std::vector<const MeshObject*> objects;
  for (const MeshObject* object = store.object_list; object != nullptr; object = object->next) {
    objects.insert(objects.begin(), object);
  }
  std::string out;
  for (const MeshObject* object : objects) {
    out += "{";
    for (const VertexBlock* b = object->vertex_blocks; b != nullptr; b = b->next) {
      for (int k = 0; k < b->used; ++k) {
        const Vector3& p = b->positions[k];
        out += "v(" + format_real(p.x) + " " + format_real(p.y) + " " + format_real(p.z) + ")";
      }
    }
    for (const FaceBlock* b = object->face_blocks; b != nullptr; b = b->next) {
      for (int k = 0; k < b->used; ++k) {
        const FaceIndices& f = b->indices[k];
        out += "f(" + std::to_string(f.a) + " " + std::to_string(f.b) + " " + std::to_string(f.c) + ")";
      }
    }
    for (const TexCoordBlock* b = object->texcoord_blocks; b != nullptr; b = b->next) {
      for (int k = 0; k < b->used; ++k) {
        out += "t(" + format_real(b->coords[k].u) + " " + format_real(b->coords[k].v) + ")";
      }
    }
    out += "}";
  }
  return out;
}

struct Loaded {
  ReadStatus status;
  int texture_flag;
  std::string store;
};

// texture_flag is taken by value, so both of load's reads start from the same flag.
Loaded load_with_errno(const std::string& text, int texture_flag, int caller_errno) {
  ScratchDir dir;
  dir.write("IN.ASC", text);
  MeshStore store;
  errno = caller_errno;
  const ReadStatus status = read_asc_file(dir.file("IN.ASC").c_str(), &store, &texture_flag);
  // The reader must hand back the caller's errno, whatever it was set to.
  EXPECT_EQ(errno, caller_errno);
  return {status, texture_flag, dump_store(store)};
}

// Read as at the start of a run, and again after a range error of the
// caller's own, which must hide none of the file's.
Loaded load(const std::string& text, int texture_flag = 0) {
  const Loaded after_range_error = load_with_errno(text, texture_flag, ERANGE);
  const Loaded got = load_with_errno(text, texture_flag, 0);
  EXPECT_EQ(after_range_error.status, got.status);
  EXPECT_EQ(after_range_error.store, got.store);
  EXPECT_EQ(after_range_error.texture_flag, got.texture_flag);
  return got;
}

// An empty fixture that groups the read_asc_file tests.
class ReadAsc : public ::testing::Test {};

// Has no U: or V: labels, so the store gets no t() entries and the flag stays 0. The edge flags
// and the Smoothing line are skipped.
const std::string TRI =
    "Named object: \"Tri\"\n"
    "Tri-mesh, Vertices: 3     Faces: 1\n"
    "Vertex list:\n"
    "Vertex 0:  X:1     Y:2     Z:3\n"
    "Vertex 1:  X:-4.5     Y:0.25     Z:6\n"
    "Vertex 2:  X:7     Y:8     Z:-9\n"
    "Face list:\n"
    "Face 0:    A:0 B:1 C:2 AB:1 BC:1 CA:1\n"
    "Smoothing:  1\n";
const std::string TRI_STORE = "{v(1 2 3)v(-4.5 0.25 6)v(7 8 -9)f(0 1 2)}";

// Opens with a blank line and has a Mapped line before the vertex list. Every vertex carries U:
// and V:, so four pairs are stored and the flag becomes 1.
const std::string QUAD =
    "\n"
    "Named object: \"Quad\"\n"
    "Tri-mesh, Vertices: 4     Faces: 2\n"
    "Mapped\n"
    "Vertex list:\n"
    "Vertex 0:  X:0     Y:0     Z:0     U:0     V:0\n"
    "Vertex 1:  X:1     Y:0     Z:0     U:1     V:0\n"
    "Vertex 2:  X:1     Y:1     Z:0     U:1     V:1\n"
    "Vertex 3:  X:0     Y:1     Z:0     U:0.125     V:0.5\n"
    "Face list:\n"
    "Face 0:    A:0 B:1 C:2 AB:1 BC:1 CA:1\n"
    "Smoothing:  1\n"
    "Face 1:    A:0 B:2 C:3 AB:1 BC:1 CA:1\n"
    "Smoothing:  1\n";
const std::string QUAD_STORE = "{v(0 0 0)v(1 0 0)v(1 1 0)v(0 1 0)f(0 1 2)f(0 2 3)t(0 0)t(1 0)t(1 1)t(0.125 0.5)}";

// Replaces the first match only. It throws when the text is absent, so an edited fixture fails
// instead of quietly testing unchanged text.
std::string replaced(std::string text, const std::string& from, const std::string& to) {
  const std::size_t at = text.find(from);
  if (at == std::string::npos) throw std::logic_error("fixture lacks " + from);
  return text.replace(at, from.size(), to);
}

// Puts a CR before each LF; applied twice, it gives CR CR LF.
std::string with_crlf(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

// A line that puts `tail` at character `column` (counted from 1) after `head`.
std::string padded(const std::string& head, std::size_t column, const std::string& tail) {
  return head + std::string(column - 1 - head.size(), '.') + tail;
}

struct ReadCase {
  const char* name;
  std::string text;
  ReadStatus status;
  std::string store;
  int texture_flag;
};

// Every case goes through load, so each one is also read after a caller's ERANGE and has its errno
// checked.
template <std::size_t N>
void expect_reads(const ReadCase (&cases)[N]) {
  for (const ReadCase& c : cases) {
    SCOPED_TRACE(c.name);
    const Loaded got = load(c.text);
    EXPECT_EQ(got.status, c.status);
    EXPECT_EQ(got.store, c.store);
    EXPECT_EQ(got.texture_flag, c.texture_flag);
  }
}

TEST_F(ReadAsc, WholeFiles) {
  // A header must start with "Tri-mesh" in exactly that case, and lines before it are ignored.
  // Corners are truncated toward zero before keeping 16 bits: -1 gives 65535, 65536 gives 0, and
  // -2.9 gives 65534.
  const ReadCase cases[] = {
      {"one object", TRI, READ_OK, TRI_STORE, 0},
      {"objects in file order, with texture pairs", TRI + QUAD, READ_OK, TRI_STORE + QUAD_STORE, 1},
      {"CR LF reads as LF", with_crlf(TRI + QUAD), READ_OK, TRI_STORE + QUAD_STORE, 1},
      {"last line without LF", "Tri-mesh, Vertices: 1 Faces: 0\nVertex 0: X:1 Y:2 Z:3", READ_OK, "{v(1 2 3)}", 0},
      {"empty file", "", READ_OK, "", 0},
      {"no header", "Ambient light color: Red=0.3\nVertex 0: X:1 Y:2 Z:3\n", READ_OK, "", 0},
      {"lower-case header", "tri-mesh, Vertices: 1 Faces: 0\nVertex 0: X:1 Y:2 Z:3\n", READ_OK, "", 0},
      {"Ctrl-Z at a line start ends the input", TRI + "\x1A" + QUAD, READ_OK, TRI_STORE, 0},
      {"labels in any order, even before the tag", "Tri-mesh, Vertices: 1 Faces: 0\nZ:3 Vertex 0: Y:2 X:1\n", READ_OK,
       "{v(1 2 3)}", 0},
      {"numbers that are none, tiny or huge",
       "Tri-mesh, Vertices: 2 Faces: 0\n"
       "Vertex 0: Y: none Z:1e-50 X:\n"
       "Vertex 1: X:1e40 Y:-1e40 Z:0x10\n",
       READ_OK, "{v(0 0 0)v(inf -inf 0)}", 0},
      {"1e-400 after a double overflow reads as 0",
       "Tri-mesh, Vertices: 2 Faces: 0\nVertex 0: X:1e400 Y:0 Z:0\nVertex 1: X:1e-400 Y:0 Z:0\n", READ_OK,
       "{v(inf 0 0)v(0 0 0)}", 0},
      {"corner indices keep their low 16 bits",
       "Tri-mesh, Vertices: 0 Faces: 2\nFace 0: A:-1 B:65536 C:2.9\nFace 1: A:1e10 B:-2.9 "
       "C:65535.9\n",
       READ_OK, "{f(65535 0 2)f(0 65534 65535)}", 0},
  };
  expect_reads(cases);
}

TEST_F(ReadAsc, FailureTable) {
  const std::string one_vertex = "Tri-mesh, Vertices: 1 Faces: 0\n";
  // Whatever was stored before a failure stays, and the object already exists once its header line
  // is seen, so even a failed header leaves {}. In the last case, TRI survives whole, Quad keeps
  // its first two vertices and pairs, and the flag is already 1.
  const ReadCase cases[] = {
      {"header without Faces:", "Tri-mesh, Vertices: 1\nVertex 0: X:1 Y:2 Z:3\nFaces: 0\n", READ_ERR_READ, "{}", 0},
      {"header without Vertices:", "Tri-mesh, Faces: 0\nVertices: 0\n", READ_ERR_READ, "{}", 0},
      {"vertex count with a range error", "Tri-mesh, Vertices: 1e-400 Faces: 0\n", READ_ERR_READ, "{}", 0},
      {"face count with a range error", "Tri-mesh, Vertices: 0 Faces: -1e-999\n", READ_ERR_READ, "{}", 0},
      {"vertex line without X:", replaced(TRI, "X:-4.5", "x:-4.5"), READ_ERR_READ, "{v(1 2 3)}", 0},
      {"vertex line without Y:", replaced(TRI, "Y:0.25", "y:0.25"), READ_ERR_READ, "{v(1 2 3)}", 0},
      {"vertex line without Z:", replaced(TRI, "Z:6", "z:6"), READ_ERR_READ, "{v(1 2 3)}", 0},
      // the edge flags hold "A:", "B:" and "C:" too, so they go as well
      {"face line without A:", replaced(TRI, "A:0 B:1 C:2 AB:1 BC:1 CA:1", "B:1 C:2"), READ_ERR_READ,
       "{v(1 2 3)v(-4.5 0.25 6)v(7 8 -9)}", 0},
      {"face line without B:", replaced(TRI, "A:0 B:1 C:2 AB:1 BC:1 CA:1", "A:0 C:2"), READ_ERR_READ,
       "{v(1 2 3)v(-4.5 0.25 6)v(7 8 -9)}", 0},
      {"face line without C:", replaced(TRI, "A:0 B:1 C:2 AB:1 BC:1 CA:1", "A:0 B:1"), READ_ERR_READ,
       "{v(1 2 3)v(-4.5 0.25 6)v(7 8 -9)}", 0},
      {"position with a range error", one_vertex + "Vertex 0: X:1 Y:1e-400 Z:3\n", READ_ERR_READ, "{}", 0},
      {"corner with a range error", replaced(TRI, "C:2", "C:1e-330"), READ_ERR_READ,
       "{v(1 2 3)v(-4.5 0.25 6)v(7 8 -9)}", 0},
      {"end of input while a vertex is sought", replaced(TRI, "Vertices: 3", "Vertices: 4"), READ_ERR_READ,
       "{v(1 2 3)v(-4.5 0.25 6)v(7 8 -9)}", 0},
      {"end of input while a face is sought", replaced(TRI, "Faces: 1", "Faces: 2"), READ_ERR_READ, TRI_STORE, 0},
      {"Ctrl-Z while a vertex is sought",
       "Tri-mesh, Vertices: 2 Faces: 0\nVertex 0: X:1 Y:2 Z:3\n\x1AVertex 1: X:4 Y:5 Z:6\n", READ_ERR_READ,
       "{v(1 2 3)}", 0},
      {"Ctrl-Z inside a line cuts it", one_vertex + "Vertex 0: X:1 Y:2\x1AZ:3\n", READ_ERR_READ, "{}", 0},
      {"objects before the failure stay", TRI + replaced(QUAD, "Y:1     Z:0     U:1", "U:1"), READ_ERR_READ,
       TRI_STORE + "{v(0 0 0)v(1 0 0)t(0 0)t(1 0)}", 1},
  };
  expect_reads(cases);
}

// A missing file leaves the store empty and the flag at 7, whereas read_3ds_file clears its flag
// on the same failure.
TEST_F(ReadAsc, MissingFileLeavesStoreAndFlag) {
  ScratchDir dir;
  MeshStore store;
  int texture_flag = 7;
  EXPECT_EQ(read_asc_file(dir.file("NONE.ASC").c_str(), &store, &texture_flag), READ_ERR_OPEN);
  EXPECT_EQ(store.object_list, nullptr);
  EXPECT_EQ(texture_flag, 7);
}

// The first read of each header scan has room for 79 characters only; every
// other read, 127.
TEST_F(ReadAsc, LinePieces) {
  // The counts come before the tag on these lines, since labels are found anywhere on the line.
  const std::string counts = "Vertices: 1 Faces: 0 ";
  const std::string vertex = "Vertex 0: X:1 Y:2 Z:3\n";
  // "Tri-mesh" is 8 characters long: at 72 it ends at 79 and is found, but at 73 it would end at
  // 80 and is cut. "Faces:" at 74..79 leaves its number in the next piece, so the count reads 0
  // and no face is sought. A vertex line gets 127 characters, so "Z:" at 126..127 reads 0, and the
  // next vertex is still read.
  const ReadCase cases[] = {
      {"Tri-mesh at character 72 of a first line", padded(counts, 72, "Tri-mesh and on\n") + vertex, READ_OK,
       "{v(1 2 3)}", 0},
      {"Tri-mesh at character 73 of a first line is cut", padded(counts, 73, "Tri-mesh and on\n") + vertex, READ_OK, "",
       0},
      {"a header later in the scan has 127 characters", "Ambient\n" + padded(counts, 110, "Tri-mesh\n") + vertex,
       READ_OK, "{v(1 2 3)}", 0},
      {"a scan after an object starts with 79 again",
       replaced(TRI, "Smoothing:  1\n", "") + padded(counts, 73, "Tri-mesh\n") + vertex, READ_OK, TRI_STORE, 0},
      {"Faces: beyond character 79", padded("Tri-mesh, Vertices: 1 ", 80, "Faces: 0\n") + vertex, READ_ERR_READ, "{}",
       0},
      {"Faces: ending at character 79 has no number",
       padded("Tri-mesh, Vertices: 1 ", 74, "Faces: 1\n") + vertex + "Face 0: A:0 B:0 C:0\n", READ_OK, "{v(1 2 3)}", 0},
      {"a label at the end of a piece reads 0",
       "Tri-mesh, Vertices: 2 Faces: 0\n" + padded("Vertex 0: X:1 Y:2 ", 126, "Z:3\n") + "Vertex 1: X:4 Y:5 Z:6\n",
       READ_OK, "{v(1 2 0)v(4 5 6)}", 0},
  };
  expect_reads(cases);
}

TEST_F(ReadAsc, CountsAndTextureLabels) {
  const std::string three = "Vertex 0: X:1 Y:1 Z:1\nVertex 1: X:2 Y:2 Z:2\nVertex 2: X:3 Y:3 Z:3\n";
  struct Case {
    const char* name;
    std::string text;
    std::string store;
    int flag_before;
    int flag_after;
  };
  // Counts are truncated: 2.9 reads two lines, and 0 or a negative count reads none. Such an
  // object stays empty, and its lines are passed over until the next header. 1e10 also reads none.
  const Case cases[] = {
      {"count 0 skips the lines, the next header counts", "Tri-mesh, Vertices: 0 Faces: 0\n" + three + TRI,
       "{}" + TRI_STORE, 0, 0},
      {"negative counts", "Tri-mesh, Vertices: -3 Faces: -1\n" + three + TRI, "{}" + TRI_STORE, 0, 0},
      {"count 2.9 reads two lines", "Tri-mesh, Vertices: 2.9 Faces: 0\n" + three, "{v(1 1 1)v(2 2 2)}", 0, 0},
      {"count 1e10 reads none", "Tri-mesh, Vertices: 1e10 Faces: 0\n" + three, "{}", 0, 0},
      {"V without U stores (0, v)", "Tri-mesh, Vertices: 1 Faces: 0\nVertex 0: X:1 Y:2 Z:3 V:0.5\n",
       "{v(1 2 3)t(0 0.5)}", 0, 1},
      {"U without V stores none", "Tri-mesh, Vertices: 1 Faces: 0\nVertex 0: X:1 Y:2 Z:3 U:0.5\n", "{v(1 2 3)}", 0, 0},
      {"the flag is never cleared", TRI, TRI_STORE, 1, 1},
      {"V with a range error stores none", "Tri-mesh, Vertices: 1 Faces: 0\nVertex 0: X:1 Y:2 Z:3 U:0.5 V:1e-400\n",
       "{v(1 2 3)}", 0, 0},
      {"U with a range error reads 0", "Tri-mesh, Vertices: 1 Faces: 0\nVertex 0: X:1 Y:2 Z:3 U:1e-400 V:0.5\n",
       "{v(1 2 3)t(0 0.5)}", 0, 1},
      // U goes first: its range error hides the one of V
      {"U and V with range errors store (0, 0)",
       "Tri-mesh, Vertices: 1 Faces: 0\nVertex 0: X:1 Y:2 Z:3 V:1e-400 U:1e-400\n", "{v(1 2 3)t(0 0)}", 0, 1},
  };
  // Unlike expect_reads, each case sets its own starting flag, to show the reader may set the flag
  // but never clears it.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Loaded got = load(c.text, c.flag_before);
    EXPECT_EQ(got.status, READ_OK);
    EXPECT_EQ(got.store, c.store);
    EXPECT_EQ(got.texture_flag, c.flag_after);
  }
}

// The tag search looks at the line in the buffer first and then only reads on.
TEST_F(ReadAsc, ForwardOnlyTagSearch) {
  // Labels are looked up from the start of the line where the tag was found, so a second tag on
  // one line repeats the first values. "Vertex 1:" keeps its colon, so it skips Vertex 10 and 11.
  // The short first object reads on past the second header and takes that object's "Vertex 3:", so
  // the second object is never created.
  const ReadCase cases[] = {
      {"vertex 0 on the header line", "Tri-mesh, Vertices: 1 Faces: 0 Vertex 0: X:5 Y:6 Z:7\n", READ_OK, "{v(5 6 7)}",
       0},
      {"face 0 on the last vertex line", "Tri-mesh, Vertices: 1 Faces: 1\nVertex 0: X:1 Y:2 Z:3 Face 0: A:0 B:0 C:0\n",
       READ_OK, "{v(1 2 3)f(0 0 0)}", 0},
      {"face 0 on the header line when there are no vertices", "Tri-mesh, Vertices: 0 Faces: 1 Face 0: A:4 B:5 C:6\n",
       READ_OK, "{f(4 5 6)}", 0},
      {"the last face line is not scanned again",
       "Tri-mesh, Vertices: 0 Faces: 1\nFace 0: A:1 B:2 C:3 Tri-mesh Vertices: 1 Faces: 0\n"
       "Vertex 0: X:1 Y:1 Z:1\n",
       READ_OK, "{f(1 2 3)}", 0},
      {"two vertices on one line both take the first labels",
       "Tri-mesh, Vertices: 2 Faces: 0\nVertex 0: X:1 Y:1 Z:1 Vertex 1: X:2 Y:2 Z:2\n", READ_OK, "{v(1 1 1)v(1 1 1)}",
       0},
      {"the tag after false starts of its first letter",
       "Tri-mesh, Vertices: 0 Faces: 2 FaFace 0: A:4 B:5 C:6\nFFace 1: A:7 B:8 C:9\n", READ_OK, "{f(4 5 6)f(7 8 9)}",
       0},
      {"the next tag behind a doubled first letter on the same line",
       "Tri-mesh, Vertices: 0 Faces: 2\nFace 0: A:1 B:2 C:3 FFace 1:\n", READ_OK, "{f(1 2 3)f(1 2 3)}", 0},
      {"the tag for vertex 1 does not match vertex 10",
       "Tri-mesh, Vertices: 2 Faces: 0\nVertex 0: X:0 Y:0 Z:0\nVertex 10: X:10 Y:10 Z:10\n"
       "Vertex 11: X:11 Y:11 Z:11\nVertex 1: X:1 Y:1 Z:1\n",
       READ_OK, "{v(0 0 0)v(1 1 1)}", 0},
      {"a short object borrows the next object's line",
       "Tri-mesh, Vertices: 4 Faces: 0\n"
       "Vertex 0: X:0 Y:0 Z:0\nVertex 1: X:1 Y:1 Z:1\nVertex 2: X:2 Y:2 Z:2\n"
       "Tri-mesh, Vertices: 4 Faces: 0\n"
       "Vertex 0: X:10 Y:10 Z:10\nVertex 1: X:11 Y:11 Z:11\nVertex 2: X:12 Y:12 Z:12\n"
       "Vertex 3: X:13 Y:13 Z:13\n",
       READ_OK, "{v(0 0 0)v(1 1 1)v(2 2 2)v(13 13 13)}", 0},
  };
  expect_reads(cases);
}

// The file is read in place a window at a time: a line may straddle two
// windows, carriage returns go before lines are cut, and a NUL ends what the
// searches of its line see, as it ends a C string.
TEST_F(ReadAsc, InPlaceWindowsAndUnusualBytes) {
  using namespace std::string_literals;  // for the NUL inside some lines
  // some 180 KiB of CR LF lines of every length up to a piece, so that
  // lines and CR LF pairs straddle each window's end
  std::string many = "Tri-mesh, Vertices: 3000 Faces: 0\r\n";
  // The expected dump grows alongside the text: vertex i holds (i, -i, i % 7), with i % 90 spaces
  // before its X: label.
  std::string many_store = "{";
  for (int i = 0; i < 3000; ++i) {
    const std::string n = std::to_string(i);
    many += "Vertex " + n + ":" + std::string(static_cast<std::size_t>(i % 90), ' ') + "X:" + n + " Y:-" + n +
            " Z:" + std::to_string(i % 7) + "\r\n";
    many_store += "v(" + n + " -" + n + " " + std::to_string(i % 7) + ")";
  }
  many_store += "}";
  const std::string one_vertex = "Tri-mesh, Vertices: 1 Faces: 0\n";
  // A NUL before a label, tag or header hides it: the vertex then fails for want of Z:, the search
  // for Vertex 1 runs out, and the header is missed. CRs are dropped before lines are cut, so
  // doubled and lone CRs leave TRI's store unchanged.
  const ReadCase cases[] = {
      {"lines across windows", many, READ_OK, many_store, 0},
      {"Ctrl-Z at a line start past the first window", many + "\x1A" + TRI, READ_OK, many_store, 0},
      {"a NUL hides the labels behind it", one_vertex + "Vertex 0: X:1 Y:2\0 Z:3\n"s, READ_ERR_READ, "{}", 0},
      {"a NUL hides the tag behind it",
       "Tri-mesh, Vertices: 2 Faces: 0\n" + "Vertex 0: X:1 Y:2 Z:3 \0Vertex 1: X:4 Y:5 Z:6\n"s, READ_ERR_READ,
       "{v(1 2 3)}", 0},
      {"a NUL behind the labels changes nothing", one_vertex + "Vertex 0: X:1 Y:2 Z:3\0 junk\n"s, READ_OK, "{v(1 2 3)}",
       0},
      {"a NUL hides a header behind it", "Vertices: 1 Faces: 0 \0Tri-mesh\n"s + "Vertex 0: X:1 Y:2 Z:3\n", READ_OK, "",
       0},
      {"CR CR LF and a lone CR take no room", with_crlf(with_crlf(TRI)) + "\r", READ_OK, TRI_STORE, 0},
  };
  expect_reads(cases);
}

}  // namespace
