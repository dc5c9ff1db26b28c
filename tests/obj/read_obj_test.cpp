// OBJ's own reader against the import library's reading of the same files:
// the same triangles, axes, warnings and errors; its smoothing groups; broken
// and hostile files. Real files come from the assimp-testmodels package when
// it is installed.
#include "readers/read_obj.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include <assimp/fast_atof.h>

#include "mesh/value_bits.h"
#include "model_builder.h"
#include "readers/read_assimp.h"
#include "support/test_files.h"

namespace {

const char* const MODELS = "/usr/share/assimp/models";

// A corner as the bytes see it: position and texture pair, as bits.
using Corner = std::array<std::uint32_t, 5>;
using Triangle = std::array<Corner, 3>;

// Every triangle of the model, each turned to begin at its least corner (its
// winding kept), sorted: the model as a set of triangles.
std::vector<Triangle> triangle_set(const PlainModel& model) {
  std::vector<Triangle> triangles;
  for (const PlainObject& object : model.objects) {
    for (std::size_t f = 0; f + 2 < object.corners.size(); f += 3) {
      Triangle t;
      for (std::size_t k = 0; k < 3; ++k) {
        const std::uint32_t v = object.corners[f + k];
        const Vector3& p = object.positions[v];
        const TexCoord uv = v < object.texcoords.size() ? object.texcoords[v] : TexCoord{0, 0};
        t[k] = {value_bits(p.x), value_bits(p.y), value_bits(p.z), value_bits(uv.u), value_bits(uv.v)};
      }
      std::rotate(t.begin(), std::min_element(t.begin(), t.end()), t.end());
      triangles.push_back(t);
    }
  }
  std::sort(triangles.begin(), triangles.end());
  return triangles;
}

// What the import library's parser throws here (its own exception's
// constructor is not exported).
struct NotANumber {
  template <class... Words>
  explicit NotANumber(Words&&...) {}
};

// The import library adds a number's whole part and its fraction as two
// singles, so its coordinates may lie an ulp off the nearest single, which
// tinyobjloader gives. Every number of the file's v, vt and vn lines as the
// import library reads it, with the nearest single of the same text; NaN
// for a value that two texts share with different nearest singles.
std::map<std::uint32_t, float> nearest_of(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::map<std::uint32_t, float> nearest;
  auto add = [&nearest](float theirs, float ours) {
    const auto [at, added] = nearest.emplace(std::bit_cast<std::uint32_t>(theirs), ours);
    if (!added && value_bits(at->second) != value_bits(ours)) at->second = NAN;
  };
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    std::string word;
    words >> word;
    if (word != "v" && word != "vt" && word != "vn") continue;
    while (words >> word) {
      float theirs = 0;
      try {
        Assimp::fast_atoreal_move<float, NotANumber>(word.c_str(), theirs);
      } catch (...) {
        continue;
      }
      const float ours = static_cast<float>(std::strtod(word.c_str(), nullptr));
      add(theirs, ours);
      add(-theirs, -ours);
    }
  }
  return nearest;
}

float nearest(const std::map<std::uint32_t, float>& table, float f) {
  const auto it = table.find(std::bit_cast<std::uint32_t>(f));
  return it == table.end() || std::isnan(it->second) ? f : it->second;
}

void take_nearest(const std::map<std::uint32_t, float>& table, PlainModel* reference) {
  for (PlainObject& o : reference->objects) {
    for (Vector3& p : o.positions) p = Vector3{nearest(table, p.x), nearest(table, p.y), nearest(table, p.z)};
    for (TexCoord& t : o.texcoords) t = TexCoord{nearest(table, t.u), nearest(table, t.v)};
  }
}

