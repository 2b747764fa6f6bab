// Media optimisation: the rate splits, the frame-rate and bit-rate windows with
// their statistics, the frame-size ratio, the burst lengths and the
// resolution decisions it hands to the engine core.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fake_clock.h"
#include "fec_method.h"
#include "media_optimization.h"
#include "trace_sink.h"
#include "vcm_encoder_setting_callback.h"
#include "vcm_protection_callback.h"
#include "vcm_qm_types.h"

namespace lvx_engine {
namespace {

// Keeps every call of the engine core's two callbacks, in order.
class RecordingEngineCore : public VCMProtectionCallback, public VCMQMSettingsCallback {
 public:
  int32_t ProtectionRequest(uint8_t delta, uint8_t nrd, uint8_t key, int32_t nack) override
  {
    // The cast is needed because a braced list refuses a signed variable for an unsigned element.
    return Log("ProtectionRequest", {delta, nrd, key, static_cast<uint32_t>(nack)});
  }
  int32_t SetTargetMtu(uint16_t maxPayloadSize) override
  {
    return Log("SetTargetMtu", {maxPayloadSize});
  }
  int32_t SetTargetMediaNum(uint8_t media, uint8_t mediaNRD, uint8_t mediaKeyFrm) override
  {
    return Log("SetTargetMediaNum", {media, mediaNRD, mediaKeyFrm});
  }
  int32_t SetTargetMultiFrameNum(uint8_t frames) override
  {
    return Log("SetTargetMultiFrameNum", {frames});
  }
  int32_t SetFecDecisionCause(uint8_t filterLoss, uint8_t maxContinueNum) override
  {
    return Log("SetFecDecisionCause", {filterLoss, maxContinueNum});
  }
  int32_t SetVideoQMSettings(uint32_t frameRate, uint32_t width, uint32_t height) override
  {
    return Log("SetVideoQMSettings", {frameRate, width, height});
  }

  struct Call {
    std::string name;
    std::vector<uint32_t> args;
    // Lets a test compare the whole recorded list at once, so a wrong order, a missing call and an
    // extra call all fail.
    bool operator==(const Call &other) const
    {
      return name == other.name && args == other.args;
    }
  };
  std::vector<Call> calls;

 private:
  int32_t Log(const char *name, std::vector<uint32_t> args)
  {
    calls.push_back({name, std::move(args)});
    return 0;
  }
};

// The encoder's own answer to a resize request.
class FixedSizeEncoder : public VCMEncoderSettingCallback {
 public:
  int32_t SetKeyFramePeriodAtLowBitrate(int32_t) override
  {
    return 0;
  }
  int32_t SetCodecHighQuality(int32_t) override
  {
    return 0;
  }
  // Ignores the requested size and answers 336x192, which differs from the 320x240 that halving
  // 640x480 gives, so a test can tell whose size was used.
  int32_t GetEncResizeResolution(uint32_t, uint32_t, uint32_t, uint32_t &outWidth,
                                 uint32_t &outHeight) override
  {
    outWidth = 336;
    outHeight = 192;
    return 0;
  }
};

class MediaOptimizationTest : public lvx_test::TracedTest {
 protected:
  // A software H.264 codec with the adaptive parts switched off, so that the
  // rate split alone sets the target.
  void StartCodec(VideoCodecType type, uint32_t bitRate, uint16_t width = 640,
                  uint16_t height = 480, uint32_t frameRate = 30)
  {
    // The frame rate goes in before the bit rate here, while StartCodec takes them the other way
    // round.
    opt.SetEncodingData(type, 30000, frameRate, bitRate, width, height, 0, 0);
    opt.RegisterVideoQMCallback(nullptr);
    opt.EnableARSCtrlBitRate(0);
    opt.RegisterProtectionCallback(&core);
  }

  // The loss is passed by reference and may be written to, so callers set it again before a call
  // that depends on it. The result is what remains for the target once protection is taken off.
  uint32_t Split(uint32_t bitRate, uint8_t &loss, bool newPath = false)
  {
    return newPath ? opt.SetTargetRatesNew(bitRate, loss, 0, 0, 0, 0, 0, 0)
                   : opt.SetTargetRates(bitRate, loss, 0, 0, 0, 0, 0, 0);
  }

