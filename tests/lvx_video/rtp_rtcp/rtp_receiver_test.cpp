// The RTP receiver's payload registry, in-order rule, callbacks, retransmission
// test and time-outs.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "receiver_fixture.h"
#include "rtp_rtcp.h"

namespace lvx_test {
namespace {

using lvx_engine::RTPReceiver;

// One registration and the state it must leave. The steps of a sequence run on the same receiver,
// so each starts from the entries the previous one left.
struct RegistryStep {
  const char *name;
  int8_t payloadType;
  uint32_t rate;
  int32_t result;
  std::vector<int> registered;  // every type registered after the step
  const char *trace;            // a record the step writes, or null
};

class RegistryTest : public ReceiverTest,
                     public ::testing::WithParamInterface<std::vector<RegistryStep>> {};

// Runs a sequence step by step and compares the whole registry after each, so an entry dropped or
// kept by mistake shows up at the step that caused it.
TEST_P(RegistryTest, KeepsTheEntriesEachRegistrationLeaves)
{
  for (const RegistryStep &step : GetParam()) {
    // Earlier records are dropped here, so the count of 1 below belongs to this step alone.
    Flush();
    sink_.Clear();
    EXPECT_EQ(step.result,
              receiver_->RegisterReceivePayload(step.name, step.payloadType, 90000, 1, step.rate))
        << (step.name != nullptr ? step.name : "null");
    // An RTP payload type has 7 bits, so this covers each possible value, including those that
    // must be absent.
    for (int pt = 0; pt < 128; ++pt) {
      const bool expected =
          std::find(step.registered.begin(), step.registered.end(), pt) != step.registered.end();
      EXPECT_EQ(expected ? 1 : 0, receiver_->RegisteredRecePT(static_cast<int8_t>(pt))) << pt;
    }
    if (step.trace != nullptr) {
      EXPECT_EQ(1, Traced(step.trace)) << step.trace;
    }
  }
}

// Names are compared without regard to case: "RED" replaces "red", and "h264" under type 96 is an
// update even with another rate. A refused registration leaves the earlier entries as they were,
// which is why "I420" still ends with {96}.
INSTANTIATE_TEST_SUITE_P(
    Sequences, RegistryTest,
    ::testing::Values(
        // Kept as built: any registration other than "red" drops the "ULPFEC" entries.
        std::vector<RegistryStep>{{"H264", 96, 0, 0, {96}, nullptr},
                                  {"ULPFEC", 98, 0, 0, {96, 98}, nullptr},
                                  {"H264", 97, 0, 0, {96, 97}, nullptr}},
        // "red" replaces "red" and leaves the FEC entry alone.
        std::vector<RegistryStep>{{"ULPFEC", 98, 0, 0, {98}, nullptr},
                                  {"red", 100, 0, 0, {98, 100}, nullptr},
                                  {"RED", 101, 0, 0, {98, 101}, nullptr}},
        // The same name again updates; another name under a taken type fails.
        std::vector<RegistryStep>{
            {"H264", 96, 500, 0, {96}, nullptr},
            {"h264", 96, 900, 0, {96}, nullptr},
            {"I420", 96, 0, -1, {96}, "I420 invalid argument payloadType:96 already registered"}},
        // Names the depacketiser does not know, a null name and one too long.
        std::vector<RegistryStep>{
            {"VP8", 96, 0, -1, {}, "failed to register payload"},
            {nullptr, 96, 0, -1, {}, "invalid argument:payloadName == NULL"},
            {"H265", 99, 0, 0, {99}, "payloadName:H265 payloadType:99 frequency:90000"}}));

// With no "red" entry the type reads -1. The second registration replaces the first, so 101 is
// returned and not 100.
TEST_F(ReceiverTest, RedTypeFollowsTheLastRedRegistration)
{
  EXPECT_EQ(-1, receiver_->REDPayloadType());
  ASSERT_EQ(0, receiver_->RegisterReceivePayload("red", 100, 90000, 1, 0));
  ASSERT_EQ(0, receiver_->RegisterReceivePayload("red", 101, 90000, 1, 0));
  EXPECT_EQ(101, receiver_->REDPayloadType());
}

TEST_F(ReceiverTest, LooksUpPayloadsByNameAndType)
{
  ASSERT_EQ(0, receiver_->RegisterReceivePayload("H264", 96, 90000, 1, 0));
  ASSERT_EQ(0, receiver_->RegisterReceivePayload("ULPFEC", 98, 90000, 1, 0));
  struct {
    const char *name;
    int32_t result;
    // The whole name must match, in either case: "H26" is only a prefix and "H2644" has one
    // character too many, so both miss.
    int8_t type;
  } const byName[] = {{"h264", 0, 96}, {"ulpfec", 0, 98}, {"H26", -1, 0}, {"H2644", -1, 0}};
  for (const auto &c : byName) {
    int8_t type = 0;
    EXPECT_EQ(c.result, receiver_->ReceivePayloadType(c.name, 90000, 1, &type, 0)) << c.name;
    // The type is compared only after a hit, as a miss promises nothing about the output.
    if (c.result == 0) {
      EXPECT_EQ(c.type, type) << c.name;
    }
  }
  EXPECT_EQ(-1, receiver_->ReceivePayloadType("H264", 90000, 1, nullptr, 0));

  char name[36] = {0};
  uint32_t frequency = 0;
  uint8_t channels = 0;
  // Starts at 7 so that the 0 checked below must have been written by the call.
  uint32_t rate = 7;
  ASSERT_EQ(0, receiver_->ReceivePayload(96, name, &frequency, &channels, &rate));
  EXPECT_STREQ("H264", name);
  EXPECT_EQ(90000u, frequency);
  EXPECT_EQ(1, channels);
  EXPECT_EQ(0u, rate);
  EXPECT_EQ(-1, receiver_->ReceivePayload(97, name, &frequency, &channels, &rate));

  // The depacketiser's look-up gets a copy that outlives a deregistration.
  lvx_engine::ModuleRTPUtility::Payload *entry = nullptr;
  ASSERT_EQ(0, receiver_->PayloadTypeToPayload(96, entry));
  ASSERT_NE(nullptr, entry);
  EXPECT_EQ(0, receiver_->DeRegisterReceivePayload(96));
  // The entry is already gone, so removing it a second time fails.
  EXPECT_EQ(-1, receiver_->DeRegisterReceivePayload(96));
  // Reads the copy after its registry entry was removed; a pointer into the registry would be
  // dangling here.
  EXPECT_STREQ("H264", entry->name);
  EXPECT_EQ(lvx_engine::kRtpH264Video, entry->codecType);
  EXPECT_EQ(-1, receiver_->PayloadTypeToPayload(96, entry));
  EXPECT_EQ(1, Traced("Not found item. payloadType:96"));
  // Type 97 was asked for once, in the look-up above that failed.
  EXPECT_EQ(1, Traced("Not found item. payloadType:97"));
  EXPECT_EQ(1, Traced("failed to find payloadType:96"));

  ASSERT_EQ(0, receiver_->Init());
  // Type 98 was still registered up to this point, so its absence shows that Init() empties the
  // registry.
  EXPECT_EQ(0, receiver_->RegisteredRecePT(98));
}

// The remote payload needs two things: a packet whose type was noted, and a registry entry for
// that type. The test removes each condition in turn and expects a different trace for each.
TEST_F(ReceiverTest, RemotePayloadFollowsTheLastReceivedType)
{
  char name[36] = {0};
  int8_t type = 0;
  uint32_t frequency = 0;
  uint8_t channels = 0;
  EXPECT_EQ(-1, receiver_->RemotePayload(name, &type, &frequency, &channels));
  EXPECT_EQ(-1, receiver_->RemotePayloadType(&type));
  // Neither call had a packet to go by, and each writes its own record.
  EXPECT_EQ(2, Traced("invalid state"));

  ASSERT_EQ(0, receiver_->RegisterReceivePayload("H264", 96, 90000, 1, 800000));
  Feed(10, 3000);
  ASSERT_EQ(0, receiver_->RemotePayload(name, &type, &frequency, &channels));
  EXPECT_STREQ("H264", name);
  EXPECT_EQ(96, type);
  EXPECT_EQ(90000u, frequency);
  EXPECT_EQ(1, channels);
  EXPECT_EQ(lvx_engine::kRtpH264Video, receiver_->VideoCodecType());
  // This is the rate given when type 96 was registered, taken over when a packet of that type
  // arrived.
  EXPECT_EQ(800000u, receiver_->MaxConfiguredBitrate());

  ASSERT_EQ(0, receiver_->DeRegisterReceivePayload(96));
  Flush();
  sink_.Clear();
  // Type 96 was received but no longer has an entry, so the look-up fails with another record than
  // before the first packet.
  EXPECT_EQ(-1, receiver_->RemotePayloadType(&type));
  EXPECT_EQ(1, Traced("Failed."));
}

struct InOrderCase {
  uint16_t highest;
  uint16_t sequenceNumber;
  bool inOrder;
};

// A number up to 256 behind the highest is late, and one further back is taken as a restarted
// stream: 744 after 1000 is late, 743 is a new start. The wrap has its own rule near both ends.
// After 254, the number 65281 counts as late although it lies 509 back, while after 255 the same
// number counts as ahead.
TEST(RtpReceiverInOrder, FollowsTheWrapAndTheJumpBack)
{
  const InOrderCase cases[] = {
      {65530, 3, true},      // across the wrap
      {3, 65530, false},     // late, from before the wrap
      {1000, 700, true},     // a jump back of more than 256 is a new start
      {1000, 744, false},    // 256 back exactly is late
      {1000, 743, true},     //
      {1000, 1000, false},   // a duplicate
      {1000, 1001, true},    //
      {254, 65281, false},   // late across the wrap
      {255, 65281, true},    // far ahead, not across the wrap
      {65281, 254, true},    //
      {65280, 65000, true},  // 280 back
  };
  for (const InOrderCase &c : cases) {
    EXPECT_EQ(c.inOrder, RTPReceiver::InOrderPacket(c.highest, c.sequenceNumber))
        << c.highest << " then " << c.sequenceNumber;
  }
}

// Tells a late original from a retransmission by comparing the time since the last packet with the
// time the stamps and the round trip allow. The calls only ask: packet 1000 stays the last one
// received, so each row measures from it.
TEST_F(ReceiverTest, RetransmitOfOldPacketWeighsTheRoundTrip)
{
  Feed(1000, 90000);
  // In order: never a retransmission, the module is not asked.
  EXPECT_FALSE(receiver_->RetransmitOfOldPacket(1001, 93000));
  EXPECT_TRUE(module_.CallsOf("RTT").empty());

  // Late with no round-trip time known: a retransmission.
  EXPECT_TRUE(receiver_->RetransmitOfOldPacket(990, 90000 - 900));
  // The late packet is the first to ask the module for the round-trip time, and it asks for the
  // stream's own SSRC.
  ASSERT_EQ(1u, module_.CallsOf("RTT").size());
  EXPECT_EQ(kSsrc, module_.CallsOf("RTT")[0].args[0]);

  // minimum RTT 30 ms: late by more than (stamp difference) / 90 + 30 / 3 + 1.
  module_.minRtt = 30;
  // The limit is stampDiff / 90 + 11 ms and must be exceeded. At 0 ms, -990 gives a limit of 0 and
  // is not late enough, while -1080 gives -1 and is. With a stamp of +900 the limit is 21, so 12
  // ms passes as an original and 22 ms does not.
  struct {
    int64_t sinceLastMs;
    int32_t stampDiff;  // packet stamp - last stamp, 90 kHz
    bool retransmit;
  } const cases[] = {{0, -900, false}, {0, -990, false}, {0, -1080, true}, {11, 0, false},
                     {12, 0, true},    {12, 900, false}, {22, 900, true}};
  int64_t elapsed = 0;
  for (const auto &c : cases) {
    // The column holds the time since packet 1000, but the clock advances in steps, so only the
    // difference is added. The rows must therefore be in rising order of time.
    clock_.AdvanceMs(c.sinceLastMs - elapsed);
    elapsed = c.sinceLastMs;
    EXPECT_EQ(c.retransmit,
              receiver_->RetransmitOfOldPacket(990, static_cast<uint32_t>(90000 + c.stampDiff)))
        << c.sinceLastMs << " ms, " << c.stampDiff;
  }
  // A failed query traces its result and counts as no round-trip time.
  module_.result = -1;
  module_.minRtt = 0;
  EXPECT_TRUE(receiver_->RetransmitOfOldPacket(990, 90000));
  EXPECT_EQ(1, Traced("iRet -1"));
}

// Keeps what the receiver hands over, and returns a result the test can set to play a failing
// consumer.
class RecordingData : public lvx_engine::RtpData {
 public:
  int OnReceivedPayloadData(const unsigned char *data, unsigned short size,
                            const lvx_engine::LvxRTPHeader *header) override
  {
    // Copies the bytes, so the test can compare them after the call without relying on the
    // caller's buffer.
    payload.assign(data, data + size);
    sequenceNumber = header->header.sequenceNumber;
    return result;
  }
  int GetNackList(unsigned short *, unsigned short &size) override
  {
    size = 0;
    return 0;
  }
  std::vector<uint8_t> payload;
  uint16_t sequenceNumber = 0;
  int result = 0;
};

// Without a registered callback the payload is refused with -1. With one, bytes and header arrive
// unchanged and the callback's own result decides the outcome.
TEST_F(ReceiverTest, PayloadGoesToTheDataCallback)
{
  const uint8_t bytes[] = {0x65, 1, 2, 3};
  const lvx_engine::LvxRTPHeader h = Header(77, 3000);
  EXPECT_EQ(-1, receiver_->CallbackOfReceivedPayloadData(bytes, sizeof(bytes), &h));
  EXPECT_EQ(-1, receiver_->CallbackOfReceivedPayloadData(bytes, sizeof(bytes), nullptr));
  // Of the two failing calls above, only one writes this record.
  EXPECT_EQ(1, Traced("Failed."));

  RecordingData data;
  ASSERT_EQ(0, receiver_->RegisterIncomingDataCallback(&data));
  EXPECT_EQ(0, receiver_->CallbackOfReceivedPayloadData(bytes, sizeof(bytes), &h));
  EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + sizeof(bytes)), data.payload);
  EXPECT_EQ(77, data.sequenceNumber);
  // A failure in the consumer must come back to the caller and not be swallowed.
  data.result = -1;
  EXPECT_EQ(-1, receiver_->CallbackOfReceivedPayloadData(bytes, sizeof(bytes), &h));
  // The callback object is a local of this test while the receiver belongs to the fixture, so the
  // pointer is withdrawn before the object goes.
  receiver_->RegisterIncomingDataCallback(nullptr);
}

