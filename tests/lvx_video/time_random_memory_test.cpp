#include <gtest/gtest.h>
#include <sys/time.h>
#include <stdint.h>
#include <stdlib.h>
#include <time.h>

#include <cstring>
#include <set>
#include <vector>

#include "aligned_malloc.h"
#include "random.h"
#include "tick_time.h"
#include "trace_sink.h"

namespace {

using lvx_engine::TickTime;
using lvx_engine::TIME_INFO;

TEST(TickTimeTest, LocalTimeMatchesTheCLibrary)
{
  TIME_INFO info;
  info.iDayOfWeek = 77;
  // The same clock as the engine's; time() may run on a coarser one. A second
  // boundary between the readings is tried again.
  timeval before;
  timeval after;
  do {
    gettimeofday(&before, nullptr);
    TickTime::AllPlatformGetCurrentTime(info);
    gettimeofday(&after, nullptr);
  } while (before.tv_sec != after.tv_sec);
  tm local;
  localtime_r(&before.tv_sec, &local);
  EXPECT_EQ(info.iYear, local.tm_year + 1900);
  EXPECT_EQ(info.iMonth, local.tm_mon + 1);
  EXPECT_EQ(info.iDayOfWeek, 77);  // left alone
  EXPECT_EQ(info.iDay, local.tm_mday);
  EXPECT_EQ(info.iHour, local.tm_hour);
  EXPECT_EQ(info.iMinute, local.tm_min);
  EXPECT_EQ(info.iSecond, local.tm_sec);
  EXPECT_GE(info.iMillisecond, 0);
  EXPECT_LE(info.iMillisecond, 999);
}

class RandomTest : public lvx_test::TracedTest {};

TEST_F(RandomTest, DeviceValuesSpanSixteenBits)
{
  lvx_engine::Random random(0);
  std::set<unsigned> seen;
  for (int i = 0; i < 2000; ++i) {
    const unsigned v = random.SecurityRand();
    ASSERT_LE(v, 65535u);
    seen.insert(v);
  }
  EXPECT_GT(seen.size(), 1900u);
  uint8_t bytes[64] = {0};
  EXPECT_TRUE(random.Random_(bytes, sizeof(bytes)));
}

TEST_F(RandomTest, FallbackIsClockPlusAWrappingCounter)
{
  lvx_engine::Random random(0, "/nonexistent/urandom");
  Flush();
  EXPECT_EQ(sink_.Count("Fail to open /dev/urandom. Will be set to zero"), 1);
  std::vector<unsigned> values;
  for (int i = 0; i < 2100; ++i) {
    values.push_back(random.SecurityRand());
  }
  // The counter adds 1 per call and falls back by 1000 once every 1001 calls;
  // the clock only moves forward, by a few ms at most over this loop.
  std::vector<size_t> wraps;
  for (size_t i = 1; i < values.size(); ++i) {
    const unsigned step = (values[i] - values[i - 1]) & 0xFFFF;
    if (step > 0x8000) {
      wraps.push_back(i);
    } else {
      EXPECT_GE(step, 1u);
    }
  }
  ASSERT_EQ(wraps.size(), 2u);
  EXPECT_EQ(wraps[1] - wraps[0], 1001u);
}

TEST_F(RandomTest, FailedReadSwitchesToTheFallback)
{
  lvx_engine::Random random(0, "/dev/null");  // opens, but every read comes back short
  EXPECT_LE(random.SecurityRand(), 65535u);
  Flush();
  EXPECT_EQ(sink_.Count("read /dev/urandom Fail."), 1);
  random.SecurityRand();
  Flush();
  EXPECT_EQ(sink_.Count("read /dev/urandom Fail."), 1);  // the stream is closed for good
}

TEST(AlignedMallocTest, AlignmentsAndRefusals)
{
  for (unsigned alignment : {1u, 2u, 16u, 64u, 4096u}) {
    void *p = lvx_engine::AlignedMalloc(100, alignment);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % alignment, 0u);
    memset(p, 0xAB, 100);  // the whole size is usable
    lvx_engine::AlignedFree(p);
  }
  EXPECT_EQ(lvx_engine::AlignedMalloc(100, 0), nullptr);
  EXPECT_EQ(lvx_engine::AlignedMalloc(100, 48), nullptr);
  EXPECT_EQ(lvx_engine::AlignedMalloc(0xFFFFFFF0u, 64), nullptr);
  lvx_engine::AlignedFree(nullptr);
}

}  // namespace
