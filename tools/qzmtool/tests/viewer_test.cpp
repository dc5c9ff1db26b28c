// qzmtool view: the model inside the page is what qzm writes, and the page in
// a real headless Chromium draws it as qzmtool render does, follows its URL
// fragment and the mouse and fingers, explains damaged files and a browser
// without WebGL2, requests nothing, and docs/viewer.html opens a file given
// to its picker or dropped on it.
#include <gtest/gtest.h>

#include <unistd.h>  // access

#include <algorithm>
#include <cstdlib>  // std::getenv, std::abs
#include <map>
#include <sstream>

#include "model_builder.h"
#include "tool_support.h"

namespace {

void write_sample(const ScratchDir& dir) {
  dir.write("SAMPLE.3DS", build_3ds(sample_model()));
  dir.write("SAMPLE.ASC", build_asc(sample_model()));
}

TEST(View, PageHoldsWhatQzmWrites) {
  ScratchDir dir;
  write_sample(dir);
  struct Case {
    std::vector<std::string> view_args;
    std::string page;
    std::vector<std::string> qzm_args;  // the same model through qzm; empty: the QZM file itself
    std::string name;
  };
  const Case cases[] = {
      {{"view", "SAMPLE.3DS"}, "SAMPLE.html", {"SAMPLE.3DS", "REF.QZM"}, "SAMPLE.3DS"},
      {{"view", "--center", "SAMPLE.3DS", "--scale", "50", "-o", "scaled.html"},
       "scaled.html",
       {"SAMPLE.3DS", "REF.QZM", "-C", "-S50"},
       "SAMPLE.3DS"},
      {{"view", "SAMPLE.ASC", "--scale", "-3", "-o", "asc.html"},
       "asc.html",
       {"SAMPLE.ASC", "REF.QZM", "-S-3"},
       "SAMPLE.ASC"},
      // clipped positions are written, as qzm writes them, for the page to point out
      {{"view", "SAMPLE.3DS", "--scale", "32767", "-o", "clipped.html"},
       "clipped.html",
       {"SAMPLE.3DS", "REF.QZM", "-S32767"},
       "SAMPLE.3DS"},
      {{"view", "REF.QZM"}, "REF.html", {}, "REF.QZM"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.page);
    if (!c.qzm_args.empty()) {
      ASSERT_EQ(run_qzm(dir.path(), c.qzm_args).status, 0);
    }
    const RunResult r = run_qzmtool(dir.path(), c.view_args);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "");
    const std::string page = text_of(dir.read(c.page));
    EXPECT_EQ(embedded_model(page), dir.read("REF.QZM"));
    EXPECT_NE(page.find("data-name=\"" + c.name + "\""), std::string::npos);
    // self-contained: no address to fetch, and a policy that forbids any
    EXPECT_NE(page.find("content=\"default-src 'none';"), std::string::npos);
    for (const char* outside : {"http:", "https:", "//", " src=", " href=", "url(", "@import"}) {
      const std::string markup = page.substr(0, page.find("<script"));
      EXPECT_EQ(markup.find(outside), std::string::npos) << outside;
    }
  }
}

TEST(View, FailureWritesNoPage) {
  ScratchDir dir;
  write_sample(dir);
  Bytes cut = build_3ds(sample_model());
  cut.resize(cut.size() / 2);
  dir.write("CUT.3DS", cut);
  dir.write("NOTES.TXT", std::string("hello\n"));
  const std::vector<std::vector<std::string>> cases = {
      {"view", "MISSING.3DS"},
      {"view", "CUT.3DS"},
      {"view", "NOTES.TXT"},
      {"view", "SAMPLE.3DS", "-o", "no/such/folder/page.html"},
  };
  for (const std::vector<std::string>& args : cases) {
    SCOPED_TRACE(args[1] + " " + args.back());
    const RunResult r = run_qzmtool(dir.path(), args);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    for (const std::string& name : dir.list()) EXPECT_EQ(name.find(".html"), std::string::npos) << name;
  }
}

// ---- in the browser ---------------------------------------------------------

// The first of names that is an executable file, as given when it holds a
// slash, else along PATH; empty when there is none.
std::string find_program(const std::vector<std::string>& names) {
  const char* path = std::getenv("PATH");
  for (const std::string& name : names) {
    if (name.find('/') != std::string::npos) {
      if (access(name.c_str(), X_OK) == 0) return name;
      continue;
    }
    std::istringstream folders(path != nullptr ? path : "/usr/bin");
    for (std::string folder; std::getline(folders, folder, ':');) {
      const std::string candidate = folder + "/" + name;
      if (access(candidate.c_str(), X_OK) == 0) return candidate;
    }
  }
  return "";
}