// Records each value it is given in order, and answers with a result the test chooses.
class NackSwitch : public lvx_engine::RtcpVideoCallback {
 public:
  int32_t SetNackStatusCallback(int32_t enable) override
  {
    calls.push_back(enable);
    return result;
  }
  std::vector<int32_t> calls;
  int32_t result = 0;
};

// Having no callback is not an error: the call returns 0 and leaves a trace. With one registered,
// its nonzero result is turned into -1.
TEST_F(ReceiverTest, NackSwitchReachesItsCallback)
{
  EXPECT_EQ(0, receiver_->SetNACKStatusCallback(1));
  NackSwitch nack;
  ASSERT_EQ(0, receiver_->RegisterSetNackStatusCallback(&nack));
  EXPECT_EQ(0, receiver_->SetNACKStatusCallback(1));
  nack.result = 3;
  // The callback answers 3, but the caller sees -1, so the original value does not get through.
  EXPECT_EQ(-1, receiver_->SetNACKStatusCallback(0));
  ASSERT_EQ(0, receiver_->DeregisterSetNackStatusCallback());
  EXPECT_EQ(0, receiver_->SetNACKStatusCallback(1));
  // The calls before registration and after deregistration are absent here; they account for the
  // two "_ptrCallback == NULL" records below.
  EXPECT_EQ((std::vector<int32_t>{1, 0}), nack.calls);
  EXPECT_EQ(2, Traced("_ptrCallback == NULL"));
  EXPECT_EQ(1, Traced("SetNackStatusCallback Failed. enable:0"));
}

