// Fitting an oversized model and cache ordering (the optional qzm_meshopt).
#include "geometry/mesh_optimize.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <limits>
#include <map>
#include <ostream>
#include <random>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "model_builder.h"

// gtest prints the name rather than the bytes
void PrintTo(FitSimplifier simplifier, std::ostream* out) { *out << fit_simplifier_name(simplifier); }

namespace {

PlainObject plain_object(const std::string& name, const std::vector<float>& positions,
                         const std::vector<std::uint32_t>& faces, const std::vector<float>& uvs) {
  PlainObject object;
  object.named = true;
  object.name = name;
  for (std::size_t k = 0; k + 2 < positions.size(); k += 3)
    object.positions.push_back(Vector3{positions[k], positions[k + 1], positions[k + 2]});
  for (std::size_t k = 0; k + 1 < uvs.size(); k += 2) object.texcoords.push_back(TexCoord{uvs[k], uvs[k + 1]});
  object.corners = faces;
  return object;
}

PlainModel plain_model(const std::vector<BuildObject>& parts) {
  PlainModel model;
  model.has_texture_coords = 1;
  for (const BuildObject& part : parts)
    model.objects.push_back(plain_object(part.name, part.positions,
                                         std::vector<std::uint32_t>(part.faces.begin(), part.faces.end()), part.uvs));
  return model;
}

PlainModel seam_sphere_model(int rings, int segments) {
  const WideMesh mesh = make_seam_sphere(rings, segments, 100.0f);
  PlainModel model;
  model.has_texture_coords = 1;
  model.objects.push_back(plain_object("GLOBE", mesh.positions, mesh.faces, mesh.uvs));
  return model;
}

struct Bounds {
  std::array<float, 3> lo{1e30f, 1e30f, 1e30f};
  std::array<float, 3> hi{-1e30f, -1e30f, -1e30f};
};

// Bounds of the vertices that faces use.
Bounds used_bounds(const PlainModel& model) {
  Bounds b;
  for (const PlainObject& object : model.objects) {
    for (const std::uint32_t c : object.corners) {
      const Vector3& p = object.positions[c];
      const float v[3] = {p.x, p.y, p.z};
      for (int k = 0; k < 3; ++k) {
        b.lo[k] = std::min(b.lo[k], v[k]);
        b.hi[k] = std::max(b.hi[k], v[k]);
      }
    }
  }
  return b;
}

std::array<std::uint32_t, 3> position_bits(const Vector3& p) { return std::bit_cast<std::array<std::uint32_t, 3>>(p); }

bool same_object(const PlainObject& a, const PlainObject& b) {
  auto same_bytes = [](const auto& x, const auto& y) {
    return x.size() == y.size() && (x.empty() || std::memcmp(x.data(), y.data(), x.size() * sizeof x[0]) == 0);
  };
  return a.named == b.named && a.name == b.name && same_bytes(a.positions, b.positions) &&
         same_bytes(a.texcoords, b.texcoords) && a.corners == b.corners && a.smoothing == b.smoothing;
}

TEST(FitModel, SeamSphereOf300000TrianglesFitsWithoutTearingTheSeam) {
  // 2 * 500 * 300 = 300000 faces, 300 * 501 + 1000 = 151300 vertices
  PlainModel model = seam_sphere_model(301, 500);
  ASSERT_EQ(plain_face_count(model), 300000u);
  const Bounds before = used_bounds(model);

  const FitReport report = fit_model(&model, 0);

  EXPECT_TRUE(report.fits);
  EXPECT_EQ(report.simplifier, FitSimplifier::topology);  // the seam held below depends on it
  EXPECT_EQ(report.sloppy_objects, 0u);
  EXPECT_EQ(report.faces_before, 300000u);
  EXPECT_EQ(report.vertices_before, 151300u);
  EXPECT_EQ(report.faces_after, plain_face_count(model));
  EXPECT_EQ(report.vertices_after, plain_vertex_count(model));
  EXPECT_LT(plain_face_count(model), 65536u);
  EXPECT_LT(plain_vertex_count(model), 65536u);
  // a budget share, not a collapse to a handful of faces
  EXPECT_GT(plain_face_count(model), 50000u);
  EXPECT_GT(report.error, 0.0);
  EXPECT_LT(report.error, 0.01);

  ASSERT_EQ(model.objects.size(), 1u);
  const PlainObject& globe = model.objects[0];
  EXPECT_EQ(globe.name, "GLOBE");
  ASSERT_EQ(globe.texcoords.size(), globe.positions.size());
  for (const std::uint32_t c : globe.corners) ASSERT_LT(c, globe.positions.size());

  const Bounds after = used_bounds(model);
  const float extent = 200.0f;
  for (int k = 0; k < 3; ++k) {
    EXPECT_NEAR(after.lo[k], before.lo[k], 0.01f * extent) << "axis " << k;
    EXPECT_NEAR(after.hi[k], before.hi[k], 0.01f * extent) << "axis " << k;
  }

  // Texture: a face joining one side's seam copy to the other side's
  // neighbours spans almost the whole u range; every input face spans less
  // than half of it.
  std::size_t stretched = 0;
  for (std::size_t f = 0; f < globe.corners.size(); f += 3) {
    float lo = 2.0f, hi = -1.0f;
    for (int k = 0; k < 3; ++k) {
      lo = std::min(lo, globe.texcoords[globe.corners[f + k]].u);
      hi = std::max(hi, globe.texcoords[globe.corners[f + k]].u);
    }
    if (hi - lo >= 0.5f) ++stretched;
  }
  EXPECT_EQ(stretched, 0u);

  // Surface: a seam copy moved without its twin opens a crack. Welded by
  // position the sphere stays closed: every edge a face runs along one way,
  // another face runs along the other way, as often.
  std::map<std::pair<std::array<std::uint32_t, 3>, std::array<std::uint32_t, 3>>, int> edges;
  std::size_t degenerate = 0;
  for (std::size_t f = 0; f < globe.corners.size(); f += 3) {
    for (int k = 0; k < 3; ++k) {
      const auto a = position_bits(globe.positions[globe.corners[f + k]]);
      const auto b = position_bits(globe.positions[globe.corners[f + (k + 1) % 3]]);
      if (a == b) {
        ++degenerate;
        continue;
      }
      if (a < b)
        ++edges[{a, b}];
      else
        --edges[{b, a}];
    }
  }
  std::size_t open = 0;
  for (const auto& [edge, balance] : edges) open += balance != 0;
  EXPECT_EQ(open, 0u);
  EXPECT_EQ(degenerate, 0u);

  // the seam is still there: some positions carry two texture pairs
  std::map<std::array<std::uint32_t, 3>, int> copies;
  for (const Vector3& p : globe.positions) ++copies[position_bits(p)];
  EXPECT_TRUE(std::any_of(copies.begin(), copies.end(), [](const auto& c) { return c.second > 1; }));
}

TEST(FitModel, SampleModelComesWithinTheFaceLimit) {
  const PlainModel sample = plain_model(sample_model());
  ASSERT_LE(plain_face_count(sample), 1000u);  // 400 faces: already a lower level

  PlainModel within = sample;
  FitReport report = fit_model(&within, 1000);
  EXPECT_TRUE(report.fits);
  EXPECT_LE(plain_face_count(within), 1000u);
  EXPECT_EQ(report.passes, 0);

  // half the faces: a real reduction, the objects in order under their names
  PlainModel half = sample;
  report = fit_model(&half, 200);
  EXPECT_TRUE(report.fits);
  EXPECT_LE(plain_face_count(half), 200u);
  EXPECT_GT(plain_face_count(half), 100u);
  EXPECT_EQ(report.faces_after, plain_face_count(half));
  ASSERT_EQ(half.objects.size(), sample.objects.size());
  for (std::size_t i = 0; i < half.objects.size(); ++i) {
    const PlainObject& object = half.objects[i];
    EXPECT_EQ(object.name, sample.objects[i].name);
    EXPECT_TRUE(object.named);
    EXPECT_EQ(object.texcoords.size(), object.positions.size());
    for (const std::uint32_t c : object.corners) ASSERT_LT(c, object.positions.size());
    // every vertex left is a corner of some face
    std::vector<bool> used(object.positions.size(), false);
    for (const std::uint32_t c : object.corners) used[c] = true;
    EXPECT_TRUE(std::all_of(used.begin(), used.end(), [](bool u) { return u; })) << object.name;
  }
}

// A vertex no face uses gets a zero normal in the file; fit drops every one,
// whether or not the model needed simplifying, and keeps the others in order.
TEST(FitModel, LeavesNoVertexThatNoFaceUses) {
  const PlainModel sample = plain_model(sample_model());
  // a stray vertex before every third vertex and one at the end, far away
  PlainModel strays = sample;
  for (PlainObject& object : strays.objects) {
    PlainObject with;
    std::vector<std::uint32_t> index;
    for (std::size_t v = 0; v < object.positions.size(); ++v) {
      if (v % 3 == 0) {
        with.positions.push_back(Vector3{9999.0f, 9999.0f, 9999.0f});
        with.texcoords.push_back(TexCoord{0.5f, 0.5f});
      }
      index.push_back(static_cast<std::uint32_t>(with.positions.size()));
      with.positions.push_back(object.positions[v]);
      with.texcoords.push_back(object.texcoords[v]);
    }
    with.positions.push_back(Vector3{-9999.0f, 0.0f, 0.0f});
    for (std::uint32_t& c : object.corners) c = index[c];
    object.positions = std::move(with.positions);
    object.texcoords = std::move(with.texcoords);
  }
  const struct {
    std::size_t max_faces;
    bool simplified;
  } cases[] = {{0, false}, {1000, false}, {200, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.max_faces);
    PlainModel model = strays;
    const FitReport report = fit_model(&model, c.max_faces);
    EXPECT_TRUE(report.fits);
    EXPECT_EQ(report.vertices_after, plain_vertex_count(model));
    ASSERT_EQ(model.objects.size(), sample.objects.size());
    for (std::size_t i = 0; i < model.objects.size(); ++i) {
      const PlainObject& object = model.objects[i];
      if (!c.simplified) {
        // exactly the model without its strays
        EXPECT_TRUE(same_object(object, sample.objects[i])) << object.name;
        continue;
      }
      std::vector<bool> used(object.positions.size(), false);
      for (const std::uint32_t corner : object.corners) used[corner] = true;
      EXPECT_TRUE(std::all_of(used.begin(), used.end(), [](bool u) { return u; })) << object.name;
    }
  }
}

TEST(FitModel, ShareOfTheBudgetIsExactForAnyCounts) {
  // the topology pass's share of each object; 65534 times 90,000 faces is
  // past 32 bits, and the largest counts are past any width
  constexpr std::size_t MAX = std::numeric_limits<std::size_t>::max();
  const std::array<std::size_t, 4> cases[] = {
      // budget, part, whole, share
      {65534, 90000, 90000, 65534}, {65534, 45000, 90000, 32767}, {65534, 1, 3, 21844},         {7, 0, 5, 0},
      {65534, MAX, MAX, 65534},     {65534, MAX / 2, MAX, 32766}, {MAX, MAX - 1, MAX, MAX - 1},
  };
  for (const auto& [budget, part, whole, share] : cases) {
    EXPECT_EQ(proportional_share(budget, part, whole), share) << budget << " * " << part << " / " << whole;
  }
}

TEST(FitModel, ModelAtTheLimitsComesBackUnchanged) {
  // exactly 65535 vertices and 65535 faces, with smoothing masks and a
  // trailing vertex without a texture pair
  PlainModel model = plain_model(largest_model());
  ASSERT_EQ(plain_vertex_count(model), 65535u);
  ASSERT_EQ(plain_face_count(model), 65535u);
  for (PlainObject& object : model.objects) object.smoothing.assign(object.corners.size() / 3, 1u);
  model.objects.back().texcoords.pop_back();
  const PlainModel original = model;

  for (const std::size_t max_faces : {std::size_t{0}, std::size_t{65535}, std::size_t{100000}}) {
    const FitReport report = fit_model(&model, max_faces);
    EXPECT_TRUE(report.fits);
    EXPECT_EQ(report.passes, 0);
    EXPECT_EQ(report.simplifier, FitSimplifier::none);
    EXPECT_EQ(report.error, 0.0);
    EXPECT_EQ(report.faces_after, 65535u);
    EXPECT_EQ(report.vertices_after, 65535u);
    ASSERT_EQ(model.objects.size(), original.objects.size());
    for (std::size_t i = 0; i < model.objects.size(); ++i)
      EXPECT_TRUE(same_object(model.objects[i], original.objects[i])) << "object " << i;
  }
}

TEST(FitModel, VerticesOverTheLimitShrinkTheFacesFurther) {
  // 1000 separate strips of 32 quads: 64000 faces fit, 66000 vertices do not
  PlainObject strips;
  for (int s = 0; s < 1000; ++s) {
    const auto base = static_cast<std::uint32_t>(strips.positions.size());
    for (int k = 0; k <= 32; ++k) {
      for (int side = 0; side < 2; ++side) {
        strips.positions.push_back(Vector3{static_cast<float>(k), static_cast<float>(side), static_cast<float>(2 * s)});
        strips.texcoords.push_back(TexCoord{static_cast<float>(k) / 32.0f, static_cast<float>(side)});
      }
    }
    for (std::uint32_t k = 0; k < 32; ++k) {
      const std::uint32_t a = base + 2 * k;
      strips.corners.insert(strips.corners.end(), {a, a + 2, a + 3, a, a + 3, a + 1});
    }
  }
  PlainModel model;
  model.objects.push_back(strips);
  ASSERT_EQ(plain_face_count(model), 64000u);
  ASSERT_EQ(plain_vertex_count(model), 66000u);

  const FitReport report = fit_model(&model, 0);
  EXPECT_TRUE(report.fits);
  EXPECT_GE(report.passes, 1);
  EXPECT_LT(plain_vertex_count(model), 65536u);
  EXPECT_LT(plain_face_count(model), 64000u);
  EXPECT_EQ(model.objects[0].texcoords.size(), model.objects[0].positions.size());
}

// A seam sphere split per face: every position has several copies, which
// the topology-keeping simplifier keeps in place rather than tear them apart.
PlainModel flat_seam_sphere_model(int rings, int segments) {
  const WideMesh mesh = make_seam_sphere(rings, segments, 10.0f);
  PlainObject flat;
  flat.named = true;
  flat.name = "FACETS";
  for (const std::uint32_t c : mesh.faces) {
    flat.positions.push_back(Vector3{mesh.positions[3 * c], mesh.positions[3 * c + 1], mesh.positions[3 * c + 2]});
    flat.texcoords.push_back(TexCoord{mesh.uvs[2 * c], mesh.uvs[2 * c + 1]});
    flat.corners.push_back(static_cast<std::uint32_t>(flat.corners.size()));
  }
  PlainModel model;
  model.has_texture_coords = 1;
  model.objects.push_back(flat);
  return model;
}

// Forty alike flat-shaded spheres of 224 faces, in a row: alike objects
// reach alike face counts, in steps of a dozen faces.
PlainModel beads_model() {
  std::vector<BuildObject> beads;
  for (int i = 0; i < 40; ++i) {
    beads.push_back(make_flat_shaded(make_sphere("SOURCE", 8, 16, 10.0f, true), "BEAD" + std::to_string(i)));
    translate_object(beads.back(), 30.0f * static_cast<float>(i), 0.0f, 0.0f);
  }
  return plain_model(beads);
}

// A corner as it is drawn: position and texture pair bits.
using Corner = std::array<std::uint32_t, 5>;

Corner drawn_corner(const PlainObject& object, std::size_t v) {
  const auto p = std::bit_cast<std::array<std::uint32_t, 3>>(object.positions[v]);
  const auto t = std::bit_cast<std::array<std::uint32_t, 2>>(v < object.texcoords.size() ? object.texcoords[v]
                                                                                         : TexCoord{0.0f, 0.0f});
  return Corner{p[0], p[1], p[2], t[0], t[1]};
}

struct BudgetCase {
  const char* name;
  PlainModel (*make)();
  std::size_t max_faces;     // 0: the 16-bit limits alone
  FitSimplifier simplifier;  // the one that should have finished the fit
  std::size_t min_faces;     // the budget used, not thrown away
  std::size_t max_emptied;   // objects left without a face
};

const BudgetCase BUDGET_CASES[] = {
    // the flat-shaded gem's copies lock its vertices; the body, 352 of the
    // 400 faces, keeps some rather than make room for the gem's
    {"sample with a flat-shaded part, 20 faces", [] { return plain_model(sample_model()); }, 20, FitSimplifier::sloppy,
     10, 1},
    // one copy per segment at each pole: locked vertices
    {"seam sphere, 60 faces", [] { return seam_sphere_model(30, 64); }, 60, FitSimplifier::sloppy, 30, 0},
    // 60000 faces on 180000 vertices, refused before; merged copies leave
    // room for far more faces than a third, which the vertex ratio predicts
    {"flat-shaded sphere over the vertex limit", [] { return flat_seam_sphere_model(61, 500); }, 0,
     FitSimplifier::sloppy, 40000, 0},
    {"flat-shaded sphere, 300 faces", [] { return flat_seam_sphere_model(20, 32); }, 300, FitSimplifier::sloppy, 150,
     0},
    // an even share of 10 faces each is under the dozen a bead can come to
    {"forty beads, 400 faces", beads_model, 400, FitSimplifier::sloppy, 300, 10},
    // within reach of the topology pass: no sloppy step
    {"sample, 200 faces", [] { return plain_model(sample_model()); }, 200, FitSimplifier::topology, 100, 0},
};

TEST(FitModel, BudgetIsAPromiseWhicheverSimplifierKeepsIt) {
  for (const BudgetCase& c : BUDGET_CASES) {
    SCOPED_TRACE(c.name);
    PlainModel model = c.make();
    for (PlainObject& object : model.objects) object.smoothing.assign(object.corners.size() / 3, 1u);
    const PlainModel original = model;

    const FitReport report = fit_model(&model, c.max_faces);

    const std::size_t budget = c.max_faces > 0 ? c.max_faces : 65535;
    EXPECT_TRUE(report.fits);
    EXPECT_EQ(report.simplifier, c.simplifier);
    EXPECT_EQ(report.sloppy_objects > 0, c.simplifier == FitSimplifier::sloppy);
    EXPECT_GT(report.error, 0.0);
    EXPECT_EQ(report.faces_before, plain_face_count(original));
    EXPECT_EQ(report.faces_after, plain_face_count(model));
    EXPECT_EQ(report.vertices_after, plain_vertex_count(model));
    EXPECT_LE(plain_face_count(model), budget);
    EXPECT_GE(plain_face_count(model), c.min_faces);
    EXPECT_LT(plain_vertex_count(model), 65536u);

    ASSERT_EQ(model.objects.size(), original.objects.size());
    std::size_t emptied = 0;
    for (std::size_t i = 0; i < model.objects.size(); ++i) {
      const PlainObject& object = model.objects[i];
      const PlainObject& input = original.objects[i];
      SCOPED_TRACE(input.name);
      EXPECT_EQ(object.name, input.name);
      EXPECT_EQ(object.named, input.named);
      emptied += object.corners.empty();
      for (const std::uint32_t corner : object.corners) ASSERT_LT(corner, object.positions.size());
      std::vector<bool> used(object.positions.size(), false);
      for (const std::uint32_t corner : object.corners) used[corner] = true;
      EXPECT_TRUE(std::all_of(used.begin(), used.end(), [](bool u) { return u; }));
      EXPECT_EQ(object.texcoords.size(), object.positions.size());
      EXPECT_TRUE(object.smoothing.empty() || object.smoothing.size() == object.corners.size() / 3);
      // every vertex left is one of the input's, with its own texture pair
      std::set<Corner> input_corners;
      for (std::size_t v = 0; v < input.positions.size(); ++v) input_corners.insert(drawn_corner(input, v));
      std::size_t strays = 0;
      for (std::size_t v = 0; v < object.positions.size(); ++v) strays += !input_corners.count(drawn_corner(object, v));
      EXPECT_EQ(strays, 0u);
    }
    EXPECT_EQ(report.emptied_objects, emptied);
    EXPECT_LE(emptied, c.max_emptied);
  }
}

// A cube of 12 faces on its 8 corners; flat-shaded, each face has corners of
// its own, which lock the topology pass, and the sloppy grid's step below 12
// faces is none.
PlainModel box_model(bool flat) {
  BuildObject box{
      "BOX",
      {0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0, 0, 0, 1, 1, 0, 1, 0, 1, 1, 1, 1, 1},
      {0, 2, 1, 1, 2, 3, 4, 5, 6, 5, 7, 6, 0, 1, 4, 1, 5, 4, 2, 6, 3, 3, 6, 7, 0, 4, 2, 2, 4, 6, 1, 3, 5, 3, 7, 5},
      {}};
  return plain_model({flat ? make_flat_shaded(box, "BOX") : box});
}

// One triangle over and over, each copy on vertices of its own and started
// at another corner (a triangle soup as STL writes it), and when asked the
// triangle once more the other way round: its back.
PlainModel copies_model(std::uint32_t copies, bool with_back) {
  const Vector3 corners[3] = {{0, 0, 0}, {4, 0, 0}, {0, 3, 0}};
  PlainObject soup;
  soup.named = true;
  soup.name = "SOUP";
  for (std::uint32_t f = 0; f < copies + (with_back ? 1 : 0); ++f) {
    const auto base = static_cast<std::uint32_t>(soup.positions.size());
    for (std::uint32_t k = 0; k < 3; ++k) {
      const std::uint32_t corner = f < copies ? (f + k) % 3 : 2 - k;
      soup.positions.push_back(corners[corner]);
      soup.corners.push_back(base + k);
    }
  }
  PlainModel model;
  model.objects.push_back(soup);
  return model;
}

PlainModel two_boxes_model() {
  PlainModel model = box_model(true);
  PlainModel shared = box_model(false);
  shared.objects[0].name = "SHARED";
  model.objects.push_back(shared.objects[0]);
  return model;
}

struct TinyBudgetCase {
  const char* name;
  PlainModel (*make)();
  std::size_t max_faces;   // 0: the 16-bit limits alone
  bool fits;               // false: over the budget, for the caller to refuse
  std::size_t most_faces;  // what is left: more than none, at most this
  std::size_t duplicates;  // faces dropped as copies
};

const TinyBudgetCase TINY_BUDGET_CASES[] = {
    {"box, the default budget", [] { return box_model(false); }, 0, true, 12, 0},
    {"box, 11 faces", [] { return box_model(false); }, 11, true, 11, 0},
    {"box, 6 faces", [] { return box_model(false); }, 6, true, 6, 0},
    // a box collapses to two faces back to back, then to none
    {"box, 1 face", [] { return box_model(false); }, 1, false, 2, 0},
    {"flat-shaded box, 11 faces", [] { return box_model(true); }, 11, false, 12, 0},
    {"flat-shaded box, 6 faces", [] { return box_model(true); }, 6, false, 12, 0},
    {"flat-shaded box, 1 face", [] { return box_model(true); }, 1, false, 12, 0},
    // the smaller of the two is what is left, the other object empty
    {"flat-shaded and shared boxes, 1 face", two_boxes_model, 1, false, 2, 0},
    // over both limits, yet one face drawn twice over
    {"140000 copies of a triangle and its back", [] { return copies_model(140000, true); }, 0, true, 2, 139999},
    {"70000 copies of a triangle, 1 face", [] { return copies_model(70000, false); }, 1, true, 1, 69999},
    // the copy names a corner at -0: the same position
    {"a triangle and its copy at -0, 1 face",
     [] {
       PlainModel model;
       model.objects.push_back(plain_object("T", {0, 0, 0, 1, 0, 0, 0, 1, 0, -0.0f, 0, 0}, {0, 1, 2, 3, 1, 2}, {}));
       return model;
     },
     1, true, 1, 1},
};

TEST(FitModel, TinyBudgetsNeverEmptyTheModel) {
  for (const TinyBudgetCase& c : TINY_BUDGET_CASES) {
    SCOPED_TRACE(c.name);
    PlainModel model = c.make();
    const std::size_t objects = model.objects.size();

    const FitReport report = fit_model(&model, c.max_faces);

    const std::size_t budget = c.max_faces > 0 ? c.max_faces : 65535;
    const std::size_t faces = plain_face_count(model);
    EXPECT_EQ(report.fits, c.fits);
    EXPECT_GT(faces, 0u);
    EXPECT_LE(faces, c.most_faces);
    EXPECT_EQ(faces <= budget, c.fits);  // over the budget only when told so
    EXPECT_EQ(report.faces_after, faces);
    EXPECT_EQ(report.vertices_after, plain_vertex_count(model));
    EXPECT_EQ(report.duplicate_faces, c.duplicates);
    EXPECT_LT(plain_vertex_count(model), 65536u);
    ASSERT_EQ(model.objects.size(), objects);
    std::size_t emptied = 0;
    for (const PlainObject& object : model.objects) {
      emptied += object.corners.empty();
      // every vertex left is a corner of some face
      std::vector<bool> used(object.positions.size(), false);
      for (const std::uint32_t corner : object.corners) {
        ASSERT_LT(corner, object.positions.size());
        used[corner] = true;
      }
      EXPECT_TRUE(std::all_of(used.begin(), used.end(), [](bool u) { return u; })) << object.name;
    }
    EXPECT_EQ(report.emptied_objects, emptied);
  }
}

// A face: its corners in winding order, starting at a, and its mask.
using DrawnFace = std::tuple<Corner, Corner, Corner, std::uint32_t>;

std::vector<DrawnFace> drawn_faces(const PlainObject& object) {
  std::vector<DrawnFace> faces;
  auto corner = [&object](std::uint32_t v) { return drawn_corner(object, v); };
  for (std::size_t f = 0; f < object.corners.size() / 3; ++f) {
    faces.emplace_back(corner(object.corners[3 * f]), corner(object.corners[3 * f + 1]),
                       corner(object.corners[3 * f + 2]), object.smoothing[f]);
  }
  std::sort(faces.begin(), faces.end());
  return faces;
}

TEST(OptimizeModel, ShuffledGridKeepsEveryDrawnFaceAndMissesTheCacheLess) {
  // 100 x 100 quads, two faces each, shuffled with a fixed seed
  constexpr int N = 100;
  PlainObject grid;
  grid.named = true;
  grid.name = "GRID";
  for (int y = 0; y <= N; ++y)
    for (int x = 0; x <= N; ++x) {
      grid.positions.push_back(Vector3{static_cast<float>(x), static_cast<float>(y), 0.0f});
      grid.texcoords.push_back(
          TexCoord{static_cast<float>(x) / static_cast<float>(N), static_cast<float>(y) / static_cast<float>(N)});
    }
  // the last row has no texture pairs: they read as (0, 0)
  grid.texcoords.resize(grid.texcoords.size() - (N + 1));
  std::vector<std::array<std::uint32_t, 3>> faces;
  auto at = [](int x, int y) { return static_cast<std::uint32_t>(y * (N + 1) + x); };
  for (int y = 0; y < N; ++y)
    for (int x = 0; x < N; ++x) {
      faces.push_back({at(x, y), at(x + 1, y), at(x + 1, y + 1)});
      faces.push_back({at(x, y), at(x + 1, y + 1), at(x, y + 1)});
    }
  std::mt19937 random(20240601u);
  for (std::size_t i = faces.size() - 1; i > 0; --i) std::swap(faces[i], faces[random() % (i + 1)]);
  for (std::size_t f = 0; f < faces.size(); ++f) {
    grid.corners.insert(grid.corners.end(), faces[f].begin(), faces[f].end());
    grid.smoothing.push_back(static_cast<std::uint32_t>(f));  // one mask per face, all distinct
  }
  // a vertex no face uses stays, after the others
  grid.positions.push_back(Vector3{-5.0f, -5.0f, -5.0f});

  PlainModel model;
  model.has_texture_coords = 1;
  model.objects.push_back(grid);
  const std::vector<DrawnFace> before = drawn_faces(grid);

  const OptimizeReport report = optimize_model(&model);

  const PlainObject& optimized = model.objects[0];
  EXPECT_EQ(optimized.name, "GRID");
  EXPECT_EQ(optimized.positions.size(), grid.positions.size());
  EXPECT_EQ(optimized.texcoords.size(), grid.positions.size());
  ASSERT_EQ(optimized.smoothing.size(), grid.smoothing.size());
  EXPECT_EQ(drawn_faces(optimized), before);
  EXPECT_EQ(optimized.positions.back().x, -5.0f);
  EXPECT_EQ(report.objects_skipped, 0u);
  // a shuffled grid transforms nearly 3 vertices per face; in order, under 1
  EXPECT_GT(report.miss_ratio_before, 2.0);
  EXPECT_LT(report.miss_ratio_after, 1.0);
  EXPECT_LT(report.miss_ratio_after, report.miss_ratio_before);
}

// Fans around one vertex (a disc) or two (a double cone, sharing the rim), in
// input order and shuffled: every drawn face stays, and the order walks the
// fan, one new rim vertex per face, whatever the hub's valence. The largest
// took seconds when the cache order went with the square of the valence.
TEST(OptimizeModel, FansOfAnyValenceKeepTheirFacesAndWalkTheRim) {
  const struct {
    int segments;
    bool double_cone;
    bool shuffled;
    bool open;  // the rim's last segment left out: the fan has two edges
  } cases[] = {
      {40, false, true, false}, {64, false, true, false},    {65, false, false, false},   {300, false, true, false},
      {300, true, true, false}, {20000, false, true, false}, {20000, true, false, false}, {20000, true, true, false},
      {300, false, true, true}, {20000, true, true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.segments) + (c.double_cone ? " double cone" : " disc") +
                 (c.shuffled ? ", shuffled" : ", in order") + (c.open ? ", open" : ""));
    PlainObject fan;
    fan.name = "FAN";
    const std::uint32_t rim = c.double_cone ? 2u : 1u;
    fan.positions.push_back(Vector3{0.0f, 0.0f, 1.0f});
    if (c.double_cone) fan.positions.push_back(Vector3{0.0f, 0.0f, -1.0f});
    const auto segments = static_cast<std::uint32_t>(c.segments);
    for (std::uint32_t i = 0; i < segments; ++i) {
      fan.positions.push_back(Vector3{static_cast<float>(i), static_cast<float>(i % 7), 0.0f});
    }
    std::vector<std::array<std::uint32_t, 3>> faces;
    for (std::uint32_t i = 0; i < (c.open ? segments - 1 : segments); ++i) {
      const std::uint32_t a = rim + i;
      const std::uint32_t b = rim + (i + 1) % segments;
      faces.push_back({0, a, b});
      if (c.double_cone) faces.push_back({1, b, a});
    }
    std::mt19937 random(20261213u);
    if (c.shuffled) {
      for (std::size_t i = faces.size() - 1; i > 0; --i) std::swap(faces[i], faces[random() % (i + 1)]);
    }
    for (std::size_t f = 0; f < faces.size(); ++f) {
      fan.corners.insert(fan.corners.end(), faces[f].begin(), faces[f].end());
      fan.smoothing.push_back(static_cast<std::uint32_t>(f));
    }
    PlainModel model;
    model.objects.push_back(fan);
    const std::vector<DrawnFace> before = drawn_faces(fan);

    const OptimizeReport report = optimize_model(&model);

    EXPECT_EQ(drawn_faces(model.objects[0]), before);
    EXPECT_LE(report.miss_ratio_after, report.miss_ratio_before);
    EXPECT_LT(report.miss_ratio_after, 1.1);
  }
}

}  // namespace
