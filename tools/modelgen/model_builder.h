// Builds 3D Studio input files (binary .3DS and ASCII .ASC) from plain meshes,
// for tests, the bundled sample, fuzz seeds and benchmark models.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct BuildObject {
  std::string name;                  // object name (3DS named-object chunk, ASC "Named object:")
  std::vector<float> positions;      // x, y, z per vertex
  std::vector<std::uint16_t> faces;  // a, b, c per face
  std::vector<float> uvs;            // u, v per vertex; empty when the object has no mapping
};

// Little-endian byte appenders.
void put_u16le(std::vector<unsigned char>& out, std::uint16_t v);
void put_u32le(std::vector<unsigned char>& out, std::uint32_t v);
void put_f32le(std::vector<unsigned char>& out, float v);

// Appends one chunk: id, length (6 + payload size), then the payload.
void append_chunk(std::vector<unsigned char>& out, std::uint16_t id, const std::vector<unsigned char>& payload);

// Whole files. Objects are written in the order given.
std::vector<unsigned char> build_3ds(const std::vector<BuildObject>& objects);
std::string build_asc(const std::vector<BuildObject>& objects);
// The same meshes as today's formats: Wavefront OBJ (one group per object,
// v from the bottom) and binary glTF 2.0 (one node and mesh per object,
// indexed, v from the top as glTF counts it). Positions are written as they
// are (Up::as_is), or turned to Y up as an exporter from 3D Studio writes
// them, (x, y, z) -> (x, z, -y) (Up::y).
enum class Up { as_is, y };
std::vector<float> y_up_positions(std::vector<float> positions);  // x, y, z per vertex
std::string build_obj(const std::vector<BuildObject>& objects, Up up = Up::as_is);
std::vector<unsigned char> build_glb(const std::vector<BuildObject>& objects, Up up = Up::as_is);

// Ready-made meshes.
BuildObject make_sphere(const std::string& name, int rings, int segments, float radius, bool with_uvs);
BuildObject make_flat_shaded(const BuildObject& smooth, const std::string& name);
BuildObject make_fan(const std::string& name, int triangles, float radius, bool with_uvs);

// Sizes of the ready-made meshes, so that callers can hit exact totals.
// Sphere: two poles plus (rings - 1) rings of `segments` vertices;
// flat-shaded copy: 3 vertices per face; open fan: centre plus triangles + 1 rim vertices.
int sphere_vertex_count(int rings, int segments);
int sphere_face_count(int rings, int segments);
int fan_vertex_count(int triangles);

// A mesh past the 16-bit counts, for the simplifier's tests and benchmarks.
struct WideMesh {
  std::vector<float> positions;      // x, y, z per vertex
  std::vector<std::uint32_t> faces;  // a, b, c per face
  std::vector<float> uvs;            // u, v per vertex
};

// A UV sphere as textured exports write it: the column at u = 1 repeats the
// positions of the column at u = 0 (a texture seam), and each pole has one
// copy per segment with u at the middle of that segment.
// 2 * segments * (rings - 1) faces, (rings - 1) * (segments + 1) + 2 * segments vertices.
WideMesh make_seam_sphere(int rings, int segments, float radius);

// Moves every position of an object by (dx, dy, dz).
void translate_object(BuildObject& object, float dx, float dy, float dz);

// The bundled sample: a textured model of a few hundred faces.
std::vector<BuildObject> sample_model();
// Benchmark models: the largest legal model (65535 vertices, 65535 faces over
// three objects) and a medium one of about 8000 vertices.
std::vector<BuildObject> largest_model();
std::vector<BuildObject> medium_model();

bool write_file(const std::string& path, const std::string& bytes);
bool write_file(const std::string& path, const std::vector<unsigned char>& bytes);
