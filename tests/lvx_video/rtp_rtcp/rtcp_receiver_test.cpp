// The RTCP receiver over crafted datagrams: what reaches the module and the
// observers, what it keeps per peer, its time-outs and its queries.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../trace_sink.h"
#include "fake_clock.h"
#include "lvx_v_globals.h"
#include "rtcp_receiver_fixture.h"
#include "tmmbr_help.h"

using namespace lvx_engine;
using namespace lvx_test;

namespace {

using Args = std::vector<std::vector<int64_t>>;

// Joins one receiver to a recording module and a recording observer, with a clock the tests move
// by hand. module_ is declared before receiver_ because the receiver's constructor is given it.
class RtcpReceiverTest : public TracedTest {
 protected:
  RtcpReceiverTest() : receiver_(kReceiverId, module_)
  {
    receiver_.SetRTCPStatus(kRtcpCompound);
    // Feedback is matched against the local SSRC, while sender reports count only from the remote
    // one; the tests vary either to get a datagram ignored.
    receiver_.SetSSRC(kLocalSsrc);
    receiver_.SetRemoteSSRC(kRemoteSsrc);
    receiver_.RegisterIncomingRTCPCallback(&feedback_);
    receiver_.RegisterIncomingVideoCallback(&feedback_);
  }

  // info_ is reset for each datagram that parses as valid, so after a call it describes that
  // datagram alone. module_ and feedback_ go on collecting until cleared.
  int32_t Receive(const Bytes &datagram, int changed = 0)
  {
    return Deliver(receiver_, info_, datagram, changed);
  }
  // Makes the sender known, as feedback counts only from a peer that reported.
  void Know(uint32_t sender = kRemoteSsrc)
  {
    // An RR without blocks is enough to create the peer's record. The module's calls are then
    // dropped so that a test counts its own, but feedback_ keeps the "Rr" entry.
    ASSERT_EQ(0, Receive(Rr(sender)));
    module_.ClearCalls();
  }
  // Records as the trace file gets them (errors also go out at once).
  int Traced(const std::string &text)
  {
    Flush();
    return sink_.Count(text, 1);
  }

  FakeClock clock_;
  ReportingModule module_;
  RTCPReceiver receiver_;
  FeedbackRecorder feedback_;
  RTCPHelp::RTCPPacketInformation info_;
};

// Each pair is a sequence number and a mask for the 16 numbers after it: bit 0 stands for the next
// one, bit 15 for the sixteenth. Type 205 with format 1 is the generic NACK.
Bytes Nack(std::initializer_list<std::pair<uint16_t, uint16_t>> items, uint32_t media = kLocalSsrc,
           uint32_t sender = kRemoteSsrc)
{
  Bytes fci;
  for (const auto &item : items) {
    fci = Cat({fci, W16(item.first), W16(item.second)});
  }
  return Feedback(205, 1, fci, sender, media);
}

// A FIR names its target inside the item, so the media SSRC of the header is 0. The sequence
// number tells a new request from a repeated one; three reserved octets follow it.
Bytes Fir(uint32_t ssrc, uint8_t sequence, uint32_t sender = kRemoteSsrc)
{
  return Feedback(206, 4, Cat({W32(ssrc), {sequence, 0, 0, 0}}), sender, 0);
}

// A PLI has no items, so the stream it is about stands only in the header's media SSRC.
Bytes Pli(uint32_t media = kLocalSsrc, uint32_t sender = kRemoteSsrc)
{
  return Feedback(206, 1, {}, sender, media);
}

// One TMMBR or TMMBN item: exponent 0, the mantissa as given (17 bits), overhead.
Bytes TmmbItem(uint32_t ssrc, uint32_t mantissa, uint32_t overhead)
{
  // The overhead fills the low 9 bits and must stay below 512, or it would run into the mantissa.
  // 1000 with overhead 40 gives 1000 * 512 + 40 = 512040.
  return Cat({W32(ssrc), W32(mantissa << 9 | overhead)});
}

}  // namespace

// The expected arguments begin with the length of the list, followed by the sequence numbers: {3,
// 100, 101, 116} is a list of three.
struct NackCase {
  const char *name;
  Bytes datagram;
  std::vector<int64_t> expected;  // the call's arguments; empty: no call
};

TEST_F(RtcpReceiverTest, NackItemsExpandIntoAListOfAtMost256)
{
  std::vector<int64_t> first256 = {256};
  Bytes many;
  for (uint16_t i = 0; i < 300; ++i) {
    // A mask of 0 makes each item one sequence number, so the items ask for 1000 to 1299. The list
    // holds 256, which ends it at 1255.
    many = Cat({many, W16(static_cast<uint16_t>(1000 + i)), W16(0)});
    if (i < 256) {
      first256.push_back(1000 + i);
    }
  }
  // 0x8001 sets bits 0 and 15, so 100 brings 101 and 116 with it. Sequence numbers are 16 bits
  // wide, so the one after 65535 is 0.
  const NackCase cases[] = {
      {"mask bits 1 and 16", Nack({{100, 0x8001}}), {3, 100, 101, 116}},
      {"wraps past 65535", Nack({{65535, 0x0001}}), {2, 65535, 0}},
      {"300 items keep the first 256", Feedback(205, 1, many, kRemoteSsrc, kLocalSsrc), first256},
      {"about another stream", Nack({{100, 0}}, 0x33330003), {}},
      {"from a sender that never reported", Nack({{100, 0}}, kLocalSsrc, 0x44440004), {}},
  };
  Know();
  for (const NackCase &c : cases) {
    SCOPED_TRACE(c.name);
    module_.ClearCalls();
    ASSERT_EQ(0, Receive(c.datagram));
    const Args calls = ArgsOf(module_, "OnReceivedNACK");
    if (c.expected.empty()) {
      EXPECT_TRUE(calls.empty());
    } else {
      EXPECT_EQ(Args{c.expected}, calls);
    }
  }
  // Only the case about another stream leaves this record; the one from an unknown sender is
  // dropped without it.
  EXPECT_EQ(1, Traced("NACK report is Not to us"));
}

