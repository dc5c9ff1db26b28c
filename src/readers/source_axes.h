// A source's axes and unit turned into 3D Studio's world (right +X, front
// -Y, up +Z, in meters), for every reader whose source stands otherwise:
// the sums in double, each coordinate rounded once to single at the end, so
// a chain of transforms does not round at every link.
#pragma once

#include <cstdint>

#include "mesh/mesh_store.h"  // Vector3
#include "mesh/real_convert.h"

struct Point3d {
  double x, y, z;
};

// Row-major affine transform; identity is kept apart so that the identity
// leaves a single exactly as it was (its sign of zero, a NaN's payload).
struct Affine {
  double m[3][4];
  bool identity;
};

Affine identity_affine();
// a * b: b applies first.
Affine product(const Affine& a, const Affine& b);
// Its determinant is negative: faces must turn their corner order round.
bool mirrors(const Affine& t);
// Inline: the readers apply it to every vertex.
inline Point3d applied(const Affine& t, const Point3d& p) {
  if (t.identity) return p;
  double out[3];
  for (int r = 0; r < 3; ++r) out[r] = t.m[r][0] * p.x + t.m[r][1] * p.y + t.m[r][2] * p.z + t.m[r][3];
  return Point3d{out[0], out[1], out[2]};
}
// Each coordinate rounded once to single.
inline Vector3 rounded(const Point3d& p) { return Vector3{to_single(p.x), to_single(p.y), to_single(p.z)}; }
// p moved by t: as it is under the identity, else applied and rounded once.
Vector3 placed(const Affine& t, const Vector3& p);

// An axis of the source's coordinates and its direction.
struct Axis {
  int index;  // 0 x, 1 y, 2 z
  int sign;   // 1 or -1
};

// Where a source's right, front and up point in its own coordinates; the
// front is the direction toward a viewer who faces the model's front.
struct AxisSystem {
  Axis right, front, up;
};

inline constexpr AxisSystem Y_UP{{0, 1}, {2, 1}, {1, 1}};   // (x, y, z) -> (x, -z, y)
inline constexpr AxisSystem Z_UP{{0, 1}, {1, -1}, {2, 1}};  // 3D Studio's own

// Where a source's front faces once its up axis is applied: QZM's own -Y,
// or a quarter or half turn about Z away from it.
enum class Forward : std::uint8_t { neg_y, pos_y, neg_x, pos_x };

// The change to 3D Studio's axes in meters; the identity for Z_UP in meters.
// forward turns the model about Z so that its front faces -Y: +x takes
// (x, y, z) to (y, -x, z), +y to (-x, -y, z), -x to (-y, x, z).
Affine change_of_axes(const AxisSystem& axes, double meters_per_unit, Forward forward = Forward::neg_y);

// p turned about Z so that a front facing forward faces -Y: exact in single
// (coordinates swap and change sign), so 3D Studio's own files need no
// rounding; p itself for neg_y.
Vector3 faced(Forward forward, const Vector3& p);
