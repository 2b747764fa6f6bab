/*
 * Runs encoder records through SetVideoEncParams against a real engine and reads back what the
 * channel was given. One test follows a record from the check to the stored copy, the other makes
 * single steps fail and expects the stored record to stay as it was.
 */
#include "enc_params_fixture.h"
#include "lvx_v_enc_params_check.h"
#include "lvx_v_enc_send_codec.h"
#include "video_engine_impl.h"

namespace lvx_capi {
namespace {

// The real engine with one channel; it keeps the send codec it was given.
class SendCodecTest : public EncParamsTest {
 protected:
  void SetUp() override
  {
    // The engine must be initialised before it can create the channel. The same object then serves
    // as all three interfaces.
    ASSERT_EQ(engine_.Init(), 0);
    ASSERT_EQ(engine_.CreateChannel(channel_.channelId, lvx_engine::kViEChannelRtpRtcp), 0);
    channel_.codec = &engine_;
    channel_.rtpRtcp = &engine_;
    channel_.network = &engine_;
  }
  void TearDown() override
  {
    engine_.DeleteChannel(channel_.channelId);
  }

  lvx_engine::VideoEngineImpl engine_;
  EncChannelInterfaces channel_;
  EncParamsStore store_;
};

TEST_F(SendCodecTest, TheChannelRunsTheCorrectedRecord)
{
  _LVX_V_ENC_PARAMS p = ValidEncParams();
  p.eCodecType = LVX_V_ENCODER_H264_SW;
  p.uiWidth = 176;
  p.uiHeight = 144;
  // Far too high for this picture. At 12 bits a pixel and 30 frames a second, 176 x 144 makes
  // about 9123 kbit/s, and a fifth of that is the 1824 expected below.
  p.uiBitRate = p.uiMaxBitRate = 5000;
  p.eChannelMode = 2;
  p.eAntiPktLoss = LVX_V_ANTI_PACKET_LOSS_RS;
  // Corrects p in place, so it has to run first; the later comparison with the store uses the
  // corrected record.
  ASSERT_EQ(CheckEncParams(env_, &p), 0);
  ASSERT_EQ(SetVideoEncParams(env_, channel_, p, &store_), 0) << Lines(EncLine::kError);

  lvx_engine::VideoCodec sent;
  ASSERT_EQ(engine_.GetSendCodec(channel_.channelId, sent), 0);
  EXPECT_EQ(sent.codecType, lvx_engine::kVideoCodecH264);
  EXPECT_EQ(sent.width, 176);
  EXPECT_EQ(sent.height, 144);
  EXPECT_EQ(sent.startBitrate, 1824u);  // lowered to 5:1 by the check
  EXPECT_EQ(sent.plType, 96);
  EXPECT_EQ(sent.codecMode, 2u);
  EXPECT_STREQ(sent.plName, "H264");
  EXPECT_EQ(memcmp(&store_.params, &p, sizeof p), 0);
  EXPECT_EQ(store_.h264.params.eProfile, LVX_V_H264_BP);
}

TEST_F(SendCodecTest, AFailedStepLeavesTheStoredRecord)
{
  // Each case stops at a different step: with RS protection the call fails while setting the
  // protection status, with 0 it gets as far as the send codec.
  const struct {
    int32_t protection;
    const char *line;
  } cases[] = {{LVX_V_ANTI_PACKET_LOSS_RS,
                "Dfx_1_Bs_Enc SetSECStatus true (ChannelId[999])failed!eAntiPktLoss[12]"},
               {0, "Dfx_1_Bs_Enc SetSendCodec(iChannelId[999], ...) failed!"}};
  for (const auto &c : cases) {
    lines_.clear();
    EncChannelInterfaces unknown = channel_;
    // The engine has no channel 999, since SetUp creates only the one in channel_.
    unknown.channelId = 999;
    _LVX_V_ENC_PARAMS p = ValidEncParams();
    p.eAntiPktLoss = c.protection;
    // A marker unlike the 1280 of the new record, so an early store would be seen.
    store_.params.uiWidth = 640;
    EXPECT_NE(SetVideoEncParams(env_, unknown, p, &store_), 0);
    EXPECT_EQ(store_.params.uiWidth, 640u);
    EXPECT_NE(Lines(EncLine::kError).find(c.line), std::string::npos) << Lines(EncLine::kError);
  }
}

}  // namespace
}  // namespace lvx_capi