TEST_F(RtcpReceiverTest, ReportBlocksAboutUsReachTheModule)
{
  // A block and an extended block about us in one RR (report count 2).
  ASSERT_EQ(0, Receive(Rr(kRemoteSsrc, {Block(kLocalSsrc, 64, 12, 70001, 33),
                                        ExtendedBlock(kLocalSsrc, 20, 5, 300, 9)}),
                       1));
  // The module gets the highest sequence number cut to 16 bits, 70001 - 65536 = 4465, while
  // StatisticsReceived below returns all of 70001.
  EXPECT_EQ((Args{{64, 1, 20, 5, 300, 9, 0, 0, 0, 70001 & 0xFFFF, 12, 33, 1}}),
            ArgsOf(module_, "OnPacketLossStatisticsUpdate"));
  RTCPReportBlock block = {};
  RTCPExtendedReportBlock extended = {};
  ASSERT_EQ(0, receiver_.StatisticsReceived(kRemoteSsrc, &block, &extended));
  EXPECT_EQ(64, block.fractionLost);
  EXPECT_EQ(12u, block.cumulativeLost);
  EXPECT_EQ(70001u, block.extendedHighSeqNum);
  EXPECT_EQ(33u, block.jitter);
  EXPECT_EQ(20, extended.residualPacketLoss);
  // The loss and the bit rate travelled in one word, 5 << 10 | 300 = 5420; these two lines check
  // that it is split at the right bit.
  EXPECT_EQ(5, extended.lostWithinOneFrame);
  EXPECT_EQ(300, extended.receivedBitrate);
  EXPECT_EQ(9, extended.residualFrameLoss);
  EXPECT_EQ(0, extended.lostWithinTwoFrames);

  // The APP form of the bit rate is switched off while blocks carry it, and
  // on again when they stop; each change once.
  ASSERT_EQ(0,
            Receive(Rr(kRemoteSsrc, {Block(kLocalSsrc), ExtendedBlock(kLocalSsrc, 0, 0, 1, 0)})));
  ASSERT_EQ(0, Receive(Rr(kRemoteSsrc, {Block(kLocalSsrc)})));
  ASSERT_EQ(0, Receive(Rr(kRemoteSsrc, {Block(kLocalSsrc)})));
  // The 0 came with the test's first RR, and the second extended block added nothing. The 1 came
  // with the first RR that had no extended block, and the last RR added nothing.
  EXPECT_EQ((Args{{0}, {1}}), ArgsOf(module_, "EnableFeedbackReceivedBitrateBYAPP"));
  // All four reports had a block about us, so each gave one update, with or without an extended
  // block.
  EXPECT_EQ(4u, ArgsOf(module_, "OnPacketLossStatisticsUpdate").size());
  EXPECT_EQ(kLocalSsrc, info_.reportBlockSSRC);
}

TEST_F(RtcpReceiverTest, ReportBlocksAboutOthersAreKeptButNotActedOn)
{
  // One block about another stream: kept under its sender, nothing reported.
  ASSERT_EQ(0, Receive(Rr(5, {Block(0x99990009, 40)})));
  EXPECT_TRUE(ArgsOf(module_, "OnPacketLossStatisticsUpdate").empty());
  EXPECT_EQ(std::vector<std::string>{"Rr(7,5)"}, feedback_.Calls());
  EXPECT_EQ(0u, info_.reportBlockSSRC);
  RTCPReportBlock block = {};
  RTCPExtendedReportBlock extended = {};
  ASSERT_EQ(0, receiver_.StatisticsReceived(5, &block, &extended));
  EXPECT_EQ(40, block.fractionLost);

  // With two or more blocks, one about another stream is not kept at all.
  ASSERT_EQ(0, Receive(Rr(6, {Block(0x99990009, 50), Block(0x99990009, 60),
                              ExtendedBlock(kLocalSsrc, 1, 1, 1, 1)})));
  // The extended block about us does not help: without a kept standard block there are no
  // statistics for sender 6.
  ASSERT_EQ(-1, receiver_.StatisticsReceived(6, &block, &extended));
  // Both reports together make one lookup of a send time; the blocks that are not kept add none.
  EXPECT_EQ(1u, ArgsOf(module_, "SendTimeOfSendReport").size());
}

