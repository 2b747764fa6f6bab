// The channel's receive side on real modules: observer registration rules,
// the packet time-out flag, the relays with their id check, dead-or-alive and
// the observer swaps against callbacks from other threads.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "channel_feedback_fixture.h"
#include "vie_channel_observers.h"
#include "vie_encoder.h"
#include "vie_trace.h"

namespace lvx_engine {
namespace {

using lvx_test::ChannelFeedbackTest;
using lvx_test::kFeedbackChannelId;
using lvx_test::kFeedbackEngineId;

// Keeps every call; retired observers must never be called again.
class Recorder : public ViERTPObserver, public ViERTCPObserver, public ViENetworkObserver {
 public:
  void IncomingSSRCChanged(int32_t channel, uint32_t SSRC) override
  {
    Note();
    // Widened to 64 bits so that an SSRC above the signed 32-bit range stays positive.
    calls.push_back({channel, static_cast<int64_t>(SSRC)});
  }
  void IncomingCSRCChanged(int32_t channel, uint32_t CSRC, int32_t added) override
  {
    Note();
    // Packs both arguments into one number: CSRC 77 with added 1 becomes 771.
    calls.push_back({channel, static_cast<int64_t>(CSRC) * 10 + added});
  }
  void OnApplicationDataReceived(int32_t channel, uint8_t subType, uint32_t name,
                                 const uint8_t *data, uint16_t length) override
  {
    Note();
    // Folds the arguments into one sum, so a wrong one shows: subtype 3, name 40, first byte 5 and
    // length 4 give 3000 + 40 + 5 + 4 = 3049. Reads data[0], so data must not be empty.
    calls.push_back({channel, subType * 1000 + name + data[0] + length});
  }
  void PacketTimeout(int32_t channel, int32_t packetsArriving) override
  {
    Note();
    calls.push_back({channel, packetsArriving});
  }
  void Note()
  {
    // A test sets retired once the observer's removal has returned, so a call that finds it set
    // came too late. The flag stays set, which lets the test check it at the end.
    if (retired.load()) {
      calledAfterRetired = true;
    }
    ++count;
  }

