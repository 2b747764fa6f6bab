// Which encoder a codec gets on which device.
#include <gtest/gtest.h>

#include <string.h>

#include "h264_encoder.h"
#include "codec_database.h"
#include "corvane_platform.h"
#include "tazor_mediacodec_java_encoder.h"

namespace lvx_engine {
namespace {

// Describes a device through system properties, asks the codec database for an encoder and finds
// out by dynamic_cast which kind it wraps. Choose makes an encoder directly and deletes it again,
// while the SetEncoder test registers a send codec and leaves the encoder with the database
// between calls. The properties belong to no object: they must be set before an encoder is made,
// and the fixture clears them after each test.
class EncoderChoiceTest : public ::testing::Test {
 protected:
  ~EncoderChoiceTest() override
  {
    CorvanePlatform_ClearProperties();
  }
  // Creates the encoder for type on a device; tells what it wraps.
  void Choose(VideoCodecType type, bool &software, bool &hardware, int32_t &internalSource)
  {
    VideoCodec codec = {};
    codec.codecType = type;
    VCMGenericEncoder *encoder = database.CreateEncoder(codec);
    // The outputs are filled before the null check, so a codec without an encoder reports false,
    // false and -1.
    software = hardware = false;
    internalSource = -1;
    if (encoder == nullptr) {
      return;
    }
    software = dynamic_cast<H264Encoder *>(encoder->WrappedEncoder()) != nullptr;
    hardware = dynamic_cast<TazorMediacodecJavaEncoder *>(encoder->WrappedEncoder()) != nullptr;
    internalSource = encoder->InternalSource();
    // The wrapper does not delete what it wraps. The inner encoder goes first, while the wrapper
    // can still name it.
    delete encoder->WrappedEncoder();
    delete encoder;
  }
  VCMCodecDataBase database{4};
};

TEST_F(EncoderChoiceTest, HardwareOnlyWhereTheDeviceOffersAPath)
{
  // Only the hardware kind depends on the device. Where no path is offered it gets the software
  // encoder with internal source 0, so the internal source follows the encoder made and not the
  // type asked for. On the same sdm845 device the plain and SVC kinds stay with software.
  const struct {
    VideoCodecType type;
    const char *platform, *maker, *sdk, *model;
    bool software, hardware;
    int32_t internalSource;
  } cases[] = {
      {kVideoCodecH264, "sdm845", "x", "29", "Pixel", true, false, 0},
      {kVideoCodecH264Hardware, "sdm845", "x", "29", "Pixel", false, true, 1},
      {kVideoCodecH264Hardware, "mt6785", "x", "26", "any", false, true, 1},
      {kVideoCodecH264Hardware, "exynos5410", "x", "17", "any", false, true, 1},
      // 0x800 alone names no hardware path.
      {kVideoCodecH264Hardware, "msm8998", "samsung", "24", "SM-G9500", true, false, 0},
      {kVideoCodecH264Hardware, "", "", "", "", true, false, 0},
      {kVideoCodecH264Svc, "sdm845", "x", "29", "Pixel", true, false, 0},
      {kVideoCodecH265, "sdm845", "x", "29", "Pixel", false, false, -1},
  };
  for (const auto &c : cases) {
    // Each row starts without the properties of the row before.
    CorvanePlatform_ClearProperties();
    CorvanePlatform_SetProperty("ro.board.platform", c.platform);
    CorvanePlatform_SetProperty("ro.product.manufacturer", c.maker);
    CorvanePlatform_SetProperty("ro.build.version.sdk", c.sdk);
    CorvanePlatform_SetProperty("ro.product.model", c.model);
    // May stay uninitialised, since Choose writes all three on each of its paths.
    bool software, hardware;
    int32_t internalSource;
    Choose(c.type, software, hardware, internalSource);
    EXPECT_EQ(software, c.software) << c.type << " on " << c.platform;
    EXPECT_EQ(hardware, c.hardware) << c.type << " on " << c.platform;
    EXPECT_EQ(internalSource, c.internalSource) << c.type << " on " << c.platform;
  }
}

// The real software encoder through the database: kept across size changes of
// its own kind, re-made for the hardware kind.
TEST_F(EncoderChoiceTest, SetEncoderKeepsOrRemakesTheEncoder)
{
  // The same device as the 0x800 row above, so asking for the hardware kind still ends at the
  // software encoder.
  CorvanePlatform_SetProperty("ro.board.platform", "msm8998");
  CorvanePlatform_SetProperty("ro.product.manufacturer", "samsung");
  CorvanePlatform_SetProperty("ro.build.version.sdk", "24");
  CorvanePlatform_SetProperty("ro.product.model", "SM-G9500");
  VideoCodec codec;
  // The uint8_t picks the overload that takes a row number; another overload takes a codec type.
  ASSERT_EQ(VCMCodecDataBase::Codec(uint8_t{0}, &codec), 0);
  codec.width = 320;
  codec.height = 240;
  codec.codecSpecific.H264.maxWidth = 640;  // as the C interface sets them
  codec.codecSpecific.H264.maxHeight = 480;
  ASSERT_EQ(database.RegisterSendCodec(&codec, 1, 1200), 0);
  VCMEncodedFrameCallback callback;

  VCMGenericEncoder *first = database.SetEncoder(&codec, &callback);
  ASSERT_NE(first, nullptr);
  codec.width = 352;
  codec.height = 288;
  // 352 x 288 lies within the 640 x 480 maximum set above, and the same object comes back.
  EXPECT_EQ(database.SetEncoder(&codec, &callback), first);

  codec.codecType = kVideoCodecH264Hardware;  // only 0x800 here: our own encoder
  VCMGenericEncoder *hardwareKind = database.SetEncoder(&codec, &callback);
  ASSERT_NE(hardwareKind, nullptr);
  EXPECT_NE(dynamic_cast<H264Encoder *>(hardwareKind->WrappedEncoder()), nullptr);
  EXPECT_EQ(hardwareKind->InternalSource(), 0);
  // An unchanged codec must not cause another re-make, although its type is hardware and the
  // encoder behind it is software.
  EXPECT_EQ(database.SetEncoder(&codec, &callback), hardwareKind);
  codec.width = 640;
  codec.height = 480;
  // Take the pointer from the newest call: one from an earlier call may name a deleted encoder,
  // and comparing addresses proves little, as a new object can reuse the old place.
  VCMGenericEncoder *remade = database.SetEncoder(&codec, &callback);
  ASSERT_NE(remade, nullptr);
  EXPECT_EQ(database.SendCodec(), kVideoCodecH264);  // the registered send codec's kind
}

TEST_F(EncoderChoiceTest, ParameterSetsComeFromTheSoftwareEncodersBuilder)
{
  uint8_t buffer[256] = {};
  int32_t length = 0;
  ASSERT_EQ(database.Enc_CombineSpsInfo(640, 480, 66, 30, buffer, &length), 0);
  // Makes sure that the five bytes read below were written by the call.
  ASSERT_GT(length, 8);
  const uint8_t startCode[] = {0, 0, 0, 1};
  EXPECT_EQ(memcmp(buffer, startCode, 4), 0);
  // The byte after the start code is the NAL header, whose low five bits hold the unit type; 7 is
  // a sequence parameter set.
  EXPECT_EQ(buffer[4] & 0x1F, 7);  // SPS first
}

}  // namespace
}  // namespace lvx_engine
