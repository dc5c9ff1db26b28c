// qzmtool convert's batches: workers that are handed their next file while
// they convert one must still report every file once, in the order one file
// per job at a time would, whatever ends a file, and lose none they held.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "model_builder.h"
#include "tool_support.h"

namespace {

// A sanitizer build's crash report names the process in the last words.
std::string without_pids(const std::string& text) {
  return std::regex_replace(text, std::regex(R"(==[0-9]+==)"), "==P==");
}

// The summary's seconds differ from run to run.
std::string without_seconds(const std::string& text) {
  return without_pids(std::regex_replace(text, std::regex(R"(, [0-9]+\.[0-9] s\n)"), ", S s\n"));
}

// The times, and the output folder each run of a test writes into.
std::string without_times_and_folder(const std::string& json) {
  const std::string times = std::regex_replace(json, std::regex(R"("milliseconds": [0-9]+)"), R"("milliseconds": M)");
  return without_pids(std::regex_replace(times, std::regex(R"("out[0-9]+/)"), R"("out/)"));
}

// A file's own lines after its "[n/N] FILE" line, as its batch of one says them.
std::string alone(const ScratchDir& dir, const std::string& input, const std::vector<std::string>& options) {
  std::vector<std::string> args = {"convert", "-o", "alone.qzm"};
  args.insert(args.end(), options.begin(), options.end());
  args.push_back(input);
  const std::vector<std::string> lines = lines_of(run_qzmtool(dir.path(), args).err);
  std::string text;
  for (std::size_t i = 1; i + 1 < lines.size(); ++i) text += lines[i] + "\n";
  std::filesystem::remove(dir.file("alone.qzm"));
  return without_pids(text);
}

// "[n/N] FILE"
std::string counter_line(std::size_t n, std::size_t total, const std::string& input) {
  char counter[48];
  std::snprintf(counter, sizeof counter, "[%zu/%zu] ", n, total);
  return counter + input + "\n";
}

// Each file's lines, by the name in its "[n/N] FILE" line; the counters in
// the order they were printed.
struct Blocks {
  std::map<std::string, std::string> by_file;
  std::vector<std::string> counters;
};
Blocks blocks_of(const std::string& err) {
  Blocks blocks;
  std::string file;
  const std::regex counter(R"(\[([0-9]+)/[0-9]+\] (.*))");
  for (const std::string& line : lines_of(err)) {
    std::smatch match;
    if (std::regex_match(line, match, counter)) {
      file = match[2];
      blocks.counters.push_back(match[1]);
      blocks.by_file[file];
    } else if (line.rfind("qzmtool convert: ", 0) != 0) {
      blocks.by_file[file] += without_pids(line) + "\n";
    }
  }
  return blocks;
}

void write_mixed_batch(const ScratchDir& dir) {
  const std::vector<BuildObject> ball = {make_sphere("BALL", 6, 8, 40.0f, true)};
  dir.write("a.3ds", build_3ds(sample_model()));
  dir.write("b.3ds", build_3ds(ball));
  dir.write("c.asc", build_asc(sample_model()));
  dir.write("d.asc", build_asc(ball));
  dir.write("bad.3ds", std::string("no chunks here"));
  dir.write("big.3ds", over_memory_3ds());
#ifdef QZM_WITH_ASSIMP
  std::filesystem::copy_file(std::string(QZM_TEST_DATA) + "/crash.glb", dir.file("crash.glb"));
  // a model whose buffer is a pipe hangs inside the import library
  ASSERT_EQ(mkfifo(dir.file("pipe.bin").c_str(), 0600), 0);
  dir.write("hang.gltf", std::string(HANGING_GLTF));
#endif
}

// Good files, a file that cannot start, a conversion error, a crash, a hang
// and a file past the memory limit, each of the last three with a file after
// it that its worker was already holding: at -j 1 the report is each file's own lines in the order
// of the inputs; with more jobs (also more than files) every file is still
// reported once, with the same lines, the counters in order, the same JSON
// in the inputs' order and the same outputs.
TEST(ToolBatch, EveryFileIsReportedOnceWhateverEndsItsNeighbours) {
  ScratchDir dir;
  write_mixed_batch(dir);
  // big.3ds first: how far it gets before the limit depends on what its worker did before
  std::vector<std::string> inputs = {"big.3ds", "a.3ds", "missing.3ds", "bad.3ds"};
#ifdef QZM_WITH_ASSIMP
  inputs.insert(inputs.end(), {"crash.glb", "b.3ds", "hang.gltf", "c.asc"});
#else
  inputs.insert(inputs.end(), {"b.3ds", "c.asc"});
#endif
  inputs.push_back("d.asc");
  const std::vector<std::string> options = {"--timeout", "1", "--memory-limit", "64"};

  std::string expected;
  std::map<std::string, std::string> own_lines;
  std::size_t failed = 0;
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    own_lines[inputs[i]] = alone(dir, inputs[i], options);
    expected.append(counter_line(i + 1, inputs.size(), inputs[i])).append(own_lines[inputs[i]]);
    if (own_lines[inputs[i]].find(": error: ") != std::string::npos) ++failed;
  }
  expected += "qzmtool convert: " + std::to_string(inputs.size() - failed) + " of " + std::to_string(inputs.size()) +
              " converted, " + std::to_string(failed) + " failed, 0 with warnings, S s\n";

  std::string first_json;
  std::map<std::string, Bytes> first_outputs;
  for (const char* jobs : {"1", "2", "16"}) {
    SCOPED_TRACE(std::string("-j ") + jobs);
    const std::string out_dir = std::string("out") + jobs;
    std::vector<std::string> args = {"convert", "--json", "-j", jobs, "-d", out_dir};
    args.insert(args.end(), options.begin(), options.end());
    args.insert(args.end(), inputs.begin(), inputs.end());
    const RunResult r = run_qzmtool(dir.path(), args);
    EXPECT_EQ(r.status, 1);
    if (std::string(jobs) == "1") {
      EXPECT_EQ(without_seconds(r.err), expected);
    } else {
      const Blocks blocks = blocks_of(r.err);
      EXPECT_EQ(blocks.by_file, own_lines);
      std::vector<std::string> counters;
      for (std::size_t i = 1; i <= inputs.size(); ++i) counters.push_back(std::to_string(i));
      EXPECT_EQ(blocks.counters, counters);
      EXPECT_EQ(lines_of(without_seconds(r.err)).back(), lines_of(expected).back());
    }
    std::map<std::string, Bytes> outputs;
    for (const auto& entry : std::filesystem::directory_iterator(dir.file(out_dir))) {
      outputs[entry.path().filename().string()] = dir.read(out_dir + "/" + entry.path().filename().string());
    }
    if (first_outputs.empty()) {
      first_json = without_times_and_folder(r.out);
      first_outputs = outputs;
      // the good files, those held behind a crash and a hang too
      std::vector<std::string> names;
      for (const auto& [name, bytes] : outputs) names.push_back(name);
      EXPECT_EQ(names, (std::vector<std::string>{"a.qzm", "b.qzm", "c.qzm", "d.qzm"}));
    } else {
      EXPECT_EQ(without_times_and_folder(r.out), first_json);
      EXPECT_TRUE(outputs == first_outputs);
    }
  }
}

// A batch in which no file converts writes nothing and says so, however
// many workers there are.
TEST(ToolBatch, ABatchOfOnlyFailuresWritesNothing) {
  ScratchDir dir;
  write_mixed_batch(dir);
  dir.write("empty.asc", std::string(""));
  std::vector<std::string> inputs = {"bad.3ds", "missing.3ds", "empty.asc"};
#ifdef QZM_WITH_ASSIMP
  inputs.insert(inputs.end(), {"crash.glb", "hang.gltf"});
#endif
  const std::vector<std::string> options = {"--timeout", "1"};
  std::map<std::string, std::string> own_lines;
  for (const std::string& input : inputs) own_lines[input] = alone(dir, input, options);
  const std::string total = std::to_string(inputs.size());
  for (const char* jobs : {"1", "2", "8"}) {
    SCOPED_TRACE(std::string("-j ") + jobs);
    const std::string out_dir = std::string("out") + jobs;
    std::vector<std::string> args = {"convert", "-j", jobs, "-d", out_dir};
    args.insert(args.end(), options.begin(), options.end());
    args.insert(args.end(), inputs.begin(), inputs.end());
    const RunResult r = run_qzmtool(dir.path(), args);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(blocks_of(r.err).by_file, own_lines);
    EXPECT_EQ(lines_of(without_seconds(r.err)).back(),
              "qzmtool convert: 0 of " + total + " converted, " + total + " failed, 0 with warnings, S s");
    EXPECT_TRUE(std::filesystem::is_empty(dir.file(out_dir)));
  }
}

}  // namespace
