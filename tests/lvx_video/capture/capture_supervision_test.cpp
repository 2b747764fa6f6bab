// Supervision on a clock the test turns: alarms, rates, the status record,
// the start image, rate caps and the per-type sinks.
#include "capture_test_support.h"
#include "lvx_v_globals.h"
#include "trace_sink.h"

namespace {

using namespace capture_test;

// Checks the module's periodic supervision by advancing a clock by hand and calling Process, so
// nothing here waits in real time. Picture feeds one 16x16 I420 picture without moving the clock,
// so each test controls the gaps itself. Results are read in three places: the feedback recorder
// for alarms and rates, the data sink for frames, and the trace for status and error records.
class SupervisionTest : public lvx_test::TracedTest {
 protected:
  void SetUp() override
  {
    TracedTest::SetUp();
    module_.RegisterCaptureDataCallback(frames_);
    module_.RegisterCaptureCallback(feedback_);
  }
  void Picture()
  {
    module_.IncomingFrame(picture_.data(), static_cast<int>(picture_.size()),
                          Capability(16, 16, lvx_engine::kVideoI420), 0, 0, 0);
  }
  int Records(const std::string &needle)
  {
    Flush();
    return sink_.Count(needle, 1);
  }

  ClockedCapture module_{5};
  RecordingDataSink frames_;
  RecordingFeedBack feedback_;
  std::vector<uint8_t> picture_ = std::vector<uint8_t>(16 * 16 * 3 / 2, 50);
};

TEST_F(SupervisionTest, NoPictureAlarmIsRaisedAndClearedOncePerChange)
{
  module_.EnableNoPictureAlarm(1);
  Picture();
  module_.AdvanceMs(10);
  module_.Process();
  // The pair is the module's id and the alarm value: 1 once pictures arrive, 0 after more than a
  // second without one. The second silent Process below adds no entry, since only changes are
  // reported.
  EXPECT_EQ(feedback_.alarms, (std::vector<std::pair<int, int>>{{5, 1}}));
  module_.AdvanceMs(1100);
  module_.Process();
  module_.AdvanceMs(1100);
  module_.Process();
  EXPECT_EQ(feedback_.alarms, (std::vector<std::pair<int, int>>{{5, 1}, {5, 0}}));
  Picture();
  module_.AdvanceMs(10);
  module_.Process();
  EXPECT_EQ(feedback_.alarms, (std::vector<std::pair<int, int>>{{5, 1}, {5, 0}, {5, 1}}));
}

TEST_F(SupervisionTest, AlarmsAndRatesStayQuietWhenSwitchedOff)
{
  // Neither callback has been switched on yet, so a silent second must report nothing.
  Picture();
  module_.AdvanceMs(1100);
  module_.Process();
  EXPECT_TRUE(feedback_.alarms.empty());
  EXPECT_TRUE(feedback_.rates.empty());
  module_.EnableFrameRateCallback(1);
  module_.AdvanceMs(1002);
  module_.Process();
  EXPECT_EQ(feedback_.rates.size(), 1u);
  // Half a second after the last report is too soon for another one.
  module_.AdvanceMs(500);
  module_.Process();
  EXPECT_EQ(feedback_.rates.size(), 1u);
}

TEST_F(SupervisionTest, PicturesEvery40MsMeasure25PerSecond)
{
  for (int i = 0; i < 50; ++i) {
    // The first picture comes without a step, so 50 pictures span 49 gaps of 40 ms, 1960 ms in
    // all, and 1000 / 40 gives 25 per second.
    if (i > 0) {
      module_.AdvanceMs(40);
    }
    Picture();
  }
  EXPECT_NEAR(static_cast<int>(module_.MeasuredRate()), 25, 1);
  module_.Process();
  // The needle has to match the record letter for letter, its spelling included.
  EXPECT_EQ(
      Records("Cap_Status:Carema ID:, CurrentDevicePosition: RotateFrame:0 Width:16 Height:16"), 1);
  EXPECT_EQ(Records("DecimatedFps:25 RawType:0"), 1);
}

TEST_F(SupervisionTest, LowFrameRateErrorFromTheSixthStatusRecord)
{
  for (int i = 0; i < 10; ++i) {
    // Just over a second per round, so each Process writes a status record.
    module_.AdvanceMs(1001);
    module_.Process();
  }
  EXPECT_EQ(Records("Cap_Status:"), 10);
  // The first five of the ten records bring no error; records 6 to 10 bring one each.
  EXPECT_EQ(Records("CAP_ERROR:Fps is smaller than 5"), 5);
}

TEST_F(SupervisionTest, StartImageIsSentWhileNoPictureArrives)
{
  VideoFrame image;
  ASSERT_EQ(image.VerifyAndAllocate(16 * 16 * 3 / 2), 0);
  // The length is set by hand after the allocation; the fill below relies on it to cover all 384
  // bytes.
  image._bufferLength = 16 * 16 * 3 / 2;
  image.SetSize(16, 16);
  memset(image._buffer, 77, image._bufferLength);
  // Rates of 0 and 61 are refused and leave no start image; 30 is accepted below.
  EXPECT_EQ(module_.SetDeviceImage(image, 0), -1);
  EXPECT_EQ(module_.SetDeviceImage(image, 61), -1);
  EXPECT_EQ(Records("SetDeviceImage Invalid parameter. frameRate 61"), 1);
  ASSERT_EQ(module_.SetDeviceImage(image, 30), 0);
  // At 30 per second an image is due every 33 ms, so after 34 ms the wait has run out.
  module_.AdvanceMs(34);
  EXPECT_LE(module_.TimeUntilNextProcess(), 0);
  module_.Process();
  ASSERT_EQ(frames_.Frames().size(), 1u);
  EXPECT_EQ(frames_.Frames()[0].codecType, lvx_engine::kVideoCodecUnknown);
  // The start image is stamped with the module's clock, converted from microseconds to
  // milliseconds.
  EXPECT_EQ(frames_.Frames()[0].renderTimeMs, module_.NowUsForTest() / 1000);
  EXPECT_EQ(frames_.Frames()[0].bytes, std::vector<uint8_t>(16 * 16 * 3 / 2, 77));
  module_.AdvanceMs(10);
  // 33 ms less the 10 that have passed. The Process after it comes too early and sends nothing.
  EXPECT_EQ(module_.TimeUntilNextProcess(), 23);
  module_.Process();
  EXPECT_EQ(frames_.Frames().size(), 1u);
  // 10 + 23 reaches exactly 33 ms, which is already enough for the second image.
  module_.AdvanceMs(23);
  module_.Process();
  EXPECT_EQ(frames_.Frames().size(), 2u);
}

TEST_F(SupervisionTest, HighestRateCapWins)
{
  module_.SetTargetFramerate(1, 15);
  module_.SetTargetFramerate(2, 10);
  // The cap of 10 does not lower the result, so the second call writes 15 again.
  EXPECT_EQ(Records("target framerate:15"), 2);
  // A rate of 0 withdraws the cap of id 1, leaving the 10 of id 2; once that goes too, the target
  // is 0.
  module_.SetTargetFramerate(1, 0);
  EXPECT_EQ(Records("target framerate:10"), 1);
  module_.SetTargetFramerate(2, 0);
  EXPECT_EQ(Records("target framerate:0"), 1);
}

TEST_F(SupervisionTest, FrameTypeSinksKeepTheFirstRegistration)
{
  RecordingDataSink first, second;
  module_.RegisterCaptureFrameCallback(first, lvx_engine::kVideoCodecH264);
  module_.RegisterCaptureFrameCallback(second, lvx_engine::kVideoCodecH264);
  module_.DeliverCaptureFrame(lvx_engine::kVideoCodecH264);
  EXPECT_EQ(first.Frames().size(), 1u);
  EXPECT_TRUE(second.Frames().empty());
  // Removing the first sink does not promote the refused second one: the next delivery finds no
  // callback.
  module_.DeRegisterCaptureFrameCallback(lvx_engine::kVideoCodecH264);
  module_.DeliverCaptureFrame(lvx_engine::kVideoCodecH264);
  EXPECT_EQ(first.Frames().size(), 1u);
  EXPECT_EQ(Records("DeliverCaptureFrame not find callback frame_type=1"), 1);
}

TEST_F(SupervisionTest, RateHooksReachTheSink)
{
  int rate = 0;
  // Both the result 7 and the rate 24 are the sink's answers, passed through by the module.
  EXPECT_EQ(module_.capGetEncodeFrameRate(rate), 7);
  EXPECT_EQ(rate, 24);
  // The first picture of the decimator is kept: the sink sees the record.
  int drop = 0;
  // Makes the sink answer the next reminder with a drop, which must come back through the drop
  // argument.
  frames_.vetoNext = true;
  EXPECT_EQ(module_.IncomingFrameRemind(drop, 1, 2, 3, 640, 480), 0);
  EXPECT_EQ(drop, 1);
  EXPECT_EQ(frames_.lastInfo.width, 640);
  EXPECT_EQ(frames_.lastInfo.height, 480);
  EXPECT_EQ(frames_.lastInfo.value, 3);
  EXPECT_EQ(frames_.lastInfo.byteA, 1);
  EXPECT_EQ(frames_.lastInfo.byteB, 2);
  // With no sink left the module answers by itself, with result 0 and rate 0 instead of the old
  // 24.
  module_.DeRegisterCaptureDataCallback();
  EXPECT_EQ(module_.capGetEncodeFrameRate(rate), 0);
  EXPECT_EQ(rate, 0);
}

}  // namespace
