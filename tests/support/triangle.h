// The one-triangle model the tests share, in every form they need: the
// model, its .3DS bytes, its .ASC text and the QZM bytes the converter writes.
#pragma once

#include <cstdint>
#include <string>

#include "model_builder.h"
#include "support/test_files.h"

// (0,0,0), (1,0,0), (0,1,0) and the face (0, 1, 2); no texture coordinates.
inline BuildObject triangle_object(const std::string& name = "TRI") {
  return BuildObject{name, {0, 0, 0, 1, 0, 0, 0, 1, 0}, {0, 1, 2}, {}};
}

// The same three vertices with the face (0, 1, 2) given faces times.
inline BuildObject repeated_triangle(const std::string& name, int faces) {
  BuildObject object = triangle_object(name);
  object.faces.clear();
  for (int i = 0; i < faces; ++i) object.faces.insert(object.faces.end(), {0, 1, 2});
  return object;
}

inline Bytes triangle_3ds(const std::string& name = "TRI") { return build_3ds({triangle_object(name)}); }

inline std::string triangle_asc(const std::string& name = "TRI") { return build_asc({triangle_object(name)}); }

// The triangle named "A" as the smallest .3DS file, counted by hand: only
// the chunks a reader needs, where triangle_3ds also writes version,
// smoothing and axis chunks. 86 bytes.
inline const char* const TRIANGLE_3DS_HEX =
    "4D 4D 56 00 00 00"        // main chunk, length 86
    "3D 3D 50 00 00 00"        // 3D editor, length 80
    "00 40 4A 00 00 00 41 00"  // named object, length 74, name "A"
    "00 41 42 00 00 00"        // triangle mesh, length 66
    "10 41 2C 00 00 00 03 00"  // point array, length 44, 3 points
    "00 00 00 00 00 00 00 00 00 00 00 00"
    "00 00 80 3F 00 00 00 00 00 00 00 00"
    "00 00 00 00 00 00 80 3F 00 00 00 00"
    "20 41 10 00 00 00 01 00"  // face array, length 16, 1 face
    "00 00 01 00 02 00 00 00";

// The QZM file of the triangle with its written positions (after scale and
// centering) at (x0, y0), (x1, y1), (x2, y2), z always 0. The face normal is
// (0, 0, 1), so every normal is written as (0, 0, 256).
inline Bytes triangle_qzm(std::int16_t x1, std::int16_t y1, std::int16_t x2, std::int16_t y2, std::int16_t x0 = 0,
                          std::int16_t y0 = 0) {
  Bytes out = hex_bytes("51 5A 4D 0F 00 03 00");
  for (int v : {int{x0}, int{y0}, 0, int{x1}, int{y1}, 0, int{x2}, int{y2}, 0}) {
    put_u16le(out, static_cast<std::uint16_t>(v));
  }
  for (int v : {1, 0, 1, 2}) put_u16le(out, static_cast<std::uint16_t>(v));  // count, face
  for (int i = 0; i < 4; ++i) {                                              // face normal, three vertex normals
    for (int v : {0, 0, 256}) put_u16le(out, static_cast<std::uint16_t>(v));
  }
  return out;
}

// The same at scale s without centering: (0,0), (s,0), (0,s).
inline Bytes triangle_qzm_scaled(std::int16_t s) { return triangle_qzm(s, 0, 0, s); }

// triangle_qzm_scaled(100) worked out by hand, field by field. 57 bytes.
inline const char* const TRIANGLE_QZM_S100_HEX =
    "51 5A 4D 0F 00 03 00"
    "00 00 00 00 00 00  64 00 00 00 00 00  00 00 64 00 00 00"
    "01 00 00 00 01 00 02 00"
    "00 00 00 00 00 01"
    "00 00 00 00 00 01  00 00 00 00 00 01  00 00 00 00 00 01";
