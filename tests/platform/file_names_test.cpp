// Case-insensitive DOS names on a case-sensitive file system: through the
// real binary, and the two lookups on their own.
#include "platform/file_names.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "support/cli_runs.h"

namespace {

// Contents that mark a file the run must leave alone; the check at the end of each case compares
// against it.
const std::string STALE = "old contents\n";

// Creates the parent directories before writing, so a case can place files at nested paths such as
// models/box.3ds or BOX.3DS/x.
void write_at(const ScratchDir& dir, const std::string& name, const Bytes& bytes) {
  std::filesystem::create_directories(std::filesystem::path(dir.file(name)).parent_path());
  dir.write(name, bytes);
}

}  // namespace

TEST(FileNames, RunsMatchNamesIgnoringCase) {
  const Bytes stale(STALE.begin(), STALE.end());
  const Bytes one = triangle_3ds();
  const Bytes two = build_3ds({repeated_triangle("TRI", 2)});
  const std::string asc_text = triangle_asc();
  const Bytes asc(asc_text.begin(), asc_text.end());
  // The last term grows by 12 for each triangle. One triangle gives 9 + 36 + 12 = 57 bytes, and
  // the two-triangle model in the byte-order case gives 9 + 36 + 24 = 69.
  const std::size_t one_size = 9 + 12 * 3 + 12 * 1;
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, Bytes>> files;
    std::vector<std::string> args;
    std::string out;
    // Every file left in the directory afterwards, written in byte order: upper case sorts before
    // lower, so "Models/BOX.QZM" comes before "Models/BoX.3ds".
    std::vector<std::string> after;
    std::string written;  // holds the new model afterwards
    // The expected size of the written file shows which input was converted. In the byte-order
    // case only "Models/BoX.3ds" holds two triangles, so 69 bytes proves that it was the one
    // chosen.
    std::size_t size;
  } cases[] = {
      {"lower-case input, upper-case output beside it",
       {{"models/box.3ds", one}},
       {"models/box.3ds"},
       converted_output("MODELS/BOX.3DS", "MODELS/BOX.QZM"),
       {"models/BOX.QZM", "models/box.3ds"},
       "models/BOX.QZM",
       one_size},
      {"existing output replaced under its own name",
       {{"models/box.3ds", one}, {"models/box.qzm", stale}},
       {"models/box.3ds"},
       converted_output("MODELS/BOX.3DS", "MODELS/BOX.QZM"),
       {"models/box.3ds", "models/box.qzm"},
       "models/box.qzm",
       one_size},
      {"backslashes and a probed name",
       {{"Models/Box.asc", asc}},
       {"models\\box"},
       converted_output("MODELS\\BOX.ASC", "MODELS\\BOX.QZM"),
       {"Models/BOX.QZM", "Models/Box.asc"},
       "Models/BOX.QZM",
       one_size},
      // "Models" and "BoX.3ds" come first in byte order; each is created in the
      // middle of its variants, so neither creation order nor its reverse finds it
      {"first match in byte order",
       {{"models/box.3ds", one},
        {"Models/box.3ds", one},
        {"Models/bOX.3ds", one},
        {"Models/BoX.3ds", two},
        {"Models/bOx.3ds", one},
        {"Models/boX.3ds", one},
        {"mODELS/box.3ds", one}},
       {"models/box.3ds"},
       converted_output("MODELS/BOX.3DS", "MODELS/BOX.QZM", 2),
       {"Models/BOX.QZM", "Models/BoX.3ds", "Models/bOX.3ds", "Models/bOx.3ds", "Models/boX.3ds", "Models/box.3ds",
        "mODELS/box.3ds", "models/box.3ds"},
       "Models/BOX.QZM",
       9 + 12 * 3 + 12 * 2},
      // a directory is not an input file, though it opens for reading on Linux
      {"a directory named like the input is passed over",
       {{"BOX.3DS/x", stale}, {"box.asc", asc}},
       {"box"},
       converted_output("BOX.ASC", "BOX.QZM"),
       {"BOX.3DS/x", "BOX.QZM", "box.asc"},
       "BOX.QZM",
       one_size},
      // build tools look for the file they named
      {"a named output is created as typed, in a directory matched ignoring case",
       {{"box.3ds", one}, {"OUT/keep", stale}},
       {"box.3ds", "out/Box.qzm"},
       converted_output("BOX.3DS", "OUT/BOX.QZM"),
       {"OUT/Box.qzm", "OUT/keep", "box.3ds"},
       "OUT/Box.qzm",
       one_size},
      {"a named output that exists in another case is replaced under its own name",
       {{"box.3ds", one}, {"BOX.QZM", stale}},
       {"box.3ds", "box.qzm"},
       converted_output("BOX.3DS", "BOX.QZM"),
       {"BOX.QZM", "box.3ds"},
       "BOX.QZM",
       one_size},
      {"first output match in byte order replaced",
       {{"box.3ds", one}, {"box.qzm", stale}, {"Box.qzm", stale}, {"bOX.qzm", stale}},
       {"box.3ds"},
       converted_output("BOX.3DS", "BOX.QZM"),
       {"Box.qzm", "bOX.qzm", "box.3ds", "box.qzm"},
       "Box.qzm",
       one_size},
  };
  // Each case gets a fresh ScratchDir, so no file from one case can match a lookup in the next.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    for (const auto& [name, bytes] : c.files) write_at(dir, name, bytes);
    const RunResult run = run_qzm(dir.path(), c.args);
    // The output must be exactly the banner followed by the expected conversion report, with the
    // names in upper case as reported.
    EXPECT_EQ(run.out, BANNER + c.out);
    EXPECT_EQ(run.status, 0);
    // The full listing catches stray files, such as a second output in another case or a leftover
    // temporary.
    EXPECT_EQ(all_files(dir), c.after);
    ASSERT_TRUE(dir.exists(c.written));
    // A written file of the model's size, and not the stale text's size, also shows that an
    // existing output was replaced.
    EXPECT_EQ(dir.read(c.written).size(), c.size);
    for (const auto& [name, bytes] : c.files) {
      // Each stale file other than the written one must keep its old contents. In the last case
      // Box.qzm takes the model, while box.qzm and bOX.qzm stay as they were.
      if (bytes == stale && name != c.written) {
        EXPECT_EQ(dir.read(name), stale) << name;
      }
    }
  }
}

