// The parameter exports over a real engine channel: the corrected record goes
// back to the caller, into the handle and into the engine's send codec; a
// refused one changes none of them.
#include <cstdio>

#include "enc_params_fixture.h"
#include "encoder_channel_fixture.h"
#include "lvx_v_globals.h"

namespace lvx_capi {
namespace {

// The bit rate shows the correction. At 12 bits a pixel a 176x144 picture is 304128 bits; 30 of
// them a second make 9123840, and a fifth of that is 1824 kbit/s once the remainder is dropped.
// The test then looks for this value in the caller's record, the handle and the engine.
TEST_F(EncoderChannelTest, TheCorrectedRecordReachesCallerHandleAndEngine)
{
  LVX_V_HANDLE handle = Create();
  _LVX_V_ENC_PARAMS p = ValidEncParams();
  p.uiWidth = 176;
  p.uiHeight = 144;
  p.uiBitRate = p.uiMaxBitRate = 5000;
  ASSERT_EQ(LVX_V_Encoder_SetParams(handle, &p), 0) << ApiFile();
  EXPECT_EQ(p.uiBitRate, 1824u);  // lowered to 5:1

  _LVX_V_ENC_PARAMS back{};
  ASSERT_EQ(LVX_V_Encoder_GetParams(handle, &back), 0);
  // Comparing the whole record proves that the handle stored the corrected values, not the 5000
  // first asked for.
  EXPECT_EQ(memcmp(&back, &p, sizeof p), 0);
  lvx_engine::VideoCodec sent{};
  ASSERT_EQ(engine_.GetSendCodec(Record(handle)->iChannelId, sent), 0);
  EXPECT_EQ(sent.width, 176);
  EXPECT_EQ(sent.height, 144);
  EXPECT_EQ(sent.startBitrate, 1824u);
  EXPECT_EQ(Record(handle)->bParamsSet, 1u);
  const std::string api = ApiFile();
  EXPECT_NE(api.find("Compression ratio is smaller than 5:1, set uiBitrate (5000) to (1824)!"),
            std::string::npos);
  char width[64];
  std::snprintf(width, sizeof width, "%-37s%d", "pstParams->uiWidth", 176);
  EXPECT_NE(api.find(width), std::string::npos);
}

// The handle first takes a good 1280-wide record. Each case then offers a 640x360 one with a
// single bad field, so any part that was applied despite the refusal would show up as a changed
// size.
TEST_F(EncoderChannelTest, ARefusedRecordChangesNeitherHandleNorEngine)
{
  LVX_V_HANDLE handle = Create();
  _LVX_V_ENC_PARAMS p = ValidEncParams();
  ASSERT_EQ(LVX_V_Encoder_SetParams(handle, &p), 0);
  const struct {
    const char *name;
    void (*change)(_LVX_V_ENC_PARAMS &);
  } cases[] = {
      {"max packet 2001", [](_LVX_V_ENC_PARAMS &r) { r.uiMaxPktLen = 2001; }},
      {"frame rate 61", [](_LVX_V_ENC_PARAMS &r) { r.fFrameRate = 61.0f; }},
      {"codec 1010", [](_LVX_V_ENC_PARAMS &r) { r.eCodecType = LVX_V_ENCODER_H263_SW; }},
      {"retransmission mode 31 without NetATE", [](_LVX_V_ENC_PARAMS &r) { r.eAntiPktLoss = 31; }},
      {"width 4000", [](_LVX_V_ENC_PARAMS &r) { r.uiWidth = 4000; }}};
  for (const auto &c : cases) {
    _LVX_V_ENC_PARAMS refused = ValidEncParams();
    refused.uiWidth = 640;
    refused.uiHeight = 360;
    // The change comes after the size is set, so that the width case keeps its 4000.
    c.change(refused);
    EXPECT_EQ(LVX_V_Encoder_SetParams(handle, &refused), LVX_V_ERR_PARAM) << c.name;
    _LVX_V_ENC_PARAMS back{};
    ASSERT_EQ(LVX_V_Encoder_GetParams(handle, &back), 0);
    // p is the record as SetParams left it, so it matches what the handle stored even if the call
    // corrected a field.
    EXPECT_EQ(memcmp(&back, &p, sizeof p), 0) << c.name;
    lvx_engine::VideoCodec sent{};
    ASSERT_EQ(engine_.GetSendCodec(Record(handle)->iChannelId, sent), 0);
    EXPECT_EQ(sent.width, 1280) << c.name;
  }
}

// In a VT conversation the ladder is judged after the send codec is applied.
TEST_F(EncoderChannelTest, AVtLadderRefusalLeavesTheCodecAppliedAndTheParamsUnset)
{
  LVX_V_HANDLE handle = Create();
  _LVX_V_ENC_PARAMS p = ValidEncParams();
  p.uiWidth = 640;
  p.uiHeight = 360;
  p.uiResolutionLevel = 1;
  p.stResolutionArch[0] = {640, 360, 10, 30};
  g_bIsVTConversation = 1;
  g_bEnableNetATE = 0;
  EXPECT_EQ(LVX_V_Encoder_SetParams(handle, &p), LVX_V_ERR_HANDLE);
  // The scene flag is global, so it is cleared before the checks and does not leak into later
  // tests.
  g_bIsVTConversation = 0;
  // The handle counts as having no parameters although the engine already sends at 640 wide, so a
  // start would still be refused until SetParams succeeds.
  EXPECT_EQ(Record(handle)->bParamsSet, 0u);
  lvx_engine::VideoCodec sent{};
  ASSERT_EQ(engine_.GetSendCodec(Record(handle)->iChannelId, sent), 0);
  EXPECT_EQ(sent.width, 640);
  EXPECT_NE(ApiFile().find("###ARS NetATE is not enable while scene is VT"), std::string::npos);
}

}  // namespace
}  // namespace lvx_capi
