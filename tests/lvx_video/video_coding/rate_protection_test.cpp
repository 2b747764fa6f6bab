// Network feedback into the encoder, the send codec changed in place, the
// protection switches and the encoder settings that the protection logic asks
// the coding module for.
#include <gtest/gtest.h>

#include <vector>

#include "cpu_rate_clamp.h"
#include "facade_fixture.h"

namespace lvx_engine {
namespace {

// An encoder that records the low-rate settings and can fail the size query.
class SettingsEncoder : public RecordingEncoder {
 public:
  int32_t SetKeyFramePeriod(keyFramePeriod period) override
  {
    // Recorded before the result is returned, so a call answered with an error still shows in the
    // list.
    periods.push_back(period);
    return settingResult;
  }
  int32_t SetCodecQuality(codecQuality quality) override
  {
    qualities.push_back(quality);
    return settingResult;
  }
  int32_t GetResizeResolution(uint32_t width, uint32_t height, uint8_t scale, uint32_t &outWidth,
                              uint32_t &outHeight) override
  {
    // A failing query leaves both outputs alone, so whatever size the caller then reports is its
    // own.
    if (resizeResult < 0) {
      return resizeResult;
    }
    outWidth = width * 2 / scale;  // not the plain division, so the source shows
    outHeight = height * 2 / scale;
    return resizeResult;
  }
  std::vector<uint32_t> periods;
  std::vector<uint32_t> qualities;
  int32_t settingResult = 0;
  int32_t resizeResult = 0;
};

class RateControl : public FacadeTest {
 protected:
  // Replaces the module with a fresh one that uses the given encoder. The module keeps a pointer
  // to settings, so it has to be reset before settings goes out of scope. A failed ASSERT leaves
  // only this helper, not the test that called it.
  void StartWith(SettingsEncoder &settings)
  {
    module.reset(new VideoCodingModuleImpl(1, 2));
    ASSERT_EQ(module->RegisterExternalEncoder(&settings, kTestPayloadType, 0), 0);
    VideoCodec codec = TestCodec();
    ASSERT_EQ(module->RegisterSendCodec(&codec, 1, 1200), 0);
    ASSERT_EQ(module->SetSessionStarting(1), 0);
  }
  // Varies only the bandwidth and the force flag, so differences between results come from those
  // two or from the module's state.
  int32_t Channel(uint32_t bandwidth, int32_t force)
  {
    return module->SetChannelParameters(bandwidth, 10, 0, 1, 1, 1, 0, 50, force, 0);
  }
};

TEST_F(RateControl, WithoutArsOrForceNothingReachesTheEncoder)
{
  StartModule();
  // A marker value: the encoder would overwrite it if a rate were set, so finding 1 afterwards
  // proves that none was.
  encoder.lastRates[0] = 1;
  EXPECT_EQ(Channel(500, 0), 0);
  EXPECT_EQ(encoder.lastRates[0], 1u);
}

TEST_F(RateControl, AForcedUpdateSetsTheEncoderRate)
{
  StartModule();
  const int32_t ret = Channel(500, 1);
  EXPECT_EQ(ret, 0);
  EXPECT_GT(encoder.lastRates[0], 0u);
  EXPECT_LE(encoder.lastRates[0], 500u);
}

TEST_F(RateControl, NoRateLeftOnlyPassesTheLoss)
{
  // The hardware kind has no rate floor, so an empty link leaves nothing to set.
  StartModule(kVideoCodecH264Hardware);
  encoder.lastRates[0] = 1;
  // The answer is 3, not the 0 of an update that sets a rate, and the marker below shows that the
  // encoder's rate stayed as it was.
  EXPECT_EQ(Channel(0, 1), 3);
  EXPECT_EQ(encoder.lastRates[0], 1u);
}

TEST_F(RateControl, WithoutEncoderTheUpdateIsRefused)
{
  module.reset(new VideoCodingModuleImpl(1, 2));
  EXPECT_EQ(Channel(500, 1), -7);
  // With ARS on, an update counts even without force, so this call meets the missing encoder too.
  module->EnableARS(1);
  EXPECT_EQ(Channel(500, 0), -7);
}

TEST_F(RateControl, CpuOnlyRatesStayInsideTheCodecBounds)
{
  struct Case {
    VideoCodecType type;
    uint32_t rate;
    uint32_t expected;
  };
  // The rows sit on and just past the bounds: H.263 is held to 12 to 2000, H.264 and its SVC kind
  // have a floor of 10, and H.264 a ceiling of 30000. The hardware kind and H.265 pass through
  // unchanged, even at 5 and 90000.
  const std::vector<Case> cases = {
      {kVideoCodecH263, 5, 12},        {kVideoCodecH263, 12, 12},
      {kVideoCodecH263, 2500, 2000},   {kVideoCodecH264, 9, 10},
      {kVideoCodecH264, 30001, 30000}, {kVideoCodecH264Svc, 0, 10},
      {kVideoCodecH264Svc, 800, 800},  {kVideoCodecH264Hardware, 5, 5},
      {kVideoCodecH265, 90000, 90000},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(ClampCpuRate(c.type, c.rate), c.expected) << c.type << " " << c.rate;
  }
}

TEST_F(RateControl, SendCodecChangesRateAndSizeInPlace)
{
  module.reset(new VideoCodingModuleImpl(1, 2));
  VideoCodec change = TestCodec();
  EXPECT_EQ(module->SetSendCodec(change), -1);  // no encoder yet
  StartModule();
  change.width = 176;
  change.height = 144;
  change.maxFramerate = 15;
  change.targetBitrate = 200;
  EXPECT_EQ(module->SetSendCodec(change), 0);
  // The encoder gets the rate and the frame rate in one call: 200 in the first slot, 15 in the
  // second.
  EXPECT_EQ(encoder.lastRates[0], 200u);
  EXPECT_EQ(encoder.lastRates[1], 15u);
  VideoCodec current = {};
  ASSERT_EQ(module->SendCodec(&current), 0);
  EXPECT_EQ(current.width, 176);
  EXPECT_EQ(current.height, 144);
  // The new target rate is reported back as the start rate of the recorded codec.
  EXPECT_EQ(current.startBitrate, 200u);
}

TEST_F(RateControl, SceneModeReinitialisesOnANewSize)
{
  StartModule();
  g_sceneMode = 1;
  VideoCodec change = TestCodec();
  change.width = 176;
  change.height = 144;
  change.targetBitrate = 150;
  EXPECT_EQ(module->SetSendCodec(change), 0);
  VideoCodec current = {};
  ASSERT_EQ(module->SendCodec(&current), 0);
  EXPECT_EQ(current.sceneWord, 12345u);
  // From here the encoder refuses to initialise, so the next size change has to hand its -3 back
  // to the caller.
  encoder.initResult = -3;
  change.width = 320;
  change.height = 240;
  EXPECT_EQ(module->SetSendCodec(change), -3);
  ASSERT_EQ(module->SendCodec(&current), 0);
  EXPECT_EQ(current.width, 176);  // a failed re-initialisation is not recorded
}

TEST_F(RateControl, ASizeListLongerThanSevenIsRefused)
{
  StartModule();
  uint32_t widths[8] = {160, 176, 320, 352, 480, 640, 960, 1280};
  uint32_t heights[8] = {120, 144, 240, 288, 360, 480, 540, 720};
  uint32_t mins[8] = {5, 5, 5, 5, 5, 5, 5, 5};
  uint32_t maxs[8] = {30, 30, 30, 30, 30, 30, 30, 30};
  // All four arrays really hold eight entries, so only the count can be the cause of the refusal.
  EXPECT_EQ(module->SetARSFramesizeRange(8, widths, heights, mins, maxs), -4);
  EXPECT_EQ(module->SetARSFramesizeRange(3, nullptr, heights, mins, maxs), -4);
  EXPECT_EQ(module->SetARSFramesizeRange(7, widths, heights, mins, maxs), 0);
  // Null lists are accepted when the count is 0, whereas a null list with a count of 3 is refused
  // above.
  EXPECT_EQ(module->SetARSFramesizeRange(0, nullptr, nullptr, nullptr, nullptr), 0);
}

// Keeps each request as {frame rate, width, height}, so index 1 is the width and index 2 the
// height.
struct QmSink : VCMQMSettingsCallback {
  int32_t SetVideoQMSettings(uint32_t frameRate, uint32_t width, uint32_t height) override
  {
    calls.push_back({frameRate, width, height});
    return 0;
  }
  std::vector<std::vector<uint32_t>> calls;
};

class SizeList : public RateControl {
 protected:
  // The sink is registered before the size list is set, so no request can be missed. The codec's
  // own size is the middle entry, which leaves room to step either way.
  void SetUp() override
  {
    RateControl::SetUp();
    StartModule();
    ASSERT_EQ(module->RegisterVideoQMCallback(&sink), 0);
    uint32_t widths[3] = {176, 320, 640};
    uint32_t heights[3] = {144, 240, 480};
    uint32_t mins[3] = {5, 5, 5};
    uint32_t maxs[3] = {15, 25, 30};
    ASSERT_EQ(module->SetARSFramesizeRange(3, widths, heights, mins, maxs), 0);
  }
  QmSink sink;
};

TEST_F(SizeList, PathAsksForTheChosenSize)
{
  EXPECT_EQ(Channel(400, 1), 0);
  // An ASSERT, because the lines below index the first request.
  ASSERT_EQ(sink.calls.size(), 1u);
  // 320 x 240 is the entry of the codec's size; the chooser starts there.
  EXPECT_EQ(sink.calls[0][1], 320u);
  EXPECT_EQ(sink.calls[0][2], 240u);
  EXPECT_GT(encoder.lastRates[0], 0u);
}

// The chooser's rates are 16 bits wide: a target above 65535 kbit/s is taken as the
// highest, never as its low bits (65537 would be 1 kbit/s and step down to 176 x 144).
TEST_F(SizeList, TargetsAboveSixteenBitsAreTheHighestRate)
{
  // Cut to 16 bits, 65536 would become 0, 65600 would become 64 and 131073 would become 1. The
  // list holds six rates on purpose of the check below: the chooser steps up on the seventh call
  // in favour, so a further high rate could move the size to 640 x 480.
  for (uint32_t bandwidth : {65535u, 65536u, 65537u, 65600u, 131073u, 4000000000u}) {
    // The module and its sink live through the whole loop, so earlier requests must go before the
    // count is checked.
    sink.calls.clear();
    EXPECT_EQ(Channel(bandwidth, 1), 0) << bandwidth;
    ASSERT_EQ(sink.calls.size(), 1u) << bandwidth;
    // Only the chooser's rate is limited; the encoder still gets the full bandwidth.
    EXPECT_EQ(encoder.lastRates[0], bandwidth) << bandwidth;
    // 25 is the highest frame rate of the 320 x 240 entry.
    EXPECT_EQ(sink.calls[0], (std::vector<uint32_t>{25, 320, 240})) << bandwidth;
  }
}

TEST_F(RateControl, ProtectionSwitchesByValue)
{
  StartModule();
  struct Case {
    int32_t protection;
    int32_t enable;
    int32_t result;
    int32_t nextProcess;  // 10 while a receiver asks for NACK, else 500
  };
  // Periodic key frames answer what the encoder answers: the recording one
  // keeps the interface's -1.
  const std::vector<Case> cases = {
      {2, 1, 0, 10},    {2, 0, 0, 500},  {0, 1, 0, 10},   {0, 0, 0, 500},  {5, 1, 0, 10},
      {5, 0, 0, 500},   {3, 1, 0, 500},  {3, 0, 0, 500},  {1, 1, 0, 500},  {4, 1, 0, 500},
      {4, 0, 0, 500},   {6, 0, -4, 500}, {6, 1, 0, 500},  {7, 0, -4, 500}, {6, 0, 0, 500},
      {7, 1, 0, 500},   {7, 0, 0, 500},  {8, 1, -1, 500}, {8, 0, -1, 500}, {9, 1, -4, 500},
      {15, 0, -4, 500},
  };
  // One module runs through all rows, so their order matters and each row starts from the switches
  // the last one left. Switching 6 off is refused with -4 before it has been on, and 7 off is
  // refused while 6 is the one that is on; each succeeds after its own switch on. The values 9 and
  // 15 are refused.
  for (const Case &c : cases) {
    EXPECT_EQ(module->SetVideoProtection(static_cast<VCMVideoProtection>(c.protection), c.enable),
              c.result)
        << c.protection << "/" << c.enable;
    EXPECT_EQ(module->TimeUntilNextProcess(), c.nextProcess) << c.protection << "/" << c.enable;
  }
}

TEST_F(RateControl, EncoderSettingsNeedAnEncoder)
{
  module.reset(new VideoCodingModuleImpl(1, 2));
  EXPECT_EQ(module->SetKeyFramePeriodAtLowBitrate(1), -7);
  EXPECT_EQ(module->SetCodecHighQuality(1), -7);
  SettingsEncoder settings;
  StartWith(settings);
  EXPECT_EQ(module->SetKeyFramePeriodAtLowBitrate(1), 0);
  EXPECT_EQ(module->SetKeyFramePeriodAtLowBitrate(0), 0);
  EXPECT_EQ(module->SetCodecHighQuality(1), 0);
  settings.settingResult = -2;
  EXPECT_EQ(module->SetCodecHighQuality(0), -2);
  // On and off become 5 and 0xFFFF for the key frame period, 2 and 0xFFFF for the quality. The
  // second quality is listed although the encoder answered it with -2.
  EXPECT_EQ(settings.periods, (std::vector<uint32_t>{5, 0xFFFF}));
  EXPECT_EQ(settings.qualities, (std::vector<uint32_t>{2, 0xFFFF}));
  // The same bodies through the interface media optimisation holds.
  VCMEncoderSettingCallback &callback = *module;
  // The encoder's result is still -2 from above, so getting it here shows that the call reached
  // the same encoder.
  EXPECT_EQ(callback.SetKeyFramePeriodAtLowBitrate(1), -2);
  module.reset();  // before the encoder it holds
}

TEST_F(RateControl, ResizeResolutionFallsBackToPlainDivision)
{
  struct Case {
    bool encoder;
    int32_t encoderResult;
    uint32_t times;
    int32_t result;
    uint32_t width;
    uint32_t height;
  };
  // The encoder's answer is told from plain division by its doubled size: for 4 it gives 640 * 2 /
  // 4 = 320, where plain division gives 160. When it fails with -3, the size is 640 / 3 = 213 but
  // the -3 is still returned. Without an encoder the result is -1, yet the size is divided all the
  // same. A divisor of 0 leaves 640 x 480 and gives -1.
  const std::vector<Case> cases = {
      {false, 0, 0, -1, 640, 480}, {false, 0, 2, -1, 320, 240}, {true, 0, 0, -1, 640, 480},
      {true, 0, 2, 0, 640, 480},   {true, 1, 4, 1, 320, 240},   {true, -3, 3, -3, 213, 160},
  };
  for (const Case &c : cases) {
    SettingsEncoder settings;
    settings.resizeResult = c.encoderResult;
    if (c.encoder) {
      StartWith(settings);
    } else {
      module.reset(new VideoCodingModuleImpl(1, 2));
    }
    // Neither 7 is an expected result, so a case that leaves an output unwritten fails.
    uint32_t width = 7;
    uint32_t height = 7;
    EXPECT_EQ(module->GetEncResizeResolution(640, 480, c.times, width, height), c.result);
    EXPECT_EQ(width, c.width);
    EXPECT_EQ(height, c.height);
    // The encoder belongs to this pass of the loop, so the module that points to it has to go
    // first.
    module.reset();
  }
}

}  // namespace
}  // namespace lvx_engine
