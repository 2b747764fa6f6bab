// The network interface over one engine's shared data: which calls need Init,
// the channel lookup, and the channel's refusals turned into last errors.
#include <gtest/gtest.h>

#include <string.h>

#include <functional>
#include <string>
#include <vector>

#include "data_hook.h"
#include "manager_test_support.h"
#include "sender_transport.h"
#include "vie_base_impl.h"
#include "vie_channel.h"
#include "vie_channel_manager.h"
#include "vie_channel_observers.h"
#include "vie_network_impl.h"

namespace lvx_engine {
namespace {

// Both interfaces as the engine object holds them.
class NetworkEngine : public ViEBaseImpl, public ViENetworkImpl {
 public:
  using ViENetworkImpl::Release;

  // Reads the value from the channel itself, so that a test can see what an MTU change did. The id
  // must belong to an existing channel, as the lookup result is used at once.
  uint16_t MaxDataPayloadLength(int channelId)
  {
    ViEChannelManagerScoped cs(*_channelManager);
    return cs.Channel(channelId)->MaxDataPayloadLength();
  }
};

class NoHook : public DataHook {
 public:
  void OutputHookData(HookParams *) override {}
};

class NoObserver : public ViENetworkObserver {
 public:
  void PacketTimeout(int32_t, int32_t) override {}
};

// One row for each call that takes a channel id. The tests for a missing Init and for an unknown
// channel both walk the same rows, so a new row is covered by both.
struct ChannelCall {
  const char *name;
  // True if the call reports a missing Init; otherwise it goes on to the channel lookup, even
  // before Init.
  bool needsInit;
  bool hook;  // the hook rows trace their own texts
  std::function<int(ViENetwork &, int)> call;
};

// The rows keep references to the transport, hook and observer, so these must outlive the returned
// vector. The tests pass members of the fixture, which do.
std::vector<ChannelCall> ChannelCalls(Transport &transport, DataHook &hook,
                                      ViENetworkObserver &observer)
{
  // Being static, it can be used by lambdas that capture nothing, and it is still there when the
  // rows are called after this function has returned. The bytes not listed are zero.
  static const uint8_t kPacket[12] = {0x80, 96};
  // These two locals end with this function. GetSourceFilter's lambda therefore captures them by
  // value, and is mutable so that the call can write to its own copies.
  unsigned short port = 0;
  char address[64] = {};
  return {
      {"RegisterSendTransport", true, false,
       [&](ViENetwork &n, int c) { return n.RegisterSendTransport(c, &transport); }},
      {"DeregisterSendTransport", false, false,
       [](ViENetwork &n, int c) { return n.DeregisterSendTransport(c); }},
      {"ReceivedRTPPacket", true, false,
       [](ViENetwork &n, int c) { return n.ReceivedRTPPacket(c, kPacket, sizeof(kPacket)); }},
      {"ReceivedRTCPPacket", true, false,
       [](ViENetwork &n, int c) { return n.ReceivedRTCPPacket(c, kPacket, sizeof(kPacket)); }},
      {"SetSourceFilter", false, false,
       [](ViENetwork &n, int c) { return n.SetSourceFilter(c, 5000, 5001, "10.0.0.1", 0); }},
      {"GetSourceFilter", false, false,
       [=](ViENetwork &n, int c) mutable { return n.GetSourceFilter(c, port, port, address); }},
      {"SetMTU", false, false, [](ViENetwork &n, int c) { return n.SetMTU(c, 1500); }},
      {"SetPacketTimeoutNotification", false, false,
       [](ViENetwork &n, int c) { return n.SetPacketTimeoutNotification(c, 1, 10); }},
      {"RegisterObserver", false, false,
       [&](ViENetwork &n, int c) { return n.RegisterObserver(c, observer); }},
      {"DeregisterObserver", false, false,
       [](ViENetwork &n, int c) { return n.DeregisterObserver(c); }},
      {"SetPeriodicDeadOrAliveStatus", false, false,
       [](ViENetwork &n, int c) { return n.SetPeriodicDeadOrAliveStatus(c, 1, 5); }},
      {"SetReceiveType", true, false,
       [](ViENetwork &n, int c) { return n.SetReceiveType(c, kViEReceivePulled, nullptr); }},
      {"RegisterSendDataHook", true, true,
       [&](ViENetwork &n, int c) { return n.RegisterSendDataHook(c, hook); }},
      {"DeregisterSendDataHook", true, true,
       [](ViENetwork &n, int c) { return n.DeregisterSendDataHook(c); }},
      {"RegisterRecvDataHook", true, true,
       [&](ViENetwork &n, int c) { return n.RegisterRecvDataHook(c, hook); }},
      {"DeregisterRecvDataHook", false, true,
       [](ViENetwork &n, int c) { return n.DeregisterRecvDataHook(c); }},
      {"SetSendPreRecord", false, true,
       [&](ViENetwork &n, int c) { return n.SetSendPreRecord(c, &hook); }},
      {"SetRecvPreRecord", true, true,
       [&](ViENetwork &n, int c) { return n.SetRecvPreRecord(c, &hook); }},
  };
}

// One call of a sequence, with its result and the last error it leaves.
struct Step {
  const char *name;
  std::function<int()> call;
  int result;
  // The expected last error after this step; 0 also demands that no error of an earlier step is
  // still reported.
  int error;
};

class NetworkTest : public manager_test::RecordedTest {
 protected:
  // Runs the steps in order on the same engine, so each starts from the state its predecessors
  // left. A failed expectation does not stop the run, and the step's name is added to the message.
  void Run(const std::vector<Step> &steps)
  {
    for (const Step &step : steps) {
      SCOPED_TRACE(step.name);
      EXPECT_EQ(step.result, step.call());
      EXPECT_EQ(step.error, engine_.LastError());
    }
  }
  // Gives a test an initialised engine with one channel, its id in channel_. Tests of the state
  // before Init leave this call out.
  void Start()
  {
    ASSERT_EQ(0, engine_.Init());
    ASSERT_EQ(0, engine_.CreateChannel(channel_, kViEChannelRtpRtcp));
  }
  // The engine object inherits from two interfaces; handing it out as ViENetwork makes the tests
  // call through the interface under test.
  ViENetwork &Network()
  {
    return engine_;
  }

