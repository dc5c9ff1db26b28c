// QZM writer: the file bytes for stores filled by hand, with normals set
// directly, so that only the writer's encodings are under test.
#include "writer/qzm_writer.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <limits>
#include <vector>

#include "mesh/mesh_store.h"
#include "support/test_files.h"
#include "support/triangle.h"

namespace {

struct StoreObject {
  std::vector<float> positions;      // x, y, z per vertex
  std::vector<std::uint16_t> faces;  // a, b, c per face
  std::vector<float> uvs;            // u, v per pair; may be fewer pairs than vertices
  Vector3 normal{0.0f, 0.0f, 1.0f};  // every face and vertex normal
};

// A store of the objects created in the order given, so the last one heads the list.
MeshStore fill_store(const std::vector<StoreObject>& objects) {
  MeshStore store;
  for (const StoreObject& o : objects) {
    MeshObject* object = mesh_new_object(&store);
    for (std::size_t i = 0; i < o.positions.size(); i += 3) {
      mesh_add_vertex(&store, o.positions[i], o.positions[i + 1], o.positions[i + 2]);
      mesh_set_vertex_normal(object->vertex_blocks, object->vertex_count - 1, o.normal.x, o.normal.y, o.normal.z);
    }
    for (std::size_t i = 0; i < o.faces.size(); i += 3) {
      mesh_add_face(&store, o.faces[i], o.faces[i + 1], o.faces[i + 2]);
      mesh_set_face_normal(object->face_blocks, object->face_count - 1, o.normal.x, o.normal.y, o.normal.z);
    }
    for (std::size_t i = 0; i < o.uvs.size(); i += 2) mesh_add_texcoord(&store, o.uvs[i], o.uvs[i + 1]);
  }
  return store;
}

struct Saved {
  SaveStatus status;
  Bytes bytes;
};

Saved save(const MeshStore& store, std::int32_t scale, int has_texture_coords) {
  ScratchDir dir;
  const SaveStatus status =
      write_model_file(store, dir.file("OUT.QZM").c_str(), scale, NORMAL_SCALE, has_texture_coords);
  Saved saved{status, {}};
  if (dir.exists("OUT.QZM")) saved.bytes = dir.read("OUT.QZM");
  // nothing but the output is left behind
  EXPECT_EQ(dir.list(), std::vector<std::string>{"OUT.QZM"});
  return saved;
}

Bytes slice(const Bytes& bytes, std::size_t offset, std::size_t count) {
  if (offset + count > bytes.size()) return {};
  return Bytes(bytes.begin() + static_cast<std::ptrdiff_t>(offset),
               bytes.begin() + static_cast<std::ptrdiff_t>(offset + count));
}

const StoreObject TRIANGLE{triangle_object().positions, triangle_object().faces, {}};

TEST(QzmWriter, WorkedExampleOneTriangle) {
  const MeshStore store = fill_store({TRIANGLE});
  const Saved saved = save(store, 100, 0);
  EXPECT_EQ(saved.status, SAVE_OK);
  EXPECT_EQ(hex_string(saved.bytes), hex_string(hex_bytes(TRIANGLE_QZM_S100_HEX)));
}

TEST(QzmWriter, WorkedExampleTwoObjectsClippedWithTextures) {
  const StoreObject q{{-400.0f, 0.5f, 0, 400.0f, 0, 0, 0, 300.0f, 0}, {0, 1, 2}, {0.0f, 0.0f, 1.0f, 0.0f, -0.5f, 1.5f}};
  const MeshStore store = fill_store({TRIANGLE, q});  // P first, so Q heads the list
  const Saved saved = save(store, 100, 1);
  EXPECT_EQ(saved.status, SAVE_CLIPPED);
  const Bytes expected = hex_bytes(
      "51 5A 4D 1F 00 06 00"
      "01 80 32 00 00 00  FF 7F 00 00 00 00  00 00 30 75 00 00"
      "00 00 00 00 00 00  64 00 00 00 00 00  00 00 64 00 00 00"
      "02 00  00 00 01 00 02 00  03 00 04 00 05 00"
      "00 00 00 00 00 01  00 00 00 00 00 01"
      "00 00 00 00 00 01  00 00 00 00 00 01  00 00 00 00 00 01"
      "00 00 00 00 00 01  00 00 00 00 00 01  00 00 00 00 00 01"
      "00 00 FF 00 81 7E  00 00 00 00 00 00");
  ASSERT_EQ(expected.size(), 117u);
  EXPECT_EQ(hex_string(saved.bytes), hex_string(expected));
}

TEST(QzmWriter, PositionRuleLimitsAndRounding) {
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    std::int32_t scale;
    float coordinate;
    std::uint16_t written;
    bool clipped;
  };
  const Case cases[] = {
      {1, 32767.0f, 0x7FFF, false},
      {1, 32768.0f, 0x7FFF, true},
      {1, -32767.0f, 0x8001, false},
      {1, -32767.5f, 0x8001, true},
      {1, -32768.0f, 0x8001, true},
      // 327.670013427734375 x 100 rounds to 32767.001953125 as a single
      {100, 327.67f, 0x7FFF, true},
      {100, -327.67f, 0x8001, true},
      // +-32767.00048828125: the single is 32767.0, but the lower limit is
      // tested before rounding
      {9, 3640.77783203125f, 0x7FFF, false},
      {9, -3640.77783203125f, 0x8001, true},
      // 9.9999997615814208984375 rounds to 10.0 before truncation
      {3, float_from_bits(0x40555555), 10, false},
      {100, 0.999f, 99, false},
      {100, -0.999f, 0xFF9D, false},
      {-2, 1.25f, 0xFFFE, false},
      {1, std::numeric_limits<float>::quiet_NaN(), 0x8001, true},
      {-2, std::numeric_limits<float>::quiet_NaN(), 0x8001, true},
      {1, inf, 0x7FFF, true},
      {1, -inf, 0x8001, true},
      {-2, inf, 0x8001, true},
      // products beyond the single range
      {32767, FLT_MAX, 0x7FFF, true},
      {32767, -FLT_MAX, 0x8001, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "scale " << c.scale << ", coordinate " << c.coordinate);
    const MeshStore store = fill_store({{{c.coordinate, 0, 0}, {}, {}}});
    const Saved saved = save(store, c.scale, 0);
    EXPECT_EQ(saved.status, c.clipped ? SAVE_CLIPPED : SAVE_OK);
    ASSERT_EQ(saved.bytes.size(), 9u + 12u);
    EXPECT_EQ(saved.bytes[7] | (saved.bytes[8] << 8), c.written);
  }
}

