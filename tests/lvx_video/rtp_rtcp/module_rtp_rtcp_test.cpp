// The module facade: its timing, the periodic checks of Process, the
// loss-rate alarm, and the links between default, child, encode and decode
// modules.
#include <gtest/gtest.h>

#include "module_rtp_rtcp_fixture.h"
#include "outgoing_frame.h"
#include "recording_transport.h"
#include "rtcp_receiver.h"
#include "rtp_sender.h"

using namespace lvx_engine;
using namespace lvx_test;

namespace {

// Counts how often the module raises the loss-rate alarm.
class CountingLossAlarm : public RtpRtcpPktLossRate {
 public:
  void RtpPktLossRate() override
  {
    ++calls;
  }
  int calls = 0;
};

// A recording transport whose unsent-data answer the test chooses, so that a query can be traced
// back to the child that answered it.
class UnsentTransport : public RecordingTransport {
 public:
  explicit UnsentTransport(int unsent = 0) : unsent(unsent) {}
  int GetSocketUnsentDataLen() override
  {
    return unsent;
  }
  int unsent;
};

// Opens the concrete sender behind the facade, so a test can compare what a setting did to one
// particular module. The cast is unchecked.
RTPSender *SenderOf(RtpRtcp *module)
{
  return static_cast<RTPSender *>(module->GetRtpSender());
}

RTCPReceiver *RtcpReceiverOf(RtpRtcp *module)
{
  return static_cast<RTCPReceiver *>(module->GetRtcpReceiver());
}

const uint8_t kIdrAccessUnit[] = {0, 0, 0,    1,    0x67, 0x42, 0x00, 0x1e, 0,
                                  0, 0, 1,    0x68, 0xce, 0x3c, 0x80, 0,    0,
                                  0, 1, 0x65, 0x88, 0x80, 0x40, 0x11, 0x22};

}  // namespace

TEST_F(ModuleTest, TimeUntilNextProcessFollowsTheLastProcess)
{
  RtpRtcp *module = Make();
  // Process is due every 10 ms, counted from the last run. After 25 ms the answer is 10 - 25 =
  // -15, so a negative value means overdue. The next run starts a full 10 ms again and does not
  // make up for the missed ones.
  module->Process();
  EXPECT_EQ(10, module->TimeUntilNextProcess());
  clock_.AdvanceMs(25);
  EXPECT_EQ(-15, module->TimeUntilNextProcess());
  module->Process();
  EXPECT_EQ(10, module->TimeUntilNextProcess());
}

TEST_F(ModuleTest, DeadOrAliveCheckAdvancesByItsPeriod)
{
  RtpRtcp *module = Make();
  // A period of 0 seconds is refused while the check is being enabled, and it leaves the error
  // trace counted at the end.
  EXPECT_EQ(-1, module->SetPeriodicDeadOrAliveStatus(true, 0));
  ASSERT_EQ(0, module->SetPeriodicDeadOrAliveStatus(true, 3));
  bool enable = false;
  uint8_t seconds = 0;
  ASSERT_EQ(0, module->PeriodicDeadOrAliveStatus(enable, seconds));
  EXPECT_TRUE(enable);
  EXPECT_EQ(3, seconds);

  // Without a stream observer the RTP receiver reports every check it gets.
  const char *kCheck = "_cbRtpFeedback == NULL";
  // At 7000 ms two periods of 3000 are over. One Process makes at most one check and moves the due
  // time on by one period, not to the present, so the first two rounds catch up and the next two
  // find nothing due.
  clock_.AdvanceMs(7000);
  const int expected[] = {1, 2, 2, 2};
  for (int round = 0; round < 4; ++round) {
    module->Process();
    Flush();
    EXPECT_EQ(expected[round], sink_.Count(kCheck)) << "round " << round;
  }
  clock_.AdvanceMs(2001);  // 9001 ms after the start: the third period is over
  module->Process();
  Flush();
  EXPECT_EQ(3, sink_.Count(kCheck));
  EXPECT_EQ(1, sink_.Count("sampleTimeSeconds == 0", 0));
}

