// qzmtool info, render and view on every input convert takes: other formats
// through the import library, named by --format, and standard input; what
// they show is what convert writes.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "model_builder.h"
#include "tool_support.h"

namespace {

#ifdef QZM_WITH_ASSIMP

// The number after the first marker in text; -1 when it is not there.
long number_after(const std::string& text, const std::string& marker) {
  const std::size_t at = text.find(marker);
  if (at == std::string::npos) return -1;
  return std::stol(text.substr(at + marker.size()));
}

std::size_t count(const std::vector<bool>& mask) {
  std::size_t n = 0;
  for (bool covered : mask) n += covered;
  return n;
}

std::size_t differences(const std::vector<bool>& a, const std::vector<bool>& b) {
  std::size_t n = 0;
  for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) n += a[i] != b[i];
  return n + (a.size() > b.size() ? a.size() - b.size() : b.size() - a.size());
}

// Each way of naming a model: info counts what convert converts, view embeds
// the bytes convert writes with the same options, render draws what the
// converted file shows.
TEST(ToolOtherInputs, InfoRenderAndViewShowWhatConvertWrites) {
  const struct {
    const char* label;
    std::vector<std::string> file;  // how the commands name the model
    const char* reference;          // the same model for convert
    const char* kind;
  } cases[] = {
      {"obj", {"m.obj"}, "m.obj", "OBJ"},
      {"glb", {"m.glb"}, "m.glb", "GLB"},
      {"--format glb without an extension", {"--format", "glb", "model"}, "m.glb", "GLB"},
      {"standard input", {"--format", "glb", "-"}, "m.glb", "GLB"},
  };
  ScratchDir dir;
  dir.write("m.obj", build_obj(sample_model()));
  dir.write("m.glb", build_glb(sample_model()));
  dir.write("model", build_glb(sample_model()));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    auto run = [&](std::vector<std::string> args) {
      args.insert(args.begin() + 1, c.file.begin(), c.file.end());
      return run_qzmtool_reading(dir.path(), c.reference, args);
    };
    const RunResult converted =
        run_qzmtool(dir.path(), {"convert", "-q", "--json", "--center", "--scale", "50", c.reference, "-o", "ref.qzm"});
    ASSERT_EQ(converted.status, 0) << converted.err;

    const RunResult info = run({"info", "--json"});
    EXPECT_EQ(info.status, 0) << info.err;
    EXPECT_NE(info.out.find(std::string("\"kind\": \"") + c.kind + "\""), std::string::npos) << info.out;
    EXPECT_NE(info.out.find("\"converts\": true"), std::string::npos) << info.out;
    // the totals of info's object, the only ones of convert's
    for (const std::string key : {"vertices", "faces"}) {
      EXPECT_EQ(number_after(info.out, "\n  \"" + key + "\": "), number_after(converted.out, "\"" + key + "\": "))
          << key << "\n"
          << info.out;
    }
    const RunResult text = run({"info"});
    EXPECT_EQ(lines_after(text.out, "result: "), std::vector<std::string>{"qzmtool convert converts it"}) << text.out;

    const RunResult view = run({"view", "--center", "--scale", "50", "-o", "-"});
    EXPECT_EQ(view.status, 0) << view.err;
    EXPECT_EQ(embedded_model(view.out), dir.read("ref.qzm"));

    const RunResult render = run({"render", "direct.png", "--size", "64", "--view", "iso"});
    ASSERT_EQ(render.status, 0) << render.err;
    ASSERT_EQ(run_qzmtool(dir.path(), {"render", "ref.qzm", "ref.png", "--size", "64", "--view", "iso"}).status, 0);
    Rgb direct, reference;
    ASSERT_TRUE(read_png(dir.file("direct.png"), &direct));
    ASSERT_TRUE(read_png(dir.file("ref.png"), &reference));
    EXPECT_LE(differences(covered_mask(direct), covered_mask(reference)), count(covered_mask(reference)) / 50);
    EXPECT_GT(count(covered_mask(direct)), 0u);
  }
}

// A file the import library refuses: each command fails with its reason and
// writes nothing.
TEST(ToolOtherInputs, ABrokenFileFailsWithTheImportersReason) {
  ScratchDir dir;
  Bytes broken = build_glb(sample_model());
  broken.resize(broken.size() / 2);
  dir.write("cut.glb", broken);
  const RunResult convert = run_qzmtool(dir.path(), {"convert", "-q", "cut.glb"});
  ASSERT_EQ(convert.status, 1);
  const std::string reason = convert.err.substr(std::string("cut.glb: error: ").size());
  ASSERT_FALSE(reason.empty());
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"info", "cut.glb"}, {"render", "cut.glb", "cut.png"}, {"view", "cut.glb"}}) {
    SCOPED_TRACE(args[0]);
    const RunResult r = run_qzmtool(dir.path(), args);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "qzmtool: cut.glb: " + reason);
  }
  EXPECT_EQ(dir.list(), std::vector<std::string>{"cut.glb"});
}

#endif

// Without --format standard input has no format; options that belong to
// another command are refused.
TEST(ToolOtherInputs, UsageErrors) {
  const std::vector<std::vector<std::string>> cases = {
      {"info", "-"},
      {"render", "-", "out.png"},
      {"view", "-"},
      {"info", "--format", "xyz", "m.3ds"},
      {"info", "--center", "m.3ds"},
      {"render", "m.3ds", "out.png", "--scale", "5"},
      {"view", "m.3ds", "--json"},
      {"export", "m.qzm", "out.obj", "--format", "3ds"},
  };
  ScratchDir dir;
  dir.write("m.3ds", build_3ds(sample_model()));
  for (const std::vector<std::string>& args : cases) {
    SCOPED_TRACE(::testing::PrintToString(args));
    const RunResult r = run_qzmtool_reading(dir.path(), "m.3ds", args);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
  }
  EXPECT_EQ(dir.list(), std::vector<std::string>{"m.3ds"});
}

}  // namespace