  // Frames arriving every intervalMs, the statistics tick after the last one.
  void FeedFrames(int frames, int64_t intervalMs)
  {
    for (int i = 0; i < frames; ++i) {
      // No step before the first frame: n frames span n - 1 intervals and the clock stops at the
      // last arrival.
      if (i > 0) {
        clock.AdvanceMs(intervalMs);
      }
      opt.UpdateIncomingFrameRate();
    }
  }

  // The frame rate of the window, unrounded: the maximum of one fresh tick.
  float MeasuredFrameRate()
  {
    // The flag makes SentFrameRate return the measured value without a correction for the frame
    // dropper.
    opt.SetSkipFrameFlag(1);
    opt.ProcessIncomingFrameRate(clock.RealTimeMs(), 1);
    // The maximum covers earlier ticks too, so this equals the current window only while the rate
    // rises from one call to the next.
    return opt.SentFrameRate(kVieStatusMax, 0);
  }

  FakeClock clock;
  VCMMediaOptimization opt{7 << 16};
  RecordingEngineCore core;
};

TEST_F(MediaOptimizationTest, LowRatesAreLoweredForTheProtectionLogicOnly)
{
  StartCodec(kVideoCodecH264Hardware, 100);
  opt.SetInitFecFactor(0, 51, 0);
  uint8_t loss = 0;
  // The protection logic works from 90: 90 * 51 / 306 = 15; the target from 100.
  EXPECT_EQ(Split(100, loss), 85u);
  Flush();
  EXPECT_EQ(sink_.Count("#fec# bit is low than 128 change from 100 to 90"), 1);
  EXPECT_EQ(sink_.Count("#fec# ArsCtrlFEC 0 inputBps 90 lossProtec 15"), 1);

  // 128 is the first rate that is not lowered: 128 * 51 / 306 is cut to 21, which leaves 107. The
  // message count below stays at 1 for the same reason.
  EXPECT_EQ(Split(128, loss), 128u - 128u * 51 / 306);
  Flush();
  EXPECT_EQ(sink_.Count("#fec# bit is low than"), 1);
}

// NACK at full loss costs two thirds of the rate: 2 * 300 / 3 = 200.
TEST_F(MediaOptimizationTest, ProtectionTakesAtMostHalfOnTheArsPathOnly)
{
  StartCodec(kVideoCodecH264Hardware, 300);
  uint8_t loss = 255;
  Split(300, loss);
  ASSERT_TRUE(opt.EnableNack(1));
  opt.EnableARSCtrlFec(1);
  opt.EnableProtectionType(1);

  loss = 255;
  // The cost of 200 is cut to half of 300, so 150 remains. The newer path below has no such limit
  // and leaves 300 - 200 = 100.
  EXPECT_EQ(Split(300, loss), 150u);
  EXPECT_EQ(loss, 255);
  Flush();
  EXPECT_EQ(sink_.Count("#fec# init_kbps 300 target_kbps 150 fec_kbps: 150"), 1);

  loss = 255;
  EXPECT_EQ(Split(300, loss, true), 100u);
  Flush();
  EXPECT_EQ(sink_.Count("#fec# init_kbps 300 target_kbps 100 fec_kbps: 200"), 1);
}

TEST_F(MediaOptimizationTest, TheMethodsSettingsReachTheEngineCoreInOrder)
{
  StartCodec(kVideoCodecH264Hardware, 300);
  ASSERT_TRUE(opt.EnableNack(1));
  // This switch and the next one are both needed before a rate split passes the method's settings
  // on.
  opt.EnableARSCtrlFec(1);
  opt.EnableProtectionType(1);
  uint8_t loss = 0;
  Split(300, loss, true);
  // NACK alone asks for no FEC: factors 0, one frame per group, 1440 bytes.
  const std::vector<RecordingEngineCore::Call> expected = {
      {"ProtectionRequest", {0, 0, 0, 1}}, {"SetTargetMtu", {1440}},
      {"SetTargetMediaNum", {0, 0, 0}},    {"SetTargetMultiFrameNum", {1}},
      {"SetFecDecisionCause", {0, 4}},
  };
  EXPECT_EQ(core.calls, expected);

  // Without both ARS switches nothing is asked.
  core.calls.clear();
  opt.EnableProtectionType(0);
  Split(300, loss, true);
  EXPECT_TRUE(core.calls.empty());
}

TEST_F(MediaOptimizationTest, AConfiguredLossRateAsksForTheFecFactorsDeltaFirst)
{
  struct LossCase {
    FECMethod method;
    float lossPercent;
    uint16_t frameSize;
  };
  const LossCase cases[] = {
      {kFecMethodXor, 10.0f, 1},   {kFecMethodXor, 30.0f, 2},     {kFecMethodXor, 10.0f, 8},
      {kFecMethodSecRs, 20.0f, 3}, {kFecMethodSecStnd, 40.0f, 6}, {kFecMethodXor, 0.0f, 4},
      {kFecMethodXor, 5.0f, 4},    {kFecMethodXor, 5.0f, 13},     {kFecMethodXor, 10.0f, 18},
  };
  // Set once some case has a key factor that differs from the delta factor. If they were equal in
  // all cases, a swap of the two arguments would go unnoticed.
  bool orderShown = false;
  for (const LossCase &c : cases) {
    SCOPED_TRACE(testing::Message() << c.method << " " << c.lossPercent << "% " << c.frameSize);
    VCMMediaOptimization fresh(0);
    RecordingEngineCore engine;
    fresh.RegisterProtectionCallback(&engine);
    // The factors are asked for only if a method exists; the last block of this test shows the
    // silent case.
    ASSERT_TRUE(fresh.EnableFEC(1));
    EXPECT_EQ(fresh.SetCodecFECLossRate(c.method, c.lossPercent, c.frameSize), 0);

    // A second FEC method, configured with the same three values, supplies the expected factors,
    // so the test checks the hand-over and its argument order and not the tables behind them.
    VCMFecMethod oracle(0);
    oracle.SetIniteLossRate(c.method, c.lossPercent, c.frameSize);
    const std::vector<RecordingEngineCore::Call> expected = {
        {"ProtectionRequest",
         {oracle.RequiredProtectionFactorD(), oracle.RequiredProtectionFactorNRD(),
          oracle.RequiredProtectionFactorK(), 0}}};
    EXPECT_EQ(engine.calls, expected);
    orderShown |= oracle.RequiredProtectionFactorK() != oracle.RequiredProtectionFactorD();
  }
  EXPECT_TRUE(orderShown);

  // Without a method nothing is asked.
  opt.RegisterProtectionCallback(&core);
  // Still reports success, although there is no method to configure.
  EXPECT_EQ(opt.SetCodecFECLossRate(kFecMethodXor, 10.0f, 4), 0);
  EXPECT_TRUE(core.calls.empty());
}

struct ClampCase {
  VideoCodecType type;
  uint32_t bitRate;
  uint32_t target;
};

TEST_F(MediaOptimizationTest, TargetsAreClampedByCodecKind)
{
  // H.263 is held between 12 and 2000, and the two software H.264 kinds between 10 and 30000.
  // Hardware H.264 and the unknown type pass through, even at 0, while software H.264 raises 0 to
  // 10.
  const ClampCase cases[] = {
      {kVideoCodecH263, 2500, 2000},   {kVideoCodecH263, 5, 12},
      {kVideoCodecH264, 5, 10},        {kVideoCodecH264Svc, 40000, 30000},
      {kVideoCodecH264, 30000, 30000}, {kVideoCodecH264Hardware, 50000, 50000},
      {kVideoCodecH264Hardware, 5, 5}, {kVideoCodecUnknown, 1, 1},
      {kVideoCodecH264, 0, 10},        {kVideoCodecH264Hardware, 0, 0},
  };
  for (const ClampCase &c : cases) {
    SCOPED_TRACE(testing::Message() << "type " << c.type << " rate " << c.bitRate);
    // The same object serves every case, so the codec type has to be set again before each split.
    StartCodec(c.type, c.bitRate);
    uint8_t loss = 0;
    EXPECT_EQ(Split(c.bitRate, loss), c.target);
    // The newer path never clamps.
    EXPECT_EQ(Split(c.bitRate, loss, true), c.bitRate);
  }
}

struct FrameRateCase {
  const char *name;
  int frames;
  int64_t intervalMs;
  float rate;
};

TEST_F(MediaOptimizationTest, IncomingFrameRateOverTheLastTwoSeconds)
{
  // The rate is the number of frames before the newest within 2000 ms, divided by the time they
  // span. At 33 ms 60 of them fit, since 60 * 33 = 1980, which gives 30.3. A lone frame, or a
  // neighbour 2001 ms away, gives 0, and frames with no time between them give 1.
  const FrameRateCase cases[] = {
      {"every 33 ms for three seconds: 60 earlier frames", 91, 33, 60 * 1000.0f / 1980},
      {"every 100 ms", 5, 100, 10.0f},
      {"one frame", 1, 33, 0.0f},
      {"gaps above two seconds", 3, 2001, 0.0f},
      {"all at once", 4, 0, 1.0f},
  };
  for (const FrameRateCase &c : cases) {
    SCOPED_TRACE(c.name);
    // A new object per case, because the maximum read below would otherwise carry over from an
    // earlier case.
    VCMMediaOptimization fresh(0);
    for (int i = 0; i < c.frames; ++i) {
      if (i > 0) {
        clock.AdvanceMs(c.intervalMs);
      }
      fresh.UpdateIncomingFrameRate();
    }
    fresh.SetSkipFrameFlag(1);
    fresh.ProcessIncomingFrameRate(clock.RealTimeMs(), 1);
    EXPECT_NEAR(fresh.SentFrameRate(kVieStatusMax, 0), c.rate, 1e-3);
    // InputFrameRate rounds to the nearest whole number: 30.3 becomes 30.
    EXPECT_EQ(fresh.InputFrameRate(), static_cast<uint32_t>(c.rate + 0.5f));
  }
}

TEST_F(MediaOptimizationTest, AFrameTheEncoderDroppedTakesTheNewestSlot)
{
  FeedFrames(2, 33);
  clock.AdvanceMs(33);
  // Must be set before the arrival is recorded: the frame at 66 ms then overwrites the one at 33
  // ms instead of shifting the window.
  opt.SetEncDropFrame(1);
  opt.UpdateIncomingFrameRate();
  // The window holds the frames at 0 and 66 ms only: one frame in 66 ms.
  EXPECT_NEAR(MeasuredFrameRate(), 1000.0f / 66, 1e-3);

  opt.SetEncDropFrame(0);
  clock.AdvanceMs(34);
  opt.UpdateIncomingFrameRate();
  // The window now holds 0, 66 and 100 ms: two frames in 100 ms, or 20 per second.
  EXPECT_NEAR(MeasuredFrameRate(), 2 * 1000.0f / 100, 1e-3);
}

TEST_F(MediaOptimizationTest, FrameRateStatisticsOfTheTicks)
{
  opt.SetSkipFrameFlag(1);
  // -1 stands for no statistics yet.
  EXPECT_EQ(opt.SentFrameRate(kVieStatusMin, 0), -1.0f);
  EXPECT_EQ(opt.SentFrameRate(kVieStatusAverage, 0), -1.0f);
  opt.SetSkipFrameFlag(0);
  // Not taken yet: nothing to correct for the frame dropper.
  EXPECT_EQ(opt.SentFrameRate(kVieStatusMax, 0), -1.0f);

  // An empty window counts as a maximum but not as a minimum.
  opt.ProcessIncomingFrameRate(clock.RealTimeMs(), 1);
  FeedFrames(11, 100);  // 10 frames/s
  opt.ProcessIncomingFrameRate(clock.RealTimeMs(), 1);
  // Longer than the two-second window, so the 10 frames/s arrivals are gone and the next tick
  // measures a pure 20.
  clock.AdvanceMs(2100);
  FeedFrames(21, 50);  // 20 frames/s
  opt.ProcessIncomingFrameRate(clock.RealTimeMs(), 1);
  opt.ProcessIncomingFrameRate(clock.RealTimeMs(), 0);  // not counted

  opt.SetSkipFrameFlag(1);
  EXPECT_NEAR(opt.SentFrameRate(kVieStatusMin, 0), 10.0f, 1e-3);
  EXPECT_NEAR(opt.SentFrameRate(kVieStatusMax, 0), 20.0f, 1e-3);
  // (10 + 20) / 2: the tick on the empty window is left out of the average as well, or it would be
  // 10.
  EXPECT_EQ(opt.SentFrameRate(kVieStatusAverage, 0), 15.0f);
  EXPECT_EQ(opt.SentFrameRate(kVieStatusCurrent, 0), 20.0f);
  // An unknown status gives -6, distinct from the -1 for missing statistics.
  EXPECT_EQ(opt.SentFrameRate(static_cast<VieStatusType>(7), 0), -6.0f);
}

TEST_F(MediaOptimizationTest, SentBitRateOfTheLastSecondAndItsStatistics)
{
  opt.Reset();
  const int64_t start = clock.RealTimeMs();
  opt.UpdateWithEncodedData(1000, kVideoFrameKey);
  clock.AdvanceMs(500);
  opt.UpdateWithEncodedData(500, kVideoFrameDelta);
  clock.AdvanceMs(100);
  uint32_t period = 0;
  // Both samples are in the window: 1500 bytes are 12000 bits, less 8, which gives 11.992. The
  // period is reported as the full 1000 ms although only 600 have passed.
  EXPECT_FLOAT_EQ(opt.SentBitRate(period, kVieStatusCurrent), (1500 * 8 - 8) / 1000.0f);
  EXPECT_EQ(period, 1000u);

  // The first sample leaves the window 1000 ms after it was taken.
  clock.AdvanceMs(400);
  EXPECT_FLOAT_EQ(opt.SentBitRate(period, kVieStatusCurrent), (500 * 8 - 8) / 1000.0f);

  // Statistics ticks count 16 bits less: 3984, then nothing in the window.
  opt.UpdateBitRateEstimate(-2, clock.RealTimeMs());
  // The 500-byte sample is 2000 ms old after this, so the second tick finds nothing to count.
  clock.AdvanceMs(1500);
  opt.UpdateBitRateEstimate(-2, clock.RealTimeMs());
  EXPECT_FLOAT_EQ(opt.SentBitRate(period, kVieStatusMax), 3.984f);
  // Unlike the frame rate, an empty window does count here, for the minimum and for the average:
  // (3.984 + 0) / 2 = 1.992.
  EXPECT_FLOAT_EQ(opt.SentBitRate(period, kVieStatusMin), 0.0f);
  EXPECT_FLOAT_EQ(opt.SentBitRate(period, kVieStatusAverage), 1.992f);
  // For the statistics the period runs from the first tick, taken at start + 1000, to now: 1500
  // ms.
  EXPECT_EQ(period, static_cast<uint32_t>(clock.RealTimeMs() - (start + 1000)));

  // A marker value: an unknown status returns 0 and must leave the caller's period untouched.
  period = 77;
  EXPECT_EQ(opt.SentBitRate(period, static_cast<VieStatusType>(4)), 0.0f);
  EXPECT_EQ(period, 77u);

  VCMFrameCount count = {};
  opt.SentFrameCount(count);
  EXPECT_EQ(count.numKeyFrames, 1u);
  EXPECT_EQ(count.numDeltaFrames, 1u);
}

TEST_F(MediaOptimizationTest, SampleSlotsRollOverWhenAllAreFilled)
{
  opt.Reset();
  // Ten more than there are slots, all at one time, so the time window cannot be what removes
  // them.
  for (int i = 0; i < 70; ++i) {
    opt.UpdateWithEncodedData(100, kVideoFrameDelta);
  }
  clock.AdvanceMs(10);
  // One byte sets the newest sample apart from the rest: 5901 bytes are 47208 bits, less 8, which
  // gives 47.2.
  opt.UpdateWithEncodedData(1, kVideoFrameDelta);
  uint32_t period = 0;
  // Sixty slots: the newest sample and 59 of the older ones.
  EXPECT_FLOAT_EQ(opt.SentBitRate(period, kVieStatusCurrent), ((59 * 100 + 1) * 8 - 8) / 1000.0f);
}

struct RatioCase {
  int refFrames;
  int32_t refSize;
  int deltaFrames;
  int32_t deltaSize;
  float ratio;
};

TEST_F(MediaOptimizationTest, FrameLengthRatioOfTheLastTenFramesOfEachKind)
{
  // The ratio is the average reference size over the average delta size, kept between 1 and 5:
  // 10000 / 1000 is cut to 5 and 500 / 1000 is raised to 1. With only 9 delta frames it stays at
  // 1, although the sizes would give 2.
  const RatioCase cases[] = {
      {9, 1000, 10, 1000, 1.0f}, {10, 10000, 10, 1000, 5.0f}, {10, 3000, 10, 1000, 3.0f},
      {10, 500, 10, 1000, 1.0f}, {10, 2000, 9, 1000, 1.0f},   {25, 1500, 12, 1000, 1.5f},
  };
  for (const RatioCase &c : cases) {
    SCOPED_TRACE(testing::Message() << c.refFrames << " x " << c.refSize << " / " << c.deltaFrames
                                    << " x " << c.deltaSize);
    VCMMediaOptimization fresh(0);
    for (int i = 0; i < c.refFrames; ++i) {
      fresh.UpdateWithEncodedData(c.refSize, kVideoFrameReference);
    }
    for (int i = 0; i < c.deltaFrames; ++i) {
      fresh.UpdateWithEncodedData(c.deltaSize, kVideoFrameDelta);
    }
    // Key frames belong to neither ring.
    fresh.UpdateWithEncodedData(100000, kVideoFrameKey);
    EXPECT_FLOAT_EQ(fresh.GetFrameLengthRatio(), c.ratio);
  }
}

struct BurstCase {
  int32_t fecType;
  uint16_t width, height;  // 176x144 image type 0, 640x480 type 3, 800x600 type 4
  uint8_t filteredLoss;
  uint16_t input;
  uint8_t result;
};

TEST_F(MediaOptimizationTest, BurstLengthToProtectAgainst)
{
  // The image type sets a base of 2, 3 or 4. Types 0 and 2 ignore the input; there a small image
  // goes from 2 to 3 once the filtered loss is high enough, at 16 but not at 15. Type 1 takes the
  // input but keeps it between the base and 6, so 9 becomes 6, 5 stays and 1 becomes 4 for
  // 800x600.
  const BurstCase cases[] = {
      {0, 800, 600, 0, 9, 4},  {1, 800, 600, 0, 9, 6},  {1, 800, 600, 0, 1, 4},
      {0, 640, 480, 0, 9, 3},  {0, 176, 144, 0, 9, 2},  {0, 176, 144, 16, 0, 3},
      {0, 176, 144, 15, 0, 2}, {1, 176, 144, 0, 5, 5},  {1, 176, 144, 0, 0, 2},
      {2, 800, 600, 0, 9, 4},  {2, 176, 144, 20, 9, 3},
  };
  for (const BurstCase &c : cases) {
    SCOPED_TRACE(testing::Message() << "type " << c.fecType << " " << c.width << "x" << c.height
                                    << " loss " << int(c.filteredLoss) << " input " << c.input);
    VCMMediaOptimization fresh(0);
    fresh.SetEncodingData(kVideoCodecH264, 30000, 15, 500, c.width, c.height, 0, 0);
    fresh.SetInnerFecType(c.fecType);
    uint8_t loss = c.filteredLoss;
    // Called for its side effect: it feeds the loss that the burst length below is chosen from.
    fresh.SetTargetRatesNew(500, loss, 0, 0, 0, 0, 0, 0);
    EXPECT_EQ(fresh.GetContinuelossNum(c.input), c.result);
  }
}

struct QmCase {
  const char *name;
  uint16_t codecWidth, codecHeight;
  VCMResolutionScale scale;
  bool withEncoder;
  bool applied;
  std::vector<uint32_t> settings;  // frame rate, width, height
};

TEST_F(MediaOptimizationTest, ResolutionDecisionsReachTheEngineCore)
{
  // Each object starts at 15 frames/s, so a request can change the size, the rate or both. 320x240
  // divided by 4 would be 80x60, so the codec size is kept and only the rate changes. The last
  // case asks for the rate already in use and is not applied.
  const QmCase cases[] = {
      {"half size, half rate", 640, 480, {1, 2, 15, 0, 0}, false, true, {15, 320, 240}},
      {"80x60 is too small: the codec size",
       320,
       240,
       {1, 4, 30, 0, 0},
       false,
       true,
       {30, 320, 240}},
      {"the encoder picks the size", 640, 480, {1, 2, 30, 0, 0}, true, true, {30, 336, 192}},
      {"360p step", 1280, 720, {1, 1, 30, 1, 0}, false, true, {30, 480, 352}},
      {"240p step", 1280, 720, {1, 1, 30, 1, 1}, false, true, {30, 320, 240}},
      {"360p step already in force", 1280, 720, {1, 1, 15, 1, 0}, false, false, {}},
  };
  for (const QmCase &c : cases) {
    SCOPED_TRACE(c.name);
    VCMMediaOptimization fresh(0);
    RecordingEngineCore qm;
    FixedSizeEncoder encoder;
    fresh.SetEncodingData(kVideoCodecH264, 30000, 15, 500, c.codecWidth, c.codecHeight, 0, 0);
    fresh.RegisterVideoQMCallback(&qm);
    if (c.withEncoder) {
      fresh.RegisterEncoderSettingCallback(&encoder);
    }
    // A copy, because QMUpdate takes a pointer to a scale it may change and the cases are const.
    VCMResolutionScale scale = c.scale;
    EXPECT_EQ(fresh.QMUpdate(&scale), c.applied);
    if (c.applied) {
      // Stops the test here if nothing was recorded, since the next line reads the first call.
      ASSERT_EQ(qm.calls.size(), 1u);
      EXPECT_EQ(qm.calls[0].args, c.settings);
      EXPECT_EQ(scale.widthFactor, scale.heightFactor);
      EXPECT_EQ(fresh.IsCPUChangedFps(), c.scale.frameRate != 15 ? 1 : 0);
      // The same divisor and frame rate again change nothing.
      if (scale.bUsing360p == 0) {
        EXPECT_FALSE(fresh.QMUpdate(&scale));
      }
    }
    // Also covers the repeated request above: it must not reach the callback a second time.
    EXPECT_LE(qm.calls.size(), 1u);
  }
}

TEST_F(MediaOptimizationTest, MissingCallbacksAreSkipped)
{
  StartCodec(kVideoCodecH264, 600);
  // Takes away the callback that StartCodec registered; the method and both switches below then
  // lead the splits to the point where it would be used.
  opt.RegisterProtectionCallback(nullptr);
  opt.RegisterEncoderSettingCallback(nullptr);
  ASSERT_TRUE(opt.EnableNackFEC(1));
  opt.EnableARSCtrlFec(1);
  opt.EnableProtectionType(1);
  uint8_t loss = 40;
  EXPECT_GT(Split(600, loss), 0u);
  EXPECT_GT(Split(600, loss, true), 0u);
  VCMResolutionScale scale = {1, 2, 10, 0, 0};
  // Reports the change as applied even though no callback is there to receive it.
  EXPECT_TRUE(opt.QMUpdate(&scale));
  EXPECT_EQ(opt.SetCodecFECLossRate(kFecMethodXor, 10.0f, 4), 0);
}

TEST_F(MediaOptimizationTest, ProtectionMethodsComeAndGoOncePerKind)
{
  EXPECT_TRUE(opt.EnableNack(1));
  EXPECT_FALSE(opt.EnableNack(1));
  EXPECT_TRUE(opt.EnableFEC(1));
  EXPECT_TRUE(opt.EnableNackFEC(1));
  // Turning a kind off works once; the second attempt finds nothing to remove and returns false.
  EXPECT_TRUE(opt.EnableFEC(0));
  EXPECT_FALSE(opt.EnableFEC(0));

  opt.Reset();
  // NACK and the combined method were still on before Reset, so these refusals show that it
  // removed them.
  EXPECT_FALSE(opt.EnableNack(0));
  EXPECT_FALSE(opt.EnableFEC(0));
  EXPECT_FALSE(opt.EnableNackFEC(0));
}

TEST_F(MediaOptimizationTest, ResetClearsRatesAndCountsButKeepsTheSessionTotals)
{
  StartCodec(kVideoCodecH264, 500, 640, 480, 25);
  FeedFrames(31, 33);
  opt.ProcessIncomingFrameRate(clock.RealTimeMs(), 1);
  opt.UpdateWithEncodedData(1000, kVideoFrameKey);
  opt.Reset();

  // Starts at 1, so that the zeros read below must have been written by the call.
  uint16_t width = 1;
  uint16_t height = 1;
  opt.GetCodeSize(width, height);
  EXPECT_EQ(width, 0);
  EXPECT_EQ(height, 0);
  EXPECT_EQ(opt.GetEncodingConfigFrame(), 0u);
  EXPECT_EQ(opt.InputFrameRate(), 0u);
  VCMFrameCount count = {9, 9};
  opt.SentFrameCount(count);
  EXPECT_EQ(count.numKeyFrames, 0u);
  uint32_t period = 0;
  EXPECT_EQ(opt.SentBitRate(period, kVieStatusCurrent), 0.0f);
  // The frame-rate statistics and the session totals survive.
  opt.SetSkipFrameFlag(1);
  // 31 frames at 33 ms are 30 intervals in 990 ms: 30.3, measured by the tick before Reset.
  EXPECT_NEAR(opt.SentFrameRate(kVieStatusMax, 0), 30.3f, 0.1f);
  uint8_t fps = 0;
  uint16_t kbps = 0;
  ASSERT_EQ(opt.GetEncodingFpsAndRate(1000, fps, kbps), 0);
  // The totals count frames, not intervals: 31 in the given 1000 ms. The 1000 bytes make 8000 bits
  // in that second, or 8 kbit/s.
  EXPECT_EQ(fps, 31);
  EXPECT_EQ(kbps, 8);
}

TEST_F(MediaOptimizationTest, SessionFiguresOverTheCallersInterval)
{
  uint8_t fps = 0;
  uint16_t kbps = 0;
  // A zero interval would mean a division by zero; it is refused with -1 and a traced error.
  EXPECT_EQ(opt.GetEncodingFpsAndRate(0, fps, kbps), -1);
  Flush();
  EXPECT_EQ(sink_.Count("senderTimeInterval == 0, could not get the session info", 1), 1);

  FeedFrames(60, 33);
  for (int i = 0; i < 60; ++i) {
    opt.UpdateWithEncodedData(2500, kVideoFrameDelta);
  }
  // The interval comes from the caller, not from the clock, which has moved only 59 * 33 = 1947
  // ms. 60 frames in 2 s are 30, and 60 * 2500 * 8 bits in 2 s are 600 kbit/s.
  ASSERT_EQ(opt.GetEncodingFpsAndRate(2000, fps, kbps), 0);
  EXPECT_EQ(fps, 30);
  EXPECT_EQ(kbps, 600);
}

TEST_F(MediaOptimizationTest, CpuOnlyPathLeavesRoomForTheInitialDeltaFec)
{
  StartCodec(kVideoCodecH264, 510);
  opt.SetInitFecFactor(0, 255, 0);
  uint8_t loss = 9;
  uint32_t bitRate = 0;
  // -1 means there is nothing to change, yet both outputs are filled: the loss becomes 0, and a
  // delta factor of 255 takes 255 / (255 + 255), half of 510.
  EXPECT_EQ(opt.CheckEncoderParasOnlyByCpuLoading(loss, bitRate), -1);
  EXPECT_EQ(bitRate, 255u);
  EXPECT_EQ(loss, 0);
  Flush();
  EXPECT_EQ(sink_.Count("no need to update encoder parameters"), 1);
  EXPECT_FALSE(opt.IsQMDecitionMaxInternalTimeup());
  // One millisecond past ten seconds, counted with no decision in between.
  clock.AdvanceMs(10001);
  EXPECT_TRUE(opt.IsQMDecitionMaxInternalTimeup());
}

TEST_F(MediaOptimizationTest, TheDropperFollowsTheTargetRate)
{
  StartCodec(kVideoCodecH264, 100, 640, 480, 30);
  int drops = 0;
  for (int i = 0; i < 60; ++i) {
    clock.AdvanceMs(33);
    opt.UpdateIncomingFrameRate();
    // A dropped frame reports no encoded data, so the backlog can drain until a frame is let
    // through again.
    if (opt.DropFrame()) {
      ++drops;
    } else {
      opt.UpdateWithEncodedData(4000, kVideoFrameDelta);  // ten times the budget
    }
  }
  EXPECT_GT(drops, 10);

  // The same overspending goes on below, so the dropper would still have reason to act if it were
  // on.
  opt.EnableFrameDropper(0);
  for (int i = 0; i < 30; ++i) {
    clock.AdvanceMs(33);
    opt.UpdateIncomingFrameRate();
    EXPECT_FALSE(opt.DropFrame());
    opt.UpdateWithEncodedData(4000, kVideoFrameDelta);
  }
}

}  // namespace
}  // namespace lvx_engine
