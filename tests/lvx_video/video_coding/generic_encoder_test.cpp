// The generic encoder: key-frame interval, input gaps, timings, rates and
// statistics around one encoder.
#include <gtest/gtest.h>

#include <string.h>

#include "generic_encoder.h"
#include "lvx_v_globals.h"
#include "recording_encoder.h"

namespace lvx_engine {
namespace {

// Runs the generic encoder around a recording encoder and checks what it adds: rewriting the
// requested kind, counting gaps and timings, and keeping rates and statistics. InitEncode takes
// the rates and the key-frame interval from codec, and Encode then passes each frame to the
// recorder, whose preset results and recorded calls let a test steer and observe the far side.
// Both share one fake clock, so intervals and durations are exact to the millisecond. Scene mode
// and the gap threshold are globals, which the destructor sets back to 0 so that they do not leak
// into the next test.
class GenericEncoderTest : public ::testing::Test {
 protected:
  GenericEncoderTest() : generic(encoder, 3, 0)
  {
    encoder.clock = &clock;
    codec.codecType = kVideoCodecH264Hardware;
    codec.startBitrate = 500;
    codec.maxBitrate = 2000;
    codec.minBitrate = 30;
    codec.maxFramerate = 25;
    codec.keyFrameIntervalSec = 2;
  }
  ~GenericEncoderTest() override
  {
    g_sceneMode = 0;
    g_inputGapThresholdMs = 0;
  }
  // Encodes one frame asking for kind; returns the kind handed back.
  FrameType EncodeAsking(FrameType kind)
  {
    // Encode takes the kind by reference and may overwrite this local copy.
    generic.Encode(frame, nullptr, kind, 0);
    return kind;
  }

