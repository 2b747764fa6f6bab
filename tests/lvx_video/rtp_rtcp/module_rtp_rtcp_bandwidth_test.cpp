// The module's bandwidth and statistics glue: packet sizes, the RTCP
// bandwidth, the estimation round and its relay through a default module, and
// the session figures.
#include <gtest/gtest.h>

#include "lvx_v_session_info.h"
#include "module_rtp_rtcp_fixture.h"
#include "rtcp_packets.h"
#include "rtp_sender.h"

using namespace lvx_engine;
using namespace lvx_test;

namespace {

// GetRtpSender returns a void pointer, so this cast is unchecked. It holds only while the module
// hands out an RTPSender there, and the result belongs to the module.
RTPSender *SenderOf(RtpRtcp *module)
{
  return static_cast<RTPSender *>(module->GetRtpSender());
}

// Keeps the figures the encoder would be told.
class NetworkFeedback : public RtpVideoFeedback {
 public:
  void OnReceivedIntraFrameRequest(int32_t, uint8_t) override {}
  void OnNetworkChanged(int32_t, uint32_t newBitrate, uint32_t newRefBitrate, uint8_t, uint8_t,
                        uint16_t, uint16_t, uint16_t, uint8_t, uint16_t, uint16_t, uint16_t,
                        int32_t) override
  {
    // Only the two bitrates are kept, each call overwriting the last, so a test reads the latest
    // figures.
    bitrate = newBitrate;
    refBitrate = newRefBitrate;
    // The count shows whether a call came at all, which the bitrates cannot when two choices
    // agree.
    ++calls;
  }
  void OnReceivedDropFrameRequest(int32_t) override {}
  uint32_t bitrate = 0;
  uint32_t refBitrate = 0;
  int calls = 0;
};

}  // namespace

TEST_F(ModuleTest, OverheadAndMtuSetThePayloadLength)
{
  RtpRtcp *module = Make();
  const uint16_t before = SenderOf(module)->MaxPayloadLength();
  // Without TCP or IPv6 the headers are 20 bytes of IPv4 and 8 of UDP, 28 in all, so the payload
  // gains the 20 bytes freed from 48.
  ASSERT_EQ(0, module->SetTransportOverhead(false, false, 0));
  EXPECT_EQ(before + 20, SenderOf(module)->MaxPayloadLength()) << "48 down to 28 bytes";
  EXPECT_EQ(0, module->SetTransportOverhead(false, false, 0)) << "no change";
  EXPECT_EQ(before + 20, SenderOf(module)->MaxPayloadLength());

  ASSERT_EQ(0, module->SetMaxTransferUnit(1500));
  // The 28 bytes set earlier still apply after the size changes: 1500 - 28 = 1472.
  EXPECT_EQ(1472, SenderOf(module)->MaxPayloadLength());
  // IPv6 takes 40 bytes, TCP 20 and the extra argument 4. These 64 replace the earlier 28, leaving
  // 1436.
  ASSERT_EQ(0, module->SetTransportOverhead(true, true, 4));
  EXPECT_EQ(1472 + 28 - 64, SenderOf(module)->MaxPayloadLength()) << "TCP over IPv6, 4 more";
  EXPECT_EQ(-1, module->SetMaxTransferUnit(2001));
  Flush();
  EXPECT_EQ(1, sink_.Count("Invalid in argument to SetMaxTransferUnit(2001)"));
}