struct BrowserTools {
  std::string node;
  std::string chromium;
};

// QZM_CHROMIUM names another browser binary.
BrowserTools browser_tools() {
  const char* chosen = std::getenv("QZM_CHROMIUM");
  return BrowserTools{find_program({"node", "nodejs"}),
                      chosen != nullptr && *chosen != '\0'
                          ? find_program({chosen})
                          : find_program({"chromium", "chromium-browser", "/usr/bin/chromium"})};
}

#define REQUIRE_BROWSER(tools)                                                                     \
  const BrowserTools tools = browser_tools();                                                      \
  if (tools.node.empty() || tools.chromium.empty()) {                                              \
    GTEST_SKIP() << "needs node and chromium (apt-get install -y chromium) for the browser tests"; \
  }

using Report = std::map<std::string, std::string>;  // "request" and "exception" lines are counted

// Runs the driver's steps in one browser; one Report per "report" step.
std::vector<Report> browse(const ScratchDir& dir, const BrowserTools& tools, int size,
                           const std::vector<std::string>& steps, const std::vector<std::string>& flags = {}) {
  std::vector<std::string> argv{tools.node,   QZMTOOL_BROWSER_DRIVER,
                                "--chromium", tools.chromium,
                                "--size",     std::to_string(size) + "x" + std::to_string(size)};
  for (const std::string& flag : flags) argv.insert(argv.end(), {"--flag", flag});
  argv.insert(argv.end(), steps.begin(), steps.end());
  const RunResult r = run_program(dir.path(), argv);
  EXPECT_EQ(r.status, 0) << r.out;
  std::vector<Report> reports(1);
  for (const std::string& line : lines_of(r.out)) {
    if (line == "end") {
      reports.emplace_back();
      continue;
    }
    const std::size_t colon = line.find(": ");
    const std::string key = line.substr(0, colon);
    if (key == "request" || key == "exception") {
      reports.back()[key] += line + "\n";
    } else {
      reports.back()[key] = colon == std::string::npos ? "" : line.substr(colon + 2);
    }
  }
  reports.pop_back();
  return reports;
}

std::string file_url(const ScratchDir& dir, const std::string& name, const std::string& fragment) {
  return "file://" + dir.file(name) + fragment;
}

Rgb picture(const ScratchDir& dir, const std::string& name) {
  Rgb p;
  EXPECT_TRUE(read_png(dir.file(name), &p)) << name;
  return p;
}

std::size_t count(const std::vector<bool>& mask) {
  return static_cast<std::size_t>(std::count(mask.begin(), mask.end(), true));
}

std::size_t mask_differences(const std::vector<bool>& a, const std::vector<bool>& b) {
  if (a.size() != b.size()) return std::max(a.size(), b.size());
  std::size_t n = 0;
  for (std::size_t i = 0; i < a.size(); ++i) n += a[i] != b[i];
  return n;
}

struct Box {
  int x0 = 1 << 30, y0 = 1 << 30, x1 = -1, y1 = -1;
};

Box bounding_box(const std::vector<bool>& mask, int width) {
  Box b;
  for (std::size_t i = 0; i < mask.size(); ++i) {
    if (!mask[i]) continue;
    const int x = static_cast<int>(i % width), y = static_cast<int>(i / width);
    b = Box{std::min(b.x0, x), std::min(b.y0, y), std::max(b.x1, x), std::max(b.y1, y)};
  }
  return b;
}

// Pixels whose colour differs by more than one level in some channel.
std::size_t colour_differences(const Rgb& a, const Rgb& b) {
  std::size_t n = 0;
  for (std::size_t i = 0; i + 2 < a.pixels.size() && i + 2 < b.pixels.size(); i += 3) {
    bool differs = false;
    for (int k = 0; k < 3; ++k) differs |= std::abs(a.pixels[i + k] - b.pixels[i + k]) > 1;
    n += differs;
  }
  return n;
}

// Mean difference per channel over the pixels both pictures cover.
double mean_shade_difference(const Rgb& a, const Rgb& b) {
  const std::vector<bool> ma = covered_mask(a), mb = covered_mask(b);
  double sum = 0;
  std::size_t n = 0;
  for (std::size_t i = 0; i < ma.size() && i < mb.size(); ++i) {
    if (!ma[i] || !mb[i]) continue;
    for (int k = 0; k < 3; ++k) sum += std::abs(a.pixels[3 * i + k] - b.pixels[3 * i + k]);
    n += 3;
  }
  return n > 0 ? sum / static_cast<double>(n) : 1e9;
}