// The triangles one set has and the other lacks, a few of them in words.
std::string difference(const std::vector<Triangle>& ours, const std::vector<Triangle>& theirs) {
  std::vector<Triangle> only_ours, only_theirs;
  std::set_difference(ours.begin(), ours.end(), theirs.begin(), theirs.end(), std::back_inserter(only_ours));
  std::set_difference(theirs.begin(), theirs.end(), ours.begin(), ours.end(), std::back_inserter(only_theirs));
  std::string text = std::to_string(only_ours.size()) + " triangles only ours, " + std::to_string(only_theirs.size()) +
                     " only the import library's";
  auto words = [](const Triangle& t) {
    std::string w;
    for (const Corner& c : t) {
      char corner[120];
      std::snprintf(corner, sizeof corner, " (%.9g %.9g %.9g / %.9g %.9g)", std::bit_cast<float>(c[0]),
                    std::bit_cast<float>(c[1]), std::bit_cast<float>(c[2]), std::bit_cast<float>(c[3]),
                    std::bit_cast<float>(c[4]));
      w += corner;
    }
    return w;
  };
  if (!only_ours.empty()) text += "\nours:" + words(only_ours[0]);
  if (!only_theirs.empty()) text += "\ntheirs:" + words(only_theirs[0]);
  return text;
}

// Each object's name, vertex count and corners, in the order they are written.
using Outline = std::vector<std::tuple<bool, std::string, std::size_t, std::vector<std::uint32_t>>>;
Outline outline(const PlainModel& model) {
  Outline objects;
  for (const PlainObject& o : model.objects) objects.emplace_back(o.named, o.name, o.positions.size(), o.corners);
  return objects;
}

struct Read {
  ReadStatus status;
  AssimpReadInfo info;
  PlainModel model;
};

Read read_own(const std::string& path, AssimpReadInfo info = {}) {
  Read r{READ_OK, info, {}};
  r.status = read_obj_plain(path.c_str(), &r.info, &r.model);
  return r;
}

Read read_imported(const std::string& path, AssimpReadInfo info = {}) {
  Read r{READ_OK, info, {}};
  r.status = read_assimp_plain(path.c_str(), &r.info, &r.model);
  return r;
}

// The same model as the import library makes of the file: or, for a file it
// refuses, a refusal with a reason.
void expect_same_model(const std::string& path, const AssimpReadInfo& given = {}) {
  SCOPED_TRACE(path);
  const Read theirs = read_imported(path, given);
  const Read ours = read_own(path, given);
  if (theirs.status != READ_OK) {
    EXPECT_EQ(ours.status, READ_ERR_READ) << theirs.info.error;
    EXPECT_FALSE(ours.info.error.empty());
    return;
  }
  ASSERT_EQ(ours.status, READ_OK) << ours.info.error;
  const std::map<std::uint32_t, float> table = nearest_of(path);
  PlainModel reference = theirs.model;
  take_nearest(table, &reference);
  const std::vector<Triangle> mine = triangle_set(ours.model), expected = triangle_set(reference);
  EXPECT_TRUE(mine == expected) << difference(mine, expected);
  EXPECT_TRUE(outline(ours.model) == outline(theirs.model));
  EXPECT_EQ(ours.info.has_texture_coords, theirs.info.has_texture_coords);
  EXPECT_EQ(ours.info.dropped_points, theirs.info.dropped_points);
  EXPECT_EQ(ours.info.dropped_lines, theirs.info.dropped_lines);
  EXPECT_EQ(ours.info.up_axis, theirs.info.up_axis);
  EXPECT_EQ(ours.info.up_from, theirs.info.up_from);
  EXPECT_EQ(ours.info.meters_per_unit, theirs.info.meters_per_unit);
  EXPECT_EQ(ours.info.has_source_bounds, theirs.info.has_source_bounds);
  for (int k = 0; k < 3; ++k) {
    EXPECT_EQ(ours.info.source_min[k], nearest(table, static_cast<float>(theirs.info.source_min[k])));
    EXPECT_EQ(ours.info.source_max[k], nearest(table, static_cast<float>(theirs.info.source_max[k])));
  }
}

TEST(ReadObj, EveryTestmodelsObjIsTheImportLibrarysModel) {
  if (!std::filesystem::is_directory(MODELS)) GTEST_SKIP() << "assimp-testmodels is not installed";
  std::vector<std::string> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(MODELS)) {
    std::string extension = entry.path().extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(), ::tolower);
    if (entry.is_regular_file() && extension == ".obj") files.push_back(entry.path().string());
  }
  std::sort(files.begin(), files.end());
  ASSERT_FALSE(files.empty());
  for (const std::string& file : files) expect_same_model(file);
}