TEST_F(ReceiverTest, StoresFilterModesAndNetworkType)
{
  uint32_t ssrc = 5;
  // With no filter set the query fails, so a caller must check the result before using the SSRC.
  EXPECT_EQ(-1, receiver_->SSRCFilter(ssrc));
  ASSERT_EQ(0, receiver_->SetSSRCFilter(true, 0xABCD));
  EXPECT_EQ(0, receiver_->SSRCFilter(ssrc));
  EXPECT_EQ(0xABCDu, ssrc);
  ASSERT_EQ(0, receiver_->SetSSRCFilter(false, 0xABCD));
  // Switching the filter off makes the query fail again, although the same SSRC was passed along.
  EXPECT_EQ(-1, receiver_->SSRCFilter(ssrc));

  EXPECT_EQ(0, receiver_->NACK());
  ASSERT_EQ(0, receiver_->SetNACKStatus(2));
  EXPECT_EQ(2, receiver_->NACK());
  EXPECT_EQ(0, receiver_->SetRtxMode(2));
  EXPECT_EQ(0, receiver_->SetNetworkType(1));
  EXPECT_EQ(0, receiver_->SetNetworkType(3));
  EXPECT_EQ(1, Traced("rtxMode:2"));
  // Type 1 sets the 3G flag in the trace and type 3 clears it.
  EXPECT_EQ(1, Traced("set net type 1 is3g net 1"));
  EXPECT_EQ(1, Traced("set net type 3 is3g net 0"));
}

