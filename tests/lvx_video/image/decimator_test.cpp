#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../trace_sink.h"
#include "video_decimator.h"

using namespace lvx_engine;

namespace {

// A decimator on a clock the test moves.
class SteppedDecimator : public VPMVideoDecimator {
 public:
  explicit SteppedDecimator(int initNum) : VPMVideoDecimator(initNum) {}
  int64_t now = 1000000;

 protected:
  int64_t NowMs() override
  {
    return now;
  }
};

// Feeds frames interval milliseconds apart through update and decision.
std::string Pattern(SteppedDecimator &d, int frames, double intervalMs, bool useNew)
{
  std::string marks;
  double t = static_cast<double>(d.now);
  for (int i = 0; i < frames; ++i) {
    t += intervalMs;
    d.now = static_cast<int64_t>(t);
    d.UpdateIncomingFrameRate();
    marks += (useNew ? d.DropFrameNew() : d.DropFrame()) ? 'D' : 'K';
  }
  return marks;
}

}  // namespace

class DecimatorTest : public lvx_test::TracedTest {};

TEST_F(DecimatorTest, RateFromTheArrivalHistory)
{
  SteppedDecimator d(4);
  for (int i = 0; i < 10; ++i) {
    d.now += 100;
    d.UpdateIncomingFrameRate();
  }
  EXPECT_EQ(d.InputFrameRate(), 10);  // nine intervals over 900 ms
  EXPECT_EQ(d.GetincomingFps(), 10);
  d.now += 3000;  // everything older than 2 s drops out
  EXPECT_EQ(d.InputFrameRate(), 0);
}

TEST_F(DecimatorTest, AbnormalDropOfTheRateIsTraced)
{
  SteppedDecimator d(4);
  Pattern(d, 20, 33.3, false);
  d.now += 1500;  // a long gap: the rate falls by more than 5
  d.UpdateIncomingFrameRate();
  Flush();
  EXPECT_GE(sink_.Count("---ARS-Fps abnormal!"), 1);
}

TEST_F(DecimatorTest, DropFrameSpreadsSingleDrops)
{
  // Incoming 30.4 fps (rounded 30) at target 25: six keeps and a drop, then
  // five keeps and a drop: 25 of every 30.
  SteppedDecimator d(4);
  d.SetTargetFrameRate(25);
  Pattern(d, 60, 1000.0 / 30.4, false);  // fill the history
  const std::string marks = Pattern(d, 60, 1000.0 / 30.4, false);
  EXPECT_EQ(std::count(marks.begin(), marks.end(), 'K'), 50) << marks;
  EXPECT_NE(marks.find("KKKKKD"), std::string::npos) << marks;
}

TEST_F(DecimatorTest, DropFrameRunsOfDrops)
{
  // Incoming 60 at target 20: two drops, then one keep.
  SteppedDecimator d(4);
  d.SetTargetFrameRate(20);
  Pattern(d, 90, 1000.0 / 60, false);
  const std::string marks = Pattern(d, 30, 1000.0 / 60, false);
  EXPECT_EQ(std::count(marks.begin(), marks.end(), 'K'), 10) << marks;
  EXPECT_EQ(marks.find("KK"), std::string::npos) << marks;
}

TEST_F(DecimatorTest, StartCountDropsTheSecondAndThirdFrames)
{
  SteppedDecimator d(0);
  const std::string marks = Pattern(d, 4, 33, false);
  EXPECT_EQ(marks.substr(1, 2), "DD");
  EXPECT_EQ(d.InputFrameRate(), 0);  // only the fourth arrival was recorded
}

TEST_F(DecimatorTest, DropFrameNewKeepsOnePerInterval)
{
  SteppedDecimator every33(4), every16(4);
  every33.SetTargetFrameRate(30);
  every16.SetTargetFrameRate(30);
  const std::string steady = Pattern(every33, 60, 33.4, true);
  EXPECT_EQ(steady.find('D'), std::string::npos) << steady;
  const std::string fast = Pattern(every16, 60, 16.7, true);
  const auto kept = std::count(fast.begin(), fast.end(), 'K');
  EXPECT_NEAR(kept, 30, 2) << fast;
  Flush();
  EXPECT_GE(sink_.Count("incoming quickly, drop frame!"), 25);
}

TEST_F(DecimatorTest, DropFrameNewLateAndAbnormalFrames)
{
  SteppedDecimator d(4);
  d.SetTargetFrameRate(30);
  d.now = 10000;
  d.UpdateIncomingFrameRate();
  EXPECT_EQ(d.DropFrameNew(), 0);  // the first frame is late against 0: expected = now + 13
  // Expected 10013; a frame at 10013 + 71 is late again.
  d.now = 10013 + 71;
  d.UpdateIncomingFrameRate();
  EXPECT_EQ(d.DropFrameNew(), 0);
  // Expected now 10084 + 13 = 10097; a frame 67 ms before it is abnormal.
  d.now = 10097 - 67;
  d.UpdateIncomingFrameRate();
  EXPECT_EQ(d.DropFrameNew(), 0);
  // Expected 10030 + 33 = 10063: a frame at 10050 is early and dropped.
  d.now = 10050;
  d.UpdateIncomingFrameRate();
  EXPECT_EQ(d.DropFrameNew(), 1);
  d.now = 10063;
  d.UpdateIncomingFrameRate();
  EXPECT_EQ(d.DropFrameNew(), 0);
  Flush();
  EXPECT_EQ(sink_.Count("incoming slowly"), 2);
  EXPECT_EQ(sink_.Count("incoming time abnormal!"), 1);
}

TEST_F(DecimatorTest, SettersAndDecimatedRate)
{
  SteppedDecimator d(4);
  EXPECT_EQ(d.SetTargetFrameRate(0), -3);
  EXPECT_EQ(d.SetMaxFrameRate(0), -3);
  EXPECT_EQ(d.SetTargetFrameRate(100), 0);
  EXPECT_EQ(d.TargetFrameRate(), 60);
  d.SetTargetFrameRate(30);
  d.SetMaxFrameRate(15);
  EXPECT_EQ(d.TargetFrameRate(), 15);
  Pattern(d, 40, 1000.0 / 30, true);
  EXPECT_EQ(d.DecimatedFrameRate(), 15);
  d.EnableTemporalDecimation(0);
  EXPECT_EQ(d.DecimatedFrameRate(), 30);
  EXPECT_EQ(d.DropFrame(), 0);
  d.Reset();
  EXPECT_EQ(d.TargetFrameRate(), 60);
  EXPECT_EQ(d.InputFrameRate(), 0);
}