TEST(ReadObj, GeneratedModelsAndEveryAxisChoiceAreTheImportLibrarysModel) {
  ScratchDir dir;
  dir.write("sample.obj", build_obj(sample_model()));
  dir.write("medium.obj", build_obj(medium_model(), Up::y));
  dir.write("sphere.obj", build_obj({make_sphere("ball", 12, 24, 3.5f, true), make_fan("fan", 9, 2.0f, false)}));
  struct Given {
    AssimpUp up;
    Forward forward;
  };
  const Given givens[] = {{AssimpUp::automatic, Forward::neg_y},
                          {AssimpUp::z, Forward::neg_y},
                          {AssimpUp::y, Forward::pos_x},
                          {AssimpUp::automatic, Forward::neg_x}};
  for (const std::string name : {"sample.obj", "medium.obj", "sphere.obj"}) {
    for (const Given& g : givens) {
      AssimpReadInfo info;
      info.up = g.up;
      info.forward = g.forward;
      SCOPED_TRACE(static_cast<int>(g.up) * 10 + static_cast<int>(g.forward));
      expect_same_model(dir.file(name), info);
    }
  }
}

// Polygons the import library cuts in its own way, points, lines, shared and
// split corners, negative indices and objects: each a small file.
TEST(ReadObj, SmallFilesAreTheImportLibrarysModel) {
  const std::string cases[] = {
      // a convex and a concave quad (the concave corner is the third)
      "v 0 0 0\nv 2 0 0\nv 2 2 0\nv 0 2 0\nv 1 0.5 0\nf 1 2 3 4\nf 1 2 5 4\n",
      // a concave hexagon, a pentagon seen from below, a polygon in the YZ plane
      "v 0 0 0\nv 4 0 0\nv 4 4 0\nv 2 1 0\nv 0 4 0\nv -1 2 0\nf 1 2 3 4 5 6\nf 6 5 4 3 2\n"
      "v 0 0 0\nv 0 3 0\nv 0 3 3\nv 0 1 1\nv 0 0 3\nf 7 8 9 10 11\n",
      // polygons that cross themselves or come back to their corners
      "v 1.000000 0.000000 0\nv -0.900969 0.433884 0\nv 0.623490 -0.781831 0\nv -0.222521 0.974928 0\nv -0.222521 "
      "-0.974928 0\nv 0.623490 0.781831 0\nv -0.900969 -0.433884 0\nf 1 2 3 4 5 6 7\n",
      "v 0 0 0\nv 2 0 0\nv 2 2 0\nv 0 2 0\nv 1 1 0\nf 1 2 3 4 5 4 3\n",
      // coordinates that are not finite numbers, as written
      "v nan 0 0\nv 1 -inf 0\nv 1 1 INF\nv 0 1 0\nf 1 2 3\nf 2 3 4\n",
      // a skin weight is no geometry (its joint number out of every range)
      "v 0 0 0\nv 1 0 0\nv 1 1 0\nvw 1 1e39 0.5\n  vw 2 -1e39 1\nf 1 2 3\n",
      // points, a polyline, a face of two corners, relative indices
      "v 0 0 0\nv 1 0 0\nv 1 1 0\np 1 2 3\nl 1 2 3\nf 1 2\nf -3 -2 -1\n",
      // corners joined where all agree, split by texture pair and by normal
      "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nvt 0 0\nvt 1 0\nvt 1 1\nvt 0.5 0.5\nvn 0 0 1\nvn 0 1 0\n"
      "f 1/1/1 2/2/1 3/3/1\nf 1/1/1 3/3/1 4/4/1\nf 1/1/2 3/3/1 4/4/1\n",
      // one position's corners with normals in turn, and positions shared by
      // runs of two materials (each run numbers its own vertices)
      "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nvn 0 0 1\nvn 0 1 0\nusemtl a\nf 1//1 2//1 3//1\nf 1//2 3//1 4//1\n"
      "f 1//1 4//1 2//2\nusemtl b\nf 4//1 3//1 1//1\nf 2//2 1//2 4//1\nusemtl a\nf 3//1 2//1 1//2\n",
      // objects and groups, one without faces, textured and not
      "v 0 0 0\nv 1 0 0\nv 1 1 0\nvt 0.25 0.75\no first\nf 1 2 3\ng second\nf 3/1 2/1 1/1\no empty\n"
      "o last\nf 1 3 2\n",
  };
  ScratchDir dir;
  for (const std::string& text : cases) {
    SCOPED_TRACE(text);
    dir.write("m.obj", text);
    expect_same_model(dir.file("m.obj"));
  }
}

