// The codec options of an encoder channel through the C calls, against the
// real engine: what each refusal says in the api file, and what reaches the
// send codec.
#include <functional>

#include "enc_params_fixture.h"
#include "encoder_settings_fixture.h"
#include "lvx_v_enc_h264_check.h"
#include "vie_codec.h"

namespace lvx_capi {
namespace {

// Builders for the option records. They fill in everything except the value a test is about, so a
// refusal points at that value. The handles live_, freed_, rtpOnly_ and rtcpOnly_ come from the
// base fixture.
class EncoderCodecOptionsTest : public EncoderSettingsTest {
 protected:
  EncoderCodecOptionsTest() : EncoderSettingsTest(0) {}

  // A record that passes every check tested below: 500 slice bytes is above the minimum of 100,
  // and a peak ratio of 3 is above the minimum of 1. The remaining fields are zero, so empty
  // frames and scaled P frames are off.
  static _LVX_V_H264_PARAMS ValidH264()
  {
    _LVX_V_H264_PARAMS p{};
    p.eRtpType = LVX_V_H264_PACKET_NON_INTERLEAVED;
    p.eProfile = LVX_V_H264_HP;
    p.uiSliceBytes = 500;
    p.uiPeakRatio = 3;
    return p;
  }
  // Works on its own copy of the record, so corrections the export writes back are lost to the
  // caller. A test that wants to see them calls the export directly.
  int SetH264(LVX_V_HANDLE handle, const std::function<void(_LVX_V_H264_PARAMS &)> &change)
  {
    _LVX_V_H264_PARAMS p = ValidH264();
    change(p);
    return LVX_V_Encoder_SetH264Params(handle, &p);
  }
  // Gives every entry of the rate table the same bounds, so a bad rate is met whichever entries
  // the level makes the export look at.
  static int SetQm(LVX_V_HANDLE handle, int enable, uint16_t level, _LVX_V_QM_RATE rate)
  {
    _LVX_V_QM_PARAMS p{};
    p.uiResolutionLevel = level;
    for (_LVX_V_QM_RATE &r : p.qmRateArch) {
      r = rate;
    }
    return LVX_V_Encoder_SetQulityModeParams(handle, enable, &p);
  }
  // Leaves the other two fields at zero, so only the resize mode can be the cause of a refusal.
  static int SetResize(LVX_V_HANDLE handle, int32_t mode)
  {
    const _LVX_V_PREPROCESS_PARAMS p{0, 0, mode};
    return LVX_V_Encoder_SetPreProcessParams(handle, &p);
  }
};

// Each row breaks one rule on an otherwise valid record. The numeric ones sit right beside the
// limit: 4 scaled P frames against [0,3], peak ratio 0 against a minimum of 1, 99 slice bytes
// against 100, and packetisation 3 against [0, 2].
TEST_F(EncoderCodecOptionsTest, H264OptionsAreRefusedWithTheirLine)
{
  _LVX_V_H264_PARAMS out{};
  // Returns a callable instead of making the call, so that the table can run it later. The handle
  // and the change are captured by value because the parameters are gone by then.
  const auto set = [this](LVX_V_HANDLE h, std::function<void(_LVX_V_H264_PARAMS &)> change) {
    return [this, h, change] { return SetH264(h, change); };
  };
  const auto same = [](_LVX_V_H264_PARAMS &) {};
  // Its address is not null and belongs to no channel, which separates the unknown-pointer row
  // from the null one.
  int unknown = 0;
  ExpectRefusals({
      {"null record", [&] { return LVX_V_Encoder_SetH264Params(live_, nullptr); }, LVX_V_ERR_PARAM,
       "pstParams is NULL!"},
      {"null handle", set(nullptr, same), LVX_V_ERR_HANDLE, "Dfx_0_Bs_Enc hEncHandle is NULL!"},
      {"freed handle", set(freed_, same), LVX_V_ERR_HANDLE, "has been deleted by another thread"},
      {"unknown pointer", set(&unknown, same), LVX_V_ERR_HANDLE,
       "has been deleted by another thread"},
      {"rtcp only", set(rtcpOnly_, same), LVX_V_ERR_PARAM, "is LVX_V_DATATYPE_ONLY_RTCP"},
      {"before the encoder record", set(rtpOnly_, same), LVX_V_ERR_PARAM,
       "eCodecType is not LVX_V_ENCODER_H264_SW or LVX_V_ENCODER_SVC_SW or LVX_V_ENCODER_H264_HW"},
      {"empty frames with scaled P frames",
       set(live_,
           [](_LVX_V_H264_PARAMS &p) {
             // Either setting would pass alone, as 2 lies within [0,3]; it is the pair that is
             // refused. The row expects a plain -1, where the range rows after it expect
             // LVX_V_ERR_PARAM.
             p.bEnableEmptyFrame = 1;
             p.uiScalePNum = 2;
           }),
       -1, "pstParams->bEnableEmptyFrame 1 pstParams->uiScalePNum 2"},
      {"scaled P frames 4", set(live_, [](_LVX_V_H264_PARAMS &p) { p.uiScalePNum = 4; }),
       LVX_V_ERR_PARAM, "ARS uiScalePNum(4) is not in the Range[0,3]!"},
      {"peak ratio 0", set(live_, [](_LVX_V_H264_PARAMS &p) { p.uiPeakRatio = 0; }),
       LVX_V_ERR_PARAM, "H264 enc params uiPeakRatio(0) is invalid !Min value(1)"},
      {"slice 99", set(live_, [](_LVX_V_H264_PARAMS &p) { p.uiSliceBytes = 99; }), LVX_V_ERR_PARAM,
       "SliceBytes[99] is invalid !Range{0,>=100}"},
      {"profile 67", set(live_, [](_LVX_V_H264_PARAMS &p) { p.eProfile = 67; }), LVX_V_ERR_PARAM,
       "ARS eProfile(67) is not LVX_V_H264_BP or LVX_V_H264_MP or LVX_V_H264_HP!"},
      {"packetisation 3", set(live_, [](_LVX_V_H264_PARAMS &p) { p.eRtpType = 3; }),
       LVX_V_ERR_PARAM, "H264 enc params eRtpType(3) is invalid !range[0, 2]"},
      {"get: null record", [&] { return LVX_V_Encoder_GetH264Params(live_, nullptr); },
       LVX_V_ERR_PARAM, "pstParams is NULL, failed!"},
      {"get: freed handle", [&] { return LVX_V_Encoder_GetH264Params(freed_, &out); },
       LVX_V_ERR_HANDLE, "has been deleted by another thread"},
      {"get: rtcp only", [&] { return LVX_V_Encoder_GetH264Params(rtcpOnly_, &out); },
       LVX_V_ERR_HANDLE, "eChannelType is LVX_V_DATATYPE_ONLY_RTCP!"},
      {"get: before the encoder record",
       [&] { return LVX_V_Encoder_GetH264Params(rtpOnly_, &out); }, LVX_V_ERR_PARAM,
       "eCodecType is not LVX_V_ENCODER_H264_SW or LVX_V_ENCODER_H264_HW or LVX_V_ENCODER_SVC_SW!"},
  });
}

// Calls the check function directly with a codec type of its choosing, so the hardware rule can be
// tested without a channel that uses a hardware encoder.
TEST_F(EncoderCodecOptionsTest, TheHardwareEncoderRefusesSingleNalPackets)
{
  EncParamsEnv env;
  std::string said;
  // Catches the message in a string instead of the api file. Each line replaces the one before, so
  // the comparison below sees the last one.
  env.line = [&said](EncLine, const char *text) { said = text; };
  _LVX_V_H264_PARAMS p = ValidH264();
  p.eRtpType = LVX_V_H264_PACKET_SINGLE;
  EXPECT_EQ(EncoderChannel_CheckH264Params(env, LVX_V_ENCODER_H264_HW, p), LVX_V_ERR_PARAM);
  EXPECT_EQ(said, "hardware encode not support LVX_V_H264_PACKET_SINGLE");
  // The record still asks for single-NAL packets, so these rows show that the software codecs take
  // what the hardware one refuses. Slice sizes 0 and 100 are the two edges of the rule {0,>=100}.
  const struct {
    int32_t codec;
    uint32_t slice;
  } passing[] = {
      {LVX_V_ENCODER_H264_SW, 0}, {LVX_V_ENCODER_H264_SW, 100}, {LVX_V_ENCODER_SVC_SW, 0}};
  for (const auto &c : passing) {
    p.uiSliceBytes = c.slice;
    EXPECT_EQ(EncoderChannel_CheckH264Params(env, c.codec, p), 0) << c.codec << " " << c.slice;
  }
}

// Follows the options through three places: the defaults kept on the handle, the caller's record
// as the export rewrites it, and the send codec held by the engine.
TEST_F(EncoderCodecOptionsTest, H264OptionsReachTheSendCodecWithOneReferenceFrame)
{
  _LVX_V_H264_PARAMS stored{};
  ASSERT_EQ(LVX_V_Encoder_GetH264Params(live_, &stored), 0);
  EXPECT_EQ(stored.eProfile, LVX_V_H264_BP);  // the software encoder's defaults
  EXPECT_EQ(stored.uiPeakRatio, 2u);
  EXPECT_EQ(stored.uiShortTermRefFrmCnt, 1u);

  _LVX_V_H264_PARAMS p = ValidH264();
  // Values the export does not take as given. Empty frames 5 comes back as 1, four short-term
  // references become 1, and two long-term references with interval 9 become 0 and 0. The caller's
  // own record is rewritten, which is why p itself is checked after the call.
  p.bEnableEmptyFrame = 5;
  p.uiShortTermRefFrmCnt = 4;
  p.uiLongTermRefFrmCnt = 2;
  p.uiLongTermRefFrmInterval = 9;
  // Hides what was logged earlier, so the text searched for below can only come from this set.
  ClearApiFile();
  ASSERT_EQ(LVX_V_Encoder_SetH264Params(live_, &p), 0) << ApiFile();
  // Ties two neighbouring fields together with the line break and indent between them, so a change
  // in the layout of the dump fails here as well. The 1 is the non-interleaved packetisation from
  // ValidH264.
  EXPECT_NE(ApiFile().find("eRtpType                             1\r\n                "
                           "bSvcPasciNal                         0"),
            std::string::npos)
      << ApiFile();
  EXPECT_EQ(p.bEnableEmptyFrame, 1);
  EXPECT_EQ(p.uiShortTermRefFrmCnt, 1u);
  EXPECT_EQ(p.uiLongTermRefFrmCnt, 0u);
  EXPECT_EQ(p.uiLongTermRefFrmInterval, 0u);
  ASSERT_EQ(LVX_V_Encoder_GetH264Params(live_, &stored), 0);
  // The handle keeps the record as corrected, not as it was passed in.
  EXPECT_EQ(memcmp(&stored, &p, sizeof p), 0);

  lvx_engine::VideoCodec sent{};
  // Read from the engine by channel id, so this shows what was really applied and not just what
  // the handle remembers.
  ASSERT_EQ(g_stVideoEngineCtx.pViECodec->GetSendCodec(Record(live_)->iChannelId, sent), 0);
  const lvx_engine::VideoCodecH264 &h = sent.codecSpecific.H264;
  // 100 is the H.264 profile number for High, which the record asked for as LVX_V_H264_HP.
  EXPECT_EQ(h.profile, 100u);
  // The engine numbers packetisation differently: the record's 1, seen in the dump above, arrives
  // as 3.
  EXPECT_EQ(static_cast<int>(sent.h264Packetization), 3);
  EXPECT_EQ(h.sliceSizeLimit, 500);
  // CABAC is on although this test never asks for it, unlike the slice limit of 500, which is
  // carried over from the record.
  EXPECT_EQ(h.cabac, 1);
  EXPECT_EQ(h.numShortTermRefs, 1u);
  EXPECT_EQ(h.numLongTermRefs, 0u);

  // A later encoder record keeps the options.
  SetParams(live_);
  // The codec variable still holds profile 100 from the first read, so the check on the return
  // value matters: without it a failed read would pass the next line.
  ASSERT_EQ(g_stVideoEngineCtx.pViECodec->GetSendCodec(Record(live_)->iChannelId, sent), 0);
  EXPECT_EQ(sent.codecSpecific.H264.profile, 100u);
}

// Tries the quality table at its limits. Level 7 and the rates 12 and 10240 are accepted, while
// levels 0 and 8 and the rates 11 and 10241 are refused.
TEST_F(EncoderCodecOptionsTest, TheQualityTableIsCheckedOnly)
{
  // Lowest and highest accepted rate in one pair, so a limit that was tightened by one would fail
  // the calls that expect 0.
  const _LVX_V_QM_RATE bounds{12, 10240};
  EXPECT_EQ(SetQm(freed_, 0, 3, bounds), 0);  // switching off needs no handle
  EXPECT_EQ(SetQm(live_, 1, 7, bounds), 0);
  // All zero, so its rates are below 12 as well. The row expects the line about the level, so the
  // level has to be reported ahead of the rates.
  _LVX_V_QM_PARAMS level{};
  ExpectRefusals({
      {"null record", [&] { return LVX_V_Encoder_SetQulityModeParams(live_, 1, nullptr); },
       LVX_V_ERR_PARAM, "pstParams is NULL, failed!"},
      {"freed handle", [&] { return SetQm(freed_, 1, 1, bounds); }, LVX_V_ERR_HANDLE,
       "has been deleted by another thread"},
      {"level 0", [&] { return LVX_V_Encoder_SetQulityModeParams(live_, 1, &level); },
       LVX_V_ERR_PARAM, "uiResolutionLevel:0 is error!"},
      {"level 8", [&] { return SetQm(live_, 1, 8, bounds); }, LVX_V_ERR_PARAM,
       "uiResolutionLevel:8 is error!"},
      {"minimum 11",
       [&] {
         // The maximum of 20 is acceptable, which leaves the minimum, one below 12, as the only
         // fault in the pair.
         return SetQm(live_, 1, 2, {11, 20});
       },
       LVX_V_ERR_PARAM, "uiMinQmRate:11 is less than MIN_ARS_BIT_RATE:12"},
      {"maximum 10241",
       [&] {
         return SetQm(live_, 1, 2, {20, 10241});
       },
       LVX_V_ERR_PARAM, "uiMinQmRate:10241 is greater than MAX_ARS_BIT_RATE:10240"},
      {"minimum above maximum",
       [&] {
         // Both rates lie within 12 to 10240, so only their order can be refused.
         return SetQm(live_, 1, 2, {30, 20});
       },
       LVX_V_ERR_PARAM, "uiMinQmRate:30 is greater than uiMaxQmRate:20!"},
  });
}

// Reads the record before anything has set it, stores another one, and then checks that refused
// calls keep their hands off the caller's copy.
TEST_F(EncoderCodecOptionsTest, PreProcessingIsKeptFromCreationAndRefusedForRtcpChannels)
{
  // Filled with 9, which matches none of the expected defaults, so a get that left a field
  // unwritten would be noticed.
  _LVX_V_PREPROCESS_PARAMS p{9, 9, 9};
  ASSERT_EQ(LVX_V_Encoder_GetPreProcessParams(live_, &p), 0);
  EXPECT_EQ(p.bDenoise, 0);
  EXPECT_EQ(p.bColorEnhance, 0);
  EXPECT_EQ(p.eResizeMode, 1);
  // Differs from the defaults 0, 0 and 1 in all three fields, and 5 is the highest resize mode
  // accepted.
  const _LVX_V_PREPROCESS_PARAMS wanted{1, 1, 5};
  ASSERT_EQ(LVX_V_Encoder_SetPreProcessParams(live_, &wanted), 0) << ApiFile();
  ASSERT_EQ(LVX_V_Encoder_GetPreProcessParams(live_, &p), 0);
  EXPECT_EQ(memcmp(&p, &wanted, sizeof p), 0);
  // Modes 6 and -1 are the neighbours of the range [0 , 5]. The last row passes p to a get that is
  // refused, so p must still equal the wanted record after the table has run.
  ExpectRefusals({
      {"null record", [&] { return LVX_V_Encoder_SetPreProcessParams(live_, nullptr); },
       LVX_V_ERR_PARAM, "pstParams is NULL!"},
      {"resize mode 6", [&] { return SetResize(live_, 6); }, LVX_V_ERR_PARAM,
       "eResizeMode(6) is not in range[0 , 5]"},
      {"resize mode -1", [&] { return SetResize(live_, -1); }, LVX_V_ERR_PARAM,
       "eResizeMode(-1) is not in range[0 , 5]"},
      {"rtcp only", [&] { return SetResize(rtcpOnly_, 2); }, LVX_V_ERR_HANDLE,
       "eChannelType is LVX_V_DATATYPE_ONLY_RTCP!"},
      {"freed handle", [&] { return SetResize(freed_, 2); }, LVX_V_ERR_HANDLE,
       "has been deleted by another thread"},
      {"get: null record", [&] { return LVX_V_Encoder_GetPreProcessParams(live_, nullptr); },
       LVX_V_ERR_PARAM, "pstParams is NULL, failed!"},
      {"get: rtcp only", [&] { return LVX_V_Encoder_GetPreProcessParams(rtcpOnly_, &p); },
       LVX_V_ERR_HANDLE, "eChannelType is LVX_V_DATATYPE_ONLY_RTCP!"},
  });
  EXPECT_EQ(memcmp(&p, &wanted, sizeof p), 0);  // refusals leave the record
}

// Checks which attribute types are accepted, then pins the answers of the exports that offer no
// function here, since callers may depend on the exact code.
TEST_F(EncoderCodecOptionsTest, ExtendedAttributesAndRefusedOptions)
{
  signed char crop = 1;
  // Runs through the whole accepted range, both ends included; the rows for 99 and 107 below are
  // the first values outside it.
  for (unsigned int type = 100; type <= 106; ++type) {
    EXPECT_EQ(LVX_V_Encoder_SetHighExtAttribute(live_, type, &crop), 0) << type;
  }
  // Zero has to be accepted as a value too. The rows below capture this variable by reference, so
  // it must outlive the table.
  crop = 0;
  EXPECT_EQ(LVX_V_Encoder_SetHighExtAttribute(live_, LVX_V_ENCODER_16BIT_CROP, &crop), 0);
  // From the fast mode row down the pointers are null, yet no handle error is expected: these
  // exports answer the same whatever they are given. The codes are not uniform. The H.263 pair
  // returns the parameter error, while the H.265 pair returns 0 and has no expected line.
  ExpectRefusals({
      {"type 99", [&] { return LVX_V_Encoder_SetHighExtAttribute(live_, 99, &crop); },
       LVX_V_ERR_PARAM, "Dfx_0_Bs_Enc enType is invalid, failed!"},
      {"type 107", [&] { return LVX_V_Encoder_SetHighExtAttribute(live_, 107, &crop); },
       LVX_V_ERR_PARAM, "Dfx_0_Bs_Enc enType is invalid, failed!"},
      {"null value", [&] { return LVX_V_Encoder_SetHighExtAttribute(live_, 105, nullptr); },
       LVX_V_ERR_PARAM, "Dfx_0_Bs_Enc pInParam is NULL, failed!"},
      {"freed handle", [&] { return LVX_V_Encoder_SetHighExtAttribute(freed_, 105, &crop); },
       LVX_V_ERR_HANDLE, "has been deleted by another thread"},
      {"fast mode", [] { return LVX_V_Encoder_EnableH264EncFastMode(nullptr, 1); },
       LVX_V_ERR_NOT_SUPPORTED, "this function is not support now!"},
      {"complexity control", [] { return LVX_V_Encoder_Enable_ComplexityControlQP(nullptr, 1); },
       LVX_V_ERR_NOT_SUPPORTED, "OS Not support this fun"},
      {"thread number", [] { return LVX_V_Encoder_SetH264EncThreadNumber(nullptr, 4); },
       LVX_V_ERR_NOT_SUPPORTED, "this function is not support now!"},
      {"sps and pps", [] { return LVX_V_Encoder_GetH264SpsPps(nullptr, nullptr, nullptr); },
       LVX_V_ERR_NOT_SUPPORTED, "this function is not support now!"},
      {"set h263", [] { return LVX_V_Encoder_SetH263Params(nullptr, nullptr); }, LVX_V_ERR_PARAM,
       "function not support!"},
      {"get h263", [] { return LVX_V_Encoder_GetH263Params(nullptr, nullptr); }, LVX_V_ERR_PARAM,
       "function not support!"},
      {"set h265", [] { return LVX_V_Encoder_SetH265Params(nullptr, nullptr); }, 0, nullptr},
      {"get h265", [] { return LVX_V_Encoder_GetH265Params(nullptr, nullptr); }, 0, nullptr},
  });
}

// With the inited flag cleared, a call with good arguments must give the not-inited code, while a
// bad argument or an unsupported function keeps its own code. That fixes the order of the checks.
TEST_F(EncoderCodecOptionsTest, BeforeInitOnlyTheArgumentChecksAnswer)
{
  // Valid records, so that no argument check can answer ahead of the inited check.
  _LVX_V_H264_PARAMS h264 = ValidH264();
  _LVX_V_PREPROCESS_PARAMS pre{0, 0, 1};
  signed char crop = 1;
  // The two attribute rows differ only in the type: 105 gets as far as the inited check, while 107
  // is refused before it. Resize mode 6 shows the same order for pre-processing.
  ExpectCodesBeforeInit({
      {"set h264", [&] { return LVX_V_Encoder_SetH264Params(live_, &h264); }, LVX_V_ERR_NOT_INITED,
       nullptr},
      {"get h264", [&] { return LVX_V_Encoder_GetH264Params(live_, &h264); }, LVX_V_ERR_NOT_INITED,
       nullptr},
      {"quality table",
       [&] {
         // Level 1 with rates 12 and 20 passes the table checks, so the answer has to come from
         // the inited flag.
         return SetQm(live_, 1, 1, {12, 20});
       },
       LVX_V_ERR_NOT_INITED, nullptr},
      {"set pre-processing", [&] { return LVX_V_Encoder_SetPreProcessParams(live_, &pre); },
       LVX_V_ERR_NOT_INITED, nullptr},
      {"get pre-processing", [&] { return LVX_V_Encoder_GetPreProcessParams(live_, &pre); },
       LVX_V_ERR_NOT_INITED, nullptr},
      {"attribute", [&] { return LVX_V_Encoder_SetHighExtAttribute(live_, 105, &crop); },
       LVX_V_ERR_NOT_INITED, nullptr},
      {"attribute 107", [&] { return LVX_V_Encoder_SetHighExtAttribute(live_, 107, &crop); },
       LVX_V_ERR_PARAM, nullptr},
      {"resize mode 6", [&] { return SetResize(live_, 6); }, LVX_V_ERR_PARAM, nullptr},
      {"fast mode", [] { return LVX_V_Encoder_EnableH264EncFastMode(nullptr, 1); },
       LVX_V_ERR_NOT_SUPPORTED, nullptr},
  });
}

}  // namespace
}  // namespace lvx_capi