TEST_F(ModuleTest, LossRateAlarmRunsOncePerPeriodAndNotUnderNetAte)
{
  struct Case {
    int32_t netAte;
    int expectedCalls;
  };
  // The same timeline runs with the switch off and on; just the alarm count may differ.
  for (const Case &c : {Case{0, 2}, Case{1, 0}}) {
    g_bEnableNetATE = c.netAte;
    RtpRtcp *module = Make();
    CountingLossAlarm alarm;
    ASSERT_EQ(0, module->RegisterRTPPktLossRate(alarm));
    // A threshold of 0 % always alarms once the period is over.
    ASSERT_EQ(0, module->SetRTPPktLossRateParams(2, 0.0f));
    // The receive checks run whatever the switch says.
    ASSERT_EQ(0, module->SetPeriodicDeadOrAliveStatus(true, 1));
    // The last round's lines may still sit in the trace's buffer.
    Flush();
    sink_.Clear();
    module->Process();
    // Exactly 2000 ms do not yet count as over. One more millisecond raises the first alarm, the
    // second Process at the same moment raises none, and another 2001 ms bring the second, so two
    // are expected without netATE.
    clock_.AdvanceMs(2000);
    module->Process();
    EXPECT_EQ(0, alarm.calls) << "the period is not over yet";
    clock_.AdvanceMs(1);
    module->Process();
    module->Process();
    clock_.AdvanceMs(2001);
    module->Process();
    EXPECT_EQ(c.expectedCalls, alarm.calls) << "netATE " << c.netAte;
    Flush();
    // The one-second checks fall due in the runs at 2000, 2001 and 4002 ms. The run at 2001 makes
    // up for the second period, which the run at 2000 had left over.
    EXPECT_EQ(3, sink_.Count("_cbRtpFeedback == NULL")) << "netATE " << c.netAte;
    // The module holds the alarm by reference, so it is deregistered before it goes out of scope.
    // The long wait that follows would raise an alarm if the module still used it.
    ASSERT_EQ(0, module->DeregisterRTPPktLossRate());
    clock_.AdvanceMs(20001);
    module->Process();
    EXPECT_EQ(c.expectedCalls, alarm.calls) << "no alarm after the callback went";
    Destroy(module);
  }
}

TEST_F(ModuleTest, LossRateParamsKeepInvalidValuesOut)
{
  RtpRtcp *module = Make();
  CountingLossAlarm alarm;
  ASSERT_EQ(0, module->RegisterRTPPktLossRate(alarm));
  ASSERT_EQ(0, module->SetRTPPktLossRateParams(1, 0.0f));
  // Neither a period of 0 nor a negative threshold replaces what is set.
  ASSERT_EQ(0, module->SetRTPPktLossRateParams(0, -1.0f));
  clock_.AdvanceMs(1001);
  module->Process();
  EXPECT_EQ(1, alarm.calls);
}

TEST_F(ModuleTest, DestroyingNothingIsHarmless)
{
  RtpRtcp::DestroyRtpRtcp(nullptr);
}

TEST_F(ModuleTest, DestroyingADefaultModuleDetachesEveryChild)
{
  RtpRtcp *defaultModule = Make(1, 2);
  RtpRtcp *first = Make(2);
  RtpRtcp *second = Make(3);
  ASSERT_EQ(0, first->RegisterDefaultModule(defaultModule));
  ASSERT_EQ(0, second->RegisterDefaultModule(defaultModule));
  EXPECT_EQ(2u, defaultModule->NumberChildModules());
  EXPECT_TRUE(first->DefaultModuleRegistered());

  // The children hold a link to the default module, so its destruction must clear that link in
  // both. The trace appears once for each child.
  Destroy(defaultModule);
  EXPECT_FALSE(first->DefaultModuleRegistered());
  EXPECT_FALSE(second->DefaultModuleRegistered());
  Flush();
  EXPECT_EQ(2, sink_.Count("defaultModule is null"));
}