TEST_F(ModuleTest, RtcpBandwidthFollowsTheShares)
{
  struct Case {
    bool sending;
    uint32_t senders;
    uint32_t receivers;
    int32_t result;
    uint32_t bandwidth;
  };
  // Where the senders' share is not above one half, the expected result is half the sum: (1000 +
  // 3000) / 2 = 2000. In the last row a sum cut to 32 bits would give 352516352 instead of
  // 2500000000.
  const Case cases[] = {
      {true, 0, 4000, 0, 2000},
      {true, 1000, 3000, 0, 2000},                       // 0.5 >= 0.25
      {true, 3000, 1000, 0, 3000},                       // 0.5 < 0.75: the senders' share alone
      {false, 1000, 3000, -1, 0},                        // nobody takes part
      {true, 1000000000u, 4000000000u, 0, 2500000000u},  // the sum passes 32 bits
  };
  for (const Case &c : cases) {
    // A new module for each row keeps the shares and sending status of one case out of the next.
    RtpRtcp *module = Make();
    ASSERT_EQ(0, module->SetSendingStatus(c.sending));
    ASSERT_EQ(0, module->SetRtcpBwParams(c.senders, c.receivers));
    // The calculation has to run before GetRtcpBw is read. In the row that returns -1 the stored
    // figure must still be 0.
    EXPECT_EQ(c.result, module->CalcRtcpBw()) << c.senders << "/" << c.receivers;
    EXPECT_EQ(c.bandwidth, Private(module)->GetRtcpBw()) << c.senders << "/" << c.receivers;
    Destroy(module);
  }
  Flush();
  EXPECT_EQ(2, sink_.Count("GetParticipants senders is 0", 0));
}

TEST_F(ModuleTest, EstimationRoundRunsEvery1501Ms)
{
  RtpRtcp *module = Make();
  const char *kRound = "#BWE# receive 0 RR 0 APP_jitter 0 ExtendRRInfo!";
  const struct {
    int64_t advanceMs;
    // Advances add up, and so do the expected rounds: the clock stands at 0, 1500, 1501 and 3002
    // ms. At 1500 no second round has run; one more millisecond brings it.
    int rounds;
  } steps[] = {{0, 1}, {1500, 1}, {1, 2}, {1501, 3}};
  for (const auto &step : steps) {
    clock_.AdvanceMs(step.advanceMs);
    module->Process();
    Flush();
    EXPECT_EQ(step.rounds, sink_.Count(kRound)) << "after " << step.advanceMs << " ms";
  }
  EXPECT_EQ(1, sink_.Count("#BWE# update bandwidth first time!"));
}

TEST_F(ModuleTest, DefaultModuleChoosesWithinItsRange)
{
  RtpRtcp *defaultModule = Make(1, 2);
  NetworkFeedback feedback;
  ASSERT_EQ(0, defaultModule->RegisterIncomingVideoCallback(&feedback));
  const uint32_t targets[] = {300000, 500000};
  for (uint32_t target : targets) {
    // Dividing the target by 1000 gives the children different first arguments, 300 and 500.
    RtpRtcp *child = Make(static_cast<int32_t>(target / 1000));
    ASSERT_EQ(0, child->SetSendingStatus(true));
    ASSERT_EQ(0, child->RegisterDefaultModule(defaultModule));
    SenderOf(child)->SetTargetSendBitrate(target);
  }
  // A maximum of 0 sets no cap. The expected choice of 400000 lies between the child targets,
  // while the reference figure is the higher target, 500000.
  ASSERT_EQ(0, defaultModule->SetARSBitrateRange(400000, 0, 400000));
  // The incoming estimate is only traced; the children's targets decide.
  Private(defaultModule)->ChangeNetParametesByNewEstimatedBW2(123000, 10, 40, 0, 0, 0, 0, 0);
  EXPECT_EQ(1, feedback.calls);
  EXPECT_EQ(400000u, feedback.bitrate);
  EXPECT_EQ(500000u, feedback.refBitrate);
  // The manager starts from the lowest child target, in bit/s as it reads it.
  EXPECT_EQ(300000u, defaultModule->NetBandWidth());

  // A maximum below the lowest target caps the choice.
  ASSERT_EQ(0, defaultModule->SetARSBitrateRange(400000, 250000, 0));
  Private(defaultModule)->ChangeNetParametesByNewEstimatedBW2(123000, 10, 40, 0, 0, 0, 0, 0);
  EXPECT_EQ(250000u, feedback.bitrate);
  Flush();
  EXPECT_EQ(1, sink_.Count("input video kbps 400000"));
}

