// The sender as the channel's transport: registration, hand-off and its
// bounds, the stream statistics lines, the send hooks and the packet dump.
#include <gtest/gtest.h>
#include <string.h>

#include <string>

#include "../trace_sink.h"
#include "../video_coding/fake_clock.h"
#include "data_hook.h"
#include "rtp_rtcp.h"
#include "sender_fixture.h"
#include "sender_transport.h"
#include "../test_dir.h"
#include "test_support.h"
#include "vie_sender.h"

namespace lvx_engine {
namespace {

using lvx_test::Bytes;
using lvx_test::RtcpSenderReport;
using lvx_test::RtpPacket;
using lvx_test::SenderTransport;

// Passes packets straight to SendPacket and SendRTCPPacket and checks the result, the bytes a
// recording transport received and the lines in the log. The sender carries sequence, timing and
// window state from one packet to the next, so the table tests for gaps, jitter and hooks build a
// new sender and transport for each case. The log sink is cleared where a count must belong to one
// case or one call. Time moves only when a test advances the fake clock, which makes the limits in
// milliseconds exact.
class SenderTest : public SenderFixture {};

TEST_F(SenderTest, HandsPacketsUnchangedToTheTransportWithTheChannelId)
{
  const Bytes rtp = RtpPacket(5, 900);
  const Bytes rtcp = RtcpSenderReport();
  EXPECT_EQ(Send(rtp), 100);
  EXPECT_EQ(SendRtcp(rtcp), 28);
  ASSERT_EQ(transport_.Rtp().size(), 1u);
  EXPECT_EQ(transport_.Rtp()[0], rtp);
  ASSERT_EQ(transport_.Rtcp().size(), 1u);
  EXPECT_EQ(transport_.Rtcp()[0], rtcp);
  EXPECT_EQ(transport_.Channels(), (std::vector<int>{kChannel, kChannel}));
  // Both figures depend on a registered transport: after deregistration the next test reads 0 from
  // each.
  EXPECT_EQ(sender_.GetSocketUnsentDataLen(), 321);
  EXPECT_EQ(sender_.GetUnsentPktCount(), 7);
}

TEST_F(SenderTest, OneTransportAtATime)
{
  SenderTransport other;
  // The refused registration leaves the first transport in place, as the packet sent below shows.
  EXPECT_EQ(sender_.RegisterSendTransport(&other), -1);
  EXPECT_EQ(Lines("_ptrTransport != NULL"), 1);
  Send(RtpPacket(1));
  EXPECT_EQ(transport_.Rtp().size(), 1u);
  EXPECT_TRUE(other.Rtp().empty());

  EXPECT_EQ(sender_.DeregisterSendTransport(), 0);
  EXPECT_EQ(sender_.DeregisterSendTransport(), -1);
  EXPECT_EQ(Send(RtpPacket(2)), -1);
  EXPECT_EQ(SendRtcp(RtcpSenderReport()), -1);
  // Three calls logged this: the second deregistration, the RTP packet and the RTCP packet.
  EXPECT_EQ(Lines("_ptrTransport == NULL"), 3);
  EXPECT_EQ(sender_.GetSocketUnsentDataLen(), 0);
  EXPECT_EQ(sender_.GetUnsentPktCount(), 0);
  EXPECT_EQ(sender_.RegisterSendTransport(&other), 0);
  EXPECT_EQ(Send(RtpPacket(3)), 100);
  EXPECT_EQ(other.Rtp().size(), 1u);
}

TEST_F(SenderTest, RefusesPacketsOutsideTheBounds)
{
  struct Case {
    const char *what;
    size_t size;
    int result;
  };
  // Lengths from 8 to 2000 bytes pass, both ends included, so three of these five packets reach
  // the transport.
  const Case cases[] = {
      {"too short for a sequence number and time stamp", 7, -1},
      {"the module's 8-byte RTP intra request", 8, 8},
      {"an RTP header", 12, 12},
      {"the longest packet", 2000, 2000},
      {"one byte over", 2001, -1},
  };
  for (const Case &c : cases) {
    Bytes packet(c.size, 0);
    // Sets RTP version 2 in the first byte; the rest of the packet stays zero.
    packet[0] = 0x80;
    EXPECT_EQ(Send(packet), c.result) << c.what;
  }
  EXPECT_EQ(sender_.SendPacket(0, nullptr, 100, 0, 0, 0), -1);
  // The temporary report lives until the end of the full expression, so its data pointer is valid
  // throughout the call.
  EXPECT_EQ(sender_.SendRTCPPacket(0, RtcpSenderReport().data(), 0), -1);
  EXPECT_EQ(sender_.SendRTCPPacket(0, RtcpSenderReport().data(), -5), -1);
  EXPECT_EQ(transport_.Rtp().size(), 3u);
  EXPECT_TRUE(transport_.Rtcp().empty());
}

TEST_F(SenderTest, SmallOperationsAnswerAsTheChannelExpects)
{
  EXPECT_EQ(sender_.SendFir(), 0);
  EXPECT_EQ(sender_.SetRefIndex(0, nullptr, 0, 0), 0);
  EXPECT_EQ(sender_.GetTotalSendPktNum(), 0u);
  Send(RtpPacket(1));
  // Still 0 after a packet went out: a direct SendPacket does not add to this total.
  EXPECT_EQ(sender_.GetTotalSendPktNum(), 0u);
  // Holds 17 bytes, so that the refused length of 17 is still backed by real memory. The longest
  // length accepted is 16.
  const unsigned char mki[17] = {};
  EXPECT_NE(sender_.SetSRTPMKI(17, mki), 0);
  EXPECT_NE(sender_.SetSRTCPMKI(17, mki), 0);
  EXPECT_EQ(sender_.SetSRTPMKI(16, mki), 0);
  EXPECT_EQ(sender_.CleanSRTPMKI(), 0);
  EXPECT_EQ(sender_.SetStopDataSendFlag(1), 0);
  EXPECT_EQ(Lines("enter SetStopDataSendFlag!"), 1);
}

TEST(SenderIntervals, SequenceDifferencesWrapAndTurnNegativeFromHalfTheRange)
{
  ViESender sender(0, 0);
  struct Case {
    uint16_t a, b;
    int difference;
  };
  // The difference is taken modulo 65536, and 65536 is subtracted from 0x7FFF upwards. So 1 -
  // 65535 gives 2, while 0x7FFF - 0 gives 32767 - 65536 = -32769, which does not fit in 16 bits:
  // keep the result in an int.
  const Case cases[] = {
      {101, 100, 1},  {100, 100, 0},      {100, 101, -1},      {1, 65535, 2},
      {65535, 1, -2}, {0x7FFE, 0, 32766}, {0x7FFF, 0, -32769}, {0x8000, 0, -32768},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(sender.getSNInterval(c.a, c.b), c.difference) << c.a << " - " << c.b;
  }
  EXPECT_EQ(sender.getTimeInterval(5, 3), 2u);
  // Unlike the sequence interval this one is unsigned, so 3 - 5 wraps to 2^32 - 2 and a caller
  // cannot test it for a negative value.
  EXPECT_EQ(sender.getTimeInterval(3, 5), 0xFFFFFFFEu);
}

TEST_F(SenderTest, KeyFrameRequestsReachTheCallback)
{
  // Answers 0 with or without a callback, so the result does not tell whether the request was
  // passed on.
  EXPECT_EQ(sender_.OnReceivedIntraFrameRequest(), 0);
  EXPECT_EQ(Lines("_idrRequestCallback == NULL!"), 1);
  KeyFrameRequests requests;
  sender_.SetKeyFrameReqCallback(&requests);
  EXPECT_EQ(sender_.OnReceivedIntraFrameRequest(), 0);
  EXPECT_EQ(requests.ids, std::vector<int32_t>{kChannel});
  EXPECT_EQ(requests.messages, std::vector<uint8_t>{0});
}

TEST_F(SenderTest, RtcpLengthsAreLoggedOnceMoreAtMostEverySecond)
{
  const Bytes report = RtcpSenderReport();
  // One line comes with each packet. The extra one comes with the first packet and again once more
  // than 1000 ms have passed, so at exactly 1000 ms it is still missing.
  const int lines[] = {2, 1, 1, 2};  // at 0, 500, 1000 and 1001 ms
  const int stepMs[] = {0, 500, 500, 1};
  for (int i = 0; i < 4; ++i) {
    clock_.AdvanceMs(stepMs[i]);
    // Cleared before each call, so the count covers this one report.
    sink_.Clear();
    SendRtcp(report);
    EXPECT_EQ(Lines("len: 28"), lines[i]) << i;
  }
}

// Statistics: sequence gaps and reordering.

TEST_F(SenderTest, SequenceGapsNameTheMissingNumbers)
{
  struct Case {
    std::vector<uint16_t> sequence;
    const char *line;  // null: no loss line
  };
  // One missing number is named alone, several as a range from first to last, followed by the
  // timestamp 900. Numbers wrap, so 65534 to 2 misses 65535, 0 and 1, shown as 65535 - 1. Going
  // back or repeating a number is no loss.
  const Case cases[] = {
      {{100, 101, 103}, "S#7  lostSn 102 900 "},
      {{100, 104}, "S#7  lostSn 101 - 103 900"},
      {{65535, 1}, "S#7  lostSn 0 900 "},
      {{65534, 2}, "S#7  lostSn 65535 - 1 900"},
      {{103, 101}, nullptr},
      {{100, 101, 101}, nullptr},
  };
  for (const Case &c : cases) {
    ViESender sender(1, kChannel);
    SenderTransport transport;
    sender.RegisterSendTransport(&transport);
    // Cleared after the registration, so that only lines from the packets are counted.
    sink_.Clear();
    for (uint16_t sequenceNumber : c.sequence) {
      const Bytes packet = RtpPacket(sequenceNumber, 900);
      sender.SendPacket(0, packet.data(), 100, 0, 0, 0);
    }
    EXPECT_EQ(Lines("lostSn"), c.line ? 1 : 0) << c.sequence.back();
    if (c.line) {
      EXPECT_EQ(Lines(c.line), 1) << c.line;
    }
  }
}

// Statistics: the jitter classes and the 5001 ms window.

TEST_F(SenderTest, JitterClassesCountSendSpacingAgainstTimestampSpacing)
{
  struct Case {
    int sendSpacingMs;
    int rtpSpacingTicks;
    const char *line;  // late > 100, late 50-100, early 50-100, early > 100, reordered
  };
  // The class comes from the send spacing minus the timestamp spacing, at 90 ticks a millisecond.
  // For 141 ms and 3600 ticks that is 141 - 40 = 101 late, the first class; 0 ms and 9000 ticks is
  // exactly 100 early and still the third. In the last row the timestamp goes back 60 ms, so 40 +
  // 60 = 100 late.
  const Case cases[] = {
      {40, 3600, "S# jitter 0   0  0 0 0"},       // on time
      {40, 3690 - 89, "S# jitter 0   0  0 0 0"},  // ticks below a millisecond are dropped
      {89, 3600, "S# jitter 0   0  0 0 0"},       // 49 late
      {90, 3600, "S# jitter 0   1  0 0 0"},       // 50 late
      {140, 3600, "S# jitter 0   1  0 0 0"},      // 100 late
      {141, 3600, "S# jitter 1   0  0 0 0"},      // 101 late
      {0, 4410, "S# jitter 0   0  0 0 0"},        // 49 early
      {0, 4500, "S# jitter 0   0  1 0 0"},        // 50 early
      {0, 9000, "S# jitter 0   0  1 0 0"},        // 100 early
      {0, 9090, "S# jitter 0   0  0 1 0"},        // 101 early
      {40, -90 * 60, "S# jitter 0   1  0 0 0"},   // timestamps going back
  };
  for (const Case &c : cases) {
    FakeClock clock;
    ViESender sender(1, kChannel);
    SenderTransport transport;
    sender.RegisterSendTransport(&transport);
    sink_.Clear();
    // Starts well above zero, so the row that goes back 5400 ticks lands on 994600 and does not
    // wrap.
    uint32_t timestamp = 1000000;
    const Bytes first = RtpPacket(1, timestamp);
    sender.SendPacket(0, first.data(), 100, 0, 0, 0);
    clock.AdvanceMs(c.sendSpacingMs);
    // A negative spacing becomes a large unsigned value, and the 32-bit addition then wraps to the
    // smaller timestamp.
    timestamp += static_cast<uint32_t>(c.rtpSpacingTicks);
    const Bytes second = RtpPacket(2, timestamp);
    sender.SendPacket(0, second.data(), 100, 0, 0, 0);
    // A third packet on time closes the window.
    clock.AdvanceMs(5001);
    // Clock and timestamp both advance by 5001 ms, so this packet adds to no class and only the
    // second one is counted.
    const Bytes third = RtpPacket(3, timestamp + 5001 * 90);
    sender.SendPacket(0, third.data(), 100, 0, 0, 0);
    EXPECT_EQ(Lines("S# jitter"), 1) << c.sendSpacingMs << " ms, " << c.rtpSpacingTicks;
    EXPECT_EQ(Lines(c.line), 1) << c.sendSpacingMs << " ms, " << c.rtpSpacingTicks;
  }
}

TEST_F(SenderTest, TheJitterLineComesFirstAtTheWindowEndThenCountsRestart)
{
  // The window starts with the first packet.
  Send(RtpPacket(10, 0));
  clock_.AdvanceMs(200);
  Send(RtpPacket(12, 0));  // 200 ms late; 11 missing
  Send(RtpPacket(11, 0));  // reordered
  clock_.AdvanceMs(4800);  // 5000 ms since the start: not yet
  // The timestamps stay 200 ms behind the clock from here on. Only the spacing between packets
  // counts, so the one delay is counted once.
  Send(RtpPacket(13, 4800 * 90));
  EXPECT_EQ(Lines("S# jitter"), 0);
  clock_.AdvanceMs(1);
  Send(RtpPacket(14, 4801 * 90));
  // The first figure is the packet that came 200 ms late, the last one the reordered packet 11.
  EXPECT_EQ(Lines("S# jitter 1   0  0 0 1"), 1);
  // The next window counts from zero and ends 5001 ms after this packet.
  clock_.AdvanceMs(5000);
  // At 10001 ms the second window, begun at 5001 ms, is 5000 ms old, so there is no new line yet.
  Send(RtpPacket(15, 9801 * 90));
  EXPECT_EQ(Lines("S# jitter"), 1);
  clock_.AdvanceMs(1);
  Send(RtpPacket(16, 9802 * 90));
  EXPECT_EQ(Lines("S# jitter 0   0  0 0 0"), 1);
}

// Send hooks: a hook may shorten the packet, never make it longer.

class PacketHook : public DataHook {
 public:
  explicit PacketHook(std::function<void(HookParams *)> change = nullptr)
      : change_(std::move(change))
  {
  }
  void OutputHookData(HookParams *params) override
  {
    // Record and bytes are copied before the change runs, so they show what the hook was given.
    // Use the copied bytes afterwards: the data pointer in the record is not kept alive by this
    // class.
    seen.push_back(*params);
    bytes.push_back(Bytes(params->data, params->data + params->length));
    if (change_) {
      change_(params);
    }
  }
  std::vector<HookParams> seen;
  std::vector<Bytes> bytes;

