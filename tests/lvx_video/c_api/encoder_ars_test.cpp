// ARS limits: checked only when enabling, applied to the engine, kept in the
// handle, and the send codec rebuilt from the stored record.
#include "encoder_export_fixture.h"
#include "enc_params_fixture.h"
#include "vie_codec.h"

namespace lvx_capi {
namespace {

// A record inside every limit, so each refusal comes from the one field a case changes. Its 3000
// and 5 also appear as limits in the expected messages.
LVX_V_ARS_PARAMS ValidArs()
{
  LVX_V_ARS_PARAMS p{};
  p.bCtrlResolution = 1;
  p.bCtrlFrameRate = 1;
  p.uiMaxBitRate = 3000;
  p.uiMinBitRate = 100;
  p.uiMaxFrameRate = 30;
  p.uiMinFrameRate = 5;
  return p;
}

using ArsTest = EncoderExportTest;

// The limits depend on each other: the minimum bit rate may go up to the record's own maximum,
// 3000, and the maximum frame rate may go down to its own minimum, 5. That is why 3001 and 4 are
// refused although both lie inside the fixed ranges.
TEST_F(ArsTest, AnEnablingRecordOutOfRangeIsRefusedADisablingOneIsNot)
{
  const struct {
    const char *name;
    // A plain function pointer is enough because the lambdas capture nothing.
    void (*change)(LVX_V_ARS_PARAMS &);
    const char *line;
  } cases[] = {
      {"max bit rate 10241", [](LVX_V_ARS_PARAMS &p) { p.uiMaxBitRate = 10241; },
       "ARS uiMaxBitRate(10241) is not in the Range[12,10240]!"},
      {"max bit rate 11", [](LVX_V_ARS_PARAMS &p) { p.uiMaxBitRate = 11; },
       "ARS uiMaxBitRate(11) is not in the Range[12,10240]!"},
      {"min bit rate 11", [](LVX_V_ARS_PARAMS &p) { p.uiMinBitRate = 11; },
       "ARS uiMinBitRate(11) is not in the Range[12,3000]!"},
      {"min bit rate above max", [](LVX_V_ARS_PARAMS &p) { p.uiMinBitRate = 3001; },
       "ARS uiMinBitRate(3001) is not in the Range[12,3000]!"},
      {"min frame rate 0", [](LVX_V_ARS_PARAMS &p) { p.uiMinFrameRate = 0; },
       "ARS uiMinFrameRate(0)  is not in the Range[1,60]!"},
      {"min frame rate 61", [](LVX_V_ARS_PARAMS &p) { p.uiMinFrameRate = 61; },
       "ARS uiMinFrameRate(61)  is not in the Range[1,60]!"},
      {"max frame rate 61", [](LVX_V_ARS_PARAMS &p) { p.uiMaxFrameRate = 61; },
       "ARS uiMaxFrameRate(61)  is not in the Range[5,60]!"},
      {"max frame rate below min", [](LVX_V_ARS_PARAMS &p) { p.uiMaxFrameRate = 4; },
       "ARS uiMaxFrameRate(4)  is not in the Range[5,60]!"},
  };
  LVX_V_HANDLE handle = Create();
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    LVX_V_ARS_PARAMS p = ValidArs();
    c.change(p);
    // Drops the text of earlier cases, so a line found below was logged by this call.
    ClearApiFile();
    EXPECT_EQ(LVX_V_Encoder_SetArsParams(handle, 1, &p), LVX_V_ERR_PARAM);
    EXPECT_NE(ApiFile().find(std::string("Dfx_0_Bs_Enc Enc channel(")), std::string::npos);
    EXPECT_NE(ApiFile().find(c.line), std::string::npos) << ApiFile();
    // A refused enable must not leave the handle marked as enabled.
    EXPECT_EQ(Record(handle)->bArsEnabled, 0u);
    // The very record just refused is accepted with 0 as the switch, which shows that the ranges
    // are tested only when enabling.
    EXPECT_EQ(LVX_V_Encoder_SetArsParams(handle, 0, &p), 0);
  }