TEST_F(RtcpReceiverTest, SenderReportsCountOnlyFromTheRemoteStream)
{
  RTCPSenderInfo sender = {};
  // An SR from a stream other than the remote one is treated as a receiver report: its blocks
  // count, but its sender information is not stored and the module gets no NTP time.
  ASSERT_EQ(0, Receive(Sr(0x55550005, 1, 2, {Block(kLocalSsrc)})));
  EXPECT_EQ(RTCPHelp::kRtcpRr, info_.rtcpPacketTypeFlags);
  EXPECT_EQ(-1, receiver_.SenderInfoReceived(&sender));
  EXPECT_TRUE(module_.CallsOf("OnReceivedNTP").empty());

  // 3000000000 is above the largest signed 32-bit value, 2147483647, so a signed step on the way
  // would show. The fraction 0x80000000 is half a second.
  ASSERT_EQ(0, Receive(Sr(kRemoteSsrc, 3000000000u, 0x80000000u, {}, 4444, 55, 6666)));
  EXPECT_EQ(RTCPHelp::kRtcpSr, info_.rtcpPacketTypeFlags);
  ASSERT_EQ(0, receiver_.SenderInfoReceived(&sender));
  EXPECT_EQ(3000000000u, sender.NTPseconds);
  EXPECT_EQ(0x80000000u, sender.NTPfraction);
  EXPECT_EQ(4444u, sender.RTPtimeStamp);
  EXPECT_EQ(55u, sender.sendPacketCount);
  EXPECT_EQ(6666u, sender.sendOctetCount);
  EXPECT_EQ(1u, module_.CallsOf("OnReceivedNTP").size());
  // The observer sees the same distinction: 1431633925 is 0x55550005, told as an RR, and 572653570
  // is kRemoteSsrc, told as an SR.
  EXPECT_EQ((std::vector<std::string>{"Rr(7,1431633925)", "Sr(7,572653570)"}), feedback_.Calls());

  uint32_t secs = 0, frac = 0, arrivalSecs = 0, arrivalFrac = 0;
  ASSERT_EQ(0, receiver_.NTP(&secs, &frac, &arrivalSecs, &arrivalFrac));
  uint32_t nowSecs = 0, nowFrac = 0;
  ModuleRTPUtility::CurrentNTP(nowSecs, nowFrac);
  EXPECT_EQ(3000000000u, secs);
  // The arrival time can be compared exactly because the clock stands still between the datagram
  // and this reading.
  EXPECT_EQ(nowSecs, arrivalSecs);
  EXPECT_EQ(nowFrac, arrivalFrac);
  uint32_t rtp = 0;
  receiver_.GetNtpInfo(secs, frac, rtp);
  EXPECT_EQ(4444u, rtp);

  // A new remote stream forgets the old one's report.
  receiver_.SetRemoteSSRC(0x66660006);
  EXPECT_EQ(-1, receiver_.SenderInfoReceived(&sender));
}

// dlsr, the peer's hold time, counts in 1/65536 s, so 32768 is 500 ms. The four results are the
// figures after the last report of the case.
struct RttCase {
  const char *name;
  std::vector<int32_t> sinceSend;  // ms from each report's send time to its arrival, 0: unknown
  uint32_t dlsr;
  uint16_t rtt, avg, min, max;
};

TEST_F(RtcpReceiverTest, RoundTripTimeFromTheSendTimeOfOurReport)
{
  // Worked through: 700 - 500 = 200; 150 - 500 is negative and becomes 1; 100 and 200 average to
  // 150, and a third sample of 150 leaves that average where it is.
  const RttCase cases[] = {
      {"no send time known", {0}, 0, 0, 0, 0, 0},
      {"plain", {120}, 0, 120, 120, 120, 120},
      {"the peer's hold time comes off", {700}, 32768, 200, 200, 200, 200},
      {"a negative time is raised to 1", {150}, 32768, 1, 1, 1, 1},
      {"running average", {100, 200}, 0, 200, 150, 100, 200},
      {"average kept by a sample at it", {100, 200, 150}, 0, 150, 150, 100, 200},
      {"an unknown send time leaves the figures", {100, 0}, 0, 100, 100, 100, 100},
  };
  for (const RttCase &c : cases) {
    SCOPED_TRACE(c.name);
    // A receiver of its own for each case keeps the average, minimum and maximum of one case out
    // of the next.
    RTCPReceiver receiver(kReceiverId, module_);
    receiver.SetRTCPStatus(kRtcpCompound);
    receiver.SetSSRC(kLocalSsrc);
    uint16_t last = 0;
    for (int32_t since : c.sinceSend) {
      // The send time is counted back from now, so the receiver's subtraction gives the chosen
      // number. The module answers with it for whatever lsr is asked, so any value but 0 will do
      // there.
      module_.sendTimeMs = since == 0 ? 0 : NtpNowMs() - static_cast<uint32_t>(since);
      const uint32_t lsr = since == 0 ? 0 : 0x12345678;
      ASSERT_EQ(0, Deliver(receiver, info_,
                           Rr(kRemoteSsrc, {Block(kLocalSsrc, 0, 0, 0, 0, lsr, c.dlsr)})));
      last = info_.lastReceivedRTT;
      clock_.AdvanceMs(1000);
    }
    // The outputs start at 9, so one that RTT leaves unwritten cannot pass for a 0.
    uint16_t rtt = 9, avg = 9, min = 9, max = 9;
    ASSERT_EQ(0, receiver.RTT(kRemoteSsrc, &rtt, &avg, &min, &max));
    EXPECT_EQ(c.rtt, rtt);
    EXPECT_EQ(c.avg, avg);
    EXPECT_EQ(c.min, min);
    EXPECT_EQ(c.max, max);
    // After a report with an unknown send time the packet's own figure is 0, although RTT still
    // returns the 100 measured before and roundTripTime still holds the average.
    EXPECT_EQ(c.sinceSend.back() == 0 ? 0 : c.rtt, last);
    EXPECT_EQ(c.avg, info_.roundTripTime);
  }
}

TEST_F(RtcpReceiverTest, RoundTripQueriesAndTheirFailures)
{
  uint16_t rtt = 9, avg = 9, min = 9, max = 9;
  // Asking about a peer that has not reported succeeds with zeros, whereas resetting it fails.
  EXPECT_EQ(0, receiver_.RTT(kRemoteSsrc, &rtt, &avg, &min, &max));
  EXPECT_EQ(0, rtt + avg + min + max);
  EXPECT_EQ(-1, receiver_.ResetRTT(kRemoteSsrc));

  module_.sendTimeMs = NtpNowMs() - 80;
  ASSERT_EQ(0, Receive(Rr(kRemoteSsrc, {Block(kLocalSsrc, 0, 0, 0, 0, 1)})));
  // SSRC 0 asks for the lowest SSRC that reported.
  EXPECT_EQ(0, receiver_.RTT(0, &rtt, nullptr, nullptr, &max));
  EXPECT_EQ(80, rtt);
  EXPECT_EQ(80, max);
  EXPECT_EQ(0, receiver_.ResetRTT(kRemoteSsrc));
  EXPECT_EQ(0, receiver_.RTT(kRemoteSsrc, &rtt, &avg, &min, &max));
  EXPECT_EQ(0, rtt + avg + min + max);

  receiver_.SetRTCPStatus(kRtcpOff);
  rtt = 9;
  // With RTCP off the query fails but still writes its output: the 9 set above becomes 0.
  EXPECT_EQ(-1, receiver_.RTT(kRemoteSsrc, &rtt, &avg, nullptr, nullptr));
  EXPECT_EQ(0, rtt);
  EXPECT_EQ(1, Traced("Rtcp is off"));
}