TEST_F(ModuleTest, ChildRelaysItsEstimateToTheDefaultModule)
{
  RtpRtcp *defaultModule = Make(1, 2);
  NetworkFeedback feedback;
  ASSERT_EQ(0, defaultModule->RegisterIncomingVideoCallback(&feedback));
  RtpRtcp *child = Make(2);
  ASSERT_EQ(0, child->SetSendingStatus(true));
  ASSERT_EQ(0, child->RegisterDefaultModule(defaultModule));
  Private(child)->ChangeNetParametesByNewEstimatedBW2(640000, 10, 40, 0, 0, 0, 0, 0);
  // The child's own sender takes the estimate too: 640000 bit/s reads back as 640 kbit/s.
  EXPECT_EQ(640, SenderOf(child)->TargetSendBitrateKbit());
  EXPECT_EQ(1, feedback.calls) << "the default module chose from its child";
  EXPECT_EQ(640000u, feedback.bitrate);
}

TEST_F(ModuleTest, ReceiveFrameRateOverTheSession)
{
  RtpRtcp *module = Make(1, 1);
  STRU_SESSION_RECV_INFO info = {};
  EXPECT_EQ(-1, module->GetRecvSessionInfo(0, info));
  for (uint32_t frame = 0; frame < 150; ++frame) {
    // The first byte is RTP version 2 without padding, extension or CSRCs; 0xE0 is the marker bit
    // with payload type 96. Each packet has a new timestamp and the marker, so it is a whole
    // frame.
    const Bytes rtp = Cat({{0x80, 0xE0},
                           W16(static_cast<uint16_t>(frame)),
                           W32(frame * 3000),
                           W32(0xABCD),
                           {1, 2, 3}});
    ASSERT_EQ(0, module->IncomingPacket(rtp.data(), static_cast<uint16_t>(rtp.size()), 0));
  }
  // 150 frames over the 10000 ms passed in make 15 per second. The timestamp step of 3000 would
  // mean 30 at 90 kHz, so the rate comes from the given duration.
  ASSERT_EQ(0, module->GetRecvSessionInfo(10000, info));
  EXPECT_EQ(15, info.ucRxFps);
}

TEST_F(ModuleTest, SendSessionTimeIsCountedInSixteenBits)
{
  struct Case {
    int32_t channelType;
    uint32_t interval;
  };
  // 70000 ms wraps to 4464 on channel type 0. Type 1 must report 0 for the send side after the
  // same start and stop.
  for (const Case &c : {Case{0, 70000 % 65536}, Case{1, 0}}) {
    RtpRtcp *module = Make(1, c.channelType);
    ASSERT_EQ(0, module->SetSessionStarting(1));
    clock_.AdvanceMs(70000);
    ASSERT_EQ(0, module->SetSessionStarting(0));
    uint32_t interval = 0;
    ASSERT_EQ(0, module->GetSenderSessionTimeInterval(interval));
    EXPECT_EQ(c.interval, interval) << "channel type " << c.channelType;
    Destroy(module);
  }
}

// A side whose session never started counts no time, not the whole clock.
TEST_F(ModuleTest, SessionsThatNeverStartedCountNoTime)
{
  // The clock moves first, so subtracting an unset start time of 0 would show up as 100000.
  clock_.AdvanceMs(100000);
  RtpRtcp *sender = Make(1, 0);
  ASSERT_EQ(0, sender->SetSessionStarting(0));
  // Starting from 1 proves that the call wrote the 0.
  uint32_t interval = 1;
  ASSERT_EQ(0, sender->GetSenderSessionTimeInterval(interval));
  EXPECT_EQ(0u, interval);
  RtpRtcp *receiver = Make(2, 1);
  // The receiver is started but gets no packet, and its interval must still be 0.
  ASSERT_EQ(0, receiver->SetSessionStarting(1));
  interval = 1;
  ASSERT_EQ(0, receiver->GetRecvSessionTimeInterval(interval));
  EXPECT_EQ(0u, interval);
}