  // An RTCP-only channel refuses to enable even with a valid record.
  LVX_V_HANDLE status = Create(LVX_V_DATATYPE_ONLY_RTCP);
  LVX_V_ARS_PARAMS p = ValidArs();
  EXPECT_EQ(LVX_V_Encoder_SetArsParams(status, 1, &p), LVX_V_ERR_PARAM);
  EXPECT_NE(ApiFile().find("is LVX_V_DATATYPE_ONLY_RTCP"), std::string::npos);
}

TEST_F(ArsTest, AnEnableIsKeptADisableKeepsTheRecordAndTheRangeNeedsARunningArs)
{
  LVX_V_HANDLE handle = Create();
  LVX_V_ARS_PARAMS p = ValidArs();
  // Any value but 0 should do as a flag here; the call is expected to turn it into 1 in the
  // caller's own record.
  p.bDateTrafficShaping = 7;
  // Before SetParams: the engine takes the limits, no send codec is made.
  ASSERT_EQ(LVX_V_Encoder_SetArsParams(handle, 1, &p), 0) << ApiFile();
  EXPECT_EQ(p.bDateTrafficShaping, 1);
  // Accepted because ARS is now running. The same call is repeated after the disable and must then
  // fail. Equal limits at the lowest value, 12, are allowed.
  EXPECT_EQ(LVX_V_Encoder_SetSendBitrateRange(handle, 12, 12), 0);

  // Not a valid answer, so the getter has to write it.
  int enabled = -1;
  LVX_V_ARS_PARAMS got{};
  ASSERT_EQ(LVX_V_Encoder_GetArsParams(handle, &enabled, &got), 0);
  EXPECT_EQ(enabled, 1);
  // p already holds the flag changed to 1, so this compares the stored record with the corrected
  // one.
  EXPECT_EQ(memcmp(&got, &p, sizeof p), 0);

  LVX_V_ARS_PARAMS off = ValidArs();
  off.uiMaxBitRate = 50000;  // not checked when disabling
  ASSERT_EQ(LVX_V_Encoder_SetArsParams(handle, 0, &off), 0);
  ASSERT_EQ(LVX_V_Encoder_GetArsParams(handle, &enabled, &got), 0);
  EXPECT_EQ(enabled, 0);
  // Still the record from the enable, with 3000 as its maximum: disabling clears the switch and
  // ignores the 50000 passed with it.
  EXPECT_EQ(memcmp(&got, &p, sizeof p), 0);

  ClearApiFile();
  EXPECT_EQ(LVX_V_Encoder_SetSendBitrateRange(handle, 12, 12), LVX_V_ERR_PARAM);
  EXPECT_NE(ApiFile().find("Dfx_0_Bs_Enc ARS is not enable"), std::string::npos);
}

TEST_F(ArsTest, AnEnableRebuildsTheSendCodecFromTheStoredRecord)
{
  LVX_V_HANDLE handle = Create();
  SetParams(handle);
  lvx_engine::ViECodec *codec = g_stVideoEngineCtx.pViECodec;
  const int channel = Record(handle)->iChannelId;
  lvx_engine::VideoCodec sent{};
  ASSERT_EQ(codec->GetSendCodec(channel, sent), 0);
  // Gives the engine a picture size that the stored record does not have. Without this step the
  // size would be 1280 by 720 all along and a missing rebuild would go unnoticed.
  lvx_engine::VideoCodec other = sent;
  other.width = 640;
  other.height = 360;
  ASSERT_EQ(codec->SetSendCodec(channel, other, 0, 0), 0);

  LVX_V_ARS_PARAMS p = ValidArs();
  ASSERT_EQ(LVX_V_Encoder_SetArsParams(handle, 1, &p), 0) << ApiFile();
  ASSERT_EQ(codec->GetSendCodec(channel, sent), 0);
  // The size is back to that of the stored record, so the codec was built anew from it and not
  // from the engine's current one.
  EXPECT_EQ(sent.width, 1280);
  EXPECT_EQ(sent.height, 720);
}

TEST_F(ArsTest, RangeLimitsAreCheckedBeforeTheEngineIsAsked)
{
  // Turns the error code into a marker for how far a call got: bad limits give a parameter error,
  // while good ones pass on to the check that reports the library as not initialised.
  LVX_Video_SetInited(0);
  const struct {
    unsigned max, min;
    // The last case sits exactly on both limits, 10240 and 12, and is the only one to get past
    // them. The others fail by one: 10241, 11, or a minimum of 101 over a maximum of 100.
    int code;
  } cases[] = {{10241, 12, LVX_V_ERR_PARAM},
               {11, 11, LVX_V_ERR_PARAM},
               {100, 101, LVX_V_ERR_PARAM},
               {100, 11, LVX_V_ERR_PARAM},
               {10240, 12, LVX_V_ERR_NOT_INITED}};
  for (const auto &c : cases) {
    EXPECT_EQ(LVX_V_Encoder_SetSendBitrateRange(nullptr, c.max, c.min), c.code)
        << c.max << " " << c.min;
  }
  // Restores the flag for whatever runs next.
  LVX_Video_SetInited(1);
}

}  // namespace
}  // namespace lvx_capi