TEST_F(RtcpReceiverTest, DelayVariationFollowsTheSenderReportsTransit)
{
  // Two SRs whose NTP times are 1 s apart arrive 2 s apart: the second took
  // 1000 ms longer than the best so far.
  module_.sendTimeMs = NtpNowMs() - 50;
  uint32_t ntp = 0, frac = 0;
  ModuleRTPUtility::CurrentNTP(ntp, frac);
  // The sender's clock runs 10 s ahead of ours here. That does not matter, since only the change
  // of arrival time minus NTP time from one report to the next is looked at; the first report sets
  // the mark.
  ASSERT_EQ(0, Receive(Sr(kRemoteSsrc, ntp + 10, 0, {Block(kLocalSsrc, 0, 0, 0, 0, 1)})));
  EXPECT_EQ(0, info_.delayVariation);
  clock_.AdvanceMs(2000);
  // The send time is set again after each move of the clock, so that the round trip stays at 50 ms
  // and only the transit changes.
  module_.sendTimeMs = NtpNowMs() - 50;
  ASSERT_EQ(0, Receive(Sr(kRemoteSsrc, ntp + 11, 0, {Block(kLocalSsrc, 0, 0, 0, 0, 1)})));
  EXPECT_EQ(1000, info_.delayVariation);
  // A faster one becomes the best.
  clock_.AdvanceMs(1000);
  module_.sendTimeMs = NtpNowMs() - 50;
  // 3 s after the first report by our clock and 3 s by the sender's (ntp + 13 against ntp + 10):
  // the transit is back at the first report's, so the variation is 0.
  ASSERT_EQ(0, Receive(Sr(kRemoteSsrc, ntp + 13, 0, {Block(kLocalSsrc, 0, 0, 0, 0, 1)})));
  EXPECT_EQ(0, info_.delayVariation);
  // An RR carries no transit.
  ASSERT_EQ(0, Receive(Rr(kRemoteSsrc, {Block(kLocalSsrc, 0, 0, 0, 0, 1)})));
  EXPECT_EQ(0, info_.delayVariation);
}

// The steps run in order on one receiver, so each depends on those before it, and advanceMs counts
// from the previous step.
struct KeyFrameCase {
  const char *name;
  int advanceMs;  // before the datagram
  Bytes datagram;
  bool request;  // the module is asked for a key frame
};

TEST_F(RtcpReceiverTest, KeyFrameRequestRules)
{
  // On one time line the FIRs come at 100 (taken), 105, 110 and 118 ms (taken): a new number needs
  // more than 17 ms since the last one taken. Number 2 is refused at 110 and accepted at 118, so a
  // refused number is not remembered as seen. The H.261 requests follow the same spacing: taken at
  // 318, refused at 335, taken at 336.
  const KeyFrameCase steps[] = {
      {"PLI from a sender that never reported", 0, Pli(kLocalSsrc, 0x44440004), false},
      {"PLI about another stream", 0, Pli(0x33330003), false},
      {"PLI", 0, Pli(), true},
      {"FIR", 100, Fir(kLocalSsrc, 1), true},
      {"FIR repeating the last number", 5, Fir(kLocalSsrc, 1), false},
      {"FIR with a new number 10 ms after the last taken", 5, Fir(kLocalSsrc, 2), false},
      {"FIR with a new number 18 ms after the last taken", 8, Fir(kLocalSsrc, 2), true},
      // Unlike PLI and NACK, a FIR item's SSRC is not compared with ours.
      {"FIR naming another stream", 100, Fir(0x33330003, 3), true},
      {"FIR from a sender that never reported", 100, Fir(kLocalSsrc, 4, 0x44440004), false},
      {"H.261 FIR", 0, Packet(0, 192, W32(kRemoteSsrc)), true},
      {"H.261 FIR 17 ms later", 17, Packet(0, 192, W32(kRemoteSsrc)), false},
      {"H.261 FIR 18 ms later", 1,
       Cat({Packet(0, 192, W32(kRemoteSsrc)), Packet(0, 192, W32(kRemoteSsrc))}), true},
  };
  Know();
  for (const KeyFrameCase &step : steps) {
    SCOPED_TRACE(step.name);
    clock_.AdvanceMs(step.advanceMs);
    module_.ClearCalls();
    ASSERT_EQ(0, Receive(step.datagram));
    // One call at most is expected for a datagram; the last step has two H.261 FIRs in one and
    // still asks the module once.
    EXPECT_EQ(step.request ? Args{{255}} : Args{}, ArgsOf(module_, "OnReceivedIntraFrameRequest"));
  }
  EXPECT_EQ(1, receiver_.GetIsReceivePLI());
  EXPECT_EQ(1, receiver_.GetIsReceiveFIR());
  EXPECT_EQ(1, receiver_.GetIsReceiveFIRH261());
  EXPECT_EQ(5u, receiver_.GetRcvFirRequestCount());
}

