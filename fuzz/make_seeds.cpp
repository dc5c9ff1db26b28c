// Writes the committed seed corpora: valid files of each format and the
// malformed classes the readers must turn into a clean error.
//   c++ -std=c++20 -Itools/modelgen -Itests fuzz/make_seeds.cpp
//       tools/modelgen/model_builder.cpp -o make_seeds && ./make_seeds fuzz/corpus
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "assimp/gltf_fixture.h"
#include "model_builder.h"

using Bytes = std::vector<unsigned char>;

namespace {

std::string root;
int convert_seeds = 0;

void save(const std::string& harness, const std::string& name, const Bytes& bytes) {
  std::filesystem::create_directories(root + "/" + harness);
  if (bytes.size() > 4096) {
    std::fprintf(stderr, "seed %s is too big\n", name.c_str());
    std::exit(1);
  }
  write_file(root + "/" + harness + "/" + name, bytes);
}

// Every reader seed also seeds the whole conversion, with options cycling
// through formats, centering and the scale table.
void seed(bool asc, const std::string& name, const Bytes& bytes) {
  save(asc ? "fuzz_read_asc" : "fuzz_read_3ds", name, bytes);
  const int n = convert_seeds++;
  Bytes options{static_cast<unsigned char>((asc ? 1 : 0) | (n % 2 ? 2 : 0) | 4), static_cast<unsigned char>(n % 10), 0};
  options.insert(options.end(), bytes.begin(), bytes.end());
  save("fuzz_convert", name, options);
}

void seed_3ds(const std::string& name, const Bytes& bytes) { seed(false, name + ".3ds", bytes); }
void seed_asc(const std::string& name, const std::string& text) {
  seed(true, name + ".asc", Bytes(text.begin(), text.end()));
}

Bytes chunk(std::uint16_t id, const Bytes& payload) {
  Bytes out;
  append_chunk(out, id, payload);
  return out;
}

Bytes cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}

Bytes points(const std::vector<float>& xyz, std::uint16_t count) {
  Bytes payload;
  put_u16le(payload, count);
  for (float v : xyz) put_f32le(payload, v);
  return chunk(0x4110, payload);
}

Bytes faces(const std::vector<std::uint16_t>& abc, std::uint16_t count, const Bytes& nested = {}) {
  Bytes payload;
  put_u16le(payload, count);
  for (std::size_t i = 0; i < abc.size(); i += 3) {
    for (std::size_t k = 0; k < 3; ++k) put_u16le(payload, abc[i + k]);
    put_u16le(payload, 0);
  }
  payload.insert(payload.end(), nested.begin(), nested.end());
  return chunk(0x4120, payload);
}

Bytes texcoords(const std::vector<float>& uv, std::uint16_t count) {
  Bytes payload;
  put_u16le(payload, count);
  for (float v : uv) put_f32le(payload, v);
  return chunk(0x4140, payload);
}

// main > editor > named object "A" > triangle mesh > parts
Bytes model(const Bytes& mesh_parts) {
  const Bytes named = cat({{'A', 0}, chunk(0x4100, mesh_parts)});
  return chunk(0x4D4D, chunk(0x3D3D, chunk(0x4000, named)));
}

const std::vector<float> TRIANGLE{0, 0, 0, 1, 0, 0, 0, 1, 0};

BuildObject box(bool with_uvs) {
  BuildObject object;
  object.name = "BOX";
  for (int i = 0; i < 8; ++i) {
    object.positions.insert(object.positions.end(), {i & 1 ? 1.0f : -1.0f, i & 2 ? 1.0f : -1.0f, i & 4 ? 1.0f : -1.0f});
    if (with_uvs) object.uvs.insert(object.uvs.end(), {i & 1 ? 1.0f : 0.0f, i & 2 ? 1.0f : 0.0f});
  }
  object.faces = {0, 2, 1, 1, 2, 3, 4, 5, 6, 5, 7, 6, 0, 1, 4, 1, 5, 4,
                  2, 6, 3, 3, 6, 7, 0, 4, 2, 2, 4, 6, 1, 3, 5, 3, 7, 5};
  return object;
}

