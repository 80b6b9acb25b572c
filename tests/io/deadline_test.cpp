#include "io/deadline.hpp"

#include "platform/cpu_time.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace tolvane::io {
namespace {

using namespace std::chrono_literals;

// Works (spends processor time, which is what deadlines count) until the
// flag goes up, up to a generous bound; no test here depends on how quickly
// it does.
bool raised_soon(const volatile int& flag) {
  const auto give_up = std::chrono::steady_clock::now() + 60s;
  volatile unsigned sink = 0;
  while (flag == 0 && std::chrono::steady_clock::now() < give_up)
    for (int i = 0; i < 10000; ++i) sink = sink + static_cast<unsigned>(i);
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

// The budget is the thread's own work: waiting costs nothing of it, and
// other threads keeping every core busy do not spend it, so a page read on a
// busy machine gets as much work as on an idle one.
TEST(Deadline, CountsTheWorkOfItsOwnThreadNotTheClock) {
  std::atomic<bool> stop = false;
  std::vector<std::jthread> busy;
  for (unsigned i = 0; i < std::max(2U, std::thread::hardware_concurrency()) + 1; ++i)
    busy.emplace_back([&stop] {
      volatile unsigned sink = 0;
      while (!stop) sink = sink + 1;
    });
  {
    // Waiting: the clock runs, the budget does not. (The backstops here are
    // far off, so that a machine busy beyond these threads changes nothing.)
    volatile int flag = 0;
    const Deadline deadline(&flag, 200ms, 60s);
    std::this_thread::sleep_for(600ms);
    EXPECT_EQ(flag, 0);
  }
  {
    // Working beside the busy threads: the flag goes up only once this
    // thread itself has spent the whole budget.
    volatile int flag = 0;
    const auto start = platform::thread_cpu_time();
    const Deadline deadline(&flag, 150ms, 60s);
    ASSERT_TRUE(raised_soon(flag));
    EXPECT_GE(platform::thread_cpu_time() - start, 150ms);
  }
  stop = true;
}

// A thread stuck waiting for something that never comes is still stopped,
// by the wall-clock backstop.
TEST(Deadline, AWaitingThreadMeetsTheBackstop) {
  volatile int flag = 0;
  const Deadline deadline(&flag, 20ms);
  const auto give_up = std::chrono::steady_clock::now() + 60s;
  while (flag == 0 && std::chrono::steady_clock::now() < give_up) std::this_thread::sleep_for(5ms);
  EXPECT_EQ(flag, 1);
}

}  // namespace
}  // namespace tolvane::io
