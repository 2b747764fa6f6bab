/*
 * Runs CheckEncParams on encoder parameter records and compares its return code, the lines it logs
 * and the corrections it writes back. Tests start from ValidEncParams, change the record or the
 * env_ that describes the device, call the check, then read the logged lines by level through
 * Lines. Single limits, height alignment and resolution ladders are tables run as parameterised
 * tests; rate lowering and mixed corrections have tests of their own. A correction and a refusal
 * can meet in one call, so the record may change even when the check fails.
 */
#include <math.h>

#include <functional>

#include "corvane_platform.h"
#include "enc_params_fixture.h"
#include "lvx_v_board.h"
#include "lvx_v_enc_params_check.h"

namespace lvx_capi {
namespace {

// A row is an edit applied to a valid record and its environment, so it states only what differs.
// The error is compared as a substring, which lets a row quote just the part that matters.
struct CheckCase {
  const char *name;
  std::function<void(_LVX_V_ENC_PARAMS &, EncParamsEnv &)> change;
  int code;
  const char *error;  // a part of the one error line, or "" when accepted
};

// Where a limit is tested from both sides, neighbouring rows hold the last accepted and the first
// refused value, such as packet lengths 399 and 400. A row should break one rule only, because the
// test expects exactly one error line.
const CheckCase kCheckCases[] = {
    {"valid 720p", [](auto &, auto &) {}, 0, ""},
    {"rtcp status channel", [](auto &, auto &e) { e.channelDataType = 2; }, LVX_V_ERR_PARAM,
     "Dfx_0_Bs_Enc Enc Channel(7) is Rtcp Status Channel"},
    {"channel mode 4 only warned", [](auto &p, auto &) { p.eChannelMode = 4; }, 0, ""},
    {"h263 codec", [](auto &p, auto &) { p.eCodecType = 1010; }, LVX_V_ERR_PARAM,
     "CodecType(1010) is invalid !"},
    {"h264 software off", [](auto &, auto &e) { e.h264SoftwareAvailable = false; }, LVX_V_ERR_PARAM,
     "LVX_V_ENCODER_H264_SW and LVX_V_ENCODER_SVC_SW is not support !"},
    {"h265 software off",
     [](auto &p, auto &e) {
       p.eCodecType = 1030;
       e.h265SoftwareAvailable = false;
     },
     LVX_V_ERR_PARAM, "LVX_V_ENCODER_H265_SW is not support !"},
    {"payload 0", [](auto &p, auto &) { p.uiPayloadType = 0; }, LVX_V_ERR_PARAM,
     "PayloadType(0) is invalid !Range[1, 127]"},
    {"payload 1", [](auto &p, auto &) { p.uiPayloadType = 1; }, 0, ""},
    {"payload 127", [](auto &p, auto &) { p.uiPayloadType = 127; }, 0, ""},
    {"payload 128", [](auto &p, auto &) { p.uiPayloadType = 128; }, LVX_V_ERR_PARAM,
     "PayloadType(128)"},
    {"hardware abr",
     [](auto &p, auto &) {
       // Rate control 2 lies inside the general range of 0 to 2, so it is the hardware codec that
       // makes it invalid here.
       p.eCodecType = 1001;
       p.eRCType = 2;
     },
     LVX_V_ERR_PARAM, "Hardware,Android do not surpport LVX_V_RC_ABR!"},
    {"priority 3", [](auto &p, auto &) { p.eChannelPriority = 3; }, LVX_V_ERR_PARAM,
     "eChannelPriority[3]  is invalid"},
    {"priority -1", [](auto &p, auto &) { p.eChannelPriority = -1; }, LVX_V_ERR_PARAM,
     "eChannelPriority[-1]"},
    {"packet 399", [](auto &p, auto &) { p.uiMaxPktLen = 399; }, LVX_V_ERR_PARAM,
     "uiMaxPktLen[399] size is invalid!Range[400, 2000]"},
    {"packet 400", [](auto &p, auto &) { p.uiMaxPktLen = 400; }, 0, ""},
    {"packet 2000", [](auto &p, auto &) { p.uiMaxPktLen = 2000; }, 0, ""},
    {"packet 2001", [](auto &p, auto &) { p.uiMaxPktLen = 2001; }, LVX_V_ERR_PARAM,
     "uiMaxPktLen[2001]"},
    {"fps 0.5", [](auto &p, auto &) { p.fFrameRate = 0.5f; }, LVX_V_ERR_PARAM,
     "fFrameRate(0.500000) is invalid !Range[1, 60]"},
    {"fps 60", [](auto &p, auto &) { p.fFrameRate = 60.0f; }, 0, ""},
    {"fps 60.5", [](auto &p, auto &) { p.fFrameRate = 60.5f; }, LVX_V_ERR_PARAM, "fFrameRate(60.5"},
    {"fps nan", [](auto &p, auto &) { p.fFrameRate = NAN; }, LVX_V_ERR_PARAM, "fFrameRate(nan)"},
    {"rate above max", [](auto &p, auto &) { p.uiBitRate = 3001; }, LVX_V_ERR_PARAM,
     "uiBitRate(3001) is larger than uiMaxBitRate(3000)"},
    {"hardware 176x143",
     [](auto &p, auto &) {
       // The width is exactly the hardware minimum and the height one below it, so the height
       // alone causes the refusal.
       p.eCodecType = 1001;
       p.uiWidth = 176;
       p.uiHeight = 143;
     },
     LVX_V_ERR_PARAM, "resolution(176, 143) is invalid ! HWCodec at least(176, 144)"},
    {"software width 89", [](auto &p, auto &) { p.uiWidth = 89; }, LVX_V_ERR_PARAM,
     "Width([89) is invalid !Range[90, 3840]"},
    {"software width 3841", [](auto &p, auto &) { p.uiWidth = 3841; }, LVX_V_ERR_PARAM,
     "Width([3841)"},
    {"software height 2161", [](auto &p, auto &) { p.uiHeight = 2161; }, LVX_V_ERR_PARAM,
     "Height(2161) is invalid !Range[90, 2160]"},
    {"hardware height 4320",
     [](auto &p, auto &) {
       // Hardware H.264 may be 4320 high, while the software row above is refused at 2161. The bit
       // rate equals the record's maximum of 3000, which is allowed.
       p.eCodecType = 1001;
       p.uiWidth = 3840;
       p.uiHeight = 4320;
       p.uiBitRate = 3000;
     },
     0, ""},
    {"h265 hardware height 4321",
     [](auto &p, auto &) {
       p.eCodecType = 1031;
       p.uiHeight = 4321;
     },
     LVX_V_ERR_PARAM, "Height(4321) is invalid !Range[90, 4320]"},
    {"h265 area too small",
     [](auto &p, auto &) {
       // Software H.265 is judged by area: 89 x 90 is 8,010, below 90 x 90 = 8,100. The message
       // therefore gives both sides.
       p.eCodecType = 1030;
       p.uiWidth = 89;
       p.uiHeight = 90;
     },
     LVX_V_ERR_PARAM, "input width(89) or height(90) is invalid! Range[90*90, 7680*4320]"},
    {"h265 8k",
     [](auto &p, auto &) {
       // 7680 x 4320 is exactly the largest area, so the upper limit itself is accepted.
       p.eCodecType = 1030;
       p.uiWidth = 7680;
       p.uiHeight = 4320;
     },
     0, ""},
    // The area would pass, but the codec's sizes are 16 bits wide.
    {"h265 one side past 16 bits",
     [](auto &p, auto &) {
       // The area is 7,000,000, far below 7680 x 4320 = 33,177,600, but 70000 is above 65535.
       p.eCodecType = 1030;
       p.uiWidth = 70000;
       p.uiHeight = 100;
     },
     LVX_V_ERR_PARAM, "input width(70000) or height(100)"},
    {"h265 area wrapping 32 bits",
     [](auto &p, auto &) {
       // 65537 squared is 4,295,098,369. Kept in 32 bits it would wrap to 131,073, which lies
       // between the smallest and largest area and would be accepted.
       p.eCodecType = 1030;
       p.uiWidth = 65537;
       p.uiHeight = 65537;
     },
     LVX_V_ERR_PARAM, "input width(65537)"},
    {"send rate 11", [](auto &p, auto &) { p.uiSendBitRate = 11; }, LVX_V_ERR_PARAM,
     "uiSendBitRate(11) is invalid !Range[12, 30000]"},
    {"rate 11", [](auto &p, auto &) { p.uiBitRate = 11; }, LVX_V_ERR_PARAM,
     "uiBitRate(11) is invalid"},
    {"max rate 30001", [](auto &p, auto &) { p.uiMaxBitRate = 30001; }, LVX_V_ERR_PARAM,
     "uiMaxBitRate(30001) is invalid !Range[12, 30000]"},
    {"quality 3", [](auto &p, auto &) { p.uiEncQuality = 3; }, LVX_V_ERR_PARAM,
     "H264 enc params uiEncQuality(3) is invalid !Range[0, 2]"},
    {"rate control 3", [](auto &p, auto &) { p.eRCType = 3; }, LVX_V_ERR_PARAM,
     "eRCType(3) is invalid !Range[0, 2]"},
    {"data channel not vbr",
     [](auto &p, auto &) {
       // On the software codec a data channel rules out rate control 0, although 0 is in the
       // general range. The next row has the same two settings on a hardware codec and passes.
       p.bDataChannel = 1;
       p.eRCType = 0;
     },
     LVX_V_ERR_PARAM, "DataChannel is only support VBR,current eRCType is [0]"},
    {"hardware data channel cbr",
     [](auto &p, auto &) {
       p.eCodecType = 1001;
       p.bDataChannel = 1;
       p.eRCType = 0;
     },
     0, ""},
    {"protection 12", [](auto &p, auto &) { p.eAntiPktLoss = 12; }, 0, ""},
    {"protection 13", [](auto &p, auto &) { p.eAntiPktLoss = 13; }, LVX_V_ERR_PARAM,
     "eAntiPktLossn[13]  is invalid"},
    {"protection 24", [](auto &p, auto &) { p.eAntiPktLoss = 24; }, LVX_V_ERR_PARAM,
     "eAntiPktLossn[24]"},
    {"protection 31 netate off", [](auto &p, auto &) { p.eAntiPktLoss = 31; }, LVX_V_ERR_PARAM,
     "eAntiPktLossn[31] g_bEnableNetATE:0 is invalid"},
    {"protection 31 netate on",
     [](auto &p, auto &e) {
       // Value 31 is refused in the row above; the environment flag is the only difference.
       p.eAntiPktLoss = 31;
       e.netAteEnabled = true;
     },
     0, ""},
    {"effect priority 3", [](auto &p, auto &) { p.eEffectPriority = 3; }, LVX_V_ERR_PARAM,
     "eEffectPriority(3)  is not in the Range[0,2]!"},
    {"ladder level 8", [](auto &p, auto &) { p.uiResolutionLevel = 8; }, LVX_V_ERR_PARAM,
     "uiResolutionLevel(8)"},
    {"ladder level 8 in conversation",
     [](auto &p, auto &e) {
       // A level that is refused in the row above is accepted during a conversation, so the limit
       // depends on the environment and not on the record alone.
       p.uiResolutionLevel = 8;
       e.vtConversation = true;
     },
     0, ""},
};

class CheckEncParamsTest : public EncParamsTest, public ::testing::WithParamInterface<CheckCase> {};

TEST_P(CheckEncParamsTest, RefusesWithOneLineOrAccepts)
{
  _LVX_V_ENC_PARAMS p = ValidEncParams();
  // The change may touch env_ as well as the record. gtest builds a new fixture for each row, so
  // that edit ends with the row.
  GetParam().change(p, env_);
  EXPECT_EQ(CheckEncParams(env_, &p), GetParam().code);
  const std::string errors = Lines(EncLine::kError);
  // Accepted rows may still log warnings, as the one with channel mode 4 does; only error lines
  // are ruled out.
  if (GetParam().code == 0) {
    EXPECT_EQ(errors, "");
  } else {
    // Exactly one newline means one error line: the check stops reporting at the first rule that
    // fails.
    EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 1) << errors;
    EXPECT_NE(errors.find(GetParam().error), std::string::npos) << errors;
  }
}

INSTANTIATE_TEST_SUITE_P(Rows, CheckEncParamsTest, ::testing::ValuesIn(kCheckCases), CaseName);

// Corrections are written back into the caller's record.
struct AlignCase {
  // hardKinds describes the encoder hardware, while boardPrefix, board and sdk describe the
  // device. Together with the codec they decide whether the given height of 1080 is kept or
  // raised.
  const char *name;
  int32_t codec;
  uint32_t hardKinds;
  const char *boardPrefix;
  const char *board;
  const char *sdk;
  uint32_t height;  // 1080 given
};

// 1080 is 67.5 times 16, so rounding up gives 68 x 16 = 1088. For codec 1001, kind 0x4 keeps 1080
// and 0x10 does not. With kind 0x200 the board decides: the maker's board aligns at sdk 24 but not
// at 26, and the prefix matches whether the board name is in upper or lower case. Codec 1031
// aligns even with kind 0x4.
const AlignCase kAlignCases[] = {
    {"software never", 1000, 0, "", "", "", 1080},
    {"hardware without any-size kinds", 1001, 0x10, "", "", "", 1088},
    {"hardware with any-size kind", 1001, 0x4, "", "", "", 1080},
    {"maker board sdk 24", 1001, 0x200, "kirinx", "KIRINX990", "24", 1088},
    {"maker board sdk 26", 1001, 0x200, "kirinx", "kirinx990", "26", 1080},
    {"other board sdk 25", 1001, 0x200, "kirinx", "msm8998", "25", 1080},
    {"no prefix set", 1001, 0x200, "", "kirinx990", "25", 1080},
    {"h265 hardware always", 1031, 0x4, "", "", "", 1088},
    {"h265 software never", 1030, 0, "", "", "", 1080},
};

class AlignTest : public EncParamsTest, public ::testing::WithParamInterface<AlignCase> {};

TEST_P(AlignTest, RoundsHeightTo16WhereTheEncoderNeedsIt)
{
  const AlignCase &c = GetParam();
  // The hardware kinds, the prefix and both properties must be set before the check runs, as they
  // determine its result.
  hardKinds_ = c.hardKinds;
  SetMakerBoardPrefix(c.boardPrefix);
  CorvanePlatform_SetProperty("ro.board.platform", c.board);
  CorvanePlatform_SetProperty("ro.build.version.sdk", c.sdk);
  _LVX_V_ENC_PARAMS p = ValidEncParams();
  p.eCodecType = c.codec;
  p.uiWidth = 1920;
  p.uiHeight = 1080;
  ASSERT_EQ(CheckEncParams(env_, &p), 0) << Lines(EncLine::kError);
  // 1920 is 120 x 16, so the width needs no change and only the height can move.
  EXPECT_EQ(p.uiWidth, 1920u);
  EXPECT_EQ(p.uiHeight, c.height);
  // A change made to the caller's record must be announced, and by two lines in this order: the
  // reason first, then the new value.
  if (c.height == 1088) {
    EXPECT_NE(Lines(EncLine::kWarning)
                  .find("Input height(1080) is not align(16), change it to align (1088)!\n"
                        "Input height change to (1088)!"),
              std::string::npos);
  }
}

INSTANTIATE_TEST_SUITE_P(Rule, AlignTest, ::testing::ValuesIn(kAlignCases), CaseName);

// The limit is a fifth of the raw picture rate at 12 bits a pixel. For 176 x 144 at 30 frames that
// is 9,123,840 bits per second, a fifth of which is 1,824 whole kilobits, so 5000 is lowered. For
// 320 x 180 at 60 frames the limit is 8,294, so 5000 stays; 1280 x 720 allows 66,355, so 2000
// stays.
TEST_F(EncParamsTest, LowersARateAboveFiveToOneCompression)
{
  const struct {
    uint32_t width, height;
    float fps;
    uint32_t rate;
  } cases[] = {{320, 180, 60, 5000}, {176, 144, 30, 1824}, {1280, 720, 30, 2000}};
  for (const auto &c : cases) {
    _LVX_V_ENC_PARAMS p = ValidEncParams();
    p.uiWidth = c.width;
    p.uiHeight = c.height;
    p.fFrameRate = c.fps;
    // The maximum is raised along with the rate; left at 3000, the record would be refused because
    // its rate is larger than its maximum.
    p.uiBitRate = p.uiMaxBitRate = 5000;
    if (c.width == 1280) {
      p.uiBitRate = 2000;
    }
    // Lowering the rate is a correction, not a refusal: the call returns 0 and the caller finds
    // the new rate in the record.
    EXPECT_EQ(CheckEncParams(env_, &p), 0);
    EXPECT_EQ(p.uiBitRate, c.rate) << c.width << "x" << c.height;
  }
  EXPECT_NE(Lines(EncLine::kWarning)
                .find("Compression ratio is smaller than 5:1, set uiBitrate (5000) to (1824)!"),
            std::string::npos);
}

// A correction made before a later refusal stays in the caller's record.
TEST_F(EncParamsTest, KeepsTheAlignmentWhenALaterRowRefuses)
{
  // The height is rounded from 1080 to 1088 before the send rate of 30001, one above the limit, is
  // refused. A caller that tries again with the same record therefore starts from the corrected
  // height.
  _LVX_V_ENC_PARAMS p = ValidEncParams();
  p.eCodecType = LVX_V_ENCODER_H265_HW;
  p.uiHeight = 1080;
  p.uiSendBitRate = 30001;
  EXPECT_EQ(CheckEncParams(env_, &p), LVX_V_ERR_PARAM);
  EXPECT_EQ(p.uiHeight, 1088u);
}

// A rung holds width, height, lowest frame rate and highest frame rate. The length of the list
// becomes the ladder level.
struct LadderCase {
  const char *name;
  std::vector<_LVX_V_RESOLUTION> rungs;
  int code;
  const char *error;
};

// Rungs must not shrink. Area alone does not decide: 640 x 360 and 480 x 480 both have 230,400
// pixels, yet the second is refused for being narrower. The highest rate is measured from the
// rung's own lowest, hence the range 20 to 60 for a rung that starts at 20. Each rung must also
// meet the codec's size limits: 2176 is a multiple of 16 but above the software height of 2160.
const LadderCase kLadderCases[] = {
    {"rising", {{320, 180, 10, 30}, {640, 360, 10, 30}}, 0, ""},
    {"falling",
     {{640, 360, 10, 30}, {320, 180, 10, 30}},
     LVX_V_ERR_PARAM,
     "ARS uiFrameSize[0](640*360) is bigger than uiFrameSize[1](320*180)!"},
    {"narrower only", {{640, 360, 10, 30}, {480, 480, 10, 30}}, LVX_V_ERR_PARAM, "is bigger than"},
    {"min fps 0",
     {{320, 180, 0, 30}},
     LVX_V_ERR_PARAM,
     "ARS FrameSizeMinFramerate(0)  is not in the Range[1,60]!"},
    {"max below min",
     {{320, 180, 20, 15}},
     LVX_V_ERR_PARAM,
     "ARS FrameSizeMaxFramerate(15)  is not in the Range[20,60]!"},
    {"rung too tall for software",
     {{1280, 2176, 10, 30}},
     LVX_V_ERR_PARAM,
     "Height(2176) is invalid !Range[90, 2160]"},
};

class LadderTest : public EncParamsTest, public ::testing::WithParamInterface<LadderCase> {};

TEST_P(LadderTest, EachRungInUseIsChecked)
{
  _LVX_V_ENC_PARAMS p = ValidEncParams();
  const LadderCase &c = GetParam();
  p.uiResolutionLevel = static_cast<uint32_t>(c.rungs.size());
  // The record holds a fixed array and the next line writes one entry beyond the copied rungs, so
  // a row must have fewer rungs than the array has places.
  std::copy(c.rungs.begin(), c.rungs.end(), p.stResolutionArch);
  // This 1 x 1 rung with rate 0 would break the rising order and the rate range, so an accepted
  // row shows that the check stopped at the level.
  p.stResolutionArch[c.rungs.size()] = {1, 1, 0, 0};  // past the rungs in use: never read
  EXPECT_EQ(CheckEncParams(env_, &p), c.code);
  if (c.code != 0) {
    EXPECT_NE(Lines(EncLine::kError).find(c.error), std::string::npos) << Lines(EncLine::kError);
  }
}

INSTANTIATE_TEST_SUITE_P(Rules, LadderTest, ::testing::ValuesIn(kLadderCases), CaseName);

// Each side is rounded up by itself: 1912 to 1920, 330 to 336, 180 to 192 and 360 to 368. The
// second rung's width of 640 is already 40 x 16. Rounding works on the picture and on the rungs in
// use in the same call.
TEST_F(EncParamsTest, AlignsTheRungsWithThePicture)
{
  _LVX_V_ENC_PARAMS p = ValidEncParams();
  p.eCodecType = LVX_V_ENCODER_H265_HW;
  p.uiWidth = 1912;
  p.uiResolutionLevel = 2;
  p.stResolutionArch[0] = {330, 180, 10, 30};
  p.stResolutionArch[1] = {640, 360, 10, 30};
  ASSERT_EQ(CheckEncParams(env_, &p), 0);
  EXPECT_EQ(p.uiWidth, 1920u);
  EXPECT_EQ(p.stResolutionArch[0].uiWidth, 336u);
  EXPECT_EQ(p.stResolutionArch[0].uiHeight, 192u);
  EXPECT_EQ(p.stResolutionArch[1].uiHeight, 368u);
  const std::string warnings = Lines(EncLine::kWarning);
  // Each string spans two log lines, so the announcement of a change must directly follow its
  // reason. The rungs are named by index, which tells the caller which entry was altered.
  for (const char *line :
       {"Input width(1912) is not align(16), change it to align (1920)!\n"
        "Input width change to (1920)!\n",
        "stResolutionArch[0].uiWidth(330) is not align(16), change it to align (336)!\n"
        "stResolutionArch[0].uiWidth change to (336)!\n",
        "stResolutionArch[0].uiHeight(180) is not align(16), change it to align (192)!\n"
        "stResolutionArch[0].uiHeight change to (192)!\n"}) {
    EXPECT_NE(warnings.find(line), std::string::npos) << line << warnings;
  }
}

}  // namespace
}  // namespace lvx_capi