BuildObject triangle(const std::string& name) {
  BuildObject object;
  object.name = name;
  object.positions = TRIANGLE;
  object.faces = {0, 1, 2};
  return object;
}

void seeds_3ds() {
  const Bytes tri = model(cat({points(TRIANGLE, 3), faces({0, 1, 2}, 1)}));  // 86 bytes
  seed_3ds("valid_triangle", tri);
  seed_3ds("valid_textured_box", build_3ds({box(true)}));
  seed_3ds("valid_two_objects", build_3ds({triangle("P"), box(true)}));
  seed_3ds("empty", {});
  // unknown chunks, a face array with nested chunks, an empty texture list,
  // fewer pairs than points, and a second main chunk behind the first
  Bytes smoothing;
  put_u32le(smoothing, 1);
  seed_3ds("extras", cat({model(cat({points(TRIANGLE, 3), chunk(0x4160, Bytes(48, 0)), texcoords({0.5f, 0.5f}, 1),
                                     texcoords({}, 0), faces({0, 1, 2}, 1, chunk(0x4150, smoothing))})),
                          chunk(0xB000, Bytes(10, 0xEE)), tri}));

  // cut inside a header, the object name, a count, a point, a face
  for (std::size_t cut : {3u, 19u, 33u, 50u, 80u}) {
    seed_3ds("truncated_at_" + std::to_string(cut), Bytes(tri.begin(), tri.begin() + cut));
  }
  // the point array's length below a header's size
  for (std::uint32_t length = 0; length < 6; ++length) {
    Bytes bad = tri;
    bad[28] = static_cast<unsigned char>(length);  // point chunk at 26, its length at 28
    seed_3ds("chunk_length_" + std::to_string(length), bad);
  }
  seed_3ds("count_lies_points", model(cat({points(TRIANGLE, 4), faces({0, 1, 2}, 1)})));
  seed_3ds("count_lies_faces", model(cat({points(TRIANGLE, 3), faces({0, 1, 2}, 65535)})));
  seed_3ds("count_lies_texcoords", model(cat({points(TRIANGLE, 3), texcoords({0, 0}, 3), faces({0, 1, 2}, 1)})));
  seed_3ds("data_before_mesh", cat({points(TRIANGLE, 3), tri}));
  seed_3ds("missing_vertex", model(cat({points(TRIANGLE, 3), faces({0, 1, 5}, 1)})));
  Bytes many;
  for (int i = 0; i < 30; ++i) many = cat({many, points({float(i), float(i * i), 1}, 1)});
  seed_3ds("many_point_arrays", model(cat({many, faces({0, 1, 2, 27, 28, 29}, 2)})));
  Bytes past_end = cat({tri, chunk(0xB000, {1, 2, 3})});
  past_end[88] = past_end[89] = past_end[90] = past_end[91] = 0xFF;  // length 0xFFFFFFFF
  seed_3ds("chunk_past_end", past_end);
}