TEST_F(ModuleTest, DestroyingAChildLeavesItsDefaultModule)
{
  RtpRtcp *defaultModule = Make(1, 2);
  RtpRtcp *child = Make(2);
  RtpRtcp *other = Make(3);
  ASSERT_EQ(0, child->RegisterDefaultModule(defaultModule));
  ASSERT_EQ(0, other->RegisterDefaultModule(defaultModule));
  // The opposite direction: the child has to take itself off the default module's list, or the
  // list would keep a pointer to a destroyed module. The other child stays linked.
  Destroy(child);
  EXPECT_EQ(1u, defaultModule->NumberChildModules());
}

TEST_F(ModuleTest, RegisteringAnotherDefaultModuleMovesTheChild)
{
  RtpRtcp *oldDefault = Make(1, 2);
  RtpRtcp *newDefault = Make(2, 2);
  RtpRtcp *child = Make(3);
  EXPECT_EQ(-1, child->RegisterDefaultModule(nullptr));
  ASSERT_EQ(0, child->RegisterDefaultModule(oldDefault));
  // No explicit deregistration comes first. Registering with the new default module also removes
  // the child from the old one's list, so frames cannot reach it from two sides.
  ASSERT_EQ(0, child->RegisterDefaultModule(newDefault));
  EXPECT_EQ(0u, oldDefault->NumberChildModules());
  EXPECT_EQ(1u, newDefault->NumberChildModules());

  ASSERT_EQ(0, child->DeRegisterDefaultModule());
  EXPECT_EQ(0u, newDefault->NumberChildModules());
  EXPECT_EQ(0, child->DeRegisterDefaultModule()) << "nothing linked is no error";
  // The child was already taken off the list by the call above; removing it a second time is
  // accepted and returns 0.
  EXPECT_EQ(0, Private(newDefault)->DeRegisterChildModule(child)) << "absent child";

  // The bare link tells the other module nothing.
  ASSERT_EQ(0, child->RegisterDefaultModuleOnly(newDefault));
  EXPECT_TRUE(child->DefaultModuleRegistered());
  EXPECT_EQ(0u, newDefault->NumberChildModules());
  ASSERT_EQ(0, child->DeRegisterDefaultModuleOnly());
  EXPECT_FALSE(child->DefaultModuleRegistered());
  Flush();
  EXPECT_EQ(1, sink_.Count("module == NULL", 0));
}

// A default module with two children, each with its own transport and the
// H.264 payload registered.
class FanOutTest : public ModuleTest {
 protected:
  // The children get their transport and payload type before they are linked, so the default
  // module can send through them as soon as SetUp is done. children_[1] is linked last and is the
  // newest child in the tests below.
  void SetUp() override
  {
    ModuleTest::SetUp();
    default_ = Make(1, 2);
    for (int i = 0; i < 2; ++i) {
      children_[i] = Make(10 + i);
      children_[i]->RegisterSendTransport(&transports_[i]);
      ASSERT_EQ(0, children_[i]->RegisterSendPayload("H264", 96, 90000, 1, 2000));
      ASSERT_EQ(0, children_[i]->RegisterDefaultModule(default_));
    }
  }

  RtpRtcp *default_ = nullptr;
  RtpRtcp *children_[2] = {nullptr, nullptr};
  UnsentTransport transports_[2];
};