// The viewer's orthographic fit and lighting are render's, so a silhouette
// may differ from render's only where a pixel centre lies on an edge: at
// most 2% of the covered pixels, the bounding box by at most one pixel, and
// the shading by under 3 levels on average (the page shades by the stored
// 1/256 normals).
void expect_like_render(const Rgb& page, const Rgb& rendered) {
  ASSERT_EQ(page.width, rendered.width);
  ASSERT_EQ(page.height, rendered.height);
  const std::vector<bool> a = covered_mask(page), b = covered_mask(rendered);
  EXPECT_GT(count(b), b.size() / 50);  // not blank
  EXPECT_LE(mask_differences(a, b), count(b) / 50);
  const Box pa = bounding_box(a, page.width), pb = bounding_box(b, rendered.width);
  EXPECT_LE(std::abs(pa.x0 - pb.x0), 1);
  EXPECT_LE(std::abs(pa.y0 - pb.y0), 1);
  EXPECT_LE(std::abs(pa.x1 - pb.x1), 1);
  EXPECT_LE(std::abs(pa.y1 - pb.y1), 1);
  EXPECT_LT(mean_shade_difference(page, rendered), 3.0);
}

constexpr int SHOT_SIZE = 256;

TEST(ViewerInBrowser, SampleDrawsAsRenderDoesAndFollowsItsFragment) {
  REQUIRE_BROWSER(tools);
  ScratchDir dir;
  write_sample(dir);
  ASSERT_EQ(run_qzmtool(dir.path(), {"view", "SAMPLE.3DS"}).status, 0);
  const char* const views[] = {"front", "side", "top", "iso"};
  std::vector<std::string> steps{"open=" + file_url(dir, "SAMPLE.html", "#view=front&panel=0")};
  for (const char* view : views) {
    ASSERT_EQ(run_qzmtool(dir.path(), {"render", "SAMPLE.3DS", std::string("render_") + view + ".png", "--size",
                                       std::to_string(SHOT_SIZE), "--view", view})
                  .status,
              0);
    if (std::string(view) != "front") steps.push_back(std::string("hash=#view=") + view + "&panel=0");
    steps.push_back(std::string("shot=page_") + view + ".png");
  }
  // each look against the plain iso view; the fragment is the whole state
  const std::vector<std::pair<std::string, std::string>> looks = {
      {"wire", "wire=1"}, {"flat", "flat=1"}, {"texture", "texture=1"}, {"normals", "normals=vertex"}};
  for (const auto& [name, setting] : looks) {
    steps.push_back("hash=#" + setting + "&view=iso&panel=0");
    steps.push_back("shot=look_" + name + ".png");
  }
  steps.push_back("report");
  // a mouse drag turns the model, the wheel brings it nearer, and so do two fingers moving apart
  steps.insert(steps.end(), {"hash=#view=iso&panel=0", "drag=60,0", "shot=turned.png", "wheel=-300", "shot=zoomed.png",
                             "hash=#view=front&panel=0", "pinch=10", "shot=pinched.png"});
  const std::vector<Report> reports = browse(dir, tools, SHOT_SIZE, steps);
  ASSERT_EQ(reports.size(), 1u);
  const Report& report = reports[0];
  EXPECT_EQ(report.at("state"), "ready");
  EXPECT_EQ(report.at("message"), "");
  EXPECT_EQ(report.count("exception"), 0u) << report.at("exception");
  // offline, and nothing asked for besides the page itself
  EXPECT_EQ(report.at("requests"), "0") << report.at("request");
  // written back in the page's own order
  EXPECT_EQ(report.at("hash"), "#view=iso&panel=0&normals=vertex");
  EXPECT_NE(report.at("first-frame-ms"), "");

  for (const char* view : views) {
    SCOPED_TRACE(view);
    expect_like_render(picture(dir, std::string("page_") + view + ".png"),
                       picture(dir, std::string("render_") + view + ".png"));
  }
  const Rgb plain = picture(dir, "page_iso.png");
  const std::size_t covered = count(covered_mask(plain));
  for (const auto& [name, setting] : looks) {
    SCOPED_TRACE(name);
    const Rgb look = picture(dir, "look_" + name + ".png");
    EXPECT_GT(colour_differences(look, plain), covered / 50);
    if (name != "normals") {  // the lines stand out of the model
      EXPECT_LE(mask_differences(covered_mask(look), covered_mask(plain)), covered / 50);
    }
  }
  const Rgb turned = picture(dir, "turned.png");
  EXPECT_GT(mask_differences(covered_mask(turned), covered_mask(plain)), covered / 50);
  EXPECT_GT(count(covered_mask(picture(dir, "zoomed.png"))), count(covered_mask(turned)) * 3 / 2);
  EXPECT_GT(count(covered_mask(picture(dir, "pinched.png"))),
            count(covered_mask(picture(dir, "page_front.png"))) * 3 / 2);
}