 private:
  std::function<void(HookParams *)> change_;
};

TEST_F(SenderTest, TheSendHookMayOnlyShortenThePacket)
{
  // Static, so the lambda below can name it without a capture.
  static uint8_t elsewhere[4000];
  struct Case {
    const char *what;
    std::function<void(HookParams *)> change;
    size_t sent;
  };
  // A new length is taken only if it is shorter: 90, 12 and 96 stand, while 110, 5000 and 4000
  // leave the packet at 100. A moved data pointer is ignored, so cropping the front by 4 sends the
  // first 96 bytes, not the last.
  const Case cases[] = {
      {"leaves it", nullptr, 100},
      {"shortens it", [](HookParams *p) { p->length -= 10; }, 90},
      {"cuts it to its header", [](HookParams *p) { p->length = 12; }, 12},
      {"lengthens it within its capacity", [](HookParams *p) { p->length += 10; }, 100},
      {"lengthens it past its capacity", [](HookParams *p) { p->length = 5000; }, 100},
      {"crops its front by moving the data",
       [](HookParams *p) {
         p->data += 4;
         p->length -= 4;
       },
       96},
      {"points it at a longer buffer elsewhere",
       [](HookParams *p) {
         p->data = elsewhere;
         p->length = sizeof(elsewhere);
       },
       100},
  };
  for (const Case &c : cases) {
    ViESender sender(1, kChannel);
    SenderTransport transport;
    sender.RegisterSendTransport(&transport);
    PacketHook hook(c.change);
    PacketHook preRecord;
    sender.RegisterSendDataHook(hook);
    sender.SetSendPreRecord(&preRecord);
    const Bytes packet = RtpPacket(1, 900);
    EXPECT_EQ(sender.SendPacket(0, packet.data(), 100, 0, 0, 0), static_cast<int>(c.sent))
        << c.what;
    ASSERT_EQ(transport.Rtp().size(), 1u) << c.what;
    // Only the length is taken back: the packet still starts where it did.
    EXPECT_EQ(transport.Rtp()[0], Bytes(packet.begin(), packet.begin() + c.sent)) << c.what;
    ASSERT_EQ(preRecord.seen.size(), 1u);
    // The pre-record hook runs after the send hook and therefore sees the shortened length.
    EXPECT_EQ(preRecord.seen[0].length, c.sent) << c.what;
  }
}

TEST_F(SenderTest, HooksSeeThePacketRecordAndMayWriteTheirCapacity)
{
  // The pre-record hook scribbles over its whole capacity and lengthens the
  // packet; neither reaches past the buffer, the length is not taken back.
  PacketHook hook([](HookParams *p) { p->length -= 20; });
  // Gets 40 bytes in a buffer of 1600 and fills the other 1560. The packet still goes out with 40
  // bytes, unlike after the send hook, whose shorter length counts.
  PacketHook preRecord([](HookParams *p) {
    memset(p->data + p->length, 0xEE, p->bufferSize - p->length);
    p->length = p->bufferSize;
  });
  sender_.RegisterSendDataHook(hook);
  sender_.SetSendPreRecord(&preRecord);
  const Bytes packet = RtpPacket(3, 900, 60);
  EXPECT_EQ(Send(packet), 40);
  ASSERT_EQ(hook.seen.size(), 1u);
  const HookParams &record = hook.seen[0];
  EXPECT_EQ(record.rawVideoType, 99u);
  EXPECT_EQ(record.codecType, 23u);
  EXPECT_EQ(record.width, 0u);
  EXPECT_EQ(record.height, 0u);
  EXPECT_EQ(record.bufferSize, 1600u);
  // This is the length before the hook took off 20 bytes, since the record is copied first.
  EXPECT_EQ(record.length, 60u);
  EXPECT_EQ(hook.bytes[0], packet);
  EXPECT_EQ(preRecord.seen[0].length, 40u);
  EXPECT_EQ(transport_.Rtp()[0], Bytes(packet.begin(), packet.begin() + 40));
  // The caller's packet is left as it was.
  EXPECT_EQ(packet, RtpPacket(3, 900, 60));

  sender_.DeregisterSendDataHook();
  sender_.SetSendPreRecord(nullptr);
  // With both hooks removed the packet goes out at its full 60 bytes, and neither hook gets a
  // second record.
  EXPECT_EQ(Send(packet), 60);
  EXPECT_EQ(hook.seen.size(), 1u);
  EXPECT_EQ(preRecord.seen.size(), 1u);
}

// The rtpplay dump of everything sent, RTP and RTCP.

TEST_F(SenderTest, DumpStartsStopsAndRefusesWhatItCannotOpen)
{
  lvx_test::ScratchDir dir;
  const std::string path = dir.File("sent.rtp");
  EXPECT_EQ(sender_.StopRTPDump(), -1);
  EXPECT_EQ(Lines("RTP dump not started"), 1);
  // The directory does not exist, so the dump file cannot be opened.
  EXPECT_EQ(sender_.StartRTPDump(dir.File("no/such/dir/x.rtp").c_str()), -1);
  EXPECT_EQ(Lines("Failed to start RTP dump"), 1);

  ASSERT_EQ(sender_.StartRTPDump(path.c_str()), 0);
  // Starting again reopens the same dump.
  ASSERT_EQ(sender_.StartRTPDump(path.c_str()), 0);
  Send(RtpPacket(1, 900));
  Send(RtpPacket(2, 900));
  SendRtcp(RtcpSenderReport());
  EXPECT_EQ(sender_.StopRTPDump(), 0);
  EXPECT_EQ(sender_.StopRTPDump(), -1);
  // Sent after the stop, so it must be missing from the file; the exact size below would show a
  // third RTP record.
  Send(RtpPacket(3, 900));

  // Head line, 16-byte binary head, then 8-byte record headers.
  const Bytes file = lvx_test::ReadBytes(path);
  const std::string head = "#!rtpplay1.0 ";
  ASSERT_GT(file.size(), head.size());
  EXPECT_EQ(std::string(file.begin(), file.begin() + head.size()), head);
  // Skips the text line with its line feed and then the 16 binary bytes, which leaves the offset
  // of the first record.
  const size_t headEnd = std::string(file.begin(), file.end()).find('\n') + 1 + 16;
  // Two RTP records of 108 bytes and one RTCP record of 36 make 252 bytes after the head. The
  // exact size also shows that the second start left no extra head behind.
  ASSERT_EQ(file.size(), headEnd + 2 * (8 + 100) + (8 + 28));
  EXPECT_EQ(Bytes(file.begin() + headEnd + 8, file.begin() + headEnd + 108), RtpPacket(1, 900));
  EXPECT_EQ(Bytes(file.end() - 28, file.end()), RtcpSenderReport());
}

}  // namespace
}  // namespace lvx_engine
