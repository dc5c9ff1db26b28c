// Small glTF 2.0 documents for the Assimp reader's tests: one JSON text with
// its buffer inline as a base64 data URI, or a binary .glb.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

struct GltfMesh {
  std::vector<float> positions;        // x, y, z per vertex
  std::vector<std::uint16_t> indices;  // empty: the primitive is not indexed
  std::vector<float> uvs;              // u, v per vertex as glTF stores them (v from the top)
  int mode = 4;                        // 4 triangles, 1 lines, 0 points
};

inline std::string base64(const std::vector<unsigned char>& bytes) {
  static const char* const digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    const std::uint32_t n = (std::uint32_t{bytes[i]} << 16) |
                            (i + 1 < bytes.size() ? std::uint32_t{bytes[i + 1]} << 8 : 0u) |
                            (i + 2 < bytes.size() ? std::uint32_t{bytes[i + 2]} : 0u);
    out += digits[(n >> 18) & 63];
    out += digits[(n >> 12) & 63];
    out += i + 1 < bytes.size() ? digits[(n >> 6) & 63] : '=';
    out += i + 2 < bytes.size() ? digits[n & 63] : '=';
  }
  return out;
}

// nodes_json is the "nodes" array's text; roots the scene's node list, e.g. "[0, 1]".
// With bin, the buffer goes there (a .glb's binary chunk) instead of a data URI.
inline std::string gltf_text(const std::vector<GltfMesh>& meshes, const std::string& nodes_json,
                             const std::string& roots, std::vector<unsigned char>* bin = nullptr) {
  std::vector<unsigned char> buffer;
  std::string views, accessors, mesh_list;
  int count = 0;
  // one buffer view and accessor per array; returns the accessor's index
  auto add = [&](const void* data, std::size_t size, int component, const char* type, std::size_t elements,
                 const std::string& extra) {
    while (buffer.size() % 4 != 0) buffer.push_back(0);
    const std::size_t offset = buffer.size();
    buffer.resize(offset + size);
    std::memcpy(buffer.data() + offset, data, size);
    if (count > 0) {
      views += ",";
      accessors += ",";
    }
    views += "{\"buffer\":0,\"byteOffset\":" + std::to_string(offset) + ",\"byteLength\":" + std::to_string(size) + "}";
    accessors += "{\"bufferView\":" + std::to_string(count) + ",\"componentType\":" + std::to_string(component) +
                 ",\"count\":" + std::to_string(elements) + ",\"type\":\"" + type + "\"" + extra + "}";
    return count++;
  };
  for (const GltfMesh& mesh : meshes) {
    float lo[3] = {1e30f, 1e30f, 1e30f}, hi[3] = {-1e30f, -1e30f, -1e30f};
    for (std::size_t i = 0; i < mesh.positions.size(); ++i) {
      lo[i % 3] = std::min(lo[i % 3], mesh.positions[i]);
      hi[i % 3] = std::max(hi[i % 3], mesh.positions[i]);
    }
    const std::string bounds = ",\"min\":[" + std::to_string(lo[0]) + "," + std::to_string(lo[1]) + "," +
                               std::to_string(lo[2]) + "],\"max\":[" + std::to_string(hi[0]) + "," +
                               std::to_string(hi[1]) + "," + std::to_string(hi[2]) + "]";
    const int position =
        add(mesh.positions.data(), mesh.positions.size() * 4, 5126, "VEC3", mesh.positions.size() / 3, bounds);
    std::string primitive =
        "{\"mode\":" + std::to_string(mesh.mode) + ",\"attributes\":{\"POSITION\":" + std::to_string(position);
    if (!mesh.uvs.empty()) {
      primitive += ",\"TEXCOORD_0\":" +
                   std::to_string(add(mesh.uvs.data(), mesh.uvs.size() * 4, 5126, "VEC2", mesh.uvs.size() / 2, ""));
    }
    primitive += "}";
    if (!mesh.indices.empty()) {
      primitive += ",\"indices\":" + std::to_string(add(mesh.indices.data(), mesh.indices.size() * 2, 5123, "SCALAR",
                                                        mesh.indices.size(), ""));
    }
    primitive += "}";
    if (!mesh_list.empty()) mesh_list += ",";
    mesh_list += "{\"primitives\":[" + primitive + "]}";
  }
  std::string uri;
  if (bin != nullptr) {
    *bin = buffer;
  } else {
    uri = ",\"uri\":\"data:application/octet-stream;base64," + base64(buffer) + "\"";
  }
  return "{\"asset\":{\"version\":\"2.0\"},\"scene\":0,\"scenes\":[{\"nodes\":" + roots + "}],\"nodes\":" + nodes_json +
         ",\"meshes\":[" + mesh_list + "],\"accessors\":[" + accessors + "],\"bufferViews\":[" + views +
         "],\"buffers\":[{\"byteLength\":" + std::to_string(buffer.size()) + uri + "}]}";
}

// A binary glTF: header, the JSON chunk, then bin as the binary chunk when
// there is one.
inline std::vector<unsigned char> glb_bytes(const std::string& json, const std::vector<unsigned char>& bin = {}) {
  std::vector<unsigned char> out;
  auto u32 = [&out](std::size_t value) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<unsigned char>((value >> (8 * i)) & 0xFF));
  };
  const std::size_t json_size = (json.size() + 3) / 4 * 4;
  const std::size_t bin_size = (bin.size() + 3) / 4 * 4;
  out.insert(out.end(), {'g', 'l', 'T', 'F'});
  u32(2);
  u32(12 + 8 + json_size + (bin.empty() ? 0 : 8 + bin_size));
  u32(json_size);
  out.insert(out.end(), {'J', 'S', 'O', 'N'});
  out.insert(out.end(), json.begin(), json.end());
  out.resize(20 + json_size, ' ');
  if (!bin.empty()) {
    u32(bin_size);
    out.insert(out.end(), {'B', 'I', 'N', 0});
    out.insert(out.end(), bin.begin(), bin.end());
    out.resize(out.size() + bin_size - bin.size(), 0);
  }
  return out;
}