// Each face's smoothing group as its mask: group N is bit N - 1 (mod 32), a
// face with groups off is alone, a file with no groups is one group.
TEST(ReadObj, SmoothingGroupsBecomeFaceMasks) {
  struct Case {
    std::string text;
    std::vector<std::uint32_t> masks;  // of the one object, per triangle
    long grouped_faces;
  };
  const std::string square = "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\n";
  const Case cases[] = {
      {square + "f 1 2 3\nf 1 3 4\n", {1, 1}, 0},
      {square + "s 1\nf 1 2 3\ns 2\nf 1 3 4\n", {1, 2}, 2},
      {square + "s 33\nf 1 2 3\ns off\nf 1 3 4\n", {1, 0}, 1},
      {square + "s 4\nf 1 2 3 4\ns 0\nf 1 3 4\n", {8, 8, 0}, 1},
  };
  ScratchDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    dir.write("m.obj", c.text);
    AssimpReadInfo info;
    info.smoothing_groups = true;
    const Read r = read_own(dir.file("m.obj"), info);
    ASSERT_EQ(r.status, READ_OK) << r.info.error;
    ASSERT_EQ(r.model.objects.size(), 1u);
    EXPECT_EQ(r.model.objects[0].smoothing, c.masks);
    EXPECT_EQ(r.info.smoothing_faces, c.grouped_faces);
    // not asked, not kept
    EXPECT_TRUE(read_own(dir.file("m.obj")).model.objects[0].smoothing.empty());
  }
}

// Broken files: a refusal with a reason, nothing stored; never a crash.
TEST(ReadObj, BrokenFilesAreRefusedWithAReason) {
  const std::string cases[] = {
      "v 0 0 0\nv 1 0 0\nf 1 2 3\n",                         // a vertex past the end
      "v 0 0 0\nv 1 0 0\nv 1 1 0\nf 1 2 0\n",                // index zero
      "v 0 0 0\nv 1 0 0\nv 1 1 0\nf -4 1 2\n",               // before the first vertex
      "v 0 0 0\nv 1 0 0\nv 1 1 0\nf 1/2 2/1 3/1\nvt 0 0\n",  // a texture pair not yet given
      "v 0 0 0\nv 1 0 0\nv 1 1 0\nf 1//1 2//1 3//1\n",       // a normal the file lacks
      "v 0 0 0\np 2\n",                                      // a point past the end
      "v 0 0 0\nv 1 1 1\nl 1 3\n",                           // a line past the end
  };
  ScratchDir dir;
  for (const std::string& text : cases) {
    SCOPED_TRACE(text);
    dir.write("m.obj", text);
    const Read r = read_own(dir.file("m.obj"));
    EXPECT_EQ(r.status, READ_ERR_READ);
    EXPECT_FALSE(r.info.error.empty());
    EXPECT_TRUE(r.model.objects.empty());
  }
  EXPECT_EQ(read_own(dir.file("missing.obj")).status, READ_ERR_OPEN);
}

// The material library is never opened, wherever it lies: the model is read
// without it and nothing is refused.
TEST(ReadObj, OpensNoOtherFile) {
  ScratchDir dir;
  dir.write("m.obj", "mtllib /etc/passwd\nmtllib ../../x.mtl\nusemtl a\nv 0 0 0\nv 1 0 0\nv 1 1 0\nf 1 2 3\n");
  const Read r = read_own(dir.file("m.obj"));
  ASSERT_EQ(r.status, READ_OK) << r.info.error;
  EXPECT_TRUE(r.info.refused_files.empty());
  EXPECT_EQ(plain_face_count(r.model), 1u);
}

}  // namespace
