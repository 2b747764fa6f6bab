// The bandwidth manager's one lock with the RTCP thread handing in reports,
// the process thread running cycles and an API thread changing settings.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "bandwidth_management.h"
#include "fake_clock.h"

using namespace lvx_engine;

// Reports, cycles and settings reach one manager from three threads; rtcp and api run fixed loops
// while process repeats until done is set. Each non-zero rate from a successful cycle has to lie
// in 50000 to 3000000, the 50 and 3000 handed to SetSendBitrate times 1000.
TEST(BandwidthManagementThreads, ReportsCyclesAndSettingsTogether)
{
  FakeClock clock;
  BandwidthManagement bwm(4);
  bwm.SetSendBitrate(500, 50, 3000);
  std::atomic<bool> done{false};
  std::atomic<int> outOfRange{0};
  std::atomic<int> completed{0};

  std::thread rtcp([&] {
    uint32_t seq = 100;
    uint32_t lost = 0;
    for (int i = 0; i < 3000; ++i) {
      // seq grows by 40 to 69 per report and lost by 3 on every seventh, so neither total runs
      // backwards within the loop.
      seq += 40 + i % 30;
      lost += i % 7 == 0 ? 3 : 0;
      const STRU_ExtendRRBlockInfo block = {static_cast<uint32_t>(i % 2), (2u << 16) | 5u, 1,
                                            400000u + 1000u * (i % 50)};
      bwm.UpdatePacketLoss(seq, lost, static_cast<uint8_t>(i % 40), 80, 0, 5, 450000, 900, block,
                           i == 0);
      bwm.UpdateAPPEtendRRAndSendBitrate(450000, 3, 1, 2, 3, 1, 420000);
      uint32_t cut = 0;
      bwm.UpdateRTPExtendInfo(0, static_cast<uint16_t>(20 + i % 100), 32, 400, cut);
      uint8_t loss = 0;
      uint16_t rtt = 0;
      bwm.UpdateBandwidthEstimate(static_cast<uint16_t>(200 + i % 900), 0, cut, loss, rtt);
    }
  });
  std::thread process([&] {
    while (!done) {
      clock.AdvanceMs(700);
      uint32_t rate = 0;
      uint8_t loss = 0, resiP = 0, resiF = 0;
      uint16_t rtt = 0, conti = 0, in2 = 0, in3 = 0;
      // The condition runs left to right: while no report is counted no cycle is started, and rate
      // is looked at once the cycle has returned 0.
      if (bwm.GetRTCPRRReportTimes() + bwm.GetAppReportTimes() + bwm.GetRtcpExtendRRInfoTimes() >
              0 &&
          bwm.ProcessBWEstimate(rate, loss, rtt, resiP, conti, in2, in3, resiF) == 0 && rate != 0) {
        completed++;
        if (rate < 50000 || rate > 3000000) {
          outOfRange++;
        }
      }
    }
  });
  std::thread api([&] {
    for (int i = 0; i < 2000; ++i) {
      bwm.SetSendBitrate(400 + i % 400, 50, 3000);
      bwm.SetNetworkType(i % 3 == 0 ? 1 : 0);
      bwm.EnableBandWidth(i % 50 != 0);
      bwm.ArmImmediateJitterCheck();
      uint16_t maxRtt = 0;
      uint8_t loss = 0;
      bwm.GetLossAndRtt(maxRtt, loss);
      bwm.AvailableBandwidth();
    }
  });
  rtcp.join();
  api.join();
  // Set after both feeding threads have ended, so cycles can go on until the last report and
  // setting, and before the join, which would otherwise wait forever on the while loop.
  done = true;
  process.join();
  EXPECT_EQ(outOfRange.load(), 0);
  // A busy machine may not have given the process thread a cycle with reports
  // in it: one more report and cycle, after the threads, must still work.
  const STRU_ExtendRRBlockInfo block = {0, (2u << 16) | 5u, 1, 400000u};
  // The rtcp loop ends at sequence 100 + 3000 * 40 + 43500 = 163600, so 200000 is ahead of it.
  bwm.UpdatePacketLoss(200000, 10, 5, 80, 0, 5, 450000, 900, block, 0);
  clock.AdvanceMs(1500);
  uint32_t rate = 0;
  uint8_t loss = 0, resiP = 0, resiF = 0;
  uint16_t rtt = 0, conti = 0, in2 = 0, in3 = 0;
  if (bwm.ProcessBWEstimate(rate, loss, rtt, resiP, conti, in2, in3, resiF) == 0 && rate != 0) {
    completed++;
    EXPECT_GE(rate, 50000u);
    EXPECT_LE(rate, 3000000u);
  }
  // Without a completed cycle the zero in outOfRange would prove nothing.
  EXPECT_GT(completed.load(), 0);
}
