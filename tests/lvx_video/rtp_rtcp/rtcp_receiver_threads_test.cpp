// The RTCP receiver's locks as the engine uses them: the receive thread runs
// both passes, the process thread its time-outs, an API thread the queries and
// set-up, all at once. Run under TSan too.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "rtcp_receiver_fixture.h"
#include "tmmbr_help.h"

using namespace lvx_engine;
using namespace lvx_test;

// Puts one receiver under load from three threads and then checks that no feedback was lost. The
// main thread finishes the set-up before any thread starts. The intake thread then delivers the
// same compound datagram 2000 times, while the other two threads loop over their calls until it
// raises a shared flag. Only after all three are joined are the recorded calls counted, one
// expected per datagram.
TEST(RtcpReceiverThreads, IntakeProcessAndApiThreadsTogether)
{
  const int kDatagrams = 2000;
  ReportingModule module;
  module.sendTimeMs = 1;
  RTCPReceiver receiver(kReceiverId, module);
  receiver.SetRTCPStatus(kRtcpCompound);
  receiver.SetSSRC(kLocalSsrc);
  receiver.SetRemoteSSRC(kRemoteSsrc);
  receiver.SetPacketTimeout(1);
  FeedbackRecorder feedback;
  receiver.RegisterIncomingRTCPCallback(&feedback);
  IdrRecorder idr;

  // The parts in order are a sender report with two blocks, the CNAME, a NACK, a PLI, a TMMBR and
  // a TMMBN. The NACK names packet 7 with bit mask 3, which asks for 7, 8 and 9. The rate word
  // 1000 << 9 | 40 has exponent 0, mantissa 1000 and overhead 40.
  const Bytes datagram =
      Cat({Sr(kRemoteSsrc, 1, 2,
              {Block(kLocalSsrc, 10, 1, 100, 5, 0x1234, 0), ExtendedBlock(kLocalSsrc, 1, 2, 3, 4)}),
           Sdes("peer@host", kRemoteSsrc),
           Feedback(205, 1, Cat({W16(7), W16(3)}), kRemoteSsrc, kLocalSsrc),
           Feedback(206, 1, {}, kRemoteSsrc, kLocalSsrc),
           Feedback(205, 3, Cat({W32(kLocalSsrc), W32(1000u << 9 | 40)}), kRemoteSsrc, 0),
           Feedback(205, 4, Cat({W32(kLocalSsrc), W32(1000u << 9 | 40)}), kRemoteSsrc, 0)});
  // Both loops poll this flag while the intake thread writes it, so a plain bool would itself be a
  // data race.
  std::atomic<bool> intakeDone{false};

  std::thread intake([&] {
    RTCPHelp::RTCPPacketInformation info;
    for (int i = 0; i < kDatagrams; ++i) {
      EXPECT_EQ(0, Deliver(receiver, info, datagram));
    }
    intakeDone = true;
  });
  std::thread process([&] {
    TMMBRSet set;
    set.VerifyAndAllocateSet(8);
    while (!intakeDone) {
      receiver.PacketTimeout();
      receiver.UpdateRTCPReceiveInformationTimers();
      receiver.LastReceived();
      receiver.TMMBRReceived(8, 0, &set);
    }
  });
  std::thread api([&] {
    char name[RTCPUtility::kRtcpCNameSize];
    RTCPReportBlock block;
    RTCPExtendedReportBlock extended;
    RTCPSenderInfo sender;
    TMMBRSet bounding;
    TMMBRSet *boundingPtr = &bounding;
    uint16_t rtt = 0;
    uint32_t a = 0, b = 0, c = 0;
    int owner = 0;
    // The loop may end after any number of rounds, even none, so nothing below may depend on what
    // these calls returned.
    for (int i = 0; !intakeDone; ++i) {
      receiver.RTT(kRemoteSsrc, &rtt, &rtt, &rtt, &rtt);
      receiver.CNAME(kRemoteSsrc, name);
      receiver.StatisticsReceived(kRemoteSsrc, &block, &extended);
      receiver.SenderInfoReceived(&sender);
      receiver.GetNtpInfo(a, b, c);
      receiver.NTP(&a, &b, &c, &c);
      receiver.BoundingSet(owner, boundingPtr);
      receiver.GetFractionLostInReport();
      receiver.GetIsReceivePLI();
      receiver.GetRcvFirRequestCount();
      receiver.SetIsReceivingRtcp(i % 2);
      // The video callback switches between null and the recorder during intake. The report count
      // below still has to be exact.
      receiver.RegisterIncomingVideoCallback(i % 3 == 0 ? nullptr : &feedback);
      if (i % 2 == 0) {
        receiver.RegisterIDRRequestRec(idr);
      } else {
        receiver.DeregisterIDRRequestRec();
      }
      receiver.ResetRTT(kRemoteSsrc);
    }
  });
  intake.join();
  process.join();
  api.join();

  // Every datagram reached the module and the observer whole.
  EXPECT_EQ(static_cast<size_t>(kDatagrams), module.CallsOf("OnReceivedNACK").size());
  EXPECT_EQ(static_cast<size_t>(kDatagrams), module.CallsOf("OnPacketLossStatisticsUpdate").size());
  size_t reports = 0;
  // Searching backwards from position 0 can only match at the start, so this is a prefix test.
  for (const std::string &call : feedback.Calls()) {
    reports += call.rfind("Sr(", 0) == 0 ? 1 : 0;
  }
  EXPECT_EQ(static_cast<size_t>(kDatagrams), reports);
}
