// The channel's loss protection on real modules: NACK and the two FEC kinds
// exclude each other, a refused NACK leaves the state it had reached, and the
// retransmission requests reach the peer.
#include <gtest/gtest.h>

#include "channel_feedback_fixture.h"

namespace lvx_engine {
namespace {

using lvx_test::ChannelFeedbackTest;

TEST_F(ChannelFeedbackTest, NackWithRtcpOffIsRefusedAfterFecWasSwitchedOff)
{
  ASSERT_EQ(0, channel_->SetFECStatus(1, 96, 97));
  ASSERT_TRUE(FecOn());
  Flush();
  sink_.Clear();
  EXPECT_EQ(-1, channel_->SetNACKStatus(1, 300));
  EXPECT_EQ(1, Logged("Could not enable NACK, RTPC not on "));
  EXPECT_FALSE(FecOn());
  EXPECT_EQ(kNackOff, Module().NACK());
  // The store time was set before the refusal; packet storage was not.
  EXPECT_EQ(1, sink_.Count("SetArqMaxStorePktTime(300)"));
  EXPECT_EQ(0, sink_.Count("SetStorePacketsStatus("));
}

TEST_F(ChannelFeedbackTest, NackOffClearsStoreTimeAndPacketStorage)
{
  ASSERT_EQ(0, Module().SetRTCPStatus(kRtcpCompound));
  ASSERT_EQ(0, channel_->SetNACKStatus(1, 300));
  Flush();
  EXPECT_EQ(1, sink_.Count("SetStorePacketsStatus(1, 200)"));
  ASSERT_EQ(0, channel_->SetNACKStatus(0, 300));
  Flush();
  EXPECT_EQ(1, sink_.Count("SetArqMaxStorePktTime(0)"));
  EXPECT_EQ(1, sink_.Count("SetStorePacketsStatus(0, 200)"));
  EXPECT_EQ(kNackOff, Module().NACK());
}

TEST_F(ChannelFeedbackTest, NackAndTheFecKindsExcludeEachOther)
{
  ASSERT_EQ(0, Module().SetRTCPStatus(kRtcpCompound));
  ASSERT_EQ(0, channel_->SetNACKStatus(1, 300));
  EXPECT_EQ(kNackRtcp, Module().NACK());

  ASSERT_EQ(0, channel_->SetFECStatus(1, 96, 97));
  EXPECT_EQ(kNackOff, Module().NACK());
  bool enable = false;
  uint8_t red = 0;
  uint8_t fec = 0;
  ASSERT_EQ(0, Module().GenericFECStatus(enable, red, fec));
  EXPECT_TRUE(enable);
  EXPECT_EQ(96, red);
  EXPECT_EQ(97, fec);

  ASSERT_EQ(0, channel_->SetNACKStatus(1, 300));
  EXPECT_FALSE(FecOn());
  // Switching SEC off does not touch NACK.
  ASSERT_EQ(0, channel_->SetSECStatus(0, kFecSecRs, 0));
  EXPECT_FALSE(SecOn());
  EXPECT_EQ(kNackRtcp, Module().NACK());
  // SEC on switches NACK off.
  ASSERT_EQ(0, channel_->SetSECStatus(1, kFecSecStnd, 0));
  EXPECT_EQ(kNackOff, Module().NACK());
}

TEST_F(ChannelFeedbackTest, TheModulesNackSwitchLeavesFecAlone)
{
  ASSERT_EQ(0, channel_->SetFECStatus(1, 96, 97));
  ASSERT_EQ(0, channel_->SetNackStatusCallback(1));
  EXPECT_EQ(kNackRtcp, Module().NACK());
  EXPECT_TRUE(FecOn());
  ASSERT_EQ(0, channel_->SetNackStatusCallback(0));
  EXPECT_EQ(kNackOff, Module().NACK());
  EXPECT_TRUE(FecOn());
}

TEST_F(ChannelFeedbackTest, KeyFrameOnLossKindsAreAcceptedEachWay)
{
  struct Case {
    int32_t enable;
    int32_t onlyKeyFrames;
  };
  for (const Case &c : {Case{1, 1}, Case{1, 0}, Case{0, 1}, Case{0, 0}}) {
    SCOPED_TRACE(testing::Message() << c.enable << "/" << c.onlyKeyFrames);
    EXPECT_EQ(0, channel_->SetSignalPacketLossStatus(c.enable, c.onlyKeyFrames));
  }
  EXPECT_EQ(0, Logged("failed, enable:"));
}

// The coding module's NACK lists reach the RTP/RTCP module whole, an empty
// one included (which the module refuses).
TEST_F(ChannelFeedbackTest, ResendPacketsHandsEveryListToTheModule)
{
  ASSERT_EQ(0, Module().SetRTCPStatus(kRtcpCompound));
  ASSERT_EQ(0, channel_->SetNACKStatus(1, 300));
  const uint16_t missing[] = {100, 101, 105};
  channel_->ResendPackets(missing, 3);
  EXPECT_EQ(1, Logged("(length: 3)"));
  EXPECT_EQ(1, sink_.Count("SendNACK(size:3)"));
  EXPECT_EQ(-1, channel_->ResendPackets(missing, 0));
  EXPECT_EQ(1, Logged("(length: 0)"));
  EXPECT_EQ(1, sink_.Count("SendNACK(size:0)"));
}

}  // namespace
}  // namespace lvx_engine