// Follows the highest packet in order. The remote clock is estimated from that packet's stamp plus
// the time passed since it arrived, and this is impossible before the first packet.
TEST_F(ReceiverTest, TracksTheRemoteStream)
{
  uint32_t timestamp = 0;
  EXPECT_EQ(-1, receiver_->EstimatedRemoteTimeStamp(timestamp));
  EXPECT_EQ(0u, receiver_->SSRC());
  Feed(500, 123456);
  Feed(501, 126456, 33);
  EXPECT_EQ(kSsrc, receiver_->SSRC());
  EXPECT_EQ(501, receiver_->SequenceNumber());
  EXPECT_EQ(126456u, receiver_->TimeStamp());
  // A late packet moves neither.
  Feed(499, 120456, 5);
  EXPECT_EQ(501, receiver_->SequenceNumber());
  EXPECT_EQ(126456u, receiver_->TimeStamp());
  clock_.AdvanceMs(95);
  ASSERT_EQ(0, receiver_->EstimatedRemoteTimeStamp(timestamp));
  // The late packet came 5 ms after 501, and 95 more make 100 ms. At 90 ticks each that is 9000,
  // so about 135456 is expected; counting from the late packet would give less.
  EXPECT_NEAR(126456.0 + 100 * 90, static_cast<double>(timestamp), 1.0);
  uint32_t csrcs[lvx_engine::kRtpCsrcSize];
  EXPECT_EQ(0, receiver_->CSRCs(csrcs));
}

