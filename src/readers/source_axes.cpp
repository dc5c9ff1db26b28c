// A source's axes and unit into 3D Studio's world.
#include "readers/source_axes.h"

#include "mesh/real_convert.h"

Affine identity_affine() {
  Affine t{};
  for (int r = 0; r < 3; ++r) t.m[r][r] = 1.0;
  t.identity = true;
  return t;
}

Affine product(const Affine& a, const Affine& b) {
  if (b.identity) return a;
  Affine t{};
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 4; ++c) {
      double sum = a.m[r][0] * b.m[0][c] + a.m[r][1] * b.m[1][c] + a.m[r][2] * b.m[2][c];
      if (c == 3) sum += a.m[r][3];
      t.m[r][c] = sum;
    }
  }
  t.identity = false;
  return t;
}

bool mirrors(const Affine& t) {
  const auto& m = t.m;
  const double det = m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
                     m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
                     m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
  return det < 0.0;
}

Vector3 placed(const Affine& t, const Vector3& p) {
  if (t.identity) return p;
  return rounded(applied(t, Point3d{p.x, p.y, p.z}));
}

Affine change_of_axes(const AxisSystem& source, double meters_per_unit, Forward forward) {
  // a front toward +x, say, is the same as a source whose right points where
  // it says -y: the turn goes into the axes, so the chain still has one matrix
  AxisSystem axes = source;
  switch (forward) {
    case Forward::neg_y:
      break;
    case Forward::pos_y:  // (-x, -y, z)
      axes.right = Axis{source.right.index, -source.right.sign};
      axes.front = Axis{source.front.index, -source.front.sign};
      break;
    case Forward::neg_x:  // (-y, x, z): right and front trade places
      axes.right = Axis{source.front.index, source.front.sign};
      axes.front = Axis{source.right.index, -source.right.sign};
      break;
    case Forward::pos_x:  // (y, -x, z)
      axes.right = Axis{source.front.index, -source.front.sign};
      axes.front = Axis{source.right.index, source.right.sign};
      break;
  }
  Affine t{};
  t.m[0][axes.right.index] = axes.right.sign * meters_per_unit;
  t.m[1][axes.front.index] = -axes.front.sign * meters_per_unit;
  t.m[2][axes.up.index] = axes.up.sign * meters_per_unit;
  t.identity = true;
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 4; ++c) t.identity = t.identity && t.m[r][c] == (r == c ? 1.0 : 0.0);
  }
  return t;
}

Vector3 faced(Forward forward, const Vector3& p) {
  switch (forward) {
    case Forward::neg_y:
      break;
    case Forward::pos_y:
      return Vector3{-p.x, -p.y, p.z};
    case Forward::neg_x:
      return Vector3{-p.y, p.x, p.z};
    case Forward::pos_x:
      return Vector3{p.y, -p.x, p.z};
  }
  return p;
}
