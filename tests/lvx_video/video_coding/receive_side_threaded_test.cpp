// The coding module's receive side with the engine core's three threads at
// once: the receive thread hands packets in, the polling thread asks for the
// NACK list, an API thread switches NACK modes, round trip and time-stamp
// mode and reads the statistics.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "fake_clock.h"
#include "lvx_v_dec_chr.h"
#include "received_header.h"
#include "video_coding_impl.h"

namespace lvx_engine {
namespace {

const int kFrames = 1500;
const int kPacketsPerFrame = 4;

// Every fifth packet is lost on the way.
bool Dropped(int seq)
{
  return seq % 5 == 3;
}

class CountingFrameTypeCallback : public VCMFrameTypeCallback {
 public:
  int32_t FrameTypeRequest(FrameType) override
  {
    ++requests;
    return 0;
  }
  std::atomic<int> requests{0};
};

TEST(ReceiveSideThreads, PollsAndSwitchesBesideIncomingPackets)
{
  FakeClock clock;
  VideoCodingModuleImpl module(1, 0);
  CountingFrameTypeCallback keyFrames;
  ASSERT_EQ(0, module.InitializeReceiver());
  ASSERT_EQ(0, module.RegisterFrameTypeCallback(&keyFrames));
  ASSERT_EQ(0, module.SetVideoProtection(kProtectionNackReceiver, 1));
  ASSERT_EQ(0, module.SetARQWaitPktTime(1000000));
  const std::vector<uint8_t> payload(50, 0x22);
  auto incoming = [&](int seq) {
    const int frame = seq / kPacketsPerFrame;
    const int i = seq % kPacketsPerFrame;
    const LvxRTPHeader h =
        lvx_test::ReceivedHeader({static_cast<uint16_t>(seq), 3000u * (frame + 1), i == 0,
                                  i == kPacketsPerFrame - 1, false});
    return module.IncomingPacket(payload.data(), static_cast<uint32_t>(payload.size()), h);
  };
  // NACKs start where the render-timeline flush of packet 0 leaves them.
  ASSERT_EQ(0, module.SetRenderDelay(10001));
  ASSERT_EQ(0, incoming(0));
  ASSERT_EQ(0, module.SetRenderDelay(10));

  std::atomic<bool> done{false};
  // Read after the threads end: which packets went in.
  std::vector<bool> stored(kFrames * kPacketsPerFrame, false);
  std::thread receiver([&] {
    for (int seq = 0; seq < kFrames * kPacketsPerFrame; ++seq) {
      if (!Dropped(seq)) {
        stored[seq] = incoming(seq) == 0;
      }
      if (seq % kPacketsPerFrame == kPacketsPerFrame - 1) {
        clock.AdvanceMs(1);
      }
    }
    done = true;
  });

  std::vector<uint16_t> polled;
  std::thread poller([&] {
    std::vector<uint16_t> list(kNackHistoryLength);
    while (!done) {
      uint16_t size = static_cast<uint16_t>(list.size());
      if (module.NackList(list.data(), size) == 0) {
        polled.insert(polled.end(), list.begin(), list.begin() + size);
      }
    }
  });

  std::thread api([&] {
    const VCMVideoProtection switches[] = {kProtectionNackReceiver, kProtectionNackFEC,
                                           kProtectionDualDecoder};
    for (int i = 0; !done; ++i) {
      module.SetVideoProtection(switches[i % 3], (i / 3) % 2 == 0 ? 1 : 0);
      module.SetReceiveChannelParameters(static_cast<uint32_t>(i % 150));
      module.SetTSMode(i % 2);
      LVX_V_DEC_CHR_JB_STATISTICS stats;
      module.GetChrJBStatistics(&stats);
      VCMFrameCount count = {0, 0};
      module.ReceivedFrameCount(count);
      uint16_t rate = 0;
      module.GetSessionRxBrRaw(1000, rate);
      module.TimeUntilNextProcess();
      module.Delay();
    }
  });

  receiver.join();
  poller.join();
  api.join();

  ASSERT_EQ(0, module.SetVideoProtection(kProtectionNackReceiver, 1));
  std::vector<uint16_t> last(kNackHistoryLength);
  uint16_t size = static_cast<uint16_t>(last.size());
  if (module.NackList(last.data(), size) == 0) {
    polled.insert(polled.end(), last.begin(), last.begin() + size);
  }
  // Packets go in in order, so whatever the mode at the time, a list names
  // only packets that were lost or refused.
  for (uint16_t seq : polled) {
    ASSERT_LT(seq, stored.size());
    ASSERT_FALSE(stored[seq]) << seq;
  }
  LVX_V_DEC_CHR_JB_STATISTICS stats = {0, 0, 0};
  ASSERT_EQ(0, module.GetChrJBStatistics(&stats));
  EXPECT_GT(stats.uiJBRcvFrameCounts, 0u);
}

}  // namespace
}  // namespace lvx_engine
