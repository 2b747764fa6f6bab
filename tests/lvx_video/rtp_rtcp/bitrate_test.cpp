// The rate counters on a test clock.
#include <gtest/gtest.h>

#include "../video_coding/fake_clock.h"
#include "bitrate.h"
#include "bitrate_stats.h"

using lvx_engine::Bitrate;
using lvx_engine::BitRateStats;
using lvx_engine::FakeClock;

namespace {

// A counter whose first interval has been discarded at the clock's start.
struct Started {
  FakeClock clock{100000};
  Bitrate rate;
  Started()
  {
    rate.Process();
  }
  // The bytes go in before the clock moves, so they belong to the interval of ms milliseconds that
  // the closing Process call may measure.
  void Feed(int packets, uint32_t bytes, int64_t ms)
  {
    for (int i = 0; i < packets; ++i)
      rate.Update(bytes);
    clock.AdvanceMs(ms);
    rate.Process();
  }
};

}  // namespace

// 125 packets of 1000 bytes are 1000000 bits: at exactly 1000 ms nothing is measured yet, at 1001
// ms the results are 124.8 packets and 999000.9 bits per second, both cut down to whole numbers.
TEST(Bitrate, MeasuresOnlyAfterMoreThanASecond)
{
  Started s;
  s.Feed(125, 1000, 1000);
  EXPECT_EQ(0u, s.rate.BitrateLast(0));
  s.clock.AdvanceMs(1);
  s.rate.Process();
  EXPECT_EQ(124u, s.rate.PacketRate());
  EXPECT_EQ(999000u, s.rate.BitrateLast(0));
  EXPECT_EQ(999000u, s.rate.BitrateLast(1));
  EXPECT_EQ(999000u, s.rate.BitrateLast(2));
  EXPECT_EQ(999000u, s.rate.BitrateLast(3));
  EXPECT_EQ(0u, s.rate.BitrateLast(4));
}

// The ring holds ten intervals, so the empty 4000 ms replaces one of 2000 ms: 1000000 * 18000 /
// 22000 = 818181.
TEST(Bitrate, WeightsTheRingByInterval)
{
  Started s;
  for (int i = 0; i < 10; ++i)
    s.Feed(1, 250000, 2000);  // 1 000 000 bit/s
  EXPECT_EQ(1000000u, s.rate.BitrateLast(0));
  s.Feed(0, 0, 4000);
  EXPECT_EQ(818181u, s.rate.BitrateLast(0));
  EXPECT_EQ(1000000u, s.rate.BitrateLast(3));
  EXPECT_EQ(818181u, s.rate.BitrateLast(2));
  EXPECT_EQ((10u * 1000000u + 818181u) / 11u, s.rate.BitrateLast(1));
}

TEST(Bitrate, LongPauseDiscardsTheInterval)
{
  Started s;
  s.Feed(10, 1000, 2000);
  const uint32_t before = s.rate.BitrateLast(0);
  s.Feed(500, 1000, 11000);
  EXPECT_EQ(before, s.rate.BitrateLast(0));
  s.Feed(0, 0, 2000);  // the discarded bytes do not come back
  EXPECT_LT(s.rate.BitrateLast(0), before);
}

// 50000 bytes in 500 ms are also 800000 bit/s, so the blend stays level. At 10100 ms a blend would
// fall, yet the last measured rate is returned.
TEST(Bitrate, NowBlendsTheBytesSinceTheLastMeasurement)
{
  Started s;
  s.Feed(1, 200000, 2000);  // 800 000 bit/s
  ASSERT_EQ(800000u, s.rate.BitrateLast(0));
  s.rate.Update(50000);
  s.clock.AdvanceMs(500);
  EXPECT_EQ(800000u, s.rate.BitrateNow());
  s.clock.AdvanceMs(9600);
  EXPECT_EQ(800000u, s.rate.BitrateNow());
}

// 20000001 is above 2^24, where a float can no longer hold odd numbers, so the last single byte
// would be lost in one.
TEST(Bitrate, ByteTotalKeepsCountingPastFloatPrecision)
{
  struct Total : Bitrate {
    uint64_t Bytes() const
    {
      return _usTRxBrTotal;
    }
  } total;
  for (int i = 0; i < 20000; ++i)
    total.Update(1000);
  total.Update(1);
  EXPECT_EQ(20000001u, total.Bytes());
}

// At 2500 ms the sample from 0 has left the window; 2000 bytes over the 1500 ms since the oldest
// remaining one give 10666.7, rounded to 10667.
TEST(BitRateStats, SlidingWindowOfTwoSeconds)
{
  BitRateStats stats;
  EXPECT_EQ(0u, stats.BitRate(0));
  stats.Update(1000, 0);
  EXPECT_EQ(8000u, stats.BitRate(0));  // the oldest sample is from now
  stats.Update(1000, 1000);
  stats.Update(1000, 2500);
  EXPECT_EQ(10667u, stats.BitRate(2500));
  stats.Init();
  EXPECT_EQ(0u, stats.BitRate(2500));
}
