// qzmtool render: picture size, silhouettes against the geometry, the depth
// test, and inputs drawn in memory alike their converted files.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <set>

#include "model_builder.h"
#include "support/triangle.h"
#include "tool_support.h"

namespace {

struct P3 {
  double x, y, z;
};

// Screen axes of each view: right and up as model directions.
struct ViewAxes {
  const char* name;
  P3 right, up;
};

// The front view has x to the right and z up, so it looks along +Y. Side uses y and z, and top
// uses x and y.
const ViewAxes FRONT{"front", {1, 0, 0}, {0, 0, 1}};
const ViewAxes SIDE{"side", {0, 1, 0}, {0, 0, 1}};
const ViewAxes TOP{"top", {1, 0, 0}, {0, 1, 0}};
// Iso right is (1, 1, 0) / sqrt 2 and up is (-1, 1, 2) / sqrt 6. Both have unit length and are at
// right angles: their dot product is (-1 + 1 + 0) / sqrt 12 = 0.
const ViewAxes ISO{
    "iso", {1 / std::sqrt(2.0), 1 / std::sqrt(2.0), 0}, {-1 / std::sqrt(6.0), 1 / std::sqrt(6.0), 2 / std::sqrt(6.0)}};

// The dot product, giving a point's screen coordinate along a unit axis before fitting.
double along(P3 p, P3 axis) { return p.x * axis.x + p.y * axis.y + p.z * axis.z; }

// The pixels whose centres lie inside the triangle once its projection is
// fitted into the picture with a border of size / 16 on each side.
std::vector<bool> expected_mask(const P3 (&corners)[3], const ViewAxes& view, int size) {
  double sx[3], sy[3];
  for (int i = 0; i < 3; ++i) {
    sx[i] = along(corners[i], view.right);
    sy[i] = along(corners[i], view.up);
  }
  const double min_x = std::min({sx[0], sx[1], sx[2]}), max_x = std::max({sx[0], sx[1], sx[2]});
  const double min_y = std::min({sy[0], sy[1], sy[2]}), max_y = std::max({sy[0], sy[1], sy[2]});
  // The larger extent fills size minus two borders, so proportions are kept. At size 32 the border
  // is 2; the first front case spans x 0..100, so scale is 28 / 100 = 0.28.
  const double scale = (size - 2 * (size / 16)) / std::max(max_x - min_x, max_y - min_y);
  double px[3], py[3];
  for (int i = 0; i < 3; ++i) {
    // Centres the box on the picture. y is subtracted because picture rows grow downward while up
    // points upward.
    px[i] = size / 2.0 + (sx[i] - (min_x + max_x) / 2) * scale;
    py[i] = size / 2.0 - (sy[i] - (min_y + max_y) / 2) * scale;
  }
  std::vector<bool> mask;
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      int positive = 0, negative = 0;
      for (int i = 0; i < 3; ++i) {
        const int j = (i + 1) % 3;
        // The cross product of edge i to j with the pixel centre (x + 0.5, y + 0.5): its sign
        // tells which side of that edge the centre lies on.
        const double side = (px[j] - px[i]) * (y + 0.5 - py[i]) - (py[j] - py[i]) * (x + 0.5 - px[i]);
        positive += side > 0;
        negative += side < 0;
      }
      // A centre is inside when no edge puts it on the other side, and a zero counts either way.
      // Accepting all-positive or all-negative makes the mask the same for both windings, which
      // the back-facing case needs.
      mask.push_back(positive == 0 || negative == 0);
    }
  }
  return mask;
}

// The shared triangle moved to the given corners.
BuildObject triangle_at(const std::string& name, const P3 (&corners)[3]) {
  // Only the positions are replaced; the rest of the shared triangle object, its faces among them,
  // is kept.
  BuildObject object = triangle_object(name);
  object.positions.clear();
  for (const P3& p : corners) {
    object.positions.insert(object.positions.end(),
                            {static_cast<float>(p.x), static_cast<float>(p.y), static_cast<float>(p.z)});
  }
  return object;
}

// args[1] is taken as the output picture. Failures are EXPECTs, so a failed run is reported and
// the caller still gets whatever read_png left in picture.
Rgb render(const ScratchDir& dir, const std::vector<std::string>& args) {
  std::vector<std::string> all{"render"};
  all.insert(all.end(), args.begin(), args.end());
  const RunResult r = run_qzmtool(dir.path(), all);
  EXPECT_EQ(r.status, 0);
  Rgb picture;
  EXPECT_TRUE(read_png(dir.file(args[1]), &picture)) << args[1];
  return picture;
}

