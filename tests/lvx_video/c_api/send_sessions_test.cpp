// The send-session summaries kept as started channels end.
#include <gtest/gtest.h>

#include "engine_fixture.h"
#include "lvx_v_encoder_handle.h"
#include "lvx_v_frame.h"
#include "lvx_v_send_sessions.h"

namespace lvx_capi_test {
namespace {

class SendSessions : public EngineWithHandles {
 protected:
  static void Keep(int channelId)
  {
    // The global list takes over the summary. There is no bound check here, so a test adds at most
    // kLvxMaxSessionInfo of them.
    STRU_SESSION_SEND_SUMMARY *summary = new STRU_SESSION_SEND_SUMMARY();
    summary->usTag = kLvxSendSessionTag;
    summary->ucChannelId = static_cast<uint8_t>(channelId);
    g_sessionInfo.sessionSendInfo[g_sessionInfo.ucSessionSendNum++] = summary;
  }
};

TEST_F(SendSessions, OnlyAChannelWithASessionIsSummarised)
{
  EXPECT_EQ(InsertSendSessionInfo(nullptr), LVX_V_ERR_PARAM);
  EXPECT_EQ(ApiLines("pstEncHandle is NULL!"), 1);
  // No session yet: nothing to summarise.
  EXPECT_EQ(InsertSendSessionInfo(&Encoder()), -1);
  EXPECT_EQ(ApiLines("senderTimeInterval == 0"), 1);
  EXPECT_EQ(ApiLines("GetSessionSendInfo failed! pstEncHandle:"), 1);

  // A capture handle's mask on the encoder makes it look like the wrong kind of handle. It is put
  // back below so that the last call gets past this check.
  Encoder().iEncChannelMask = CAPTURE_HANDLE_MASK;
  EXPECT_EQ(InsertSendSessionInfo(&Encoder()), LVX_V_ERR_HANDLE);
  EXPECT_EQ(ApiLines("ENCODER_CHANNEL_MASK:0x40404040 != "
                     "pstEncChannelHandle->iEncChannelMask:0x20202020"),
            1);
  Encoder().iEncChannelMask = ENCODER_CHANNEL_MASK;

  for (int i = 0; i < kLvxMaxSessionInfo; ++i) {
    Keep(i % 3);
  }
  // The encoder still has no session, which gave -1 above; the no-slot code now shows that the
  // full list is noticed first.
  EXPECT_EQ(InsertSendSessionInfo(&Encoder()), LVX_V_ERR_NO_SLOT);
  EXPECT_EQ(g_sessionInfo.ucSessionSendNum, kLvxMaxSessionInfo);
  // The last exit frees them; the leak checker watches.
}

TEST_F(SendSessions, ADeletedSummaryClosesTheGap)
{
  // Channel 3 is there twice to show that one delete takes out only its first entry: 3, 5, 3, 7
  // becomes 5, 3, 7, with the order kept.
  for (int channel : {3, 5, 3, 7}) {
    Keep(channel);
  }
  DeleteSessionInfoByChannelId(3, 2);  // the receive list: untouched send list
  EXPECT_EQ(g_sessionInfo.ucSessionSendNum, 4);
  DeleteSessionInfoByChannelId(3, 1);
  ASSERT_EQ(g_sessionInfo.ucSessionSendNum, 3);
  const int left[] = {5, 3, 7};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(g_sessionInfo.sessionSendInfo[i]->ucChannelId, left[i]) << i;
  }
  // The slot freed at the end has to be null, not a second pointer to the summary of channel 7.
  EXPECT_EQ(g_sessionInfo.sessionSendInfo[3], nullptr);
  DeleteSessionInfoByChannelId(9, 1);
  EXPECT_EQ(g_sessionInfo.ucSessionSendNum, 3);
  LVX_Video_ClearSessionInfo();
  EXPECT_EQ(g_sessionInfo.ucSessionSendNum, 0);
  EXPECT_EQ(g_sessionInfo.sessionSendInfo[0], nullptr);
}

}  // namespace
}  // namespace lvx_capi_test
