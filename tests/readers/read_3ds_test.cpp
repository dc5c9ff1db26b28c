// 3DS chunk reader: the flat walk, what reaches the store, and the malformed
// files that must end in READ_ERR_READ instead of a hang or a half-read model.
#include "readers/read_3ds.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <initializer_list>
#include <vector>

#include "mesh/mesh_store.h"
#include "model_builder.h"
#include "support/test_files.h"
#include "support/triangle.h"

namespace {

// Both ids serve only as chunk ids in the fixtures. The smoothing chunk sits nested inside mesh
// A's face array at offset 86. The local-axes chunk is the unknown 16-byte chunk that ends the
// editor at offset 202.
constexpr std::uint16_t CHUNK_SMOOTH_GROUP = 0x4150;
constexpr std::uint16_t CHUNK_LOCAL_AXES = 0x4160;

// One read's outcome. The store lives in the result, so each fixture read starts from an empty
// store and nothing carries over between cases.
struct ReadResult {
  ReadStatus status = READ_OK;
  int flag = 0;
  MeshStore store;
};

// Reads bytes as a file into a store of its own.
ReadResult read_fixture(const Bytes& bytes, int flag_before = 7) {
  ScratchDir dir;
  dir.write("IN.3DS", bytes);
  ReadResult result;
  result.flag = flag_before;
  result.status = read_3ds_file(dir.file("IN.3DS").c_str(), &result.store, &result.flag);
  return result;
}

// Collects objects in list order, which the reader keeps newest first: the last object in the file
// comes out at index 0.
std::vector<const MeshObject*> listed_objects(const MeshStore& store) {
  std::vector<const MeshObject*> objects;
  for (const MeshObject* o = store.object_list; o != nullptr; o = o->next) objects.push_back(o);
  return objects;
}

Bytes cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}

// A chunk is a 6-byte header (a 16-bit little-endian id, then a 32-bit length that counts the
// header too) followed by its payload. In the hex example, main is 30 bytes: 6 of header and 24 of
// nested chunks.
Bytes chunk(std::uint16_t id, const Bytes& payload) {
  Bytes out;
  append_chunk(out, id, payload);
  return out;
}

// A named-object payload is the name, its NUL, then the nested chunks, so "A" takes two bytes
// (18..19 in two_object_file).
Bytes named(const std::string& name, const Bytes& nested) {
  Bytes payload(name.begin(), name.end());
  payload.push_back(0);
  return cat({payload, nested});
}

// Point array and texture list payloads: count, then the reals.
Bytes reals(std::size_t count, const std::vector<float>& values) {
  // The count goes first as 16 bits, then each real as 4 little-endian bytes, so three points take
  // 2 + 36 = 38 bytes.
  Bytes out;
  put_u16le(out, static_cast<std::uint16_t>(count));
  for (float v : values) put_f32le(out, v);
  return out;
}
// Entry counts come from truncating division: 9 reals give 3 points, and 6 reals give 3 texture
// pairs.
Bytes points(const std::vector<float>& xyz) { return reals(xyz.size() / 3, xyz); }
Bytes pairs(const std::vector<float>& uv) { return reals(uv.size() / 2, uv); }

// Each face is three 16-bit corner indices plus a zero flags word, 8 bytes in all, so a one-face
// payload is 2 + 8 = 10 bytes.
Bytes faces(const std::vector<std::uint16_t>& abc) {
  Bytes out;
  put_u16le(out, static_cast<std::uint16_t>(abc.size() / 3));
  for (std::size_t i = 0; i < abc.size(); i += 3) {
    for (std::size_t k = 0; k < 3; ++k) put_u16le(out, abc[i + k]);
    put_u16le(out, 0);  // flags
  }
  return out;
}

// Takes the bytes by value and patches the copy low byte first, so every case starts from the
// unaltered file.
Bytes with_u16(Bytes bytes, std::size_t offset, std::uint16_t value) {
  bytes[offset] = static_cast<unsigned char>(value & 0xFF);
  bytes[offset + 1] = static_cast<unsigned char>(value >> 8);
  return bytes;
}

// Patches 32-bit chunk lengths, which sit 2 bytes after a chunk's offset. For example,
// with_u32(full, 28, 43) makes the point array at 26 one byte short of its 44.
Bytes with_u32(Bytes bytes, std::size_t offset, std::uint32_t value) {
  for (int k = 0; k < 4; ++k) bytes[offset + k] = static_cast<unsigned char>(value >> (8 * k));
  return bytes;
}