TEST_F(FanOutTest, FramesGoOutThroughEveryChild)
{
  RecordingTransport own;
  // The default module gets a transport and a payload type of its own, so that its silence cannot
  // be put down to a missing setup.
  default_->RegisterSendTransport(&own);
  ASSERT_EQ(0, default_->RegisterSendPayload("H264", 96, 90000, 1, 2000));
  EXPECT_EQ(0, default_->SendOutgoingData(lvx_test::Outgoing(
                   kVideoFrameKey, 96, 3000, kIdrAccessUnit, sizeof(kIdrAccessUnit))));
  EXPECT_EQ(0u, own.Count()) << "a default module does not send itself";
  for (int i = 0; i < 2; ++i) {
    ASSERT_GT(transports_[i].Count(), 0u) << "child " << i;
  }
  EXPECT_EQ(transports_[0].Count(), transports_[1].Count());

  // A payload type one child lacks: the newest child is asked first, so the
  // older child's result is the one returned.
  ASSERT_EQ(0, children_[1]->RegisterSendPayload("H264", 97, 90000, 1, 2000));
  EXPECT_EQ(-1, default_->SendOutgoingData(lvx_test::Outgoing(
                    kVideoFrameKey, 97, 6000, kIdrAccessUnit, sizeof(kIdrAccessUnit))));
  // The roles are swapped: the newer child fails first and the older one succeeds, so the result
  // is 0 even though one child sent nothing.
  ASSERT_EQ(0, children_[0]->RegisterSendPayload("H264", 97, 90000, 1, 2000));
  ASSERT_EQ(0, children_[1]->DeRegisterSendPayload(97));
  EXPECT_EQ(0, default_->SendOutgoingData(lvx_test::Outgoing(
                   kVideoFrameKey, 97, 9000, kIdrAccessUnit, sizeof(kIdrAccessUnit))));
}

TEST_F(FanOutTest, SettingsReachEveryChild)
{
  const uint32_t csrcs[2] = {0x11, 0x22};
  // The settings are made on the default module, then read back from the concrete sender of each
  // child.
  EXPECT_EQ(0, default_->SetCSRCs(csrcs, 2));
  EXPECT_EQ(0, default_->SetFECCodeRate(10, 20, 30));
  EXPECT_EQ(0, default_->SetTargetMediaNum(4, 5, 6));
  EXPECT_EQ(0, default_->SetTargetMultiFrameNum(3));
  for (RtpRtcp *child : children_) {
    uint32_t got[kRtpCsrcSize] = {0};
    EXPECT_EQ(2, SenderOf(child)->CSRCs(got));
    EXPECT_EQ(0x22u, got[1]);
    uint8_t key = 0;
    uint8_t delta = 0;
    uint8_t nrd = 0;
    SenderOf(child)->GetFECCodeRate(kVieStatusCurrent, key, delta, nrd);
    EXPECT_EQ(10, key);
    // The first of the three numbers set above is the general value and the third the one for key
    // frames, so 4 and 6 are expected here.
    EXPECT_EQ(4, SenderOf(child)->GetTargetMediaNum());
    EXPECT_EQ(6, SenderOf(child)->GetTargetMediaNumKeyFrm());
    EXPECT_EQ(3, SenderOf(child)->GetTargetMultiframeNum());
  }
  uint32_t own[kRtpCsrcSize] = {0};
  EXPECT_EQ(0, SenderOf(default_)->CSRCs(own)) << "the default module's sender is not used";
}

TEST_F(FanOutTest, QueriesAnswerFromTheChildren)
{
  // The newest child is last in line for the socket query.
  transports_[0].unsent = 700;
  transports_[1].unsent = 900;
  EXPECT_EQ(700, default_->GetSocketUnsentDataLen());
  // A module with neither children nor a transport has nobody to ask and returns -1.
  RtpRtcp *alone = Make(20);
  EXPECT_EQ(-1, alone->GetSocketUnsentDataLen());

  // Never above 1952, whatever the senders allow.
  for (RtpRtcp *module : {default_, children_[0], children_[1]}) {
    ASSERT_EQ(0, SenderOf(module)->SetMaxPayloadLength(2000, 28));
  }
  EXPECT_EQ(1952, default_->MaxDataPayloadLength());
  // Lowering the limit of one child lowers the answer of the default module, because a frame is
  // handed to both children and has to fit the smaller limit.
  ASSERT_EQ(0, SenderOf(children_[1])->SetMaxPayloadLength(1000, 28));
  EXPECT_EQ(SenderOf(children_[1])->MaxDataPayloadLength(), default_->MaxDataPayloadLength());

  // One child with FEC on turns the answer on; the payload types are the
  // default module's own.
  ASSERT_EQ(0, SenderOf(default_)->SetGenericFECStatus(0, 100, 101));
  bool enable = false;
  uint8_t red = 0;
  uint8_t fec = 0;
  EXPECT_EQ(0, default_->GenericFECStatus(enable, red, fec));
  EXPECT_FALSE(enable);
  ASSERT_EQ(0, SenderOf(children_[0])->SetGenericFECStatus(1, 120, 121));
  EXPECT_EQ(0, default_->GenericFECStatus(enable, red, fec));
  EXPECT_TRUE(enable);
  EXPECT_EQ(100, red);
  EXPECT_EQ(101, fec);

  EXPECT_TRUE(default_->SendingMedia());
  // The older child is still sending media, yet the answer turns false: the states of the children
  // are not combined.
  SenderOf(children_[1])->SetSendingMediaStatus(0);
  EXPECT_FALSE(default_->SendingMedia()) << "the newest child answers";
}

