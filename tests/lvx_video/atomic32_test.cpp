/*
 * Checks Atomic32Wrapper first on one thread, for results and wrap-around, and then under four
 * threads, where any lost update would show in the final totals.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <thread>
#include <vector>

#include "atomic32_wrapper.h"

namespace {

using lvx_engine::Atomic32Wrapper;

TEST(Atomic32Test, OperationsReturnTheNewValue)
{
  Atomic32Wrapper counter(1);
  EXPECT_EQ(counter += 5, 6);
  EXPECT_EQ(counter -= 2, 4);
  EXPECT_EQ(++counter, 5);
  EXPECT_EQ(--counter, 4);
  // The new value comes first and the expected one second: the counter holds 4, so expecting 3
  // fails and changes nothing.
  EXPECT_FALSE(counter.CompareExchange(9, 3));
  EXPECT_EQ(counter.Value(), 4);
  EXPECT_TRUE(counter.CompareExchange(9, 4));
  EXPECT_EQ(counter.Value(), 9);

  Atomic32Wrapper other(-3);
  counter = other;
  EXPECT_EQ(counter.Value(), -3);
  counter = std::numeric_limits<int32_t>::max();
  // Going past 2147483647 must wrap to -2147483648.
  EXPECT_EQ(++counter, std::numeric_limits<int32_t>::min());
}

TEST(Atomic32Test, ConcurrentUpdatesLoseNothing)
{
  constexpr int kThreads = 4;
  constexpr int kRounds = 20000;
  Atomic32Wrapper counter(0);
  Atomic32Wrapper exchanged(0);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < kRounds; ++i) {
        // Each round adds 1 + 2 - 1 = 2, so the total is 2 * 4 * 20000 = 160000.
        ++counter;
        counter += 2;
        counter -= 1;
        int32_t seen = exchanged.Value();
        // When another thread changed the value after it was read, the exchange fails and must be
        // retried with a fresh value.
        while (!exchanged.CompareExchange(seen + 1, seen)) {
          seen = exchanged.Value();
        }
      }
    });
  }
  for (std::thread &thread : threads) {
    thread.join();
  }
  EXPECT_EQ(counter.Value(), 2 * kThreads * kRounds);
  EXPECT_EQ(exchanged.Value(), kThreads * kRounds);
}

}  // namespace