// This entry point logs the header and changes no counts, unlike the path Feed() takes. A null
// header is refused.
TEST_F(ReceiverTest, IncomingPacketOnlyTraces)
{
  const lvx_engine::LvxRTPHeader h = Header(4242, 0x1000);
  const uint8_t packet[12] = {0x80};
  EXPECT_EQ(0, receiver_->IncomingRTPPacket(&h, packet, sizeof(packet)));
  EXPECT_EQ(-1, receiver_->IncomingRTPPacket(nullptr, packet, sizeof(packet)));
  EXPECT_EQ(1, Traced("Incoming RTP Packet:sequenceNumber:4242 _receivedSeqFirst:0 "
                      "_receivedSeqMax:0 timestamp:0x1000 payloadType:96 "
                      "incomingRtpPacketLength:12"));
  uint8_t fraction = 0;
  uint32_t cumulative = 0;
  // Still fails as it does before any packet, which shows that the accepted call above was not
  // counted.
  EXPECT_EQ(-1, receiver_->Statistics(&fraction, &cumulative, nullptr, nullptr, nullptr, true));
}

// Silence is judged when PacketTimeout() is called, against the time of the last packet. One
// silence is reported once, and the next packet makes a new report possible.
TEST_F(ReceiverTest, PacketTimeoutFiresOnceAfterSilence)
{
  RecordingFeedback feedback;
  ASSERT_EQ(0, receiver_->RegisterIncomingRTPCallback(&feedback));
  ASSERT_EQ(0, receiver_->RegisterReceivePayload("H264", 96, 90000, 1, 0));

  // No time-out set: silence is never reported.
  Feed(1, 3000);
  clock_.AdvanceMs(60000);
  receiver_->PacketTimeout();
  EXPECT_EQ(0u, feedback.Timeouts());

  ASSERT_EQ(0, receiver_->SetPacketTimeout(1000));
  Feed(2, 6000);
  clock_.AdvanceMs(1000);
  receiver_->PacketTimeout();
  // Exactly 1000 ms is still within the limit; the report comes at 1001.
  EXPECT_EQ(0u, feedback.Timeouts());
  clock_.AdvanceMs(1);
  receiver_->PacketTimeout();
  ASSERT_EQ(1u, feedback.Timeouts());
  EXPECT_EQ(kId, feedback.timeouts[0]);
  int8_t type = 0;
  // The time-out also forgets the last received type. The "H264" entry was not removed, yet the
  // query fails until another packet comes.
  EXPECT_EQ(-1, receiver_->RemotePayloadType(&type));
  clock_.AdvanceMs(5000);
  receiver_->PacketTimeout();
  // Five more seconds of the same silence add no second report.
  EXPECT_EQ(1u, feedback.Timeouts());

  // A new packet arms it again.
  Feed(3, 9000);
  clock_.AdvanceMs(1001);
  receiver_->PacketTimeout();
  EXPECT_EQ(2u, feedback.Timeouts());
  // The feedback object is a local of this test, so it is detached before it goes out of scope.
  receiver_->RegisterIncomingRTPCallback(nullptr);
}