TEST(QzmWriter, NormalEncodings) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    Vector3 normal;
    const char* bytes;
  };
  const Case cases[] = {
      {{0.6f, 0.8f, 0.0f}, "99 00 CC 00 00 00"},
      {{-0.6f, -0.8f, 0.0f}, "67 FF 34 FF 00 00"},
      {{0.0f, 0.0f, -1.0f}, "00 00 00 00 00 FF"},
      {{0.0f, 0.0f, 0.0f}, "00 00 00 00 00 00"},
      {{-0.0f, -0.0f, -0.0f}, "00 00 00 00 00 00"},
      {{nan, 1.0f, nan}, "00 00 00 01 00 00"},
      // no limit: the low 16 bits of 51200 and -51200
      {{200.0f, -200.0f, 0.0f}, "00 C8 00 38 00 00"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    StoreObject object = TRIANGLE;
    object.normal = c.normal;
    const MeshStore store = fill_store({object});
    const Saved saved = save(store, 1, 0);
    ASSERT_EQ(saved.bytes.size(), 9u + 36u + 12u);
    EXPECT_EQ(hex_string(slice(saved.bytes, 33, 6)), hex_string(hex_bytes(c.bytes)));  // face
    EXPECT_EQ(hex_string(slice(saved.bytes, 51, 6)), hex_string(hex_bytes(c.bytes)));  // vertex 2
  }
}

