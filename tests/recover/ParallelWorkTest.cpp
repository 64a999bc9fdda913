// The pool that runs the searches: every chunk once, on any number of
// threads, and work that throws ends the run with that error, however many
// threads were at work.

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include "recover/ParallelWork.hpp"

namespace mgvl::recover {
namespace {

TEST(ParallelWorkTest, EveryPlaceOnceOnAnyNumberOfThreads) {
  const std::uint64_t count = 5 * WORK_CHUNK + 123;
  for (unsigned threads : {1U, 3U, 16U}) {
    std::vector<std::atomic<int>> seen(count);
    Progress quiet(nullptr, "");
    runInParallel(count, [&](std::uint64_t begin, std::uint64_t end) {
      for (std::uint64_t i = begin; i < end; ++i) seen[i].fetch_add(1);
    }, quiet, threads);
    for (std::uint64_t i = 0; i < count; ++i) ASSERT_EQ(seen[i].load(), 1) << i << " on " << threads;
  }
}

TEST(ParallelWorkTest, WorkThatThrowsEndsTheRunWithItsError) {
  for (unsigned threads : {1U, 4U}) {
    Progress quiet(nullptr, "");
    std::atomic<int> chunks{0};
    EXPECT_THROW(runInParallel(64 * WORK_CHUNK, [&](std::uint64_t begin, std::uint64_t) {
      chunks.fetch_add(1);
      if (begin == 3 * WORK_CHUNK) throw std::length_error("no room");
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }, quiet, threads), std::length_error) << threads;
    // The others stopped at their next chunk instead of doing them all.
    EXPECT_LT(chunks.load(), 64) << threads;
  }
}

}  // namespace
}  // namespace mgvl::recover
