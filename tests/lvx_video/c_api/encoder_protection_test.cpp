// Loss protection: the FEC settings fit only the FEC modes, the ARQ store
// time only the retransmission modes once RTCP is on.
#include "encoder_export_fixture.h"

namespace lvx_capi {
namespace {

using ProtectionTest = EncoderExportTest;

// Every row gets a channel of its own, so nothing stored by one row can reach the next. The range
// is closed at the top: a loss rate of 100.0 is taken and read back, 100.5 is refused.
TEST_F(ProtectionTest, FecSettingsFitOnlyAFecModeWithinTheirRange)
{
  const struct {
    const char *name;
    int32_t protection;  // -1: parameters never set
    float lossRate;
    int code;
    const char *line;
  } cases[] = {
      {"before parameters", -1, 10.0f, LVX_V_ERR_PREREQUISITE,
       "need LVX_V_Encoder_SetParams first"},
      {"retransmission mode", 20, 10.0f, LVX_V_ERR_PARAM,
       "eAntiPktLoss(20) is not LVX_V_ANTI_PACKET_LOSS_RS"},
      {"no protection", 0, 10.0f, LVX_V_ERR_PARAM, "eAntiPktLoss(0) is not"},
      {"loss above 100", LVX_V_ANTI_PACKET_LOSS_RS, 100.5f, LVX_V_ERR_PARAM,
       "pstParams->uiLossRate(100.500000) > (100)"},
      {"loss of 100", LVX_V_ANTI_PACKET_LOSS_RS, 100.0f, 0, nullptr},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    LVX_V_HANDLE handle = Create();
    // The row with -1 skips SetParams, so its call meets the prerequisite check with no protection
    // mode on record.
    if (c.protection >= 0) {
      SetParams(handle, c.protection);
    }
    const _LVX_V_FEC_PARAMS fec = {c.lossRate, 1};
    // Drops what creating and configuring the channel may have written, so the search below covers
    // just the calls that follow.
    ClearApiFile();
    EXPECT_EQ(LVX_V_Encoder_SetFecParams(handle, &fec), c.code);
    // The getter returns 0 even after a refusal, so the -1 values tell a 0 it wrote from a field
    // it left alone.
    _LVX_V_FEC_PARAMS got = {-1.0f, -1};
    ASSERT_EQ(LVX_V_Encoder_GetFecParams(handle, &got), 0);
    if (c.line != nullptr) {
      EXPECT_NE(ApiFile().find(std::string("Dfx_0_Bs_Enc ") + c.line), std::string::npos)
          << ApiFile();
      EXPECT_EQ(got.fLossRate, 0.0f);  // nothing stored by a refusal
      EXPECT_FALSE(Record(handle)->stEncParams.fecSet);
    } else {
      EXPECT_EQ(got.fLossRate, 100.0f);
      EXPECT_EQ(got.bMultiFrm, 1);
      EXPECT_TRUE(Record(handle)->stEncParams.fecSet);  // SEC is switched on with it
      EXPECT_EQ(Record(handle)->stEncParams.multiFrame, 1u);
    }
    EXPECT_EQ(LVX_V_Encoder_Delete(handle), 0);
  }
}

TEST_F(ProtectionTest, AStatusChannelHasNoFecSettings)
{
  LVX_V_HANDLE status = Create(LVX_V_DATATYPE_ONLY_RTCP);
  const _LVX_V_FEC_PARAMS fec = {5.0f, 0};
  _LVX_V_FEC_PARAMS got{};
  // The loss rate of 5 is in range; the channel's type alone decides here, which is why the code
  // is the handle one and not the parameter one.
  EXPECT_EQ(LVX_V_Encoder_SetFecParams(status, &fec), LVX_V_ERR_HANDLE);
  EXPECT_EQ(LVX_V_Encoder_GetFecParams(status, &got), LVX_V_ERR_HANDLE);
  EXPECT_NE(ApiFile().find("eChannelType is LVX_V_DATATYPE_ONLY_RTCP!"), std::string::npos);
}

TEST_F(ProtectionTest, TheArqStoreTimeNeedsRtcpAndARetransmissionMode)
{
  const struct {
    const char *name;
    int32_t protection;
    bool rtcp;
    unsigned storeTime;
    int setCode;
    int getCode;
    unsigned stored;
  } cases[] = {
      {"clamped to 1000", 20, true, 5000, 0, 0, 1000},
      {"kept as given", 22, true, 300, 0, 0, 300},
      {"before RTCP", 20, false, 300, LVX_V_ERR_PREREQUISITE, 0, 200},
      {"FEC mode", LVX_V_ANTI_PACKET_LOSS_RS, true, 300, LVX_V_ERR_PARAM, LVX_V_ERR_PARAM, 0},
      // Set accepts every mode from 20 on, Get only 20..22.
      {"mode 23", 23, true, 300, 0, LVX_V_ERR_PARAM, 0},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    LVX_V_HANDLE handle = Create(LVX_V_DATATYPE_RTP_RTCP);
    SetParams(handle, c.protection);
    if (c.rtcp) {
      EnableRtcp(handle);
    }
    EXPECT_EQ(LVX_V_Encoder_SetArqParams(handle, c.storeTime), c.setCode) << ApiFile();
    // Starting from 0 makes a refused getter visible as 0. The row before RTCP reads 200 instead:
    // its set was refused, so that is what the channel holds when no store time has been accepted.
    unsigned stored = 0;
    EXPECT_EQ(LVX_V_Encoder_GetArqParams(handle, &stored), c.getCode);
    EXPECT_EQ(stored, c.stored);
    EXPECT_EQ(LVX_V_Encoder_Delete(handle), 0);
  }
  // The api file is not cleared between rows, so the lines of the earlier rows can still be found
  // after the loop. The line for mode 23 comes from the getter, since the setter accepted that
  // mode.
  EXPECT_NE(ApiFile().find("must enable RTCP firstly."), std::string::npos);
  EXPECT_NE(ApiFile().find("eAntiPktLoss (12) is not available"), std::string::npos);
  EXPECT_NE(ApiFile().find("eAntiPktLoss (23) is not available"), std::string::npos);
}

TEST_F(ProtectionTest, ForcedRedundancyIsTheEnginesAnswerAndPrivateFecIsRefused)
{
  LVX_V_HANDLE handle = Create();
  SetParams(handle, LVX_V_ANTI_PACKET_LOSS_RS);
  EXPECT_EQ(LVX_V_Encoder_ForceRedundance(handle, 1), 0) << ApiFile();

  ClearApiFile();
  EXPECT_EQ(LVX_V_Encoder_SetPrivateFecParams(handle, nullptr), LVX_V_ERR_PARAM);
  EXPECT_NE(ApiFile().find("Dfx_0_Bs_Enc Not supported"), std::string::npos);
  // Getting the same code with the engine marked as not inited shows that this refusal does not
  // depend on the init check. The mark goes back to 1 at the end, so that teardown meets the state
  // SetUp left.
  LVX_Video_SetInited(0);  // refused without the engine as well
  EXPECT_EQ(LVX_V_Encoder_SetPrivateFecParams(handle, nullptr), LVX_V_ERR_PARAM);
  EXPECT_EQ(LVX_V_Encoder_GetPrivateFecParams(nullptr, nullptr), LVX_V_ERR_PARAM);
  LVX_Video_SetInited(1);
}

}  // namespace
}  // namespace lvx_capi