std::size_t count(const std::vector<bool>& mask) {
  std::size_t n = 0;
  for (bool b : mask) n += b;
  return n;
}

std::size_t differences(const std::vector<bool>& a, const std::vector<bool>& b) {
  std::size_t n = 0;
  // Pairs are compared up to the shorter mask, and each extra entry of the longer one counts as
  // one difference.
  for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) n += a[i] != b[i];
  return n + (a.size() > b.size() ? a.size() - b.size() : b.size() - a.size());
}

TEST(Render, PictureHasTheRequestedSize) {
  ScratchDir dir;
  dir.write("SAMPLE.3DS", build_3ds(sample_model()));
  const Rgb small = render(dir, {"SAMPLE.3DS", "small.png", "--size", "48"});
  EXPECT_EQ(small.width, 48);
  EXPECT_EQ(small.height, 48);
  // Without --size the picture is 512 pixels square.
  const Rgb standard = render(dir, {"SAMPLE.3DS", "standard.png"});
  EXPECT_EQ(standard.width, 512);
  EXPECT_EQ(standard.height, 512);
}

TEST(Render, SampleIsShadedNotBlank) {
  ScratchDir dir;
  dir.write("SAMPLE.3DS", build_3ds(sample_model()));
  const Rgb picture = render(dir, {"SAMPLE.3DS", "iso.png", "--size", "96", "--view", "iso"});
  const std::size_t covered = count(covered_mask(picture));
  // Coverage must lie between a tenth and nine tenths of the 9216 pixels: more than 921 and fewer
  // than 8294.
  EXPECT_GT(covered, 96u * 96u / 10);
  EXPECT_LT(covered, 96u * 96u * 9 / 10);
  std::set<int> colours;
  for (std::size_t i = 0; i + 2 < picture.pixels.size(); i += 3) {
    // Packs red, green and blue into one 24-bit number, so the set counts distinct colours.
    colours.insert(picture.pixels[i] << 16 | picture.pixels[i + 1] << 8 | picture.pixels[i + 2]);
  }
  EXPECT_GE(colours.size(), 20u);  // a sphere lit from one side has many shades
}

struct SilhouetteCase {
  const ViewAxes* view;
  P3 corners[3];
};

TEST(Render, TriangleSilhouetteMatchesItsGeometry) {
  constexpr int SIZE = 32;
  const SilhouetteCase cases[] = {
      {&FRONT, {{0, 0, 0}, {100, 0, 0}, {30, 0, 80}}},
      {&FRONT, {{0, 0, 0}, {30, 0, 80}, {100, 0, 0}}},  // its back to the viewer
      {&SIDE, {{0, 0, 0}, {0, 100, 0}, {0, 30, 80}}},
      {&TOP, {{0, 0, 0}, {100, 0, 0}, {30, 80, 0}}},
      {&ISO, {{0, 0, 0}, {100, 0, 0}, {0, 0, 100}}},
  };
  for (const SilhouetteCase& c : cases) {
    SCOPED_TRACE(c.view->name);
    ScratchDir dir;
    dir.write("TRI.3DS", build_3ds({triangle_at("TRI", c.corners)}));
    ASSERT_EQ(run_qzm(dir.path(), {"TRI.3DS"}).status, 0);
    const std::vector<bool> expected = expected_mask(c.corners, *c.view, SIZE);
    // The triangle must cover over 100 of the 1024 pixels, so the allowance of 3 edge pixels stays
    // small beside it.
    ASSERT_GT(count(expected), 100u);
    // The 3DS file is drawn from memory, and the QZM that qzm wrote from it is read back. Both
    // must match the same geometry.
    for (const char* file : {"TRI.3DS", "TRI.QZM"}) {
      SCOPED_TRACE(file);
      const Rgb picture = render(dir, {file, "tri.png", "--size", std::to_string(SIZE), "--view", c.view->name});
      // pixel centres on an edge may fall either way
      EXPECT_LE(differences(covered_mask(picture), expected), 3u);
    }
  }
}

// Colour of pixel (x, y).
int colour_at(const Rgb& picture, int x, int y) {
  // Pixels are stored row by row, three bytes each, so (x, y) starts at 3 × (y × width + x).
  const unsigned char* p = &picture.pixels[3 * (static_cast<std::size_t>(y) * picture.width + x)];
  return p[0] << 16 | p[1] << 8 | p[2];
}

