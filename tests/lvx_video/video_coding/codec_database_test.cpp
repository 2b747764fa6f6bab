// The codec rows, the send-codec checks, the hardware-support mask and the
// life of an encoder in the codec database.
#include <gtest/gtest.h>

#include <string.h>

#include <string>

#include "codec_database.h"
#include "corvane_platform.h"
#include "hard_codec_support.h"
#include "lvx_v_globals.h"
#include "recording_encoder.h"

namespace lvx_engine {
namespace {

// Properties and maker tables as a test sets them, cleared afterwards.
class DeviceTest : public ::testing::Test {
 protected:
  // Properties, maker tables and the scene mode are global and outlive the test object. Resetting
  // them in the destructor also covers a test that stopped at a failed ASSERT, so the next test
  // starts from the same state.
  ~DeviceTest() override
  {
    CorvanePlatform_ClearProperties();
    SetHardCodecMakerTables(HardCodecMakerTables());
    g_sceneMode = 0;
  }
  void Device(const char *platform, const char *maker, const char *sdk, const char *model)
  {
    // Starts from an empty set, so no property of the previous case can influence the next one.
    CorvanePlatform_ClearProperties();
    CorvanePlatform_SetProperty("ro.board.platform", platform);
    CorvanePlatform_SetProperty("ro.product.manufacturer", maker);
    CorvanePlatform_SetProperty("ro.build.version.sdk", sdk);
    CorvanePlatform_SetProperty("ro.product.model", model);
  }
};

struct RowCase {
  int listId;
  int32_t result;
  const char *plName;
  VideoCodecType type;
  uint8_t plType;
  uint16_t width, height;
  uint32_t start, max, min;
  uint32_t hdLevel, layers;
};

TEST(CodecList, RowsAsListed)
{
  // Rows 10 and 30 are accepted, yet describe no codec: the result is 0, and the name, sizes and
  // rates are blank, with a hardware level of 1.
  const RowCase cases[] = {
      {0, 0, "H264", kVideoCodecH264, 122, 352, 288, 512, 36495, 30, 4, 3},
      {1, 0, "H264_INTEL", kVideoCodecH264Hardware, 122, 352, 288, 36495, 36495, 30, 1, 0},
      {2, 0, "H264", kVideoCodecH264Hardware, 122, 352, 288, 36495, 36495, 30, 1, 0},
      {29, 0, "H264", kVideoCodecH264Hardware, 122, 352, 288, 36495, 36495, 30, 1, 0},
      {4, 0, "H263", kVideoCodecH263, 34, 352, 288, 512, 2000, 64, 1, 0},
      {5, 0, "H264", kVideoCodecH264Svc, 122, 352, 288, 36495, 36495, 30, 1, 0},
      {19, 0, "H265", kVideoCodecH265Second, 123, 352, 288, 36495, 36495, 30, 1, 0},
      {23, 0, "H265", kVideoCodecH265, 123, 1920, 1080, 36495, 36495, 192, 1, 0},
      {10, 0, "", static_cast<VideoCodecType>(0), 0, 0, 0, 0, 0, 0, 1, 0},
      {30, 0, "", static_cast<VideoCodecType>(0), 0, 0, 0, 0, 0, 0, 1, 0},
  };
  for (const RowCase &c : cases) {
    VideoCodec codec;
    // The fill pattern exposes any checked field that the call leaves unwritten, which a zeroed
    // record would hide in the blank rows.
    memset(&codec, 0xA5, sizeof(codec));
    ASSERT_EQ(VCMCodecDataBase::Codec(static_cast<uint8_t>(c.listId), &codec), c.result)
        << c.listId;
    EXPECT_STREQ(codec.plName, c.plName) << c.listId;
    EXPECT_EQ(codec.codecType, c.type) << c.listId;
    EXPECT_EQ(codec.plType, c.plType) << c.listId;
    EXPECT_EQ(codec.width, c.width) << c.listId;
    EXPECT_EQ(codec.height, c.height) << c.listId;
    EXPECT_EQ(codec.startBitrate, c.start) << c.listId;
    EXPECT_EQ(codec.maxBitrate, c.max) << c.listId;
    EXPECT_EQ(codec.minBitrate, c.min) << c.listId;
    // The frame rate has no column of its own: it is 30 for each row with a payload type and 0 for
    // the blank ones.
    EXPECT_EQ(codec.maxFramerate, c.plType != 0 ? 30 : 0) << c.listId;
    EXPECT_EQ(codec.hdEncoderLevel, c.hdLevel) << c.listId;
    EXPECT_EQ(codec.hierarchicalLayer, c.layers) << c.listId;
  }
}

TEST(CodecList, RefusedIdsLeaveTheRecord)
{
  // A refused id must not touch the caller's record, so the 77 written beforehand has to survive.
  for (int listId : {28, 31, 32, 255}) {
    VideoCodec codec = {};
    codec.width = 77;
    EXPECT_EQ(VCMCodecDataBase::Codec(static_cast<uint8_t>(listId), &codec), -4) << listId;
    EXPECT_EQ(codec.width, 77) << listId;
  }
  EXPECT_EQ(VCMCodecDataBase::Codec(uint8_t{0}, nullptr), -4);
  EXPECT_EQ(VCMCodecDataBase::NumberOfCodecs(), 6);
}

TEST(CodecList, EachCodecKeepsItsLargestPictureInItsOwnWords)
{
  VideoCodec codec;
  ASSERT_EQ(VCMCodecDataBase::Codec(uint8_t{0}, &codec), 0);
  const VideoCodecH264 &h264 = codec.codecSpecific.H264;
  EXPECT_EQ(h264.maxWidth, 4096);
  EXPECT_EQ(h264.maxHeight, 2160);
  EXPECT_EQ(h264.reserved2[0], 2u);
  EXPECT_EQ(h264.profile, 66u);
  EXPECT_EQ(h264.keyFrameInterval, 300u);
  EXPECT_EQ(h264.qualityLevel, 2);
  EXPECT_EQ(h264.peakRatio, 3.0f);
  EXPECT_EQ(h264.skipThreshold, 3.0f);
  ASSERT_EQ(VCMCodecDataBase::Codec(uint8_t{4}, &codec), 0);
  // The meaning of the codec-specific words depends on the codec. Row 4 keeps width and height in
  // two words, while row 23 packs both into word 4, with the width 4096 in the low 16 bits and the
  // height 2176 in the high 16.
  EXPECT_EQ(codec.codecSpecific.words[0], 704u);
  EXPECT_EQ(codec.codecSpecific.words[1], 576u);
  ASSERT_EQ(VCMCodecDataBase::Codec(uint8_t{23}, &codec), 0);
  EXPECT_EQ(codec.codecSpecific.words[4], 4096u | (2176u << 16));
}

TEST(CodecList, ByTypeSearchesTheReportedRows)
{
  VideoCodec codec;
  EXPECT_EQ(VCMCodecDataBase::Codec(kVideoCodecH264Svc, &codec), 0);
  EXPECT_EQ(codec.codecType, kVideoCodecH264Svc);
  // Rows 1 and 2 both have this type; the search stops at the first, which is why the name is
  // H264_INTEL.
  EXPECT_EQ(VCMCodecDataBase::Codec(kVideoCodecH264Hardware, &codec), 0);
  EXPECT_STREQ(codec.plName, "H264_INTEL");
  // This type exists in row 19, but the search covers just the 6 rows that NumberOfCodecs reports.
  // The record is used as scratch space on the way, so after a failure it holds the last row tried
  // and not its former content.
  EXPECT_EQ(VCMCodecDataBase::Codec(kVideoCodecH265Second, &codec), -4);
  EXPECT_EQ(codec.codecType, kVideoCodecH264Svc);  // row 5 is left
}

TEST_F(DeviceTest, SomePlatformsRaiseTheHardwareRows)
{
  HardCodecMakerTables tables;
  // The table entry is lower case while one case below reports "ZX9000", so a match also proves
  // that case is ignored.
  tables.highLevelSocs = {"zx9000"};
  SetHardCodecMakerTables(tables);
  const struct {
    const char *platform;
    uint8_t listId;
    uint32_t hdLevel;
  } cases[] = {{"SDM845", 26, 4}, {"sdm845", 27, 1}, {"mt6885", 27, 4},
               {"ZX9000", 22, 4}, {"zx9001", 22, 1}, {"kona", 2, 1}};
  // A platform raises particular rows, not all of them: sdm845 lifts row 26 to level 4 but leaves
  // row 27 at 1, and mt6885 lifts row 27. A raised row also gets 2 layers instead of 0.
  for (const auto &c : cases) {
    Device(c.platform, "x", "29", "y");
    VideoCodec codec;
    ASSERT_EQ(VCMCodecDataBase::Codec(c.listId, &codec), 0);
    // The id is a uint8_t, which a stream would print as a character; the conversion to int makes
    // the failure message show the number.
    EXPECT_EQ(codec.hdEncoderLevel, c.hdLevel) << c.platform << " row " << int{c.listId};
    EXPECT_EQ(codec.hierarchicalLayer, c.hdLevel == 4 ? 2u : 0u) << c.platform;
  }
}

TEST_F(DeviceTest, HardwareSupportMask)
{
  // The invented names here keep the table-driven branches apart from the platforms that are
  // recognised without any table.
  HardCodecMakerTables tables;
  tables.socs = {"zx9000"};
  tables.oldestSocPrefix = "ox";
  tables.olderSocFamily = {{"old1", 21}};
  tables.softwareModels = {{"PhoneA", 0}, {"PhoneB", 20}};
  SetHardCodecMakerTables(tables);
  // Neighbouring rows differ in one property to pin down a limit. For zx9000, sdk 23 gives 0, 24
  // gives 0x400 and 25 gives 0xC00, which is 0x400 plus 0x800. For old1a, the same model PhoneA1
  // gives 0x80 in scene 1 and 0x8 in scene 0, and nothing at sdk 20 or 24.
  const struct {
    const char *platform, *maker, *sdk, *model;
    int scene;
    int32_t mask;
  } cases[] = {
      {"", "", "", "", 0, 0},
      {"sdm845", "x", "26", "Pixel", 0, 0x820},
      {"sdm845", "x", "26", "MI 8", 0, 0},
      {"sdm660", "x", "28", "MI PAD 4", 0, 0},
      {"lahaina", "x", "30", "any", 0, 0x820},
      {"kona", "x", "25", "any", 0, 0},
      {"mt6885", "x", "26", "any", 0, 0x1800},
      {"msm8998", "samsung", "24", "SM-G9500", 0, 0x800},
      {"msm8998", "samsung", "23", "SM-G9500", 0, 0},
      {"zx9000", "zelvor", "25", "any", 0, 0xC00},
      {"zx9000", "ZELVOR", "24", "any", 0, 0x400},
      {"zx9000", "zelvor", "23", "any", 0, 0},
      {"omap4430", "ZELVOR phones", "15", "any", 0, 0x10},
      {"omap4430", "other", "15", "any", 0, 0},
      {"msm8x60", "zelvor", "15", "any", 0, 0x10},
      {"msm8x55", "zelvor", "15", "any", 0, 0},
      {"msm8x60", "x", "18", "any", 0, 0x20},
      {"msm8x74", "x", "18", "any", 0, 0x20},
      {"msm8x74", "x", "19", "any", 0, 0},
      {"exynos5410", "x", "17", "any", 0, 0x40},
      {"exynos5410", "x", "18", "GT-I9500", 0, 0x10},
      {"exynos5410", "x", "18", "SM-N900", 0, 0},
      {"ox100", "x", "10", "any", 0, 0x4},
      {"old1a", "x", "21", "PhoneA1", 1, 0x80},
      {"old1a", "x", "21", "PhoneA1", 0, 0x8},
      {"old1a", "x", "21", "PhoneB1", 0, 0x8},
      {"old1a", "x", "24", "PhoneA1", 0, 0},
      {"old1a", "x", "20", "PhoneA1", 0, 0},
  };
  for (const auto &c : cases) {
    Device(c.platform, c.maker, c.sdk, c.model);
    // The scene mode is not a property, so Device() does not reset it; it has to be set for every
    // row.
    g_sceneMode = static_cast<int8_t>(c.scene);
    EXPECT_EQ(VCMCodecDataBase::IsSupportHardCodec(), c.mask)
        << c.platform << " " << c.maker << " sdk " << c.sdk << " " << c.model;
  }
}

class SendCodecTest : public ::testing::Test {
 protected:
  // Fills in a codec that registration accepts, so each test can spoil one field at a time.
  // maxBitrate stays 0 from the member initialiser, which is what makes registration work out a
  // maximum.
  SendCodecTest() : database(1)
  {
    codec.codecType = kVideoCodecH264;
    strcpy(codec.plName, "H264");
    codec.plType = 96;
    codec.width = 1280;
    codec.height = 720;
    codec.maxFramerate = 30;
    codec.startBitrate = 512;
    codec.codecSpecific.H264.maxWidth = 1920;
    codec.codecSpecific.H264.maxHeight = 1080;
  }
  VCMCodecDataBase database;
  VideoCodec codec = {};
};

TEST_F(SendCodecTest, RegistrationRefusesBadCodecsAndFillsTheMaximum)
{
  EXPECT_EQ(database.RegisterSendCodec(nullptr, 1, 1200), -7);
  EXPECT_EQ(database.RegisterSendCodec(&codec, 33, 1200), -4);
  // Each refused codec begins as a fresh copy of the good one, so a single field explains each
  // refusal. The name H263 fails with payload type 96 and passes with 34.
  VideoCodec bad = codec;
  strcpy(bad.plName, "H263");
  EXPECT_EQ(database.RegisterSendCodec(&bad, 1, 1200), -4);
  bad.plType = 34;
  EXPECT_EQ(database.RegisterSendCodec(&bad, 1, 1200), 0);
  bad = codec;
  bad.plType = 0;
  EXPECT_EQ(database.RegisterSendCodec(&bad, 1, 1200), -4);
  bad = codec;
  bad.startBitrate = 1000001;
  EXPECT_EQ(database.RegisterSendCodec(&bad, 1, 1200), -4);
  bad = codec;
  bad.codecType = kVideoCodecUnknown;
  EXPECT_EQ(database.RegisterSendCodec(&bad, 1, 1200), -4);

  // 32 is the largest accepted value of the second argument, as 33 was refused above; a third
  // argument of 0 is accepted too.
  ASSERT_EQ(database.RegisterSendCodec(&codec, 32, 0), 0);
  VideoCodec stored;
  ASSERT_EQ(database.SendCodec(&stored), 0);
  // Derived from the picture and the rate: 1280 * 720 * 30 / 1000 = 27648. The 1920 x 1080 limit
  // in the H264 part plays no role.
  EXPECT_EQ(stored.maxBitrate, 27648u);
  EXPECT_EQ(database.GetSendCodec()->plType, 96);
  EXPECT_EQ(database.SendCodec(), kVideoCodecUnknown);  // no encoder yet

  // The product of the largest picture and rate does not fit 32 bits.
  codec.width = codec.height = 65535;
  codec.maxFramerate = 255;
  ASSERT_EQ(database.RegisterSendCodec(&codec, 1, 1200), 0);
  // The ull suffix makes the test's own product 64 bits wide. The result after the division,
  // 1095183237, fits 32 bits again, so a wrong value here points to a product that wrapped before
  // it was divided.
  EXPECT_EQ(database.GetSendCodec()->maxBitrate, 65535ull * 65535 * 255 / 1000);
}

class ExternalEncoderTest : public SendCodecTest {
 protected:
  ExternalEncoderTest()
  {
    // The encoder is tied to payload type 96, the one in codec, so SetEncoder picks it for that
    // codec. The 1 comes back later as InternalSource().
    database.RegisterExternalEncoder(&outside, 96, 1);
    database.RegisterSendCodec(&codec, 2, 1200);
  }
  // The outside encoder outlives the database's use of it.
  ~ExternalEncoderTest() override
  {
    // outside and callback are destroyed right after this body, but database belongs to the base
    // class and lives longer. It has to drop the encoder here, or its own destruction could reach
    // an object that is already gone.
    database.ResetSender();
  }
  RecordingEncoder outside;
  VCMEncodedFrameCallback callback;
};

TEST_F(ExternalEncoderTest, TheOutsideEncoderServesItsPayloadTypeWithinSizeLimits)
{
  codec.width = 5000;
  codec.codecSpecific.H264.maxWidth = 8000;
  // The limits are written back into the caller's codec: widths 5000 and 8000 both become 4096,
  // while the height of 720 is within its limit and stays.
  VCMGenericEncoder *encoder = database.SetEncoder(&codec, &callback);
  ASSERT_NE(encoder, nullptr);
  EXPECT_EQ(encoder->InternalSource(), 1);
  EXPECT_EQ(outside.registered, &callback);
  EXPECT_EQ(codec.width, 4096);
  EXPECT_EQ(codec.codecSpecific.H264.maxWidth, 4096);
  EXPECT_EQ(codec.height, 720);
  EXPECT_EQ(database.SendCodec(), kVideoCodecH264);
  // The same settings keep the same encoder.
  EXPECT_EQ(database.SetEncoder(&codec, &callback), encoder);
}

TEST_F(ExternalEncoderTest, AFailedStartOrAnUnknownKindLeavesNoEncoder)
{
  outside.initResult = -1;
  EXPECT_EQ(database.SetEncoder(&codec, &callback), nullptr);
  EXPECT_EQ(database.SendCodec(), kVideoCodecUnknown);
  outside.initResult = 0;
  // The encoder would start again at this point, so the second refusal comes from the codec type
  // alone.
  codec.codecType = kVideoCodecOther;
  EXPECT_EQ(database.SetEncoder(&codec, &callback), nullptr);
  EXPECT_EQ(database.SendCodec(), kVideoCodecUnknown);
  EXPECT_EQ(database.SetEncoder(nullptr, &callback), nullptr);
}

TEST_F(ExternalEncoderTest, DeregisteringTheSendCodecsEncoderClearsBoth)
{
  ASSERT_NE(database.SetEncoder(&codec, &callback), nullptr);
  // Starting from true shows that the call also writes the flag when it fails, here for payload
  // type 97, which has no encoder.
  bool wasSendCodec = true;
  EXPECT_EQ(database.DeRegisterExternalEncoder(97, wasSendCodec), -4);
  EXPECT_FALSE(wasSendCodec);
  EXPECT_EQ(database.DeRegisterExternalEncoder(96, wasSendCodec), 0);
  EXPECT_TRUE(wasSendCodec);
  // Removing the encoder also wipes the registered send codec, so a new RegisterSendCodec is
  // needed before sending can be set up again.
  EXPECT_EQ(database.GetSendCodec()->plType, 0);
  EXPECT_EQ(database.SendCodec(), kVideoCodecUnknown);
  EXPECT_EQ(database.DeRegisterExternalEncoder(96, wasSendCodec), -4);
}

TEST_F(ExternalEncoderTest, SettersReachTheEncoderOrWaitForIt)
{
  // Without an encoder each call has its own answer, from -1 for the bitrate to 1 for the resize
  // mode, so callers cannot treat every non-zero result alike.
  EXPECT_EQ(database.SetEncInitBitrate(300), -1);
  EXPECT_EQ(database.SetPeriodicKeyFrames(1), 0);
  EXPECT_EQ(database.SetResizeMode(static_cast<VideoRenderDisplayMode>(2)), 1);
  EXPECT_EQ(database.StopEncoding(), 0);
  ASSERT_NE(database.SetEncoder(&codec, &callback), nullptr);
  EXPECT_EQ(database.SetEncInitBitrate(300), 0);
  EXPECT_EQ(outside.lastRates[0], 300u);
  EXPECT_EQ(database.SetPeriodicKeyFrames(1), -1);  // the encoder's own answer
  outside.releaseResult = -3;
  // StopEncoding passes on what the encoder's release returned, so a failure there reaches the
  // caller unchanged.
  EXPECT_EQ(database.StopEncoding(), -3);
}

}  // namespace
}  // namespace lvx_engine
