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

struct ThreadsRun {
  std::vector<uint16_t> polled;  // every number a NACK list named
  std::vector<uint16_t> last;    // what the list names once the threads stopped
  std::vector<bool> accepted;    // IncomingPacket answered 0
  int keyFrameRequests;
  uint64_t framesStarted;
};

// With switching the API thread also changes NACK modes, round trip and
// time-stamp mode; otherwise it only reads.
ThreadsRun RunThreads(uint32_t arqWaitMs, bool switching)
{
  FakeClock clock;
  VideoCodingModuleImpl module(1, 0);
  CountingFrameTypeCallback keyFrames;
  EXPECT_EQ(0, module.InitializeReceiver());
  EXPECT_EQ(0, module.RegisterFrameTypeCallback(&keyFrames));
  EXPECT_EQ(0, module.SetVideoProtection(kProtectionNackReceiver, 1));
  EXPECT_EQ(0, module.SetARQWaitPktTime(arqWaitMs));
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
  EXPECT_EQ(0, module.SetRenderDelay(10001));
  EXPECT_EQ(0, incoming(0));
  EXPECT_EQ(0, module.SetRenderDelay(10));

  std::atomic<bool> done{false};
  ThreadsRun run;
  run.accepted.assign(kFrames * kPacketsPerFrame, false);
  // Packet 0 once more, after the flush, sets the ARQ start before it, and the
  // first poll takes it. Were it first taken by a poller the receive thread had
  // run far ahead of, it would put the list's start back before packet 0, past
  // the list's length: a key-frame recycle.
  run.accepted[0] = incoming(0) == 0;
  std::vector<uint16_t> first(kNackHistoryLength);
  uint16_t firstSize = static_cast<uint16_t>(first.size());
  EXPECT_EQ(0, module.NackList(first.data(), firstSize));
  std::thread receiver([&] {
    for (int seq = 1; seq < kFrames * kPacketsPerFrame; ++seq) {
      if (!Dropped(seq)) {
        run.accepted[seq] = incoming(seq) == 0;
      }
      if (seq % kPacketsPerFrame == kPacketsPerFrame - 1) {
        clock.AdvanceMs(1);
      }
    }
    done = true;
  });

  std::thread poller([&] {
    std::vector<uint16_t> list(kNackHistoryLength);
    while (!done) {
      uint16_t size = static_cast<uint16_t>(list.size());
      if (module.NackList(list.data(), size) == 0) {
        run.polled.insert(run.polled.end(), list.begin(), list.begin() + size);
      }
    }
  });

  std::thread api([&] {
    const VCMVideoProtection switches[] = {kProtectionNackReceiver, kProtectionNackFEC,
                                           kProtectionDualDecoder};
    for (int i = 0; !done; ++i) {
      if (switching) {
        module.SetVideoProtection(switches[i % 3], (i / 3) % 2 == 0 ? 1 : 0);
        module.SetReceiveChannelParameters(static_cast<uint32_t>(i % 150));
        module.SetTSMode(i % 2);
      }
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

  EXPECT_EQ(0, module.SetVideoProtection(kProtectionNackReceiver, 1));
  std::vector<uint16_t> last(kNackHistoryLength);
  uint16_t size = static_cast<uint16_t>(last.size());
  if (module.NackList(last.data(), size) == 0) {
    run.last.assign(last.begin(), last.begin() + size);
  }
  LVX_V_DEC_CHR_JB_STATISTICS stats = {0, 0, 0};
  EXPECT_EQ(0, module.GetChrJBStatistics(&stats));
  run.framesStarted = stats.uiJBRcvFrameCounts;
  run.keyFrameRequests = keyFrames.requests;
  return run;
}

TEST(ReceiveSideThreads, PollsAndSwitchesBesideIncomingPackets)
{
  // The switches may give frames up (no NACK, hybrid mode, the dual receiver,
  // the render timeline) and the packets of a frame given up are missing too:
  // here the API thread only reads.
  const ThreadsRun run = RunThreads(1000000, false);
  // Lists polled meanwhile name only numbers that were sent (a packet refused
  // as old also answers 0, so what the buffer holds is judged at the end); once
  // the threads stopped, the list names only packets that were lost or refused.
  for (uint16_t seq : run.polled) {
    ASSERT_LT(seq, run.accepted.size());
  }
  EXPECT_FALSE(run.last.empty());
  for (uint16_t seq : run.last) {
    ASSERT_LT(seq, run.accepted.size());
    ASSERT_FALSE(run.accepted[seq]) << seq;
  }
  EXPECT_GT(run.framesStarted, 0u);
}

// With a 2 ms wait the poll gives frames up while the receive thread fills
// them: the frame a packet was headed for may be recycled in between.
TEST(ReceiveSideThreads, PollsThatGiveFramesUpBesideIncomingPackets)
{
  const ThreadsRun run = RunThreads(2, true);
  EXPECT_GT(run.framesStarted, 0u);
}

}  // namespace
}  // namespace lvx_engine