TEST_F(RtcpReceiverTest, TheIdrObserverIsToldOncePerArming)
{
  IdrRecorder idr;
  receiver_.RegisterIDRRequestRec(idr);
  Know();
  ASSERT_EQ(0, Receive(Fir(kLocalSsrc, 1)));
  EXPECT_EQ(0, idr.requests) << "not while RTCP is not being received";

  receiver_.SetIsReceivingRtcp(1);
  // Moves past the minimum spacing of FIRs, so that from here on only the arming decides whether
  // the observer is told.
  clock_.AdvanceMs(100);
  ASSERT_EQ(0, Receive(Pli()));
  EXPECT_EQ(0, idr.requests) << "a PLI outside scene mode 1";
  // This FIR arrives at the same instant as the PLI above and is taken, so a PLI does not start
  // the spacing between FIRs.
  ASSERT_EQ(0, Receive(Fir(kLocalSsrc, 2)));
  EXPECT_EQ(1, idr.requests);
  clock_.AdvanceMs(100);
  ASSERT_EQ(0, Receive(Fir(kLocalSsrc, 3)));
  EXPECT_EQ(1, idr.requests) << "disarmed";

  // Switching receiving off and on again arms the observer for one more request.
  receiver_.SetIsReceivingRtcp(0);
  receiver_.SetIsReceivingRtcp(1);
  g_sceneMode = 1;
  ASSERT_EQ(0, Receive(Pli()));
  // The scene mode is a global of the engine, so it is put back at once; otherwise it would carry
  // over into the tests that follow.
  g_sceneMode = 0;
  EXPECT_EQ(2, idr.requests) << "re-armed; scene mode 1 takes a PLI";

  // idr lives on this test's stack and was registered by reference, so it has to outlive its
  // registration. Arming again afterwards must not reach it.
  receiver_.DeregisterIDRRequestRec();
  receiver_.SetIsReceivingRtcp(0);
  receiver_.SetIsReceivingRtcp(1);
  clock_.AdvanceMs(100);
  ASSERT_EQ(0, Receive(Fir(kLocalSsrc, 4)));
  EXPECT_EQ(2, idr.requests);
}

struct PictureCase {
  const char *name;
  Bytes datagram;
  const char *module;  // operation, or null for none
  int64_t pictureId;
};

TEST_F(RtcpReceiverTest, SliceLossAndReferencePictureIndications)
{
  // The item starts with the number of padding bits at its end and the payload type, then the
  // picture id's bits. With two octets of bits the body fills whole words, so Packet adds no zeros
  // of its own.
  const auto rpsi = [](uint8_t padding, Bytes bits) {
    return Feedback(206, 3, Cat({{padding, 96}, bits}), kRemoteSsrc, kLocalSsrc);
  };
  // An SLI's picture id is its low 6 bits: 0x45 gives 5, 0x7F gives 0x3F. An RPSI id is built from
  // 7 bits an octet: 0x81 and 0x02 give 1 * 128 + 2 = 130. Padding of 16 uses up both octets, and
  // 24 is more than there is.
  const PictureCase cases[] = {
      {"SLI, the last item wins",
       Feedback(206, 2, Cat({W32(0x00080045), W32(0x0008007F)}), kRemoteSsrc, kLocalSsrc),
       "OnReceivedSliceLossIndication", 0x3F},
      {"RPSI of two bytes", rpsi(0, {0x81, 0x02}), "OnReceivedReferencePictureSelectionIndication",
       130},
      {"RPSI of a part byte", rpsi(4, {0x81, 0x02}),
       "OnReceivedReferencePictureSelectionIndication", 0},
      {"RPSI with more padding than bits", rpsi(24, {0x81, 0x02}), nullptr, 0},
      {"RPSI with no bits", rpsi(16, {0x81, 0x02}), nullptr, 0},
      {"SLI from a sender that never reported",
       Feedback(206, 2, W32(0x00080045), 0x44440004, kLocalSsrc), nullptr, 0},
  };
  Know();
  for (const PictureCase &c : cases) {
    SCOPED_TRACE(c.name);
    module_.ClearCalls();
    ASSERT_EQ(0, Receive(c.datagram));
    const Args sli = ArgsOf(module_, "OnReceivedSliceLossIndication");
    const Args rpsiCalls = ArgsOf(module_, "OnReceivedReferencePictureSelectionIndication");
    // Adding both lists shows that there was one call in all; the check below then shows that it
    // was the right one.
    EXPECT_EQ(c.module == nullptr ? 0u : 1u, sli.size() + rpsiCalls.size());
    if (c.module != nullptr) {
      EXPECT_EQ(Args{{c.pictureId}}, ArgsOf(module_, c.module));
    }
  }
  // Called directly, these three pass on to the observer with the receiver's id in front. Only the
  // last three records are compared, since reports received earlier left theirs too.
  receiver_.OnReceivedSliceLossIndication(9);
  receiver_.OnReceivedReferencePictureSelectionIndication(130);
  receiver_.OnReceivedIntraFrameRequest(255);
  const std::vector<std::string> calls = feedback_.Calls();
  EXPECT_EQ((std::vector<std::string>{"Sli(7,9)", "Rpsi(7,130)", "Intra(7,255)"}),
            std::vector<std::string>(calls.end() - 3, calls.end()));
}