TEST_F(ModuleTest, RtcpModeFollowsTheLinks)
{
  RtpRtcp *encode = Make(1);
  EXPECT_EQ(kRtcpOff, encode->RTCP());
  Flush();
  EXPECT_EQ(1, sink_.Count("Rtcp is Off"));

  ASSERT_EQ(0, encode->SetRTCPStatus(kRtcpCompound));
  EXPECT_EQ(kRtcpCompound, encode->RTCP());

  // A decode module that borrowed the encode module's senders reports their mode.
  RtpRtcp *decode = Make(0x10002);
  // Both senders are borrowed, and after they are given back below, the decode module reports its
  // own mode again, which is off.
  ASSERT_EQ(0, decode->RegisterRtpSender(encode->GetRtpSender()));
  ASSERT_EQ(0, decode->RegisterRtcpSender(encode->GetRtcpSender()));
  EXPECT_EQ(kRtcpCompound, decode->RTCP());
  EXPECT_EQ(kRtcpCompound, decode->DecoderGetRTCPStatus());
  ASSERT_EQ(0, decode->DeregisterRtcpSender());
  ASSERT_EQ(0, decode->DeregisterRtpSender());
  EXPECT_EQ(kRtcpOff, decode->DecoderGetRTCPStatus());

  // The encode module hands its mode to a linked decode receiver and takes
  // it back on unlinking.
  RTCPReceiver *linked = RtcpReceiverOf(decode);
  // The link is made under channel 2 and the receiver takes over the compound mode at once. A
  // later change of the encode module's mode is passed on too, and unlinking sets the receiver
  // back to off.
  ASSERT_EQ(0, encode->RegisterRtcpReceiver(2, linked));
  EXPECT_EQ(kRtcpCompound, linked->Status());
  ASSERT_EQ(0, encode->SetRTCPStatus(kRtcpNonCompound));
  EXPECT_EQ(kRtcpNonCompound, linked->Status());
  EXPECT_EQ(kRtcpNonCompound, encode->RTCP());
  // Nothing is linked under channel 3. Together with the second removal of channel 2 and the RTP
  // receiver that was not linked, this makes the three traces counted at the end.
  EXPECT_EQ(-1, encode->DeregisterRtcpReceiver(3));
  ASSERT_EQ(0, encode->DeregisterRtcpReceiver(2));
  EXPECT_EQ(kRtcpOff, linked->Status());
  EXPECT_EQ(-1, encode->DeregisterRtcpReceiver(2));
  EXPECT_EQ(-1, encode->DeregisterRtpReceiver(2));
  Flush();
  EXPECT_EQ(3, sink_.Count("Could not found the receiver.channelId:", 0));
}

TEST_F(ModuleTest, SendingStatusAndSsrcReachBothSenders)
{
  RtpRtcp *module = Make();
  EXPECT_FALSE(module->Sending());
  EXPECT_EQ(0, module->SetSendingStatus(true));
  EXPECT_TRUE(module->Sending());
  // Setting the same status again is accepted and not treated as an error.
  EXPECT_EQ(0, module->SetSendingStatus(true)) << "already sending";
  // The SSRC is set while the module is sending and must read back unchanged.
  ASSERT_EQ(0, module->SetSSRC(0x12345678));
  EXPECT_EQ(0x12345678u, module->SSRC());
  EXPECT_EQ(0, module->SetSendingStatus(false));
  EXPECT_FALSE(module->Sending());
}
