// The worker's memory limit in bytes: no wrap where the limit type is 32 bits.
#include "platform/worker_process.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

TEST(WorkerLimits, MemoryLimitPastTheLimitTypeIsNoLimit) {
  constexpr std::uint64_t U32 = UINT32_MAX;
  constexpr std::uint64_t U64 = UINT64_MAX;
  const struct {
    long mib;
    std::uint64_t largest, bytes;
  } cases[] = {
      {16, U32, 16u << 20},
      {4095, U32, std::uint64_t{4095} << 20},
      {4096, U32, U32},  // 2^32 bytes, the default: held as 0 before
      {1 << 20, U32, U32},
      {4096, U64, std::uint64_t{1} << 32},
      {1 << 20, U64, std::uint64_t{1} << 40},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(memory_limit_bytes(c.mib, c.largest), c.bytes) << c.mib << " MiB, at most " << c.largest;
  }
  // the default as setrlimit gets it here
  const rlim_t four_gib = sizeof(rlim_t) < 8 ? RLIM_INFINITY : static_cast<rlim_t>(std::uint64_t{1} << 32);
  EXPECT_EQ(address_space_limit(4096), four_gib);
}

}  // namespace