  NetworkEngine engine_;
  int channel_ = -1;
  lvx_test::SenderTransport transport_;
  NoHook hook_;
  NoObserver observer_;
};

TEST_F(NetworkTest, BeforeInitOnlyTheMarkedCallsReport12000)
{
  for (const ChannelCall &row : ChannelCalls(transport_, hook_, observer_)) {
    SCOPED_TRACE(row.name);
    ClearRecords();
    EXPECT_EQ(-1, row.call(Network(), 0));
    // Channel 0 does not exist yet, so a call without the Init check gets as far as the lookup and
    // reports 12500 instead of 12000.
    EXPECT_EQ(row.needsInit ? 12000 : 12500, engine_.LastError());
    if (row.needsInit) {
      // The two groups word the message differently: the other rows have a dash before it, which
      // the hook rows are not asked for.
      EXPECT_EQ(1, Traced(row.hook ? "ViE instance" : " - ViE instance"));
    }
  }
}

TEST_F(NetworkTest, UnknownChannelReports12500WithItsRowsText)
{
  Start();
  for (const ChannelCall &row : ChannelCalls(transport_, hook_, observer_)) {
    SCOPED_TRACE(row.name);
    ClearRecords();
    // Start created a single channel, so an id 7 above it finds nothing.
    EXPECT_EQ(-1, row.call(Network(), channel_ + 7));
    EXPECT_EQ(12500, engine_.LastError());
    const std::string notFound = row.hook
                                     ? "Channel(" + std::to_string(channel_ + 7) + ") doesn't exist"
                                     : " Channel doesn't exist";
    EXPECT_EQ(1, Traced(notFound));
  }
}

TEST_F(NetworkTest, MtuKeepsTheLow16BitsAndTheModuleRefusesAbove2000)
{
  Start();
  ASSERT_EQ(0, Network().SetMTU(channel_, 1400));
  // The reference for the check after the rows, taken with an MTU of 1400.
  const uint16_t payloadAt1400 = engine_.MaxDataPayloadLength(channel_);
  struct {
    unsigned mtu;
    int result;
    int error;
  } const rows[] = {{1500, 0, 0}, {2000, 0, 0}, {2001, -1, 12511}, {65536 + 1400, 0, 0}};
  for (const auto &row : rows) {
    SCOPED_TRACE(row.mtu);
    EXPECT_EQ(row.result, Network().SetMTU(channel_, row.mtu));
    EXPECT_EQ(row.error, engine_.LastError());
  }
  // Equal lengths show that 66936 was applied as 1400, and not merely accepted.
  EXPECT_EQ(payloadAt1400, engine_.MaxDataPayloadLength(channel_));
  ClearRecords();
  // 65536 + 2001 is cut to 2001 before the limit is checked, so it is refused and the trace names
  // the cut value.
  EXPECT_EQ(-1, Network().SetMTU(channel_, 65536 + 2001));
  EXPECT_EQ(1, Traced("SetMTU failed. mtu:2001"));
}

TEST_F(NetworkTest, TransportMovesOnlyWhileNotSending)
{
  Start();
  // Follows one channel from no transport through registered and sending to removed. A call that
  // does not fit the transport's state gives 12511, one made while sending 12503. Registering
  // while sending would be wrong on both counts and reports 12503, so the sending check comes
  // first.
  const std::vector<Step> steps = {
      {"deregister none", [&] { return Network().DeregisterSendTransport(channel_); }, -1, 12511},
      {"register", [&] { return Network().RegisterSendTransport(channel_, &transport_); }, 0, 0},
      {"register twice", [&] { return Network().RegisterSendTransport(channel_, &transport_); }, -1,
       12511},
      {"filter with a transport",
       [&] { return Network().SetSourceFilter(channel_, 1, 2, "10.0.0.1", 0); }, -1, 12511},
      {"start", [&] { return engine_.StartSend(channel_, kViEChannelRtpRtcp); }, 0, 0},
      {"register while sending",
       [&] { return Network().RegisterSendTransport(channel_, &transport_); }, -1, 12503},
      {"deregister while sending", [&] { return Network().DeregisterSendTransport(channel_); }, -1,
       12503},
      {"stop", [&] { return engine_.StopSend(channel_); }, 0, 0},
      // The transport registered before sending is still there to remove.
      {"deregister", [&] { return Network().DeregisterSendTransport(channel_); }, 0, 0},
  };
  Run(steps);
}

TEST_F(NetworkTest, ObserverMustBeThereToRemoveOrSampleDeadOrAlive)
{
  Start();
  // 12510 means that no observer is registered, 12509 that there is one already. The packet
  // time-out is accepted without an observer, unlike dead-or-alive sampling. Removing twice shows
  // that the first removal really emptied the place: the second gets the same answer as at the
  // start.
  const std::vector<Step> steps = {
      {"remove none", [&] { return Network().DeregisterObserver(channel_); }, -1, 12510},
      {"dead-or-alive without",
       [&] { return Network().SetPeriodicDeadOrAliveStatus(channel_, 1, 5); }, -1, 12510},
      {"time-out needs none",
       [&] { return Network().SetPacketTimeoutNotification(channel_, 1, 10); }, 0, 0},
      {"register", [&] { return Network().RegisterObserver(channel_, observer_); }, 0, 0},
      {"register twice", [&] { return Network().RegisterObserver(channel_, observer_); }, -1,
       12509},
      {"dead-or-alive", [&] { return Network().SetPeriodicDeadOrAliveStatus(channel_, 1, 5); }, 0,
       0},
      {"remove", [&] { return Network().DeregisterObserver(channel_); }, 0, 0},
      {"remove again", [&] { return Network().DeregisterObserver(channel_); }, -1, 12510},
  };
  Run(steps);
}

// The channel's receiver is never switched on here: its refusal comes back
// as it stands, with no last error of this interface.
TEST_F(NetworkTest, ReceivedPacketsGetTheReceiversAnswer)
{
  Start();
  // A 12-byte header and 4 bytes of payload. The packet is well formed, so the -1 comes from the
  // receiver's state and not from a short packet.
  const uint8_t rtp[16] = {0x80, 96, 0, 1, 0, 0, 0, 1, 0x0B, 0xAD, 0xCA, 0xFE, 0x65, 1, 2, 3};
  const uint8_t rtcp[8] = {0x80, 201, 0, 1, 0x0B, 0xAD, 0xCA, 0xFE};
  ClearRecords();
  EXPECT_EQ(-1, Network().ReceivedRTPPacket(channel_, rtp, sizeof(rtp)));
  EXPECT_EQ(-1, Network().ReceivedRTCPPacket(channel_, rtcp, sizeof(rtcp)));
  EXPECT_EQ(0, engine_.LastError());
  // One trace for the RTP packet and one for the RTCP packet: both calls got as far as the
  // channel's receiver.
  EXPECT_EQ(2, Traced("_receiving is null"));
}

TEST_F(NetworkTest, HooksAndReceiveTypeGetTheChannelsAnswer)
{
  Start();
  EXPECT_EQ(0, Network().RegisterSendDataHook(channel_, hook_));
  EXPECT_EQ(0, Network().RegisterRecvDataHook(channel_, hook_));
  EXPECT_EQ(0, Network().SetSendPreRecord(channel_, &hook_));
  EXPECT_EQ(0, Network().SetRecvPreRecord(channel_, &hook_));
  // The pre-record hooks have no call of their own for removal; passing null is accepted in its
  // place.
  EXPECT_EQ(0, Network().SetSendPreRecord(channel_, nullptr));
  EXPECT_EQ(0, Network().SetRecvPreRecord(channel_, nullptr));
  EXPECT_EQ(0, Network().DeregisterSendDataHook(channel_));
  EXPECT_EQ(0, Network().DeregisterRecvDataHook(channel_));
  EXPECT_EQ(0, Network().SetReceiveType(channel_, kViEReceivePulled, nullptr));
  EXPECT_EQ(0, engine_.LastError());
}

TEST_F(NetworkTest, LocalAddressQueriesLeaveTheBuffersAlone)
{
  char address[64];
  char addresses[3][64];
  // Known fill bytes make a write to either buffer visible. The queries return 0 although they
  // deliver no address, so a caller cannot tell this from the result.
  memset(address, 'x', sizeof(address));
  memset(addresses, 'y', sizeof(addresses));
  EXPECT_EQ(0, Network().GetLocalIP(address, 0));
  EXPECT_EQ(0, Network().GetLocalIPs(addresses, 3));
  for (char c : address) {
    EXPECT_EQ('x', c);
  }
  for (const auto &entry : addresses) {
    for (char c : entry) {
      EXPECT_EQ('y', c);
    }
  }
}

TEST_F(NetworkTest, ReleasedMoreOftenThanFetchedReports12003)
{
  // No interface was fetched from this engine, so the first Release is already one too many. It
  // must be refused with an error rather than counted.
  EXPECT_EQ(-1, engine_.Release());
  EXPECT_EQ(12003, engine_.LastError());
  EXPECT_EQ(1, Traced("ViENetwork release too many times"));
}

}  // namespace
}  // namespace lvx_engine