QzmFixture triangle_fixture() {
  QzmFixture f;
  f.positions = {0, 0, 0, 100, 0, 0, 0, 100, 0};
  f.faces = {0, 1, 2};
  f.face_normals = {0, 0, 256};
  f.vertex_normals = {0, 0, 256, 0, 0, 256, 0, 0, 256};
  return f;
}

TEST(ViewerInBrowser, DamagedFileAndMissingWebGL2ShowAMessage) {
  REQUIRE_BROWSER(tools);
  ScratchDir dir;
  write_sample(dir);
  ASSERT_EQ(run_qzmtool(dir.path(), {"view", "SAMPLE.3DS"}).status, 0);
  struct Damage {
    std::string name;
    std::string fault;
    Bytes bytes;
  };
  std::vector<Damage> damages = {
      {"MAGIC.QZM", "magic is \"XZM\" (58 5A 4D), not \"QZM\" (51 5A 4D)", qzm_bytes(triangle_fixture())},
      {"FLAGS.QZM", "flags are 0x0007, neither 0x000F nor 0x001F", {}},
      {"SHORT.QZM", "file is 56 bytes, 1 short of the 57 bytes its counts imply", qzm_bytes(triangle_fixture())},
      {"INDEX.QZM", "face 0 has corner c = 3, not below the vertex count 3", {}},
  };
  damages[0].bytes[0] = 'X';
  QzmFixture flags = triangle_fixture();
  flags.flags = 0x0007;
  damages[1].bytes = qzm_bytes(flags);
  damages[2].bytes.pop_back();
  QzmFixture index = triangle_fixture();
  index.faces = {0, 1, 3};
  damages[3].bytes = qzm_bytes(index);

  std::vector<std::string> steps;
  for (const Damage& d : damages) {
    dir.write(d.name, d.bytes);
    // the page is written all the same: it names the fault
    ASSERT_EQ(run_qzmtool(dir.path(), {"view", d.name, "-o", d.name + ".html"}).status, 0);
    steps.insert(steps.end(), {"open=" + file_url(dir, d.name + ".html", ""), "report"});
  }
  const std::vector<Report> reports = browse(dir, tools, SHOT_SIZE, steps);
  ASSERT_EQ(reports.size(), damages.size());
  for (std::size_t i = 0; i < damages.size(); ++i) {
    SCOPED_TRACE(damages[i].name);
    EXPECT_EQ(reports[i].at("state"), "error");
    EXPECT_EQ(reports[i].at("message"), damages[i].name + " is not a valid QZM file: | \u2022 " + damages[i].fault);
    EXPECT_EQ(reports[i].count("exception"), 0u);
  }

  // the browser's own switch, not the page's: WebGL2 is not there at all
  const std::vector<Report> no_webgl =
      browse(dir, tools, SHOT_SIZE, {"open=" + file_url(dir, "SAMPLE.html", ""), "report"}, {"--disable-webgl2"});
  ASSERT_EQ(no_webgl.size(), 1u);
  EXPECT_EQ(no_webgl[0].at("state"), "error");
  EXPECT_NE(no_webgl[0].at("message").find("does not offer WebGL2"), std::string::npos) << no_webgl[0].at("message");
  EXPECT_NE(no_webgl[0].at("panel").find("vertices 276 | faces 400"), std::string::npos) << no_webgl[0].at("panel");
}