// Wraps one mesh payload in main, editor and named object "A". That is the nesting a mesh needs to
// be read, and DataBeforeAnyTriangleMeshFails uses it as its passing half.
Bytes one_mesh_file(const Bytes& mesh_payload) {
  return chunk(CHUNK_MAIN,
               chunk(CHUNK_EDITOR, chunk(CHUNK_NAMED_OBJECT, named("A", chunk(CHUNK_TRIANGLE_MESH, mesh_payload)))));
}

// Two objects, 218 bytes. Offsets (decimal) used by the tables below:
//   0 main, 6 editor, 12 named "A" (name 18..19), 20 mesh,
//   26 points (count 32, 3 points 34..69), 70 faces (count 76, face 78..85)
//   with a nested smoothing chunk 86..95,
//   96 named "B" (name 102..103), 104 mesh, 110 points (count 116,
//   points 118..153), 154 texture list (count 160, pairs 162..185),
//   186 faces (count 192, face 194..201), 202 unknown chunk 202..217.
Bytes two_object_file() {
  // A 4-byte mask makes the nested chunk 10 bytes long (86..95), which places it inside the face
  // array's 26 bytes.
  Bytes smoothing;
  put_u32le(smoothing, 1);
  // Mesh A is a point array of 6 + 2 + 36 = 44 bytes, then a face array of 6 + 10 + 10 = 26 bytes
  // holding one face and the smoothing chunk.
  const Bytes mesh_a = cat({chunk(CHUNK_POINT_ARRAY, points(triangle_object().positions)),
                            chunk(CHUNK_FACE_ARRAY, cat({faces({0, 1, 2}), chunk(CHUNK_SMOOTH_GROUP, smoothing)}))});
  // Mesh B adds a texture list of three pairs (6 + 2 + 24 = 32 bytes) and lists its corners
  // reversed, so its face can be told apart from A's.
  const Bytes mesh_b =
      cat({chunk(CHUNK_POINT_ARRAY, points({5, 5, 5, 6, 5, 5, 5, 6, 5})),
           chunk(CHUNK_TEXTURE_VERTICES, pairs({0, 0, 1, 0, 0, 1})), chunk(CHUNK_FACE_ARRAY, faces({2, 1, 0}))});
  // The local-axes chunk holds 10 bytes of 0x41, making the last chunk 16 bytes and the whole file
  // 218.
  const Bytes editor = cat({chunk(CHUNK_NAMED_OBJECT, named("A", chunk(CHUNK_TRIANGLE_MESH, mesh_a))),
                            chunk(CHUNK_NAMED_OBJECT, named("B", chunk(CHUNK_TRIANGLE_MESH, mesh_b))),
                            chunk(CHUNK_LOCAL_AXES, Bytes(10, 0x41))});
  return chunk(CHUNK_MAIN, chunk(CHUNK_EDITOR, editor));
}

// Compares bit patterns, so a -0.0 or a NaN read back is checked exactly, where float equality
// would not be.
void expect_position(const MeshObject* object, int index, float x, float y, float z) {
  float px, py, pz;
  mesh_get_vertex(object->vertex_blocks, index, &px, &py, &pz);
  EXPECT_EQ(bits_of(px), bits_of(x)) << "vertex " << index;
  EXPECT_EQ(bits_of(py), bits_of(y)) << "vertex " << index;
  EXPECT_EQ(bits_of(pz), bits_of(z)) << "vertex " << index;
}

// The normals are fetched only because mesh_get_face fills them; only the corners are checked.
void expect_face(const MeshObject* object, int index, std::uint32_t a, std::uint32_t b, std::uint32_t c) {
  std::uint32_t fa, fb, fc;
  float nx, ny, nz;
  mesh_get_face(object->face_blocks, index, &fa, &fb, &fc, &nx, &ny, &nz);
  EXPECT_EQ(fa, a);
  EXPECT_EQ(fb, b);
  EXPECT_EQ(fc, c);
}

