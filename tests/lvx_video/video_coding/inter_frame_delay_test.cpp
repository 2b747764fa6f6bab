// Inter-frame delay: 90 kHz differences, wrap-around, frames out of order.
#include <gtest/gtest.h>

#include <stdint.h>

#include <vector>

#include "fake_clock.h"
#include "inter_frame_delay.h"

namespace lvx_engine {
namespace {

struct Frame {
  uint32_t timestamp;
  int64_t arrivalMs;
  bool accepted;
  int64_t delayMs;
  int64_t timestampDiffMs;
};

struct Case {
  const char *name;
  std::vector<Frame> frames;
};

TEST(VCMInterFrameDelay, DelaysOverSequences)
{
  const Case cases[] = {
      {"first frame", {{1000, 5000, true, 0, 0}}},
      // 3000 ticks are 33.3 ms, rounded half up to 33.
      {"in order", {{1000, 5000, true, 0, 0}, {4000, 5040, true, 7, 33}, {4045, 5041, true, 0, 1}}},
      {"late frame",
       {{1000, 5000, true, 0, 0}, {9000, 5100, true, 11, 89}, {1000, 5110, false, 0, 89}}},
      // The refused frame leaves the previous one in place: the next is
      // measured against 10000 at 5000.
      {"out of order keeps previous",
       {{10000, 5000, true, 0, 0}, {9910, 5010, false, 0, 0}, {13000, 5040, true, 7, 33}}},
      {"forward wrap",
       {{4294967280u, 5000, true, 0, 0}, {16, 5010, true, 10, 0}, {9016, 5110, true, 0, 100}}},
      {"backward wrap refused",
       {{16, 5000, true, 0, 0}, {4294967280u, 5010, false, 0, 0}, {916, 5020, true, 10, 10}}},
      {"half range forward",
       {{0, 5000, true, 0, 0}, {0x7FFFFFFFu, 5000 + 23860929, true, 0, 23860929}}},
      {"early frame gives negative delay", {{0, 5000, true, 0, 0}, {9000, 5080, true, -20, 100}}},
  };
  for (const Case &c : cases) {
    VCMInterFrameDelay ifd;
    int i = 0;
    for (const Frame &f : c.frames) {
      int64_t delay = 12345;
      EXPECT_EQ(ifd.CalculateDelay(f.timestamp, &delay, f.arrivalMs), f.accepted)
          << c.name << " frame " << i;
      EXPECT_EQ(delay, f.delayMs) << c.name << " frame " << i;
      EXPECT_EQ(ifd.CurrentTimeStampDiffMs(), f.timestampDiffMs) << c.name << " frame " << i;
      i++;
    }
  }
}

TEST(VCMInterFrameDelay, NegativeWallClockReadsTheClockAndResetForgets)
{
  FakeClock clock;
  VCMInterFrameDelay ifd;
  int64_t delay = -1;
  EXPECT_TRUE(ifd.CalculateDelay(90000, &delay, -1));
  clock.AdvanceMs(70);
  EXPECT_TRUE(ifd.CalculateDelay(90000 + 4500, &delay, -1));
  EXPECT_EQ(delay, 20);

  ifd.Reset();
  EXPECT_EQ(ifd.CurrentTimeStampDiffMs(), 0);
  // After a reset any frame is a first frame, even an older one.
  EXPECT_TRUE(ifd.CalculateDelay(10, &delay, -1));
  EXPECT_EQ(delay, 0);
}

}  // namespace
}  // namespace lvx_engine
