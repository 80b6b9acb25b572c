#include "text/deadline.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

namespace tolvane::text {
namespace {

using namespace std::chrono_literals;

// Waits, up to a generous bound, for the flag to go up; no test here
// depends on how quickly it does.
bool raised_soon(const volatile int& flag) {
  const auto give_up = std::chrono::steady_clock::now() + 20s;
  while (flag == 0 && std::chrono::steady_clock::now() < give_up) std::this_thread::sleep_for(1ms);
  return flag != 0;
}

TEST(Deadline, RaisesTheFlagOnceTheLimitHasPassed) {
  volatile int flag = 0;
  const Deadline deadline(&flag, 10ms);
  EXPECT_TRUE(raised_soon(flag));
}

TEST(Deadline, AnEndedDeadlineLeavesItsFlagAlone) {
  volatile int flag = 0;
  { const Deadline deadline(&flag, 30ms); }
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(flag, 0);
}

// A short deadline set while a long one is being waited for must not wait
// behind it; and each deadline raises only its own flag.
TEST(Deadline, EachOfSeveralAtOnceEndsInItsOwnTime) {
  volatile int long_flag = 0;
  volatile int short_flag = 0;
  const Deadline long_one(&long_flag, 1h);
  {
    const Deadline short_one(&short_flag, 10ms);
    EXPECT_TRUE(raised_soon(short_flag));
  }
  EXPECT_EQ(long_flag, 0);
}

TEST(Deadline, ManyThreadsEachWithTheirOwn) {
  std::vector<int> flags(8, 0);
  {
    std::vector<std::jthread> threads;
    for (std::size_t i = 0; i < flags.size(); ++i)
      threads.emplace_back([&flags, i] {
        volatile int* flag = &flags[i];
        // Odd threads end theirs at once; even ones wait for it to pass.
        if (i % 2 == 1) {
          for (int round = 0; round < 100; ++round) const Deadline deadline(flag, 1h);
        } else {
          const Deadline deadline(flag, 5ms);
          raised_soon(*flag);
        }
      });
  }
  for (std::size_t i = 0; i < flags.size(); ++i) EXPECT_EQ(flags[i], i % 2 == 0 ? 1 : 0) << i;
}

}  // namespace
}  // namespace tolvane::text