  struct Call {
    int32_t channel;
    int64_t value;
    bool operator==(const Call &o) const
    {
      return channel == o.channel && value == o.value;
    }
  };
  // Has no lock of its own: read it on the thread that makes the callbacks, or after that thread
  // was joined.
  std::vector<Call> calls;
  std::atomic<bool> retired{false};
  std::atomic<bool> calledAfterRetired{false};
  std::atomic<int> count{0};
};

TEST_F(ChannelFeedbackTest, ObserverRegistrationRules)
{
  using Register = int32_t (*)(ViEChannel &, Recorder *);
  // Lambdas without captures convert to the one function pointer type, so the three registrations
  // run through the same steps.
  const struct {
    const char *name;
    Register reg;
  } kinds[] = {
      {"rtp", [](ViEChannel &c, Recorder *o) { return c.RegisterRtpObserver(o); }},
      {"rtcp", [](ViEChannel &c, Recorder *o) { return c.RegisterRtcpObserver(o); }},
      {"network", [](ViEChannel &c, Recorder *o) { return c.RegisterNetworkObserver(o); }},
  };
  for (const auto &kind : kinds) {
    SCOPED_TRACE(kind.name);
    // Each kind counts its records from zero; without this the second kind would also count those
    // of the first.
    sink_.Clear();
    Recorder first;
    Recorder second;
    EXPECT_EQ(-1, kind.reg(*channel_, nullptr));
    EXPECT_EQ(1, Logged("no observer added"));
    EXPECT_EQ(0, kind.reg(*channel_, &first));
    // A second observer is refused while one is held; replacing it takes a removal with null
    // first.
    EXPECT_EQ(-1, kind.reg(*channel_, &second));
    EXPECT_EQ(1, Logged("observer alread added"));
    // Removing the held observer succeeds, whereas null with none held was refused above. It also
    // keeps the channel from pointing at first, which ends with this round.
    EXPECT_EQ(0, kind.reg(*channel_, nullptr));
    EXPECT_EQ(1, Logged("observer removed"));
  }
}

TEST_F(ChannelFeedbackTest, NetworkObserverRegisteredFollowsTheRegistration)
{
  Recorder observer;
  EXPECT_FALSE(channel_->NetworkObserverRegistered());
  ASSERT_EQ(0, channel_->RegisterNetworkObserver(&observer));
  EXPECT_TRUE(channel_->NetworkObserverRegistered());
}

TEST_F(ChannelFeedbackTest, TimeOutWithoutExternalTransportChangesNothing)
{
  Recorder observer;
  ASSERT_EQ(0, channel_->RegisterNetworkObserver(&observer));
  // An observer is registered but no send transport is, and that alone keeps both events from
  // reaching it.
  channel_->OnPacketTimeout(kFeedbackChannelId);
  channel_->OnReceivedPacket(kFeedbackChannelId, kPacketRtp);
  EXPECT_TRUE(observer.calls.empty());
}

TEST_F(ChannelFeedbackTest, OnlyRtpEndsATimeOut)
{
  Recorder observer;
  ASSERT_EQ(0, channel_->RegisterNetworkObserver(&observer));
  ASSERT_EQ(0, channel_->RegisterSendTransport(&transport_));
  // No time-out is pending yet, so this packet reports nothing.
  channel_->OnReceivedPacket(kFeedbackChannelId, kPacketRtp);
  EXPECT_TRUE(observer.calls.empty());
  channel_->OnPacketTimeout(kFeedbackChannelId);
  channel_->OnReceivedPacket(kFeedbackChannelId, kPacketRtcp);
  channel_->OnReceivedPacket(kFeedbackChannelId, kPacketRtp);
  channel_->OnReceivedPacket(kFeedbackChannelId, kPacketRtp);
  // The time-out gives 0, the RTCP packet nothing, the first RTP packet 1, and the second RTP
  // packet nothing because the time-out has already ended.
  const std::vector<Recorder::Call> expected = {{kFeedbackChannelId, 0}, {kFeedbackChannelId, 1}};
  EXPECT_EQ(expected, observer.calls);
}

TEST_F(ChannelFeedbackTest, RelaysCheckTheLowHalfOfTheId)
{
  Recorder observer;
  ASSERT_EQ(0, channel_->RegisterRtpObserver(&observer));
  ASSERT_EQ(0, channel_->RegisterRtcpObserver(&observer));
  const uint8_t data[] = {5, 6, 7, 8};
  // The second id is 589831, with 9 in the upper 16 bits and 7 in the lower. Both ids are
  // accepted, and the observer is told channel 7 either way.
  const int ownIds[] = {kFeedbackChannelId, (9 << 16) + kFeedbackChannelId};
  for (int id : ownIds) {
    observer.calls.clear();
    channel_->OnIncomingSSRCChanged(id, 0x1234);
    channel_->OnIncomingCSRCChanged(id, 77, 1);
    channel_->OnApplicationDataReceived(id, 3, 40, 4, data);
    const std::vector<Recorder::Call> expected = {
        {kFeedbackChannelId, 0x1234}, {kFeedbackChannelId, 771}, {kFeedbackChannelId, 3049}};
    EXPECT_EQ(expected, observer.calls) << id;
  }
  observer.calls.clear();
  // This is 458760: the channel's number sits in the upper half and 8 in the lower. A check of the
  // wrong half would let it through.
  const int otherId = (kFeedbackChannelId << 16) + kFeedbackChannelId + 1;
  channel_->OnIncomingSSRCChanged(otherId, 0x1234);
  channel_->OnIncomingCSRCChanged(otherId, 77, 1);
  channel_->OnApplicationDataReceived(otherId, 3, 40, 4, data);
  EXPECT_TRUE(observer.calls.empty());
  // Three refused relays leave three records: two with this wording and one with the number
  // straight after "incorrect".
  EXPECT_EQ(2, Logged("incorrect id: "));
  EXPECT_EQ(1, Logged(("incorrect " + std::to_string(otherId)).c_str()));
}

TEST_F(ChannelFeedbackTest, DeadOrAliveNeedsAnObserverAndOffKeepsTheSampleTime)
{
  EXPECT_EQ(-1, channel_->SetPeriodicDeadOrAliveStatus(1, 3));
  EXPECT_EQ(1, Logged("no observer added"));
  Recorder observer;
  ASSERT_EQ(0, channel_->RegisterNetworkObserver(&observer));
  ASSERT_EQ(0, channel_->SetPeriodicDeadOrAliveStatus(1, 3));
  ASSERT_EQ(0, channel_->SetPeriodicDeadOrAliveStatus(0, 7));
  // Both start values differ from the expected ones, so a query that wrote nothing would be
  // noticed.
  bool enable = true;
  uint8_t sampleTime = 0;
  ASSERT_EQ(0, Module().PeriodicDeadOrAliveStatus(enable, sampleTime));
  EXPECT_FALSE(enable);
  // The 7 passed along with switching off is ignored; the 3 from switching on remains.
  EXPECT_EQ(3, sampleTime);
}

// The channel only stores this observer, so any address stands in for one.
TEST_F(ChannelFeedbackTest, NetQualityObserverIsReplacedOrClearedWithAWarning)
{
  // Two elements give two distinct addresses, needed to tell a replacement from a first
  // registration.
  int stand[2];
  auto *first = reinterpret_cast<ViENetQualityChange *>(&stand[0]);
  auto *second = reinterpret_cast<ViENetQualityChange *>(&stand[1]);
  EXPECT_EQ(0, channel_->RegisterNetQualityChg(nullptr));
  EXPECT_EQ(1, Logged("no netQualityChange added before"));
  EXPECT_EQ(0, channel_->RegisterNetQualityChg(first));
  EXPECT_EQ(0, Logged("alread added, recover it"));
  EXPECT_EQ(0, channel_->RegisterNetQualityChg(second));
  EXPECT_EQ(1, Logged("alread added, recover it"));
  EXPECT_EQ(0, channel_->RegisterNetQualityChg(nullptr));
  // Counts run over the whole test, so still 1 means that clearing a held observer added no such
  // record; the one counted comes from the first call.
  EXPECT_EQ(1, Logged("no netQualityChange added before"));
}

TEST_F(ChannelFeedbackTest, NetQualityParametersNeedARecord)
{
  EXPECT_EQ(-1, channel_->SetNetQualityParam(nullptr));
  EXPECT_EQ(1, Logged("no net-quality parameters"));
  uint32_t record[5] = {3, 0, 0, 7, 9};
  EXPECT_EQ(0, channel_->SetNetQualityParam(reinterpret_cast<LVX_V_NET_QUALITY_CHANGE *>(record)));
}

// A peer's RTCP sender stands in for the one the channel reaches the peer by.
class FirTransport : public lvx_test::SenderTransport {
 public:
  int SendFir() override
  {
    // The test picks the answer through result, and calls shows that the transport was asked at
    // all.
    ++calls;
    return result;
  }
  int result = 0;
  int calls = 0;
};

TEST_F(ChannelFeedbackTest, ForceIdrRequestAsksTheCodingModuleOnlyWhenNoRequestWasSent)
{
  struct ModuleDeleter {
    void operator()(RtpRtcp *module) const
    {
      RtpRtcp::DestroyRtpRtcp(module);
    }
  };
  // The module comes from a static create function and must go back through the matching destroy
  // function, hence the deleter.
  std::unique_ptr<RtpRtcp, ModuleDeleter> peer(RtpRtcp::CreateRtpRtcp(ViEId(9, 1), 0, 0));
  FirTransport fir;
  ASSERT_EQ(0, peer->RegisterSendTransport(&fir));
  ASSERT_EQ(0, channel_->RegisterRtcpSender(peer->GetRtcpSender()));
  // With 1 the request counts as sent and the coding module is left alone; with 0 it is asked,
  // which leaves one frame-type record.
  for (int sent : {1, 0}) {
    SCOPED_TRACE(sent);
    fir.result = sent;
    sink_.Clear();
    channel_->ForceIdrRequest();
    Flush();
    // The coding module's request comes back as the channel's frame-type request.
    EXPECT_EQ(sent == 0 ? 1 : 0, sink_.Count("(frameType: "));
  }
  // The transport is tried in both rounds, so the coding module is a fallback and not a
  // replacement.
  EXPECT_EQ(2, fir.calls);
  // The sender belongs to peer, a local of this test, while the channel lives on until TearDown;
  // the channel has to let go of it first.
  channel_->DeregisterRtcpSender();
}

TEST_F(ChannelFeedbackTest, KeyAndReferenceRequestsNeedTheSendEncoder)
{
  EXPECT_EQ(-1, channel_->RequestKeyFrame());
  EXPECT_EQ(-1, channel_->RequestRefFrame(3));
  // The static callbacks get the channel as an argument. Here the channel is there but has no
  // encoder; in the next line the channel itself is null, and both give -1.
  EXPECT_EQ(-1, ViEChannel::CbRequestKeyFrame(channel_.get()));
  EXPECT_EQ(-1, ViEChannel::CbRequestRefFrame(nullptr, 3));

  ViEEncoder encoder(kFeedbackEngineId, kFeedbackChannelId, 1, *processThread_);
  ASSERT_EQ(0, channel_->RegisterSendEncoder(&encoder));
  // The channel answers what the encoder answers.
  EXPECT_EQ(encoder.SendKeyFrame(), channel_->RequestKeyFrame());
  EXPECT_EQ(encoder.SendKeyFrame(), ViEChannel::CbRequestKeyFrame(channel_.get()));
  EXPECT_EQ(0, channel_->RequestRefFrame(3));
  EXPECT_EQ(0, ViEChannel::CbRequestRefFrame(channel_.get(), 3));
  // The encoder is a local and ends before the channel, so it must be unregistered here. The
  // request after it fails again, as it did at the start.
  ASSERT_EQ(0, channel_->RegisterSendEncoder(nullptr));
  EXPECT_EQ(-1, channel_->RequestKeyFrame());
}

// Removing an observer while the process thread's callbacks run: once the
// registration returns, the old observer is never called again.
TEST_F(ChannelFeedbackTest, ObserverSwapsAgainstCallbacksFromAnotherThread)
{
  Recorder observers[2];
  std::atomic<bool> stop{false};
  std::thread callbacks([&] {
    while (!stop.load()) {
      channel_->OnIncomingSSRCChanged(kFeedbackChannelId, 1);
      channel_->OnPacketTimeout(kFeedbackChannelId);
      channel_->OnReceivedPacket(kFeedbackChannelId, kPacketRtp);
    }
  });
  // Until this returns, the time-out and packet callbacks already running have no transport and
  // reach no network observer.
  ASSERT_EQ(0, channel_->RegisterSendTransport(&transport_));
  for (int round = 0; round < 200; ++round) {
    // The two take turns, so while one is registered the other is retired from the second round
    // on, and a call to an observer kept too long is caught.
    Recorder &observer = observers[round % 2];
    // Cleared before registering, since a rightful call could otherwise arrive while the flag from
    // an earlier round is still set.
    observer.retired = false;
    ASSERT_EQ(0, channel_->RegisterRtpObserver(&observer));
    ASSERT_EQ(0, channel_->RegisterNetworkObserver(&observer));
    ASSERT_EQ(0, channel_->RegisterRtpObserver(nullptr));
    ASSERT_EQ(0, channel_->RegisterNetworkObserver(nullptr));
    // Set only after both removals returned; set any earlier, a call that is still allowed would
    // count as late.
    observer.retired = true;
  }
  stop = true;
  // The thread uses stop and, through the channel, the observers, so it has to end before the
  // flags are judged and these locals go.
  callbacks.join();
  EXPECT_FALSE(observers[0].calledAfterRetired.load());
  EXPECT_FALSE(observers[1].calledAfterRetired.load());
}

}  // namespace
}  // namespace lvx_engine
