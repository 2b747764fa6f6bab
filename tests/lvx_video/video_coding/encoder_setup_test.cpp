// Encoder creation by the coding module: when the session starts, with the
// fallback from the hardware to the software encoder, and what is pushed into
// a new encoder.
#include <gtest/gtest.h>

#include "corvane_platform.h"
#include "facade_fixture.h"

namespace lvx_engine {
namespace {

// Takes VideoCodingModuleImpl through registration and session start and checks which encoder it
// ends up with. RegisterSendCodec only stores the codec before the session; SetSessionStarting
// makes the encoder, so a failure to make one shows there. An encoder the module made itself may
// be swapped from hardware to software, while one registered from outside is kept or fails. Tests
// that need a running module use StartModule and Feed of the fixture.
class EncoderSetup : public FacadeTest {};

// A device that offers a hardware path, without the Java side that drives it:
// the hardware encoder is made but cannot start.
class HardwareDevice {
 public:
  // Has to exist before the module makes its encoder, since the device is looked at then.
  HardwareDevice()
  {
    Set("sdm845", "x", "29", "Pixel");
  }
  ~HardwareDevice()
  {
    // Takes the device away again, so that tests running later in this process do not find a
    // hardware path.
    Set("", "", "", "");
  }

 private:
  static void Set(const char *platform, const char *maker, const char *sdk, const char *model)
  {
    CorvanePlatform_SetProperty("ro.board.platform", platform);
    CorvanePlatform_SetProperty("ro.product.manufacturer", maker);
    CorvanePlatform_SetProperty("ro.build.version.sdk", sdk);
    CorvanePlatform_SetProperty("ro.product.model", model);
  }
};

TEST_F(EncoderSetup, HardwareThatCannotStartBecomesSoftware)
{
  HardwareDevice device;
  module.reset(new VideoCodingModuleImpl(1, 2));
  VideoCodec codec = TestCodec(kVideoCodecH264Hardware);
  ASSERT_EQ(codec.codecType, kVideoCodecH264Hardware);
  ASSERT_EQ(module->RegisterSendCodec(&codec, 1, 1200), 0);
  EXPECT_EQ(module->SetSessionStarting(1), 0);
  VideoCodec current = {};
  ASSERT_EQ(module->SendCodec(&current), 0);
  EXPECT_EQ(current.codecType, kVideoCodecH264);
  // Both forms of SendCodec must agree after the fallback: the stored codec record and the type on
  // its own.
  EXPECT_EQ(module->SendCodec(), kVideoCodecH264);
  // The start bitrate from TestCodec survives the change of encoder.
  EXPECT_EQ(module->Bitrate(), 300);

  // A later registration re-creates at once and falls back again.
  VideoCodec again = TestCodec(kVideoCodecH264Hardware);
  ASSERT_EQ(module->RegisterSendCodec(&again, 1, 1200), 0);
  ASSERT_EQ(module->SendCodec(&current), 0);
  EXPECT_EQ(current.codecType, kVideoCodecH264);
  EXPECT_EQ(module->SendCodec(), kVideoCodecH264);
}

TEST_F(EncoderSetup, AnEncoderThatCannotBeMadeLeavesNone)
{
  for (VideoCodecType type : {kVideoCodecH264, kVideoCodecH264Hardware}) {
    SCOPED_TRACE(type);
    // Both rounds share the fixture's encoder, so its records are wiped before the failure is set
    // up again.
    encoder = RecordingEncoder();
    encoder.initResult = -1;
    module.reset(new VideoCodingModuleImpl(1, 2));
    ASSERT_EQ(module->RegisterExternalEncoder(&encoder, kTestPayloadType, 0), 0);
    VideoCodec codec = TestCodec(type);
    ASSERT_EQ(module->RegisterSendCodec(&codec, 1, 1200), 0);
    EXPECT_EQ(module->SetSessionStarting(1), -6);
    // An outside encoder is not replaced: the type stays as registered.
    VideoCodec current = {};
    ASSERT_EQ(module->SendCodec(&current), 0);
    EXPECT_EQ(current.codecType, type);
    // After the failed start no encoder is left, and feeding a frame and asking for the parameter
    // sets both answer -7.
    EXPECT_EQ(Feed(), -7);
    EXPECT_EQ(module->CodecConfigParameters(nullptr, 0), -7);
  }
}

TEST_F(EncoderSetup, OnlyTheEncoderChannelStartsASession)
{
  // The fixture's modules use channel type 2. The other types accept the registration and refuse
  // only the session start.
  for (int32_t channelType : {0, 1, 3}) {
    VideoCodingModuleImpl other(1, channelType);
    VideoCodec codec = TestCodec();
    ASSERT_EQ(other.RegisterSendCodec(&codec, 1, 1200), 0);
    EXPECT_EQ(other.SetSessionStarting(1), -1);
  }
}

TEST_F(EncoderSetup, BadRegistrationsAreRefused)
{
  module.reset(new VideoCodingModuleImpl(1, 2));
  EXPECT_EQ(module->RegisterSendCodec(nullptr, 1, 1200), -4);
  VideoCodec codec = TestCodec();
  codec.plType = 0;
  // Any negative code passes for payload type 0; the null pointers are pinned to -4.
  EXPECT_LT(module->RegisterSendCodec(&codec, 1, 1200), 0);
  EXPECT_EQ(VideoCodingModule::Codec(uint8_t{0}, nullptr), -4);
  EXPECT_EQ(VideoCodingModule::Codec(kVideoCodecH264, nullptr), -4);
}

TEST_F(EncoderSetup, ThresholdsGivenBeforeTheEncoderReachItWhenMade)
{
  module.reset(new VideoCodingModuleImpl(1, 2));
  LVX_V_ENC_VCM_CHR_PARAMS params = {700, 90};
  // No encoder exists yet, so the module has to keep these values until SetSessionStarting makes
  // one.
  ASSERT_EQ(module->SetChrEncoderParams(&params), 0);
  ASSERT_EQ(module->RegisterExternalEncoder(&encoder, kTestPayloadType, 0), 0);
  VideoCodec codec = TestCodec();
  ASSERT_EQ(module->RegisterSendCodec(&codec, 1, 1200), 0);
  ASSERT_EQ(module->SetSessionStarting(1), 0);
  // 700 is the first value of params, found in the process-wide threshold once the encoder is
  // made.
  EXPECT_EQ(g_inputGapThresholdMs.load(), 700u);
  EXPECT_EQ(module->SetChrEncoderParams(nullptr), -4);
}

TEST_F(EncoderSetup, StatisticsCountTheFramesGiven)
{
  StartModule();
  for (int i = 0; i < 3; ++i) {
    Feed();
  }
  // This backlog makes the module drop the next frame, yet the count below is 3 + 1 = 4 because it
  // is taken before the drop.
  module->SetSocketUnsentDataLen(30000);
  Feed();  // dropped, still counted as given
  LVX_V_ENC_CHR_ENCODE_STATISTICS stats = {};
  // Set to 9 first, so the 0 below shows that the call overwrites the field.
  stats.uiReserved = 9;
  ASSERT_EQ(module->GetChrEncoderStatistics(&stats), 0);
  EXPECT_EQ(stats.uiBeforePreProcessFrmCnt, 4u);
  EXPECT_EQ(stats.uiReserved, 0u);
  EXPECT_EQ(module->GetChrEncoderStatistics(nullptr), -4);
}

TEST_F(EncoderSetup, ConferenceStatusAnswersItsArgumentAndStaysOne)
{
  StartModule();
  EXPECT_EQ(module->SetConferenceStatus(0), 0);
  EXPECT_EQ(module->SetConferenceStatus(5), 5);
  ASSERT_EQ(module->SetSessionStarting(1), 0);
  VideoCodec current = {};
  ASSERT_EQ(module->SendCodec(&current), 0);
  // The last argument was 5 and was returned as 5, but the codec record holds 1.
  EXPECT_EQ(current.conferenceState, 1u);
}

}  // namespace
}  // namespace lvx_engine