// The colour of the first covered pixel: one flat triangle has one colour.
int flat_colour(const Rgb& picture) {
  const std::vector<bool> mask = covered_mask(picture);
  for (std::size_t i = 0; i < mask.size(); ++i) {
    // The mask is row-major: index i is column i % width, row i / width.
    if (mask[i]) return colour_at(picture, static_cast<int>(i % picture.width), static_cast<int>(i / picture.width));
  }
  // Returns -1 when nothing is covered; no packed 24-bit colour has that value.
  return -1;
}

bool close_colours(int a, int b) {
  for (int shift = 0; shift < 24; shift += 8) {
    // Colours count as close when each of red, green and blue differs by at most 1.
    if (std::abs((a >> shift & 0xFF) - (b >> shift & 0xFF)) > 1) return false;
  }
  return true;
}

TEST(Render, NearerFaceHidesFartherWhateverTheOrder) {
  // the front view looks along +Y: the tilted triangle at y -40..-60 is nearer
  const P3 far_corners[3] = {{-100, 0, -100}, {100, 0, -100}, {0, 0, 100}};
  // The near triangle spans z -30..30 around x 0, at y -40 to -60, in front of the far triangle in
  // the plane y = 0.
  const P3 near_corners[3] = {{-30, -50, -30}, {30, -40, -30}, {0, -60, 30}};
  const BuildObject far = triangle_at("FAR", far_corners);
  const BuildObject near = triangle_at("NEAR", near_corners);
  ScratchDir dir;
  dir.write("FAR.3DS", build_3ds({far}));
  dir.write("NEAR.3DS", build_3ds({near}));
  const int far_colour = flat_colour(render(dir, {"FAR.3DS", "far.png", "--size", "64"}));
  const int near_colour = flat_colour(render(dir, {"NEAR.3DS", "near.png", "--size", "64"}));
  // The two colours must differ on their own, or the overlap could not show which triangle is on
  // top.
  ASSERT_FALSE(close_colours(far_colour, near_colour));
  // Both orders of objects in the file, so the result cannot depend on drawing order.
  const std::vector<BuildObject> orders[] = {{far, near}, {near, far}};
  for (const std::vector<BuildObject>& order : orders) {
    SCOPED_TRACE(order[0].name + " first");
    dir.write("BOTH.3DS", build_3ds(order));
    const Rgb picture = render(dir, {"BOTH.3DS", "both.png", "--size", "64"});
    // the middle of the picture is the model's (0, 0), inside both
    EXPECT_TRUE(close_colours(colour_at(picture, 32, 32), near_colour));
    // With the fit expected_mask uses, the joined bounds x and z -100..100 put 56 pixels across
    // 200 units. The near triangle then covers rows about 24 to 40, and row 58 is near z -95,
    // inside the far triangle only.
    EXPECT_TRUE(close_colours(colour_at(picture, 32, 58), far_colour));  // below the near one
  }
}

TEST(Render, InputDrawnInMemoryLooksLikeItsConvertedFile) {
  ScratchDir dir;
  dir.write("SAMPLE.3DS", build_3ds(sample_model()));
  // -S50 scales the converted file, but render fits the model to the picture either way.
  ASSERT_EQ(run_qzm(dir.path(), {"SAMPLE.3DS", "-S50"}).status, 0);
  for (const char* view : {"front", "iso"}) {
    SCOPED_TRACE(view);
    const std::vector<bool> direct = covered_mask(render(dir, {"SAMPLE.3DS", "a.png", "--size", "64", "--view", view}));
    const std::vector<bool> converted =
        covered_mask(render(dir, {"SAMPLE.QZM", "b.png", "--size", "64", "--view", view}));
    // The silhouettes may differ by at most 2% of the directly drawn coverage.
    EXPECT_LE(differences(direct, converted), count(direct) / 50);
  }
}

TEST(Render, InvalidFileWritesNoPicture) {
  QzmFixture f;
  f.positions = {0, 0, 0};
  f.faces = {0, 0, 0};
  f.face_normals = {0, 0, 0};
  f.vertex_normals = {0, 0, 0};
  ScratchDir dir;
  // One vertex and one face with all three corners on it. Dropping the last byte leaves the file
  // short of what its counts imply.
  Bytes bytes = qzm_bytes(f);
  bytes.pop_back();
  dir.write("CUT.QZM", bytes);
  EXPECT_EQ(run_qzmtool(dir.path(), {"render", "CUT.QZM", "cut.png"}).status, 1);
  EXPECT_FALSE(dir.exists("cut.png"));
}

}  // namespace