TEST_F(RtcpReceiverTest, TmmbrRequestsBecomeCandidatesThatAgeOut)
{
  Know();
  Know(0x55550005);
  // Only the first of the three items counts: the second names another stream and the third asks
  // for a rate of 0. Hence one call and one candidate.
  const Bytes items = Cat({TmmbItem(kLocalSsrc, 1000, 40), TmmbItem(0x33330003, 2000, 40),
                           TmmbItem(kLocalSsrc, 0, 40)});
  ASSERT_EQ(0, Receive(Feedback(205, 3, items, kRemoteSsrc, 0)));
  EXPECT_EQ(1u, module_.CallsOf("OnReceivedTMMBR").size());
  clock_.AdvanceMs(10000);
  ASSERT_EQ(0, Receive(Feedback(205, 3, TmmbItem(kLocalSsrc, 3000, 20), 0x55550005, 0x77)));
  // The same key again replaces its entry.
  ASSERT_EQ(0, Receive(Feedback(205, 3, TmmbItem(kLocalSsrc, 3500, 24), 0x55550005, 0x77)));
  ASSERT_EQ(2, receiver_.TMMBRReceived(0, 0, nullptr));
  // The second argument is added to the number of candidates when no set is given: 2 + 3 = 5.
  ASSERT_EQ(5, receiver_.TMMBRReceived(0, 3, nullptr));

  TMMBRSet candidates;
  candidates.VerifyAndAllocateSet(4);
  ASSERT_EQ(2, receiver_.TMMBRReceived(4, 0, &candidates));
  EXPECT_EQ(1000u, candidates.ptrTmmbrSet[0]);
  // A request whose media SSRC is 0 is listed under its sender; the other one is listed under its
  // media SSRC, 0x77.
  EXPECT_EQ(kRemoteSsrc, candidates.ptrSsrcSet[0]);
  EXPECT_EQ(3500u, candidates.ptrTmmbrSet[1]);
  EXPECT_EQ(24u, candidates.ptrPacketOHSet[1]);
  EXPECT_EQ(0x77u, candidates.ptrSsrcSet[1]);
  EXPECT_EQ(1, receiver_.TMMBRReceived(1, 0, &candidates)) << "at most size entries";

  // 25001 ms after the first request, only the later one is left.
  clock_.AdvanceMs(15001);
  ASSERT_EQ(1, receiver_.TMMBRReceived(4, 0, &candidates));
  EXPECT_EQ(3500u, candidates.ptrTmmbrSet[0]);
  // The outdated request was removed, not just skipped: the plain count, 2 before, is now 1 as
  // well.
  EXPECT_EQ(1, receiver_.TMMBRReceived(0, 0, nullptr));
}

TEST_F(RtcpReceiverTest, TmmbrRefusals)
{
  RTCPReceiver fresh(kReceiverId, module_);
  // A receiver that knows no peer answers -1, unlike one whose peers have no requests, which
  // answers 0.
  EXPECT_EQ(-1, fresh.TMMBRReceived(0, 0, nullptr));

  Know();
  // 200 items and more left to the datagram's end: passed over.
  Bytes many;
  for (int i = 0; i < 201; ++i) {
    many = Cat({many, TmmbItem(kLocalSsrc, 1000 + i, 40)});
  }
  // The limit applies to the packet as a whole, so not even the first 200 of the 201 items are
  // taken.
  ASSERT_EQ(0, Receive(Feedback(205, 3, many, kRemoteSsrc, 0)));
  EXPECT_TRUE(module_.CallsOf("OnReceivedTMMBR").empty());
  EXPECT_EQ(1, Traced("maxNumOfTMMBRBlocks(201) > 200"));
  ASSERT_EQ(0, Receive(Feedback(205, 3, TmmbItem(kLocalSsrc, 1000, 40), 0x44440004, 0)));
  EXPECT_TRUE(module_.CallsOf("OnReceivedTMMBR").empty());

  // Many media keys one packet at a time: the set grows as it must.
  for (uint32_t key = 1; key <= 40; ++key) {
    ASSERT_EQ(0, Receive(Feedback(205, 3, TmmbItem(kLocalSsrc, 1000 + key, 40), kRemoteSsrc, key)));
  }
  EXPECT_EQ(40, receiver_.TMMBRReceived(0, 0, nullptr));
}

TEST_F(RtcpReceiverTest, TmmbnGivesTheBoundingSet)
{
  int owner = 0;
  TMMBRSet *set = nullptr;
  TMMBRSet bounding;
  EXPECT_EQ(-1, receiver_.BoundingSet(owner, set));
  Know();
  set = &bounding;
  // It takes more than a known peer: without a TMMBN there is no bounding set to return.
  EXPECT_EQ(-1, receiver_.BoundingSet(owner, set)) << "no TMMBN yet";
  const Bytes items = Cat({TmmbItem(0x33330003, 64000, 40), TmmbItem(kLocalSsrc, 128000, 28)});
  ASSERT_EQ(0, Receive(Feedback(205, 4, items, kRemoteSsrc, 0)));
  ASSERT_EQ(2, receiver_.BoundingSet(owner, set));
  EXPECT_EQ(1, owner);
  // The rates come back divided by 1000, 64000 as 64, unlike the TMMBR candidates, which keep the
  // number that was sent.
  EXPECT_EQ(64u, bounding.ptrTmmbrSet[0]) << "kbit/s";
  EXPECT_EQ(128u, bounding.ptrTmmbrSet[1]);
  EXPECT_EQ(28u, bounding.ptrPacketOHSet[1]);
  EXPECT_EQ(0x33330003u, bounding.ptrSsrcSet[0]);
  // A later TMMBN replaces the set.
  ASSERT_EQ(0, Receive(Feedback(205, 4, TmmbItem(0x33330003, 32000, 40), kRemoteSsrc, 0)));
  // Set back to 0 because the 1 from the set that included us would otherwise still stand; the new
  // set does not name our SSRC.
  owner = 0;
  ASSERT_EQ(1, receiver_.BoundingSet(owner, set));
  EXPECT_EQ(0, owner);
}