// The 86-byte example holds one object, which also becomes the store's current object. With no
// texture list, the flag ends at 0, down from 7.
TEST(Read3ds, ExampleFileGivesOneTriangle) {
  const Bytes file = hex_bytes(TRIANGLE_3DS_HEX);
  ASSERT_EQ(file.size(), 86u);
  const ReadResult r = read_fixture(file);
  EXPECT_EQ(r.status, READ_OK);
  EXPECT_EQ(r.flag, 0);
  const auto objects = listed_objects(r.store);
  ASSERT_EQ(objects.size(), 1u);
  EXPECT_EQ(r.store.current_object, objects[0]);
  ASSERT_EQ(objects[0]->vertex_count, 3);
  ASSERT_EQ(objects[0]->face_count, 1);
  EXPECT_EQ(objects[0]->texcoord_blocks, nullptr);
  expect_position(objects[0], 0, 0, 0, 0);
  expect_position(objects[0], 1, 1, 0, 0);
  expect_position(objects[0], 2, 0, 1, 0);
  expect_face(objects[0], 0, 0, 1, 2);
}

// A file with no chunks reads successfully, and the flag is still cleared from 7.
TEST(Read3ds, EmptyFileGivesNoObject) {
  const ReadResult r = read_fixture(Bytes{});
  EXPECT_EQ(r.status, READ_OK);
  EXPECT_EQ(r.flag, 0);
  EXPECT_EQ(r.store.object_list, nullptr);
}