// The check needs somewhere to report to. Without a callback it leaves a trace and does nothing
// that the test can see.
TEST_F(ReceiverTest, DeadOrAliveNeedsTheStreamCallback)
{
  receiver_->ProcessDeadOrAlive(true, lvx_engine::ModuleRTPUtility::GetTimeInMS());
  EXPECT_EQ(1, Traced("_cbRtpFeedback == NULL"));
  RecordingFeedback feedback;
  ASSERT_EQ(0, receiver_->RegisterIncomingRTPCallback(&feedback));
  Feed(1, 3000);
  receiver_->ProcessDeadOrAlive(true, lvx_engine::ModuleRTPUtility::GetTimeInMS());
  // The count is still 1 from the first call, so the second one found the callback.
  EXPECT_EQ(1, Traced("_cbRtpFeedback == NULL"));
  receiver_->RegisterIncomingRTPCallback(nullptr);
}

// The receiver stores this flag for others to set and read. It begins at 0, and reading it does
// not clear it, so whoever sets it to 1 must also see that it is set back.
TEST_F(ReceiverTest, IdrFlagIsTheDepacketisers)
{
  EXPECT_EQ(0, receiver_->GetIsIDRCome());
  receiver_->SetIsIDRComedFlag(1);
  EXPECT_EQ(1, receiver_->GetIsIDRCome());
  receiver_->SetIsIDRComedFlag(0);
  EXPECT_EQ(0, receiver_->GetIsIDRCome());
}

}  // namespace
}  // namespace lvx_test