TEST_F(RtcpReceiverTest, SilentPeersTimeOutAndLeaveAfterBye)
{
  Know();
  ASSERT_EQ(0, Receive(Feedback(205, 3, TmmbItem(kLocalSsrc, 1000, 40), kRemoteSsrc, 0)));
  // The limit is strict: a peer silent for exactly 25000 ms is still in time, and 1 ms more makes
  // it late.
  clock_.AdvanceMs(25000);
  EXPECT_FALSE(receiver_.UpdateRTCPReceiveInformationTimers());
  clock_.AdvanceMs(1);
  EXPECT_TRUE(receiver_.UpdateRTCPReceiveInformationTimers());
  EXPECT_FALSE(receiver_.UpdateRTCPReceiveInformationTimers()) << "once";
  EXPECT_EQ(0, receiver_.TMMBRReceived(0, 0, nullptr));

  // Silent peers still count until a BYE; then the next timer run deletes them.
  ASSERT_EQ(0, Receive(Cat({Packet(0, 201, W32(0x55550005)), Pli(kLocalSsrc, 0x55550005)})));
  EXPECT_EQ(Args{{255}}, ArgsOf(module_, "OnReceivedIntraFrameRequest"));
  ASSERT_EQ(0, Receive(Bye(1, kRemoteSsrc)));
  // False means that no peer newly fell silent. The same run still deletes the peer that said BYE,
  // as its ignored PLI shows, and leaves the other one alone.
  EXPECT_FALSE(receiver_.UpdateRTCPReceiveInformationTimers());
  module_.ClearCalls();
  ASSERT_EQ(0, Receive(Pli()));
  EXPECT_TRUE(ArgsOf(module_, "OnReceivedIntraFrameRequest").empty());
  ASSERT_EQ(0, Receive(Pli(kLocalSsrc, 0x55550005)));
  EXPECT_EQ(Args{{255}}, ArgsOf(module_, "OnReceivedIntraFrameRequest"));
}

TEST_F(RtcpReceiverTest, PacketTimeoutFiresOncePerSilence)
{
  // Neither call may report anything: the first has no limit set, the second has a limit but no
  // packet yet to measure from.
  receiver_.PacketTimeout();
  receiver_.SetPacketTimeout(500);
  receiver_.PacketTimeout();
  ASSERT_EQ(0, Receive(Rr(kRemoteSsrc)));
  EXPECT_EQ(clock_.WallClockMs(), receiver_.LastReceived());
  // 500 ms of silence is just within the limit; the 1 ms added next goes over it.
  clock_.AdvanceMs(500);
  receiver_.PacketTimeout();
  clock_.AdvanceMs(1);
  receiver_.PacketTimeout();
  receiver_.PacketTimeout();
  // Firing clears the time of the last packet, which is why the second call in a row stays quiet.
  // The next packet sets it and starts a new wait.
  EXPECT_EQ(0u, receiver_.LastReceived());
  ASSERT_EQ(0, Receive(Rr(kRemoteSsrc)));
  clock_.AdvanceMs(501);
  receiver_.PacketTimeout();
  EXPECT_EQ(
      (std::vector<std::string>{"Rr(7,572653570)", "Timeout(7)", "Rr(7,572653570)", "Timeout(7)"}),
      feedback_.Calls());
}

TEST_F(RtcpReceiverTest, CnamesAndByes)
{
  char name[RTCPUtility::kRtcpCNameSize];
  // An SDES item gives its length in one octet, so 255 characters are the most a CNAME can have;
  // the buffer needs room for them and the ending zero.
  const std::string longest(255, 'c');
  ASSERT_EQ(0, Receive(Cat({Rr(kRemoteSsrc, {Block(kLocalSsrc)}), Sdes("first@host", kRemoteSsrc),
                            Sdes(longest, 0x55550005)})));
  ASSERT_EQ(0, receiver_.CNAME(0x55550005, name));
  EXPECT_EQ(longest, name);
  ASSERT_EQ(0, Receive(Sdes("second@host", kRemoteSsrc)));
  ASSERT_EQ(0, receiver_.CNAME(kRemoteSsrc, name));
  EXPECT_EQ("second@host", std::string(name));
  EXPECT_EQ(-1, receiver_.CNAME(kRemoteSsrc, nullptr));

  // BYE forgets the CNAME and the report block.
  ASSERT_EQ(0, Receive(Bye(1, kRemoteSsrc)));
  // The BYE alone does not make the query fail, since the peer's record stays until the next timer
  // run; only its contents are gone.
  ASSERT_EQ(0, receiver_.CNAME(kRemoteSsrc, name));
  EXPECT_EQ("", std::string(name));
  RTCPReportBlock block = {};
  RTCPExtendedReportBlock extended = {};
  EXPECT_EQ(-1, receiver_.StatisticsReceived(kRemoteSsrc, &block, &extended));
  EXPECT_EQ(-1, receiver_.StatisticsReceived(kRemoteSsrc, nullptr, &extended));
  EXPECT_EQ(1, Traced("has not cName!"));
}

TEST_F(RtcpReceiverTest, FractionLostWeighsLaterReportsMore)
{
  EXPECT_EQ(0, receiver_.GetFractionLostInReport());
  ASSERT_EQ(0, Receive(Rr(0x100, {Block(kLocalSsrc, 40)})));
  ASSERT_EQ(0, Receive(Rr(0x200, {Block(kLocalSsrc, 80)})));
  // Each report adds to half of what came before: 40, then 40 / 2 + 80 = 100.
  EXPECT_EQ(100, receiver_.GetFractionLostInReport());
  ASSERT_EQ(0, Receive(Rr(0x300, {Block(kLocalSsrc, 255)})));
  // 100 / 2 + 255 = 305 does not fit in 8 bits, and the value returned is 305 - 256 = 49.
  EXPECT_EQ(static_cast<uint8_t>(255 + 50), receiver_.GetFractionLostInReport());
}