TEST(FileNames, LookupsOnTheirOwn) {
  ScratchDir dir;
  const Bytes one = triangle_3ds();
  write_at(dir, "models/box.3ds", one);
  write_at(dir, "models/Box.qzm", one);
  write_at(dir, "models/box.qzm", one);
  // Only the part after root varies in case and separators, because the scratch path itself must
  // match exactly.
  const std::string root = dir.path() + "/";
  struct Case {
    const char* name;
    bool found;      // by platform_find_file
    const char* at;  // the path found, and the output path
  } cases[] = {
      {"MODELS\\BOX.3DS", true, "models/box.3ds"},       {"MODELS/BOX.QZM", true, "models/Box.qzm"},
      {"models/Box.qzm", true, "models/Box.qzm"},        {"models/box.qzm", true, "models/box.qzm"},
      {"MODELS/NEW.QZM", false, "models/NEW.QZM"},       {"NODIR\\BOX.QZM", false, "NODIR/BOX.QZM"},
      {"MODELS\\BOX.3DS\\X", false, "models/box.3ds/X"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string name = root + c.name;
    // The sentinel shows that platform_find_file leaves the path alone when it finds nothing.
    std::string path = "untouched";
    EXPECT_EQ(platform_find_file(name.c_str(), &path), c.found);
    EXPECT_EQ(path, c.found ? root + c.at : "untouched");
    // The output path matches directories ignoring case ("MODELS/NEW.QZM" becomes
    // "models/NEW.QZM") and keeps the typed last part. An unmatched directory such as NODIR keeps
    // its typed case, with backslashes turned into slashes.
    EXPECT_EQ(platform_output_path(name.c_str()), root + c.at);
    // Opening for reading succeeds exactly when the lookup finds a file. "MODELS\\BOX.3DS\\X"
    // fails because box.3ds is a file, not a directory.
    std::FILE* file = platform_open_read(name.c_str(), "rb");
    EXPECT_EQ(file != nullptr, c.found);
    if (file != nullptr) std::fclose(file);
  }
}