std::string crlf(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

void seeds_asc() {
  const std::string tri = build_asc({triangle("TRI")});
  seed_asc("valid_triangle", tri);
  seed_asc("valid_textured_box", build_asc({box(true)}));
  seed_asc("valid_two_objects", build_asc({triangle("P"), box(true)}));
  seed_asc("crlf", crlf(build_asc({box(true)})));
  const std::string vertex0 = "Vertex 0: X:0 Y:0 Z:0\n";
  const std::string vertices = vertex0 + "Vertex 1: X:1 Y:0 Z:0\nVertex 2: X:0 Y:1 Z:0\n";
  const std::string face0 = "Face 0: A:0 B:1 C:2\n";
  const auto header = [](const std::string& v, const std::string& f) {
    return "Tri-mesh, Vertices: " + v + "     Faces: " + f + "\n";
  };
  seed_asc("ctrl_z_inside_line", header("3", "1") + "Vertex 0: X:0 \x1aY:0 Z:0\n" + vertices + face0);
  seed_asc("ctrl_z_line_start", header("3", "1") + vertices + "\x1a" + face0);
  seed_asc("huge_face_count", header("3", "2000000000") + vertices + face0);
  seed_asc("huge_vertex_count", header("2000000000", "1") + vertices);
  seed_asc("count_1e10", header("1e10", "1e10") + vertices + face0);
  seed_asc("count_fraction", header("2.9", "-1") + vertices + face0);
  seed_asc("missing_faces_label", "Tri-mesh, Vertices: 3\n" + vertices + face0);
  seed_asc("missing_z_label", header("3", "1") + "Vertex 0: X:0 Y:0\n" + vertices + face0);
  seed_asc("missing_vertex_line", header("3", "1") + vertex0 + face0);
  seed_asc("long_header", "Tri-mesh, Vertices: 3" + std::string(60, ' ') + "Faces: 1\n" + vertices + face0);
  seed_asc("borrowed_vertex", header("4", "0") + vertices + header("4", "0") + vertices + "Vertex 3: X:5 Y:5 Z:5\n");
  seed_asc("range_errors", header("3", "1") + "Vertex 0: X:1e400 Y:1e-400 Z:1e-50\n" +
                               "Vertex 1: X:1e40 Y:0 Z:0 U:5 V:\n" + "Vertex 2: Z:0 Y:1 X:inf V:0.5\n" + face0);
  seed_asc("negative_corner", header("3", "1") + vertices + "Face 0: A:-1 B:1 C:2\n");
  seed_asc("several_tags_one_line",
           header("3", "2") + "Vertex 0: Vertex 1: Vertex 2: X:1 Y:2 Z:3\n" + "Face 0: Face 1: A:0 B:1 C:2\n");
}

// A QZM file: positions on a small grid, faces as given, normals that count
// up so that a value read from the wrong offset shows.
Bytes qzm(std::uint16_t flags, std::uint16_t vertices, const std::vector<std::uint16_t>& abc) {
  const auto faces_count = static_cast<std::uint16_t>(abc.size() / 3);
  Bytes out{'Q', 'Z', 'M'};
  put_u16le(out, flags);
  put_u16le(out, vertices);
  for (int i = 0; i < 3 * vertices; ++i) put_u16le(out, static_cast<std::uint16_t>((i % 5) * 100 - 200));
  put_u16le(out, faces_count);
  for (std::uint16_t index : abc) put_u16le(out, index);
  for (int i = 0; i < 3 * (faces_count + vertices); ++i) put_u16le(out, static_cast<std::uint16_t>(i * 37 - 256));
  if (flags & 0x0010) {
    for (int i = 0; i < 6 * faces_count; ++i) out.push_back(static_cast<unsigned char>(i * 51));
  }
  return out;
}

void seeds_qzm() {
  const auto seed_qzm = [](const std::string& name, const Bytes& bytes) {
    save("fuzz_read_qzm", name + ".qzm", bytes);
  };
  const BuildObject cube = box(false);
  const Bytes tri = qzm(0x000F, 3, {0, 1, 2});
  seed_qzm("valid_triangle", tri);
  seed_qzm("valid_textured_box", qzm(0x001F, 8, cube.faces));
  seed_qzm("empty_model", qzm(0x000F, 0, {}));
  seed_qzm("empty", {});
  Bytes magic = tri;
  magic[2] = 'X';
  seed_qzm("wrong_magic", magic);
  Bytes flags = tri;
  flags[3] = 0x0E;
  seed_qzm("wrong_flags", flags);
  Bytes untextured = tri;
  untextured[3] = 0x1F;
  seed_qzm("texture_flag_without_texture", untextured);
  seed_qzm("short", Bytes(tri.begin(), tri.end() - 1));
  seed_qzm("cut_in_positions", Bytes(tri.begin(), tri.begin() + 12));
  Bytes long_file = tri;
  long_file.push_back(0);
  seed_qzm("long", long_file);
  seed_qzm("bad_face_index", qzm(0x000F, 3, {0, 1, 3}));
}

// Models for the Assimp harness, behind its two option bytes: byte 0 the
// format (0 OBJ, 1 glTF, 2 glb) and steps (4 crease split, 8 centering),
// byte 1 the crease angle and scale.
void seeds_assimp() {
  const auto seed_model = [](const std::string& name, unsigned char options, unsigned char angle, const Bytes& model) {
    Bytes bytes{options, angle};
    bytes.insert(bytes.end(), model.begin(), model.end());
    save("fuzz_read_assimp", name, bytes);
  };
  const auto text = [](const std::string& s) { return Bytes(s.begin(), s.end()); };
  seed_model("obj_triangle.obj", 0, 0,
             text("v 0 0 0\nv 1 0 0\nv 0 1 0\nvt 0 0\nvt 1 0\nvt 0 1\nvn 0 0 1\n"
                  "f 1/1/1 2/2/1 3/3/1\n"));
  // polygons, two objects, a face without pairs, points and lines
  seed_model("obj_objects.obj", 4 | 8, 100,
             text("o Quad\nv 0 0 0\nv 2 0 0\nv 2 1 0\nv 0 1 0\nvt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\n"
                  "f 1/1 2/2 3/3 4/4\nl 1 2 3\np 4\n"
                  "o Pentagon\nv 0 0 1\nv 2 0 1\nv 3 2 1\nv 1 3 1\nv -1 2 1\nf 5 6 7 8 9\nf -5 -4 -3\n"));
  // a material library that is missing: Assimp's memory reader served the
  // OBJ itself, whose texture line then crashed its material parser
  seed_model("obj_missing_material_library.obj", 0, 0,
             text("mtllib absent.mtl\nmap_bump x.png\nv 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n"));
  // one normal per side: corners join only within a side
  seed_model("obj_hard_cube.obj", 4, 60,
             text("v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nv 0 0 1\nv 1 0 1\nv 1 1 1\nv 0 1 1\n"
                  "vn 0 0 -1\nvn 0 0 1\nvn 0 -1 0\nvn 1 0 0\nvn 0 1 0\nvn -1 0 0\n"
                  "f 1//1 4//1 3//1 2//1\nf 5//2 6//2 7//2 8//2\nf 1//3 2//3 6//3 5//3\n"
                  "f 2//4 3//4 7//4 6//4\nf 3//5 4//5 8//5 7//5\nf 4//6 1//6 5//6 8//6\n"));

  // an indexed textured triangle, a strip of two, every corner apart, a line
  const std::vector<GltfMesh> meshes = {
      {{0, 0, 0, 1, 0, 0, 0, 1, 0}, {0, 1, 2}, {0, 0, 1, 0, 0, 1}, 4},
      {{0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0}, {0, 1, 2, 3}, {}, 5},
      {{0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 1, 0, 1, 0, 0, 1, 1, 0}, {}, {}, 4},
      {{0, 0, 0, 1, 1, 1}, {}, {}, 1},
  };
  // nested transforms; mirrored by a scale and by a matrix, and twice over
  const std::string nodes = R"([
{"name":"Root","translation":[1,2,3],"rotation":[0,0,0.7071068,0.7071068],"children":[1,2,3]},
{"name":"Plain","mesh":0},
{"name":"Mirror","scale":[-1,1,1],"mesh":1,"children":[4]},
{"name":"Matrix","matrix":[-2,0,0,0,0,1,0,0,0,0,1,0,5,0,0,1],"mesh":2},
{"name":"Twice","scale":[1,-1,1],"mesh":0,"children":[5]},
{"mesh":3}])";
  seed_model("gltf_nodes.gltf", 1, 0, text(gltf_text(meshes, nodes, "[0]")));
  seed_model("gltf_flat_scale_split.gltf", 1 | 4 | 8, 255,
             text(gltf_text({meshes[2], meshes[0]}, R"([{"mesh":0},{"mesh":1,"scale":[0,1,1]}])", "[0,1]")));
  Bytes bin;
  const std::string json = gltf_text(meshes, nodes, "[0]", &bin);
  seed_model("glb_nodes.glb", 2, 30, glb_bytes(json, bin));
  const std::string flat = gltf_text({meshes[1]}, R"([{"mesh":0,"scale":[1,1,-1]}])", "[0]", &bin);
  seed_model("glb_mirrored_strip.glb", 2 | 4 | 8, 128, glb_bytes(flat, bin));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_seeds CORPUS_DIR\n");
    return 2;
  }
  root = argv[1];
  seeds_3ds();
  seeds_asc();
  seeds_qzm();
  seeds_assimp();
  return 0;
}