TEST_F(RtcpReceiverTest, ApplicationDataMetricsAndReportRequests)
{
  // 300 octets are whole words, so Packet pads nothing and the length reported is exactly this
  // one.
  Bytes data(300);
  for (size_t i = 0; i < data.size(); ++i) {
    data[i] = static_cast<uint8_t>(i * 7);
  }
  Bytes metrics(32);
  for (size_t i = 0; i < metrics.size(); ++i) {
    metrics[i] = static_cast<uint8_t>(0x20 + i);
  }
  // The first four octets of a metrics block are the SSRC it is about. They are replaced by ours,
  // so what follows starts at 0x24.
  Bytes aboutUs = metrics;
  aboutUs.erase(aboutUs.begin(), aboutUs.begin() + 4);
  const Bytes ours = Cat({W32(kLocalSsrc), aboutUs});
  // The RR leads because the peer has to be known first. The other packets are an APP of subtype
  // 15, an XR with a metrics block (type 7, 8 words long), and a transport feedback packet that
  // asks for a sender report.
  const Bytes datagram =
      Cat({Rr(kRemoteSsrc), Packet(15, 204, Cat({W32(kRemoteSsrc), {'X', 'J', 'G', 'G'}, data})),
           Packet(0, 207, Cat({W32(kRemoteSsrc), {7, 0}, W16(8), ours})),
           Feedback(205, 5, {}, kRemoteSsrc, kLocalSsrc)});
  ASSERT_EQ(0, Receive(datagram));
  const std::vector<ModuleCall> app = module_.CallsOf("OnReceivedAPPReport");
  ASSERT_EQ(1u, app.size());
  // The name is the four letters read as one big-endian number, 0x584A4747, which is the
  // 1481262919 of the observer's record below.
  EXPECT_EQ((std::vector<int64_t>{15, 0x584A4747, 300}), app[0].args);
  EXPECT_EQ(data, app[0].bytes);
  EXPECT_EQ(data, feedback_.appData);
  EXPECT_EQ(1u, module_.CallsOf("OnRequestSendReport").size());
  // The observer gets the 28 metric octets as they travelled.
  aboutUs[21] = 0;  // the reserved octet
  EXPECT_EQ(std::vector<char>(aboutUs.begin(), aboutUs.end()), feedback_.xrBlock);
  // The observer hears of the XR before the APP, although the APP came first in the datagram: the
  // callbacks run after the whole datagram is read, in an order of their own.
  EXPECT_EQ((std::vector<std::string>{"Rr(7,572653570)", "Xr(7)", "App(7,15,1481262919,300)"}),
            feedback_.Calls());
  ASSERT_NE(nullptr, info_.VoIPMetric);
  EXPECT_EQ(0x24, info_.VoIPMetric->lossRate);
  // The last two octets of the block, 0x24 + 26 = 0x3E and 0x3F, read as one big-endian number.
  EXPECT_EQ(0x3E3F, info_.VoIPMetric->JBabsMax);

  // Metrics about another stream are not passed on.
  ASSERT_EQ(0, Receive(Packet(0, 207, Cat({W32(kRemoteSsrc), {7, 0}, W16(8), metrics}))));
  EXPECT_EQ(nullptr, info_.VoIPMetric);
}

TEST_F(RtcpReceiverTest, BadInputIsRefusedOrPassedOver)
{
  EXPECT_EQ(-1, receiver_.IncomingRTCPPacket(info_, nullptr));
  EXPECT_EQ(1, Traced("invalid argument"));
  Know();
  // Truncated items end their packet; only what lies inside the datagram counts.
  const Bytes nack = Nack({{100, 0x8001}, {200, 0}});
  const Bytes cases[] = {
      Bytes(nack.begin(), nack.end() - 2),
      Cat({Rr(kRemoteSsrc, {Block(kLocalSsrc, 9)})}),
      Bytes(24, 0xFF),
  };
  for (const Bytes &datagram : cases) {
    // The parser is told of 3 octets fewer than there are, so the report block has 21 of its 24
    // octets. The receiver is called directly, as Deliver would return before reaching it if the
    // parser found the datagram invalid.
    RTCPUtility::RTCPParserV2 parser(datagram.data(), static_cast<uint32_t>(datagram.size() - 3),
                                     1);
    info_.ResetRTCPPacketInformation();
    // Input that cannot be used is not an error to the receiver: it returns 0 and reports no
    // block.
    EXPECT_EQ(0, receiver_.IncomingRTCPPacket(info_, &parser));
    EXPECT_FALSE(info_.reportBlock);
  }
  RTCPSenderInfo sender;
  EXPECT_EQ(-1, receiver_.SenderInfoReceived(nullptr));
  EXPECT_EQ(-1, receiver_.SenderInfoReceived(&sender));
}

TEST(RtcpPacketInformation, CollectsAndResets)
{
  RTCPHelp::RTCPPacketInformation info;
  info.AddNACKPacket(1);
  EXPECT_EQ(0, info.nackSequenceNumbersLength) << "no list before it is made";
  // Makes the list; until then AddNACKPacket ignores what it is given, as the first call showed.
  info.ResetNACKPacketIdArray();
  info.AddNACKPacket(1);
  EXPECT_EQ(1, info.nackSequenceNumbersLength);

  const uint8_t bytes[] = {1, 2, 3};
  info.AddApplicationData(bytes, 0);
  EXPECT_EQ(nullptr, info.applicationData);
  info.AddApplicationData(bytes, 3);
  // A second call appends to the data instead of replacing it: 3 + 2 = 5 octets.
  info.AddApplicationData(bytes, 2);
  ASSERT_EQ(5, info.applicationLength);
  EXPECT_EQ((std::vector<uint8_t>{1, 2, 3, 1, 2}),
            std::vector<uint8_t>(info.applicationData, info.applicationData + 5));
  // No more than the 16-bit length counts.
  std::vector<uint8_t> big(65000, 9);
  // 5 + 65000 = 65005 octets still fit. Of the next 65000 only 530 are taken, which brings the
  // length to 65535, and the last of them stands at index 65534.
  info.AddApplicationData(big.data(), 65000);
  info.AddApplicationData(big.data(), 65000);
  EXPECT_EQ(65535, info.applicationLength);
  EXPECT_EQ(9, info.applicationData[65534]);

  info.ResetRTCPPacketInformation();
  EXPECT_EQ(nullptr, info.nackSequenceNumbers);
  EXPECT_EQ(nullptr, info.applicationData);
  EXPECT_EQ(0, info.applicationLength);
}
