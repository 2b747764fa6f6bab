// The RTCP sender's locks with the process thread asking for reports, an API
// thread changing settings and a thread requesting key frames; also run under TSan.
#include "rtcp_sender.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "fir_transport.h"
#include "module_rtp_rtcp_double.h"

namespace lvx_engine {
namespace {

// Drives one RTCPSender from three threads at once, then checks that its count of key frame
// requests agrees with the transport. The process and FIR threads run at least this many rounds
// and go on until the API thread, which runs exactly this many, sets apiDone, so neither quits
// while settings are still changing. The counters are compared after all three joins, when no
// other thread of the test touches them.
const int kRounds = 2000;

TEST(RTCPSenderThreads, ProcessApiAndFirThreadsShareTheSender)
{
  lvx_test::ModuleRtpRtcpDouble module;
  RTCPSender sender(0x10003, false, module);
  lvx_test::FirTransport transport(1);
  sender.RegisterSendTransport(&transport);
  std::atomic<bool> apiDone(false);

  std::thread process([&] {
    const RateControlInput input(kBwOverusing, 500000, 1.0);
    for (int n = 0; n < kRounds || !apiDone.load(); ++n) {
      sender.TimeToSendRTCPReport(0);
      sender.ProcessBitrate();
      sender.BitrateNow();
      int first = 0;
      sender.UpdateOverUseState(input, first, 2);
      sender.Status();
    }
  });
  std::thread fir([&] {
    short refs[] = {1, 2};
    for (int n = 0; n < kRounds || !apiDone.load(); ++n) {
      sender.SendFir();
      sender.SetRefIndex(refs, 2, 5);
      sender.GetSndFirRequestCount();
    }
  });
  std::thread api([&] {
    RTCPReportBlock block = {};
    TMMBRSet set;
    for (int i = 0; i < kRounds; ++i) {
      const uint32_t ssrc = static_cast<uint32_t>(i);
      sender.SetRTCPStatus(i % 3 == 0 ? kRtcpOff : kRtcpCompound);
      sender.DelayNextRound(10);
      sender.SetSSRC(ssrc + 1);
      sender.SetCNAME(std::to_string(i).c_str());
      // Adding i % 40 and removing (i + 20) % 40 takes an SSRC out 20 rounds after it went in: 5
      // is added in round 5 and removed in round 25. Rounds 0 to 19 ask for the removal of SSRCs
      // not yet added.
      sender.AddReportBlock(ssrc % 40, &block);
      sender.RemoveReportBlock((ssrc + 20) % 40);
      sender.SetRemoteSSRC(ssrc, static_cast<int32_t>(i % 4));
      sender.GetTmmbrContent(2);
      sender.SetTMMBRStatus(i % 2);
      sender.RequestTMMBR(300, 40, 2);
      sender.SetTMMBN(&set, 400, 2);
      sender.SetRtcpMinInterval(static_cast<uint32_t>(i));
      sender.ExtendRtcpReport(i % 2);
      sender.SetCSRCStatus(i % 2);
      // Rounds 0, 500, 1000 and 1500 leave a moment without a transport. A SendFir falling into it
      // must not be counted if the totals are to agree.
      if (i % 500 == 0) {
        sender.RegisterSendTransport(nullptr);
        sender.RegisterSendTransport(&transport);
      }
    }
    apiDone.store(true);
  });
  api.join();
  process.join();
  fir.join();

  // Every counted request reached the transport, and no other.
  EXPECT_EQ(static_cast<uint64_t>(transport.Firs()), sender.GetSndFirRequestCount());
  // Keeps the comparison above from passing as 0 == 0.
  EXPECT_GT(transport.Firs(), 0);
  EXPECT_NE(nullptr, sender.GetTmmbrContent(2));
}

}  // namespace
}  // namespace lvx_engine