TEST(QzmWriter, TextureByteEncodings) {
  struct Case {
    float value;
    unsigned char byte;
  };
  const Case cases[] = {
      {0.0f, 0x00}, {1.0f, 0xFF}, {0.5f, 0x7F},    {-0.5f, 0x81},
      {1.5f, 0x7E}, {2.0f, 0xFE}, {1000.0f, 0x18}, {-1000.0f, 0xE8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    StoreObject object = TRIANGLE;
    object.uvs = {c.value, 1.0f, 0.0f, c.value, 0.0f, 0.0f};
    const MeshStore store = fill_store({object});
    const Saved saved = save(store, 1, 1);
    ASSERT_EQ(saved.bytes.size(), 9u + 36u + 18u);
    EXPECT_EQ(hex_string(slice(saved.bytes, 57, 4)), hex_string(Bytes{c.byte, 0xFF, 0x00, c.byte}));
  }
}

TEST(QzmWriter, TexturePairsAreWrittenPerCornerWithTheObjectsOwnIndices) {
  // vertex 0 is a corner of all three faces, vertex 3 of two
  const StoreObject textured{{0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0},
                             {0, 1, 2, 3, 0, 1, 0, 3, 0},
                             {1.0f, 0.5f, 0.5f, 1.0f, 0.0f, 0.0f, 2.0f, -0.5f}};
  // created last, so it comes first and gives the textured object a base of 3
  const MeshStore store = fill_store({textured, TRIANGLE});
  const Saved saved = save(store, 1, 1);
  ASSERT_EQ(saved.bytes.size(), 9u + 12u * 7 + 18u * 4);
  EXPECT_EQ(hex_string(slice(saved.bytes, 9 + 12 * 7 + 12 * 4, 24)), hex_string(hex_bytes("00 00 00 00 00 00"
                                                                                          "FF 7F 7F FF 00 00"
                                                                                          "FE 81 FF 7F 7F FF"
                                                                                          "FF 7F FE 81 FF 7F")));
}

TEST(QzmWriter, MissingTexturePairsReadAsZero) {
  struct Case {
    int pairs;  // pairs stored, each (1.0, 0.5), for 300 vertices
    std::vector<std::uint16_t> face;
    const char* bytes;
  };
  const Case cases[] = {
      {1, {0, 1, 2}, "FF 7F 00 00 00 00"},
      {256, {255, 256, 0}, "FF 7F 00 00 FF 7F"},  // a whole block, none after it
      {257, {256, 257, 299}, "FF 7F 00 00 00 00"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pairs);
    StoreObject object;
    object.positions.assign(300 * 3, 0.0f);
    object.faces = c.face;
    for (int i = 0; i < c.pairs; ++i) object.uvs.insert(object.uvs.end(), {1.0f, 0.5f});
    const MeshStore store = fill_store({object});
    const Saved saved = save(store, 1, 1);
    ASSERT_EQ(saved.bytes.size(), 9u + 12u * 300 + 18u);
    EXPECT_EQ(hex_string(slice(saved.bytes, 9 + 12 * 300 + 12, 6)), hex_string(hex_bytes(c.bytes)));
  }
}

TEST(QzmWriter, EmptyStoreGivesNineBytes) {
  const MeshStore store = fill_store({});
  Saved saved = save(store, 1, 0);
  EXPECT_EQ(saved.status, SAVE_OK);
  EXPECT_EQ(hex_string(saved.bytes), hex_string(hex_bytes("51 5A 4D 0F 00 00 00 00 00")));
  saved = save(store, 1, 1);
  EXPECT_EQ(saved.status, SAVE_OK);
  EXPECT_EQ(hex_string(saved.bytes), hex_string(hex_bytes("51 5A 4D 1F 00 00 00 00 00")));
}

TEST(QzmWriter, LargestModelCountsAndIndices) {
  StoreObject first;  // read first, listed last: its face is rebased by 65000
  first.positions.assign(535 * 3, 0.0f);
  first.faces = {532, 533, 534};
  StoreObject second;
  second.positions.assign(65000 * 3, 0.0f);
  second.faces = {0, 1, 64999};
  const MeshStore store = fill_store({first, second});
  const Saved saved = save(store, 1, 0);
  EXPECT_EQ(saved.status, SAVE_OK);
  const std::size_t faces_at = 7 + 6 * 65535;
  ASSERT_EQ(saved.bytes.size(), 9u + 12u * 65535 + 12u * 2);
  EXPECT_EQ(hex_string(slice(saved.bytes, 5, 2)), "FF FF ");
  EXPECT_EQ(hex_string(slice(saved.bytes, faces_at, 14)),
            hex_string(hex_bytes("02 00  00 00 01 00 E7 FD  FC FF FD FF FE FF")));
}

// The grid figures counted in the writer's pass, for a file, for bytes and by
// the pass of their own, which must agree with one another and with the bytes
// written. Each object's faces index its own vertices: the face of P past its
// third vertex names none (though Q's vertices come first in the file).
TEST(QzmWriter, GridFiguresFromTheWritersPass) {
  const StoreObject p{{0, 0, 0, 1.0f, 0, 0, 0, 0.5f, 0}, {0, 1, 2, 0, 1, 3}, {}};
  const StoreObject q{{0, 0, 0, 2.0f, 0, 0, 4.0f, 0, 0, 0, 3.0f, 0}, {0, 1, 2, 0, 1, 3}, {}};
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const StoreObject with_nan{{0, 0, 0, 1.0f, 0, 0, nan, 1.0f, 0}, {0, 1, 2}, {}};
  const StoreObject thin{{0, 0, 0, 1000.0f, 0, 0, 0, 1e-4f, 0}, {0, 1, 2, 2, 1, 0}, {}};
  struct Case {
    const char* name;
    std::vector<StoreObject> objects;
    std::int32_t scale;
    std::uint64_t with_area, lost_area;
  };
  const std::vector<Case> cases = {
      {"P's sliver lost at scale 1", {p, q}, 1, 2, 1},
      {"kept at scale 100", {p, q}, 100, 2, 0},
      {"NaN: an area, and on the grid where it clips", {with_nan}, 1, 1, 0},
      {"both windings lost while clipped", {thin}, 100, 2, 2},
      {"no objects", {}, 1, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const MeshStore store = fill_store(c.objects);
    ScratchDir dir;
    GridFigures from_file{7, 7};
    write_model_file(store, dir.file("OUT.QZM").c_str(), c.scale, NORMAL_SCALE, 0, true, nullptr, &from_file);
    std::vector<unsigned char> bytes;
    GridFigures from_bytes{7, 7};
    write_model_bytes(store, &bytes, c.scale, NORMAL_SCALE, 0, &from_bytes);
    const GridFigures alone = measure_grid_figures(store, c.scale);
    for (const GridFigures& figures : {from_file, from_bytes, alone}) {
      EXPECT_EQ(figures.faces_with_area, c.with_area);
      EXPECT_EQ(figures.faces_lost_area, c.lost_area);
    }
    // counting changes no byte
    std::vector<unsigned char> plain;
    write_model_bytes(store, &plain, c.scale, NORMAL_SCALE, 0);
    EXPECT_EQ(bytes, plain);
    EXPECT_EQ(hex_string(dir.read("OUT.QZM")), hex_string(plain));
  }
}

}  // namespace
