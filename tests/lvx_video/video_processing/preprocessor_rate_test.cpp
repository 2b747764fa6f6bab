// Frame-rate decimation through the preprocessor's decimator, and the
// one-second rate window it logs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "vpm_test_util.h"

using namespace lvx_engine;
using image_test::I420Size;
using image_test::RandomBytes;
using vpm_test::Fill;
using vpm_test::PreprocessorTest;

namespace {

class RateTest : public PreprocessorTest {
 protected:
  void SetUp() override
  {
    PreprocessorTest::SetUp();
    ASSERT_EQ(pre_.SetTargetResolution(64, 64, 30), 0);
    Fill(in_, 64, 64, RandomBytes(I420Size(64, 64), 1));
  }
  // Offers count frames intervalMs apart: K kept, D dropped.
  std::string Feed(int count, int64_t intervalMs)
  {
    std::string marks;
    for (int i = 0; i < count; ++i) {
      pre_.clock.nowMs += intervalMs;
      out_ = &in_;
      const int result = pre_.PreprocessFrame(&in_, &out_, 1);
      EXPECT_TRUE(result == 0 || result == 1) << result;
      // A dropped frame leaves the output pointer alone.
      EXPECT_EQ(result == 1, out_ == &in_);
      marks += result == 1 ? 'D' : 'K';
    }
    return marks;
  }
  static int Kept(const std::string &marks)
  {
    return static_cast<int>(std::count(marks.begin(), marks.end(), 'K'));
  }
};

}  // namespace

TEST_F(RateTest, FramesAtTheTargetRateAreAllKept)
{
  EXPECT_EQ(Feed(90, 33), std::string(90, 'K'));
}

TEST_F(RateTest, FramesTwiceTooFastAreHalved)
{
  Feed(10, 33);
  const std::string marks = Feed(125, 16);  // two seconds at 62.5 frames per second
  EXPECT_NEAR(Kept(marks), 60, 2) << marks;
  Flush();
  EXPECT_EQ(sink_.Count("New Drop frame due to frame rate"), 125 - Kept(marks));
}

TEST_F(RateTest, MaxFrameRateCapsTheTarget)
{
  EXPECT_EQ(pre_.TargetFrameRate(), 30);
  ASSERT_EQ(pre_.SetMaxFrameRate(15), 0);
  EXPECT_EQ(pre_.TargetFrameRate(), 15);
  ASSERT_EQ(pre_.SetTargetResolution(64, 64, 100), 0);
  EXPECT_EQ(pre_.TargetFrameRate(), 15);
  const std::string marks = Feed(60, 33);  // 30 frames per second in, 15 out
  EXPECT_NEAR(Kept(marks), 30, 1) << marks;

  EXPECT_EQ(pre_.SetMaxFrameRate(0), -3);
  EXPECT_EQ(pre_.TargetFrameRate(), 15);
  Flush();
  EXPECT_EQ(sink_.Count("maxFrameRate == 0", 1), 1);
}

TEST_F(RateTest, DecimatedRateIsTheSmallerOfTargetAndIncoming)
{
  Feed(20, 100);  // 10 frames per second in, target 30
  EXPECT_EQ(pre_.DecimatedFrameRate(), 10);
  Feed(100, 20);  // 50 in, over the whole history
  EXPECT_EQ(pre_.DecimatedFrameRate(), 30);
  pre_.EnableTemporalDecimation(0);  // reports what comes in
  EXPECT_EQ(pre_.DecimatedFrameRate(), 50);
}

TEST_F(RateTest, RateWindowLogsOfferedAndKeptFrames)
{
  // The first frame opens the window silently; the first frame more than
  // 1000 ms later logs what the window saw before it and opens the next.
  std::string marks = Feed(1, 16);
  marks += Feed(62, 16);  // the 63rd frame is 992 ms after the first
  Flush();
  EXPECT_EQ(sink_.Count("_inComeRate:"), 0);
  marks += Feed(1, 16);  // 1008 ms
  const int kept = Kept(marks.substr(0, 63));
  ASSERT_LT(kept, 63);
  char record[128];
  snprintf(record, sizeof(record), "_inComeRate:63, _oldRate: 0, _newRate:%2d, TargetFrameRate:30",
           kept);
  Flush();
  EXPECT_EQ(sink_.Count(record), 1) << record;
  Feed(60, 16);  // 960 ms into the new window
  Flush();
  EXPECT_EQ(sink_.Count("_inComeRate:"), 1);
}