  FakeClock clock;
  RecordingEncoder encoder;
  VCMGenericEncoder generic;
  VideoCodec codec = {};
  VideoFrame frame;
};

TEST_F(GenericEncoderTest, KeyFrameIntervalTurnsDeltaRequestsIntoKeyFrames)
{
  ASSERT_EQ(generic.InitEncode(&codec, 1, 1200, 0), 0);
  // The interval of 2 s runs from InitEncode: 1999 ms is one short, and the next millisecond
  // reaches 2000, which already counts as due.
  clock.AdvanceMs(1999);
  EXPECT_EQ(EncodeAsking(kVideoFrameDelta), kVideoFrameDelta);
  clock.AdvanceMs(1);
  encoder.reportKey = true;
  EXPECT_EQ(EncodeAsking(kVideoFrameDelta), kVideoFrameKey);
  EXPECT_EQ(encoder.requested.back(), kKeyFrame);
  // The key frame the encoder reported restarts the interval.
  encoder.reportKey = false;
  clock.AdvanceMs(1999);
  EXPECT_EQ(EncodeAsking(kVideoFrameDelta), kVideoFrameDelta);
  EXPECT_EQ(generic.KeyFrameCount(), 1u);
  EXPECT_EQ(generic.KeyFramesSinceInit(), 1u);
}

TEST_F(GenericEncoderTest, SceneModeKeepsTheRequestedKind)
{
  ASSERT_EQ(generic.InitEncode(&codec, 1, 1200, 0), 0);
  g_sceneMode = 1;
  // Well past the 2000 ms interval, so scene mode alone can be what keeps the delta request.
  clock.AdvanceMs(5000);
  EXPECT_EQ(EncodeAsking(kVideoFrameDelta), kVideoFrameDelta);
}

TEST_F(GenericEncoderTest, IntervalZeroMakesEveryFrameKeyAndAnEndlessIntervalNone)
{
  codec.keyFrameIntervalSec = 0;
  ASSERT_EQ(generic.InitEncode(&codec, 1, 1200, 0), 0);
  EXPECT_EQ(EncodeAsking(kVideoFrameDelta), kVideoFrameKey);
  // The clock has not moved since the last call; with an interval of zero, no elapsed time is
  // needed.
  EXPECT_EQ(EncodeAsking(kVideoFrameDelta), kVideoFrameKey);

  // Too long for 32-bit milliseconds: saturates, never wraps to "always".
  codec.keyFrameIntervalSec = 0xFFFFFFFF;
  ASSERT_EQ(generic.InitEncode(&codec, 1, 1200, 0), 0);
  clock.AdvanceMs(100000);
  EXPECT_EQ(EncodeAsking(kVideoFrameDelta), kVideoFrameDelta);
}

TEST_F(GenericEncoderTest, OnlyGapsAboveTheThresholdCountAndNeverTheFirstCall)
{
  // The first value is the input-gap threshold, which ends up in the global; the second goes to a
  // software encoder only.
  const LVX_V_ENC_VCM_CHR_PARAMS params = {100, 40};
  ASSERT_EQ(generic.SetChrEncoderParams(&params), 0);
  EXPECT_EQ(g_inputGapThresholdMs, 100u);
  ASSERT_EQ(generic.InitEncode(&codec, 1, 1200, 0), 0);
  clock.AdvanceMs(5000);
  EncodeAsking(kVideoFrameDelta);  // first call
  EXPECT_EQ(generic.LongGapCount(), 0u);
  // Exactly the threshold is not yet a long gap; the 101 ms further down is.
  clock.AdvanceMs(100);
  EncodeAsking(kVideoFrameDelta);
  EXPECT_EQ(generic.LongGapCount(), 0u);
  clock.AdvanceMs(101);
  EncodeAsking(kVideoFrameDelta);
  EXPECT_EQ(generic.LongGapCount(), 1u);
}

TEST_F(GenericEncoderTest, EncodeTimesFollowEachCall)
{
  ASSERT_EQ(generic.InitEncode(&codec, 1, 1200, 0), 0);
  for (int64_t ms : {10, 30, 5}) {
    encoder.encodeMs = ms;
    EncodeAsking(kVideoFrameDelta);
  }
  EXPECT_EQ(generic.EncodeCount(), 3u);
  EXPECT_EQ(generic.MaxEncodeTimeMs(), 30u);
  EXPECT_EQ(generic.MinEncodeTimeMs(), 5u);
  // (10 + 30 + 5) / 3 = 15.
  EXPECT_EQ(generic.AvgEncodeTimeMs(), 15u);
  EXPECT_EQ(generic.LastEncodeTimeMs(), 5u);
  EXPECT_EQ(generic.FramesSinceInit(), 3u);
}

TEST_F(GenericEncoderTest, EncodeHandsTheFrameOverWithoutACopy)
{
  ASSERT_EQ(frame.VerifyAndAllocate(64 * 48 * 3 / 2), 0);
  frame.SetSize(64, 48);
  frame._bufferLength = 64 * 48 * 3 / 2;
  // Needs 33 bits, so a timestamp cut to 32 bits on the way would show up below.
  frame._timeStamp = 0x123456789;
  frame._rotation = 90;
  ASSERT_EQ(generic.InitEncode(&codec, 1, 1200, 0), 0);
  encoder.encodeResult = 1;  // the encoder took nothing
  FrameType kind = kVideoFrameDelta;
  EXPECT_EQ(generic.Encode(frame, nullptr, kind, 0), 1);
  // The same address, not just equal bytes, is what shows that no copy was made.
  EXPECT_EQ(encoder.lastImage.buffer, frame.Buffer());
  EXPECT_EQ(encoder.lastImage.length, frame.Length());
  EXPECT_EQ(encoder.lastImage.width, 64u);
  EXPECT_EQ(encoder.lastImage.height, 48u);
  EXPECT_EQ(encoder.lastImage.timeStamp, 0x123456789u);
  EXPECT_EQ(encoder.lastImage.rotation, 90);
}

TEST_F(GenericEncoderTest, RefusedRatesLeaveTheStoredRates)
{
  ASSERT_EQ(generic.InitEncode(&codec, 1, 1200, 0), 0);
  EXPECT_EQ(generic.BitRate(), 500u);
  EXPECT_EQ(generic.FrameRate(), 25u);
  encoder.ratesResult = -4;
  // The encoder is asked first and the new rates are stored only if it accepts them, so BitRate
  // and FrameRate keep telling what it really runs at.
  EXPECT_EQ(generic.SetRates(800, 15), -4);
  EXPECT_EQ(generic.BitRate(), 500u);
  EXPECT_EQ(generic.FrameRate(), 25u);
  encoder.ratesResult = 0;
  EXPECT_EQ(generic.SetRates(800, 15), 0);
  EXPECT_EQ(generic.BitRate(), 800u);
  EXPECT_EQ(generic.FrameRate(), 15u);
  EXPECT_EQ(generic.SetEncInitBitrate(300), 0);
  // The initial bit rate is sent with all ones as the second value, not with the stored frame rate
  // of 15.
  EXPECT_EQ(encoder.lastRates[1], 0xFFFFFFFFu);
}

TEST_F(GenericEncoderTest, ReleaseClearsCountersAndRates)
{
  ASSERT_EQ(generic.InitEncode(&codec, 1, 1200, 0), 0);
  EncodeAsking(kVideoFrameDelta);
  // A failing release still clears the session's counters and rates, and the encoder's code is
  // passed on.
  encoder.releaseResult = -3;
  EXPECT_EQ(generic.Release(), -3);
  EXPECT_EQ(generic.FramesSinceInit(), 0u);
  EXPECT_EQ(generic.BitRate(), 0u);
  EXPECT_EQ(generic.FrameRate(), 0u);
  EXPECT_EQ(generic.EncodeCount(), 1u);  // since creation
}

TEST_F(GenericEncoderTest, ResizeByZeroKeepsTheSize)
{
  uint32_t w = 0, h = 0;
  // A factor of zero is refused with -1, yet both outputs are written with the input size, so a
  // caller that ignores the result still has usable dimensions.
  EXPECT_EQ(generic.GetResizeResolution(1280, 720, 0, w, h), -1);
  EXPECT_EQ(w, 1280u);
  EXPECT_EQ(h, 720u);
  EXPECT_EQ(generic.GetResizeResolution(1280, 720, 2, w, h), 0);
  EXPECT_EQ(w, 640u);
  EXPECT_EQ(h, 360u);
}

TEST_F(GenericEncoderTest, StatisticsComeFromTheSoftwareEncoderOrFromHere)
{
  const LVX_V_ENC_VCM_CHR_PARAMS params = {10, 40};
  ASSERT_EQ(generic.InitEncode(&codec, 1, 1200, 0), 0);  // hardware kind
  ASSERT_EQ(generic.SetChrEncoderParams(&params), 0);
  EXPECT_EQ(encoder.softThreshold, 0u);  // only the software encoder takes it
  ASSERT_EQ(generic.SetRates(900, 20), 0);
  encoder.reportKey = true;
  EncodeAsking(kVideoFrameKey);
  // One millisecond above the gap threshold of 10, which gives the single uiEncOverTimeCnt
  // expected below.
  clock.AdvanceMs(11);
  EncodeAsking(kVideoFrameKey);

  LVX_V_ENC_CHR_ENCODE_STATISTICS stats;
  // Filled with ones so that the fields expected to be 0 prove that they were written.
  memset(&stats, 0xFF, sizeof(stats));
  EXPECT_EQ(generic.GetChrEncoderStatistics(&stats), 0);
  EXPECT_EQ(stats.uiEncCurrentBitRateSet, 900u);
  EXPECT_EQ(stats.uiEncMaxBitRateSet, 2000u);
  EXPECT_EQ(stats.uiEncMinBitRateSet, 0u);
  EXPECT_EQ(stats.uiArsBitRateSet, 0u);
  EXPECT_EQ(stats.uiEncFrameCounts, 2u);
  EXPECT_EQ(stats.uiReserved, 0u);
  EXPECT_EQ(stats.uiSndFirFrameCount, 2u);
  EXPECT_EQ(stats.uiEncOverTimeCnt, 1u);

  codec.codecType = kVideoCodecH264;
  // The kind of encoder is taken over at initialisation, so the changed codecType needs this
  // second call before the thresholds are set again.
  ASSERT_EQ(generic.InitEncode(&codec, 1, 1200, 0), 0);
  ASSERT_EQ(generic.SetChrEncoderParams(&params), 0);
  EXPECT_EQ(encoder.softThreshold, 40u);
  EXPECT_EQ(generic.GetChrEncoderStatistics(&stats), 0);
  EXPECT_EQ(stats.uiEncFrameCounts, 777u);  // the encoder's own figure
  // Still counted here and not by the software encoder; the gap seen before the second InitEncode
  // is kept.
  EXPECT_EQ(stats.uiEncOverTimeCnt, 1u);
  EXPECT_EQ(generic.GetChrEncoderStatistics(nullptr), -4);
}

TEST_F(GenericEncoderTest, FrameRequestIsAnEmptyCameraStreamPicture)
{
  EXPECT_EQ(generic.RequestFrame(kVideoFrameKey), 0);
  EXPECT_EQ(encoder.requested.back(), kKeyFrame);
  EXPECT_EQ(encoder.lastImage.buffer, nullptr);
  EXPECT_EQ(encoder.lastImage.length, 0u);
  EXPECT_EQ(encoder.lastImage.rawType, 99u);
  EXPECT_EQ(encoder.lastImage.rawParam1, 1u);
  EXPECT_EQ(encoder.lastImage.rawParam2, 5u);
}

TEST_F(GenericEncoderTest, RegisteringGivesTheCallbackToTheEncoder)
{
  VCMEncodedFrameCallback callback;
  EXPECT_EQ(generic.RegisterEncodeCallback(&callback), 0);
  EXPECT_EQ(encoder.registered, &callback);
  EXPECT_EQ(generic.InitEncode(nullptr, 1, 1200, 0), -4);
}

}  // namespace
}  // namespace lvx_engine
