/*
 * Checks EncParamsConversion, which turns an encoder record and the handle's H.264 options into
 * the engine's VideoCodec. The tests start from the record made by Converted(), build the expected
 * codec from a zeroed one through the Fill helpers, and compare the two byte for byte. The cases
 * cover defaults and caller-set options for software and hardware H.264, the short path for H.265,
 * the largest picture taken from the resolution rungs, and refused codec and packet types.
 */
#include <string.h>

#include "enc_params_fixture.h"
#include "lvx_v_enc_params_conversion.h"

namespace lvx_capi {
namespace {

using lvx_engine::VideoCodec;

// Every byte the conversion does not set by name stays 0: compare against a
// zeroed codec with the expected fields filled in.
void ExpectSameBytes(const VideoCodec &expected, const VideoCodec &actual)
{
  // This also covers padding and fields with no check of their own, so the conversion must clear
  // the whole struct before filling it. The field checks below repeat part of the work because a
  // failed memcmp does not say which field differs.
  EXPECT_EQ(memcmp(&expected, &actual, sizeof(VideoCodec)), 0);
  EXPECT_EQ(expected.codecType, actual.codecType);
  EXPECT_STREQ(expected.plName, actual.plName);
  EXPECT_EQ(expected.h264Packetization, actual.h264Packetization);
  EXPECT_EQ(expected.codecSpecific.H264.sliceSizeLimit, actual.codecSpecific.H264.sliceSizeLimit);
  EXPECT_EQ(expected.codecSpecific.H264.profile, actual.codecSpecific.H264.profile);
  EXPECT_EQ(expected.codecSpecific.H264.maxWidth, actual.codecSpecific.H264.maxWidth);
  EXPECT_EQ(expected.codecSpecific.H264.maxHeight, actual.codecSpecific.H264.maxHeight);
}

VideoCodec Zeroed()
{
  VideoCodec c;
  // A memset rather than member initialisers, so that padding is zero too and can take part in the
  // memcmp.
  memset(&c, 0, sizeof c);
  return c;
}

// Holds what is expected for every codec type, H.265 included. H.264 cases add FillH264Fixed on
// top.
void FillCommonExpected(const _LVX_V_ENC_PARAMS &p, lvx_engine::VideoCodecType type, VideoCodec *c)
{
  c->codecType = type;
  c->plType = static_cast<uint8_t>(p.uiPayloadType);
  c->keyFrameIntervalSec = p.uiKeyInterval;
  c->width = static_cast<uint16_t>(p.uiWidth);
  c->height = static_cast<uint16_t>(p.uiHeight);
  c->startBitrate = p.uiBitRate;
  c->maxBitrate = p.uiMaxBitRate;
  // A constant, not read from the record: the expected minimum is 12 whatever bit rates the caller
  // gives.
  c->minBitrate = 12;
  // Tied to the 29.9f set in Converted(); a new rate there needs a new number here. Rounding
  // instead of truncating would give 30.
  c->maxFramerate = 29;  // 29.9 truncated
  c->targetBitrate = p.uiSendBitRate;
  c->effectPriority = static_cast<uint32_t>(p.eEffectPriority);
  c->conferenceState = static_cast<uint32_t>(p.isInConf);
}

// The H.264 values that do not depend on whether options were set. Profile, slices, peak ratio and
// reference counts are left to the callers.
void FillH264Fixed(const _LVX_V_ENC_PARAMS &p, VideoCodec *c)
{
  strcpy(c->plName, "H264");
  lvx_engine::VideoCodecH264 &h = c->codecSpecific.H264;
  // The largest int32 value. The record's own key interval is expected in keyFrameIntervalSec and
  // is not repeated in the H.264 block.
  h.keyFrameInterval = 2147483647;
  h.qualityLevel = static_cast<uint8_t>(p.uiEncQuality);
  h.numRefFrames = 1;
  h.numLayers = 2;
  h.rateControlType = static_cast<uint32_t>(p.eRCType);
  h.desktopShare = p.bDataChannel == 1;
  // Equal to the picture size as long as no resolution rung in use is larger;
  // LargestPictureGrowsToTheTopRungInUse covers the other case.
  h.maxWidth = static_cast<uint16_t>(p.uiWidth);
  h.maxHeight = static_cast<uint16_t>(p.uiHeight);
}

// Gives the optional fields values other than 0. A field that the conversion forgot to copy would
// otherwise match the zeroed codec and go unnoticed.
_LVX_V_ENC_PARAMS Converted()
{
  _LVX_V_ENC_PARAMS p = ValidEncParams();
  p.fFrameRate = 29.9f;
  p.uiEncQuality = 2;
  p.eEffectPriority = 1;
  p.isInConf = 1;
  p.bDataChannel = 1;
  return p;
}

// Baseline, peak ratio 2, slices that fit the packet, one reference frame.
VideoCodec DefaultsExpected(const _LVX_V_ENC_PARAMS &p, lvx_engine::VideoCodecType type,
                            int32_t packetization)
{
  VideoCodec expected = Zeroed();
  FillCommonExpected(p, type, &expected);
  FillH264Fixed(p, &expected);
  expected.h264Packetization = static_cast<lvx_engine::H264Packetization>(packetization);
  expected.codecSpecific.H264.profile = 66;
  expected.codecSpecific.H264.peakRatio = 2.0f;
  // The record's packet length of 1200 less 156 leaves 1044 bytes for a slice.
  expected.codecSpecific.H264.sliceSizeLimit = 1200 - 156;
  expected.codecSpecific.H264.numShortTermRefs = 1;
  return expected;
}

TEST_F(EncParamsTest, SoftwareDefaultsFillTheCodecAndAreStored)
{
  const _LVX_V_ENC_PARAMS p = Converted();
  EncH264State h264;
  VideoCodec actual;
  ASSERT_EQ(EncParamsConversion(env_, p, &h264, &actual), 0);

  ExpectSameBytes(DefaultsExpected(p, lvx_engine::kVideoCodecH264, 1), actual);

  // The defaults are written back to the handle: 66 and 2 are the same profile and peak ratio as
  // in the expected codec. Comparing the bytes also proves that the remaining options are 0.
  const _LVX_V_H264_PARAMS stored = {0, 0, 66, 0, 0, 2, 0, 0, 1, 0, 0};
  EXPECT_EQ(memcmp(&h264.params, &stored, sizeof stored), 0);
  // Stored defaults do not count as options set by the caller, so the flag stays false.
  EXPECT_FALSE(h264.set);
  EXPECT_NE(Lines(EncLine::kInfo).find("Deliver conf state to encoder, isInConf: 1."),
            std::string::npos);
}

TEST_F(EncParamsTest, HardwareDefaultsUseMultiPacketModeAndStoreNothing)
{
  _LVX_V_ENC_PARAMS p = Converted();
  p.eCodecType = LVX_V_ENCODER_H264_HW;
  EncH264State h264;
  // A marker that differs from the default of 66. The codec must still come out with 66, which
  // shows that the stored profile is neither used nor overwritten while set is false.
  h264.params.eProfile = 77;  // stays as the handle had it
  VideoCodec actual;
  ASSERT_EQ(EncParamsConversion(env_, p, &h264, &actual), 0);

  ExpectSameBytes(DefaultsExpected(p, lvx_engine::kVideoCodecH264Hardware, 2), actual);
  EXPECT_EQ(h264.params.eProfile, 77);
  // The warning does not fail the call: it returned 0 above and the codec kept its hardware type.
  EXPECT_NE(
      Lines(EncLine::kWarning).find("Hardware acceleration can not work because some reasons!"),
      std::string::npos);
}

// One set of caller options with the codec fields they must lead to. Everything after options is
// an expected result, not an input.
struct OptionsCase {
  const char *name;
  int32_t codec;
  _LVX_V_H264_PARAMS options;
  int32_t packetization;
  // The requested slice size holds in the first and last case, 900 and 700. In the single NAL case
  // the 900 is ignored and the size comes from the packet length, 1200 - 156 = 1044.
  int32_t slice;
  int32_t cabac, transform8x8;
  // Software takes these from the options. The hardware case asks for 3, 2, 1 and 30 but expects
  // 0, 1, 0 and 0, so those requests are dropped.
  uint32_t scaleP, shortRefs, longRefs, longInterval;
};

const OptionsCase kOptionsCases[] = {
    {"software high multi packet",
     1000,
     {1, 0, 100, 0, 900, 3, 2, 0, 2, 1, 30},
     3,
     900,
     1,
     1,
     2,
     2,
     1,
     30},
    {"software single nal",
     1000,
     {0, 0, 77, 0, 900, 3, 0, 0, 1, 0, 0},
     1,
     1200 - 156,
     0,
     0,
     0,
     1,
     0,
     0},
    {"hardware high", 1001, {2, 0, 100, 1, 700, 4, 3, 0, 2, 1, 30}, 2, 700, 0, 1, 0, 1, 0, 0},
};

class OptionsTest : public EncParamsTest, public ::testing::WithParamInterface<OptionsCase> {};

TEST_P(OptionsTest, SetOptionsFillTheH264Block)
{
  const OptionsCase &c = GetParam();
  _LVX_V_ENC_PARAMS p = Converted();
  p.eCodecType = c.codec;
  EncH264State h264;
  // Makes the conversion read the stored options; with false it would fall back to its defaults
  // and the cases could not differ.
  h264.set = true;
  h264.params = c.options;
  VideoCodec actual;
  ASSERT_EQ(EncParamsConversion(env_, p, &h264, &actual), 0);

  VideoCodec expected = Zeroed();
  FillCommonExpected(
      p, c.codec == 1000 ? lvx_engine::kVideoCodecH264 : lvx_engine::kVideoCodecH264Hardware,
      &expected);
  // Used for both codec types, so a hardware codec is also expected to carry the payload name
  // H264.
  FillH264Fixed(p, &expected);
  lvx_engine::VideoCodecH264 &h = expected.codecSpecific.H264;
  expected.h264Packetization = static_cast<lvx_engine::H264Packetization>(c.packetization);
  h.profile = static_cast<uint32_t>(c.options.eProfile);
  h.peakRatio = static_cast<float>(c.options.uiPeakRatio);
  h.sliceSizeLimit = c.slice;
  h.cabac = c.cabac;
  h.transform8x8 = c.transform8x8;
  h.temporalLayerMode = c.scaleP;
  h.numShortTermRefs = c.shortRefs;
  h.numLongTermRefs = c.longRefs;
  h.longTermRefInterval = c.longInterval;
  ExpectSameBytes(expected, actual);
}

INSTANTIATE_TEST_SUITE_P(Options, OptionsTest, ::testing::ValuesIn(kOptionsCases), CaseName);

// FillH264Fixed is left out on purpose: the payload name must stay empty and the H.264 block zero.
// Converted() sets a quality of 2 and the data channel, so a stray write to that block would show
// up.
TEST_F(EncParamsTest, H265StopsAfterTheCommonFields)
{
  _LVX_V_ENC_PARAMS p = Converted();
  p.eCodecType = LVX_V_ENCODER_H265_SW;
  EncH264State h264;
  VideoCodec actual;
  ASSERT_EQ(EncParamsConversion(env_, p, &h264, &actual), 0);
  VideoCodec expected = Zeroed();
  FillCommonExpected(p, lvx_engine::kVideoCodecH265, &expected);
  ExpectSameBytes(expected, actual);
}

TEST_F(EncParamsTest, LargestPictureGrowsToTheTopRungInUse)
{
  _LVX_V_ENC_PARAMS p = Converted();
  p.uiWidth = 640;
  p.uiHeight = 360;
  // Puts rungs 0 and 1 in use. Width and height grow separately: 1280 beats 640, but 352 does not
  // beat 360, so the result is 1280 by 360, a size no single entry has. Reading rung 2 as well
  // would give 1920 by 1080.
  p.uiResolutionLevel = 2;
  p.stResolutionArch[0] = {320, 180, 10, 30};
  p.stResolutionArch[1] = {1280, 352, 10, 30};   // wider, not taller
  p.stResolutionArch[2] = {1920, 1080, 10, 30};  // not in use
  EncH264State h264;
  VideoCodec actual;
  ASSERT_EQ(EncParamsConversion(env_, p, &h264, &actual), 0);
  EXPECT_EQ(actual.codecSpecific.H264.maxWidth, 1280);
  EXPECT_EQ(actual.codecSpecific.H264.maxHeight, 360);
}

TEST_F(EncParamsTest, RefusesNumbersTheEngineHasNoCodecFor)
{
  _LVX_V_ENC_PARAMS p = Converted();
  EncH264State h264;
  VideoCodec actual;
  p.eCodecType = 999;
  EXPECT_EQ(EncParamsConversion(env_, p, &h264, &actual), LVX_V_ERR_PARAM);
  // A refused codec number still leaves a defined type in the output.
  EXPECT_EQ(actual.codecType, lvx_engine::kVideoCodecUnknown);

  p.eCodecType = LVX_V_ENCODER_H264_SW;
  // Needed for the packet type to be looked at. The codec is valid again here, so the refusal can
  // only come from the 3, which has no packetization.
  h264.set = true;
  h264.params.eRtpType = 3;
  EXPECT_EQ(EncParamsConversion(env_, p, &h264, &actual), LVX_V_ERR_PARAM);
}

}  // namespace
}  // namespace lvx_capi
