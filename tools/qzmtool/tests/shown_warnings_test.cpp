// info, render and view of an input they convert on the way say what convert
// says of it: the same note and warning lines on standard error, the same
// warnings in info's JSON and in a box of the viewer page.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "model_builder.h"
#include "tool_support.h"

namespace {

const char* const MODELS = "/usr/share/assimp/models";

// The strings of the array after "key": in a JSON text (none of them holds
// a quote or a bracket).
std::vector<std::string> json_strings(const std::string& json, const std::string& key) {
  std::vector<std::string> out;
  const std::size_t at = json.find("\"" + key + "\": [");
  if (at == std::string::npos) return {"no " + key};
  const std::size_t end = json.find(']', at);
  for (std::size_t open = json.find('"', at + key.size() + 2); open < end; open = json.find('"', open)) {
    const std::size_t close = json.find('"', open + 1);
    out.push_back(json.substr(open + 1, close - open - 1));
    open = close + 1;
  }
  return out;
}

// convert's lines that are notes or warnings of input.
std::string notices_of(const std::string& err, const std::string& input) {
  std::string out;
  for (const std::string& line : lines_of(err)) {
    if (line.starts_with(input + ": note: ") || line.starts_with(input + ": warning: ")) out += line + "\n";
  }
  return out;
}

#ifdef QZM_WITH_ASSIMP
TEST(ToolShownWarnings, InfoRenderAndViewSayWhatConvertSays) {
  if (!std::filesystem::is_directory(MODELS)) GTEST_SKIP() << "Debian's assimp-testmodels is not installed";
  const struct {
    const char* model;
    std::vector<std::string> view_options;  // view's and convert's; info and render take none of them
    const char* says;                       // a piece of convert's lines, that the case is what it claims
  } cases[] = {
      // at the default scale the truck is a block of a few units on the grid
      {"glTF/CesiumMilkTruck/CesiumMilkTruck.gltf", {}, "; the largest scale that fits is 12678 (--scale auto)\n"},
      {"OBJ/testmixed.obj", {}, "24 points and 18 lines dropped; only triangles are kept\n"},
      {"OBJ/spider.obj", {"--scale", "auto"}, "note: scale 307, the largest at which no coordinate clips"},
      {"OBJ/spider.obj", {"--center", "--scale", "100"}, "texture coordinates were clamped to 0..1\n"},
      {"3DS/fels.3ds", {}, "668 of 768 faces lost their area on the 16-bit grid at scale 1"},
      // convert refuses a file of lines alone; the others still show it, warning of the lines
      {"OBJ/testline.obj", {}, "18 lines dropped"},
  };
  ScratchDir dir;
  for (const auto& c : cases) {
    const std::string model = std::string(MODELS) + "/" + c.model;
    SCOPED_TRACE(model + " " + ::testing::PrintToString(c.view_options));
    const auto convert = [&](const std::vector<std::string>& options) {
      std::vector<std::string> args{"convert", "--json", model, "-o", "out.qzm"};
      args.insert(args.end(), options.begin(), options.end());
      return run_qzmtool(dir.path(), args);
    };
    const RunResult plain = convert({});
    const RunResult with_options = convert(c.view_options);
    ASSERT_NE(with_options.err.find(c.says), std::string::npos) << with_options.err;

    const struct {
      std::vector<std::string> args;
      const RunResult& reference;
    } commands[] = {
        {{"info", model}, plain},
        {{"info", "--json", model}, plain},
        {{"render", model, "picture.png", "--size", "16"}, plain},
        {{"view", model, "-o", "page.html"}, plain},
    };
    for (const auto& command : commands) {
      SCOPED_TRACE(command.args[0] + (command.args[1] == "--json" ? " --json" : ""));
      const RunResult r = run_qzmtool(dir.path(), command.args);
      EXPECT_EQ(r.status, 0) << r.err;
      EXPECT_EQ(r.err, notices_of(command.reference.err, model));
      if (command.args[1] == "--json") {
        EXPECT_EQ(json_strings(r.out, "warnings"), json_strings(plain.out, "warnings")) << r.out;
      }
    }
    std::vector<std::string> view{"view", model, "-o", "page.html"};
    view.insert(view.end(), c.view_options.begin(), c.view_options.end());
    const RunResult r = run_qzmtool(dir.path(), view);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, notices_of(with_options.err, model));
  }
}

// The page holds convert's warnings in their box, and an empty box without them.
TEST(ToolShownWarnings, ThePageHoldsTheWarnings) {
  if (!std::filesystem::is_directory(MODELS)) GTEST_SKIP() << "Debian's assimp-testmodels is not installed";
  const std::string spider = std::string(MODELS) + "/OBJ/spider.obj";
  ScratchDir dir;
  ASSERT_EQ(run_qzmtool(dir.path(), {"view", spider, "--scale", "auto", "-o", "page.html"}).status, 0);
  const std::string page = text_of(dir.read("page.html"));
  EXPECT_NE(page.find("<div id=\"conversion\"><h2>converting it warned</h2><ul><li>82 faces span more than one "
                      "texture tile; their texture coordinates were clamped to 0..1</li><li>some polygon normals "
                      "could not be calculated; they are written as zero</li></ul></div>"),
            std::string::npos);
  // the note of --scale auto is no warning
  EXPECT_EQ(page.find("the largest at which"), std::string::npos);
}
#endif

// A model that converts without a word: nothing on standard error, no
// warnings in the JSON, and no box on the page; a QZM file is shown as it is.
TEST(ToolShownWarnings, NothingToSayIsNothingSaid) {
  ScratchDir dir;
  dir.write("SAMPLE.3DS", build_3ds(sample_model()));
  const RunResult converted = run_qzmtool(dir.path(), {"convert", "SAMPLE.3DS", "--scale", "50", "-o", "SAMPLE.QZM"});
  ASSERT_EQ(converted.status, 0);
  ASSERT_EQ(notices_of(converted.err, "SAMPLE.3DS"), "");
  const std::vector<std::vector<std::string>> cases = {
      {"view", "SAMPLE.3DS", "--scale", "50", "-o", "page.html"},
      {"view", "SAMPLE.QZM", "-o", "page.html"},
  };
  for (const std::vector<std::string>& args : cases) {
    SCOPED_TRACE(args[1]);
    const RunResult r = run_qzmtool(dir.path(), args);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_NE(text_of(dir.read("page.html")).find("<div id=\"conversion\"></div>"), std::string::npos);
  }
  const RunResult info = run_qzmtool(dir.path(), {"info", "--json", "SAMPLE.QZM"});
  EXPECT_EQ(info.err, "");
  EXPECT_EQ(info.out.find("\"warnings\""), std::string::npos) << info.out;
}

}  // namespace
