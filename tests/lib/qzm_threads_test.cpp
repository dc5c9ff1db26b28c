// Conversions on several threads at once share nothing: each of four threads
// converts its own model with its own options, again and again, and every
// result is byte for byte what the qzm program writes for it.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "model_builder.h"
#include "qzm/qzm.h"
#include "support/test_files.h"

namespace {

// Describes one job in two ways: as arguments to the qzm program and as the matching option
// fields. The two must agree for the comparison to mean anything.
struct Job {
  const char* input;
  std::vector<std::string> qzm_options;  // as the qzm program takes them
  int center;
  int32_t scale;
  bool to_file;
};

TEST(LibThreads, FourThreadsConvertWhatQzmWrites) {
  ScratchDir dir;
  dir.write("SAMPLE.3DS", build_3ds(sample_model()));
  dir.write("MEDIUM.ASC", build_asc(medium_model()));
  dir.write("MEDIUM.3DS", build_3ds(medium_model()));
  // The jobs mix inputs, formats, centring, positive and negative scales, and file and memory
  // output.
  const Job jobs[] = {
      {"SAMPLE.3DS", {}, 0, 1, false},
      {"SAMPLE.3DS", {"-c", "-s100"}, 1, 100, true},
      {"MEDIUM.ASC", {"-s7"}, 0, 7, false},
      {"MEDIUM.3DS", {"-c", "-s-3"}, 1, -3, true},
  };
  std::vector<Bytes> expected;
  for (std::size_t i = 0; i < std::size(jobs); ++i) {
    // The expected output for each job is made by the qzm program beforehand, one file per index.
    std::vector<std::string> args{jobs[i].input, "EXPECTED" + std::to_string(i) + ".QZM"};
    args.insert(args.end(), jobs[i].qzm_options.begin(), jobs[i].qzm_options.end());
    ASSERT_EQ(run_qzm(dir.path(), args).status, 0);
    expected.push_back(dir.read("EXPECTED" + std::to_string(i) + ".QZM"));
  }

  // Each thread writes only its own entry, and an empty string means no fault was found.
  std::vector<std::string> faults(std::size(jobs));
  std::vector<std::thread> threads;
  for (std::size_t t = 0; t < std::size(jobs); ++t) {
    threads.emplace_back([&, t] {
      const Job& job = jobs[t];
      qzm_convert_options options = qzm_default_options();
      options.center = job.center;
      options.scale = job.scale;
      const std::string input = dir.file(job.input);
      // Each thread writes to its own output file, so the file jobs never overwrite each other's
      // results.
      const std::string output = dir.file("OUT" + std::to_string(t) + ".QZM");
      // A thread stops at its first fault, so the message it keeps names the first bad round.
      for (int round = 0; round < 12 && faults[t].empty(); ++round) {
        Bytes got;
        if (job.to_file) {
          if (qzm_convert_file(input.c_str(), output.c_str(), &options, nullptr) != QZM_OK) faults[t] = "failed";
          got = read_file(output);
        } else {
          uint8_t* data = nullptr;
          size_t size = 0;
          if (qzm_convert_to_memory(input.c_str(), &options, &data, &size, nullptr) != QZM_OK) faults[t] = "failed";
          got.assign(data, data + size);
          qzm_free_buffer(data);
        }
        if (faults[t].empty() && got != expected[t]) faults[t] = "other bytes in round " + std::to_string(round);
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  // Compares against a vector of empty strings, so any entry a thread filled in fails the test and
  // is shown.
  EXPECT_EQ(faults, std::vector<std::string>(std::size(jobs)));
}

}  // namespace