// A directory at the path can no more be read than a missing file. Both give READ_ERR_OPEN, leave
// the store empty and still clear the flag from 1 to 0.
TEST(Read3ds, InputThatDoesNotOpenClearsTheFlag) {
  struct Case {
    const char* name;
    bool make_directory;
  };
  const Case cases[] = {{"missing file", false}, {"a directory", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    if (c.make_directory) {
      ASSERT_TRUE(std::filesystem::create_directory(dir.file("IN.3DS")));
    }
    MeshStore store;
    int flag = 1;
    EXPECT_EQ(read_3ds_file(dir.file("IN.3DS").c_str(), &store, &flag), READ_ERR_OPEN);
    EXPECT_EQ(flag, 0);
    EXPECT_EQ(store.object_list, nullptr);
  }
}

// B is listed first though it comes second in the file. The flag is 1 because B has a texture
// list, even though A has none.
TEST(Read3ds, TwoObjectsAreListedNewestFirst) {
  const Bytes file = two_object_file();
  ASSERT_EQ(file.size(), 218u);
  const ReadResult r = read_fixture(file);
  EXPECT_EQ(r.status, READ_OK);
  EXPECT_EQ(r.flag, 1);
  const auto objects = listed_objects(r.store);
  ASSERT_EQ(objects.size(), 2u);
  const MeshObject* b = objects[0];
  const MeshObject* a = objects[1];
  ASSERT_EQ(b->vertex_count, 3);
  ASSERT_EQ(b->face_count, 1);
  EXPECT_EQ(mesh_texcoord_count(b->texcoord_blocks), 3);
  expect_position(b, 1, 6, 5, 5);
  expect_face(b, 0, 2, 1, 0);
  float u, v;
  mesh_get_texcoord(b->texcoord_blocks, 2, &u, &v);
  EXPECT_EQ(u, 0.0f);
  EXPECT_EQ(v, 1.0f);
  ASSERT_EQ(a->vertex_count, 3);
  ASSERT_EQ(a->face_count, 1);  // its nested smoothing chunk is no face
  EXPECT_EQ(a->texcoord_blocks, nullptr);
  expect_position(a, 1, 1, 0, 0);
  expect_face(a, 0, 0, 1, 2);
}

// A texture list with count 0 still sets the flag, yet it creates no texcoord blocks.
TEST(Read3ds, EmptyTextureListSetsTheFlag) {
  const ReadResult r = read_fixture(
      one_mesh_file(cat({chunk(CHUNK_POINT_ARRAY, points({0, 0, 0})), chunk(CHUNK_TEXTURE_VERTICES, pairs({}))})));
  EXPECT_EQ(r.status, READ_OK);
  EXPECT_EQ(r.flag, 1);
  ASSERT_NE(r.store.object_list, nullptr);
  EXPECT_EQ(r.store.object_list->texcoord_blocks, nullptr);
  EXPECT_EQ(r.store.object_list->vertex_count, 1);
}

// Chunks the walk must not read into: their bytes would otherwise add points
// or objects.
TEST(Read3ds, WalkPassesOverWhatItDoesNotRead) {
  // Two points that would change a vertex count from 3 if the walk read into the chunk holding
  // them.
  const Bytes decoy_points = chunk(CHUNK_POINT_ARRAY, points({9, 9, 9, 8, 8, 8}));
  const Bytes triangle = chunk(CHUNK_POINT_ARRAY, points(triangle_object().positions));
  const Bytes second_object =
      chunk(CHUNK_NAMED_OBJECT, named("B", chunk(CHUNK_TRIANGLE_MESH, chunk(CHUNK_POINT_ARRAY, points({1, 1, 1})))));
  // an unknown chunk that claims 1000 bytes and hides a whole object
  Bytes past_end;
  put_u16le(past_end, 0xB000);
  put_u32le(past_end, 1000);
  past_end = cat({past_end, second_object});

  struct Case {
    const char* name;
    Bytes file;
    std::vector<int> vertex_counts;  // list order
  };
  // In "second main chunk walked", B (1 point) is listed before A because the list runs newest
  // first. In the last case the point array follows main at the top level, yet it lands in mesh A,
  // the current mesh, because the walk is flat. A count of 3 rather than 6 shows it was read once.
  const Case cases[] = {
      {"unknown chunk skipped whole", one_mesh_file(cat({triangle, chunk(0x4170, decoy_points)})), {3}},
      {"face array's nested chunks passed over",
       one_mesh_file(cat({triangle, chunk(CHUNK_FACE_ARRAY, cat({faces({0, 1, 2}), decoy_points}))})),
       {3}},
      {"second main chunk walked",
       cat({one_mesh_file(triangle), chunk(CHUNK_MAIN, chunk(CHUNK_EDITOR, second_object))}),
       {1, 3}},
      {"chunk running past the end of the file ends the walk", cat({one_mesh_file(triangle), past_end}), {3}},
      {"last chunk of the file read once", cat({one_mesh_file(Bytes{}), triangle}), {3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ReadResult r = read_fixture(c.file);
    EXPECT_EQ(r.status, READ_OK);
    std::vector<int> counts;
    for (const MeshObject* o : listed_objects(r.store)) counts.push_back(o->vertex_count);
    EXPECT_EQ(counts, c.vertex_counts);
  }
}

// The nine reals form three points. Each coordinate is taken straight from the first vertex block,
// not through mesh_get_vertex, and compared as bits.
TEST(Read3ds, PositionsReachTheStoreBitForBit) {
  const std::uint32_t bits[] = {
      0x7FC00001,  // quiet NaN with a payload
      0xFFBADBAD,  // negative NaN
      0x7F800001,  // signalling NaN
      0x80000000,  // -0.0
      0x00000001,  // smallest denormal
      0x807FFFFF,  // largest negative denormal
      0x7F800000,  // infinity
      0xFF7FFFFF,  // lowest finite
      0x3F800001,  // just above 1.0
  };
  std::vector<float> values;
  for (std::uint32_t b : bits) values.push_back(float_from_bits(b));
  const ReadResult r = read_fixture(one_mesh_file(chunk(CHUNK_POINT_ARRAY, points(values))));
  ASSERT_EQ(r.status, READ_OK);
  ASSERT_NE(r.store.object_list, nullptr);
  ASSERT_EQ(r.store.object_list->vertex_count, 3);
  for (int i = 0; i < 9; ++i) {
    SCOPED_TRACE(i);
    // i / 3 picks the point and i % 3 the axis. For example, i = 7 is point 2's y, which must hold
    // 0xFF7FFFFF.
    const Vector3& p = r.store.object_list->vertex_blocks->positions[i / 3];
    const float stored = i % 3 == 0 ? p.x : (i % 3 == 1 ? p.y : p.z);
    EXPECT_EQ(bits_of(stored), bits[i]);
  }
}

// Larger than the reader's 64 KiB buffer, so entries straddle refills.
TEST(Read3ds, LargeFileReadsBackExactly) {
  const BuildObject sphere = make_sphere("S", 60, 100, 3.0f, true);
  const Bytes file = build_3ds({sphere, make_fan("F", 10, 1.0f, false)});
  ASSERT_GT(file.size(), 3u * 65536u);
  const ReadResult r = read_fixture(file);
  ASSERT_EQ(r.status, READ_OK);
  EXPECT_EQ(r.flag, 1);
  const auto objects = listed_objects(r.store);
  ASSERT_EQ(objects.size(), 2u);
  // The fan is the last object read, so it is objects[0] and the sphere is objects[1]. The flag of
  // 1 comes from the sphere's texture list.
  const MeshObject* s = objects[1];
  ASSERT_EQ(s->vertex_count, static_cast<int>(sphere.positions.size() / 3));
  ASSERT_EQ(s->face_count, static_cast<int>(sphere.faces.size() / 3));
  ASSERT_EQ(mesh_texcoord_count(s->texcoord_blocks), s->vertex_count);
  // Mismatches are counted over every vertex, pair and face, so one expectation covers the whole
  // sphere.
  int mismatches = 0;
  for (int i = 0; i < s->vertex_count; ++i) {
    float x, y, z, u, v;
    mesh_get_vertex(s->vertex_blocks, i, &x, &y, &z);
    mesh_get_texcoord(s->texcoord_blocks, i, &u, &v);
    mismatches += bits_of(x) != bits_of(sphere.positions[3 * i]) ||
                  bits_of(y) != bits_of(sphere.positions[3 * i + 1]) ||
                  bits_of(z) != bits_of(sphere.positions[3 * i + 2]) || bits_of(u) != bits_of(sphere.uvs[2 * i]) ||
                  bits_of(v) != bits_of(sphere.uvs[2 * i + 1]);
  }
  for (int i = 0; i < s->face_count; ++i) {
    std::uint32_t a, b, c;
    float nx, ny, nz;
    mesh_get_face(s->face_blocks, i, &a, &b, &c, &nx, &ny, &nz);
    mismatches += a != sphere.faces[3 * i] || b != sphere.faces[3 * i + 1] || c != sphere.faces[3 * i + 2];
  }
  EXPECT_EQ(mismatches, 0);
  EXPECT_EQ(objects[0]->vertex_count, fan_vertex_count(10));
}

// Reads every prefix of the file, lengths 0 through 218. For example, cut 19 leaves "A" without
// its NUL and fails, cut 20 ends right after the name and reads quietly, and cut 90 lands inside
// the smoothing chunk and is fine.
TEST(Read3ds, TruncationSweepFailsInsideFieldsOnly) {
  const Bytes full = two_object_file();
  ASSERT_EQ(full.size(), 218u);
  // Cuts in [from, to) end inside a header, an object name, a count or an
  // entry. Every other cut ends on a chunk boundary or inside a chunk the
  // walk seeks over, and reads quietly.
  struct Range {
    std::size_t from, to;
  };
  // Each upper bound is exclusive. For {203, 208}, cut 208 holds the unknown chunk's whole header,
  // and its missing data is only sought over.
  const Range failing[] = {
      {1, 6},      // main header
      {7, 12},     // editor header
      {13, 20},    // named object header and name "A"
      {21, 26},    // mesh header
      {27, 70},    // point array header, count, points
      {71, 86},    // face array header, count, face (not its nested chunk)
      {97, 104},   // named object "B"
      {105, 110},  // mesh header
      {111, 154},  // points
      {155, 186},  // texture list
      {187, 202},  // faces
      {203, 208},  // unknown chunk header (not its data)
  };
  for (std::size_t cut = 0; cut <= full.size(); ++cut) {
    SCOPED_TRACE(::testing::Message() << "cut at " << cut);
    ReadStatus expected = READ_OK;
    for (const Range& range : failing) {
      if (cut >= range.from && cut < range.to) expected = READ_ERR_READ;
    }
    const Bytes part(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(cut));
    EXPECT_EQ(read_fixture(part).status, expected);
  }
}

// Lengths 0 to 5 are shorter than the chunk's own 6-byte header. Only the smoothing chunk, which
// the walk never enters, tolerates them.
TEST(Read3ds, ChunkLengthBelowSixFails) {
  const Bytes full = two_object_file();
  struct Case {
    std::size_t offset;
    std::uint16_t id;
    ReadStatus expected;
  };
  const Case cases[] = {
      {0, CHUNK_MAIN, READ_ERR_READ},
      {6, CHUNK_EDITOR, READ_ERR_READ},
      {12, CHUNK_NAMED_OBJECT, READ_ERR_READ},
      {20, CHUNK_TRIANGLE_MESH, READ_ERR_READ},
      {26, CHUNK_POINT_ARRAY, READ_ERR_READ},
      {70, CHUNK_FACE_ARRAY, READ_ERR_READ},
      {86, CHUNK_SMOOTH_GROUP, READ_OK},  // nested in a face array: never read
      {154, CHUNK_TEXTURE_VERTICES, READ_ERR_READ},
      {186, CHUNK_FACE_ARRAY, READ_ERR_READ},
      {202, CHUNK_LOCAL_AXES, READ_ERR_READ},
  };
  for (const Case& c : cases) {
    // Guards the offsets: if two_object_file changes its layout, the case stops with "fixture
    // moved" instead of patching the wrong bytes.
    ASSERT_EQ(full[c.offset] | (full[c.offset + 1] << 8), c.id) << "fixture moved";
    for (std::uint32_t length = 0; length < 6; ++length) {
      SCOPED_TRACE(::testing::Message() << "chunk at " << c.offset << ", length " << length);
      EXPECT_EQ(read_fixture(with_u32(full, c.offset + 2, length)).status, c.expected);
    }
  }
}

// Entries must fit inside their own chunk's length, not merely inside the file. For example,
// with_u16(full, 32, 4) asks for a fourth point 12 bytes past the point array's 44, and lengths 7
// and 6 leave no room even for the count.
TEST(Read3ds, CountsReachingPastTheirChunkFail) {
  const Bytes full = two_object_file();
  struct Case {
    const char* name;
    Bytes file;
    ReadStatus expected;
  };
  // In the last case, two faces span bytes 78..93. They run over the smoothing chunk's header but
  // stay inside the face array, which ends at 96.
  const Case cases[] = {
      {"point count one too many", with_u16(full, 32, 4), READ_ERR_READ},
      {"face count one too many", with_u16(full, 192, 2), READ_ERR_READ},
      {"texture count one too many", with_u16(full, 160, 4), READ_ERR_READ},
      {"texture count 65535", with_u16(full, 160, 0xFFFF), READ_ERR_READ},
      {"point array one byte short of its points", with_u32(full, 28, 43), READ_ERR_READ},
      {"face array one byte short of its faces", with_u32(full, 188, 15), READ_ERR_READ},
      {"texture list one byte short of its pairs", with_u32(full, 156, 31), READ_ERR_READ},
      {"point array too short for its count", with_u32(full, 28, 7), READ_ERR_READ},
      {"face array too short for its count", with_u32(full, 188, 6), READ_ERR_READ},
      // the second face lies in the nested chunk, still inside the face array
      {"faces up to the chunk end", with_u16(full, 76, 2), READ_OK},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(read_fixture(c.file).status, c.expected);
  }
}

// The same data chunk fails directly under a named object and reads fine under a triangle mesh, so
// points, faces and pairs each need a mesh to go into.
TEST(Read3ds, DataBeforeAnyTriangleMeshFails) {
  struct Case {
    const char* name;
    Bytes data_chunk;
  };
  const Case cases[] = {
      {"points", chunk(CHUNK_POINT_ARRAY, points({1, 2, 3}))},
      {"faces", chunk(CHUNK_FACE_ARRAY, faces({0, 0, 0}))},
      {"texture pairs", chunk(CHUNK_TEXTURE_VERTICES, pairs({0.5f, 0.5f}))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes loose = chunk(CHUNK_MAIN, chunk(CHUNK_EDITOR, chunk(CHUNK_NAMED_OBJECT, named("A", c.data_chunk))));
    EXPECT_EQ(read_fixture(loose).status, READ_ERR_READ);
    EXPECT_EQ(read_fixture(one_mesh_file(c.data_chunk)).status, READ_OK);
  }
}

TEST(Read3ds, NameWithoutItsEndFails) {
  // Length 9 is the header plus "BOX" with no NUL, and the file ends there, so the name never
  // ends.
  Bytes name_only;
  put_u16le(name_only, CHUNK_NAMED_OBJECT);
  put_u32le(name_only, 9);
  for (char ch : std::string("BOX")) name_only.push_back(static_cast<unsigned char>(ch));
  EXPECT_EQ(read_fixture(cat({hex_bytes(TRIANGLE_3DS_HEX), name_only})).status, READ_ERR_READ);
}

}  // namespace