// What converting the model warned shows in a box of its own, in words, and
// goes with the panel; a page without a warning, or another file opened, has none.
TEST(ViewerInBrowser, ConversionWarningsShowInTheirBox) {
  REQUIRE_BROWSER(tools);
  ScratchDir dir;
  write_sample(dir);
  const RunResult warned = run_qzmtool(dir.path(), {"view", "SAMPLE.3DS", "--scale", "32767", "-o", "warned.html"});
  ASSERT_EQ(warned.status, 0);
  const std::string lost =
      "336 of 400 faces lost their area on the 16-bit grid at scale 32767; the largest scale that fits is 91 "
      "(--scale auto)";
  const std::string clipped = "some coordinates were clipped to the 16-bit range (-32767..32767)";
  EXPECT_EQ(warned.err, "SAMPLE.3DS: warning: " + lost + "\nSAMPLE.3DS: warning: " + clipped + "\n");
  const std::string box = "converting it warned | " + lost + " | " + clipped;
  ASSERT_EQ(run_qzmtool(dir.path(), {"view", "SAMPLE.3DS", "--scale", "50", "-o", "plain.html"}).err, "");
  ASSERT_EQ(run_qzm(dir.path(), {"SAMPLE.3DS", "SAMPLE.QZM", "-S50"}).status, 0);
  const std::vector<Report> reports = browse(
      dir, tools, SHOT_SIZE,
      {"open=" + file_url(dir, "warned.html", ""), "report", "hash=#panel=0", "report", "hash=#panel=1", "report",
       "pick=" + dir.file("SAMPLE.QZM"), "report", "open=" + file_url(dir, "plain.html", ""), "report"});
  ASSERT_EQ(reports.size(), 5u);
  EXPECT_EQ(reports[0].at("state"), "ready");
  EXPECT_EQ(reports[0].at("conversion"), box);
  EXPECT_EQ(reports[1].at("conversion"), "");  // the panel hidden
  EXPECT_EQ(reports[2].at("conversion"), box);
  EXPECT_EQ(reports[3].at("conversion"), "");  // the warnings were not this file's
  EXPECT_EQ(reports[4].at("state"), "ready");
  EXPECT_EQ(reports[4].at("conversion"), "");
  for (const Report& r : reports) EXPECT_EQ(r.count("exception"), 0u);
}

TEST(ViewerInBrowser, DocsPageOpensPickedAndDroppedFiles) {
  REQUIRE_BROWSER(tools);
  ScratchDir dir;
  write_sample(dir);
  ASSERT_EQ(run_qzm(dir.path(), {"SAMPLE.3DS"}).status, 0);
  Bytes cut = dir.read("SAMPLE.QZM");
  cut.pop_back();
  dir.write("CUT.QZM", cut);
  // a valid file with what the panel warns about: a face on a line, whose
  // normals are zero, and a vertex at the clipping limit; dropped on the page
  QzmFixture odd = triangle_fixture();
  odd.positions.insert(odd.positions.end(), {32767, 0, 0});
  odd.faces.insert(odd.faces.end(), {0, 1, 3});
  odd.face_normals.insert(odd.face_normals.end(), {0, 0, 0});
  odd.vertex_normals.insert(odd.vertex_normals.end(), {0, 0, 0});
  dir.write("ODD.QZM", qzm_bytes(odd));
  ASSERT_EQ(run_qzmtool(dir.path(),
                        {"render", "SAMPLE.QZM", "render.png", "--size", std::to_string(SHOT_SIZE), "--view", "iso"})
                .status,
            0);
  const std::vector<Report> reports =
      browse(dir, tools, SHOT_SIZE,
             {std::string("open=file://") + QZM_DOCS_VIEWER_HTML + "#view=iso&panel=0", "report",
              "pick=" + dir.file("SAMPLE.QZM"), "shot=picked.png", "hash=#view=iso", "report",
              "pick=" + dir.file("CUT.QZM"), "report", "drop=" + dir.file("ODD.QZM"), "report"});
  ASSERT_EQ(reports.size(), 4u);
  EXPECT_EQ(reports[0].at("state"), "empty");
  EXPECT_NE(reports[0].at("message").find("Drop a .QZM file"), std::string::npos);

  EXPECT_EQ(reports[1].at("state"), "ready");
  EXPECT_EQ(reports[1].at("message"), "");
  EXPECT_NE(reports[1].at("panel").find("SAMPLE.QZM | vertices 276 | faces 400 | flags 0x001F (texture bytes)"),
            std::string::npos)
      << reports[1].at("panel");
  expect_like_render(picture(dir, "picked.png"), picture(dir, "render.png"));

  EXPECT_EQ(reports[2].at("state"), "error");
  EXPECT_NE(reports[2].at("message").find("CUT.QZM is not a valid QZM file"), std::string::npos);

  EXPECT_EQ(reports[3].at("state"), "ready");
  EXPECT_NE(reports[3].at("panel").find("| 1 face normal is zero | 1 vertex normal is zero | 1 vertex has a coordinate "
                                        "at \u00b132767: probably clipped"),
            std::string::npos)
      << reports[3].at("panel");
  for (const Report& r : reports) {
    EXPECT_EQ(r.at("requests"), "0");
    EXPECT_EQ(r.count("exception"), 0u);
  }
}

}  // namespace
