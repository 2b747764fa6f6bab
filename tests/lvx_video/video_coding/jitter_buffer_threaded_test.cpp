// The receive thread inserts, the engine core polls the NACK list and switches
// modes at the same time.
#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <thread>
#include <vector>

#include "fake_clock.h"
#include "jitter_buffer.h"
#include "packet_builder.h"

namespace lvx_test {
namespace {

using lvx_engine::VCMEncodedFrame;
using lvx_engine::VCMPacket;

const int kFrames = 2000;
const int kPacketsPerFrame = 4;

// Every fifth packet is lost on the way.
bool Dropped(int seq)
{
  return seq % 5 == 3;
}

TEST(JitterBufferThreads, PollsAndModeSwitchesBesideInsertion)
{
  lvx_engine::FakeClock clock;
  lvx_engine::VCMJitterBuffer jb(1, 1, 1);
  jb.Start();
  jb.SetNackMode(lvx_engine::kNackInfinite);
  jb.SetARQWaitPktTime(1000000);
  jb.SetARQstartSeqNum(65535);
  // The ARQ start takes effect at the next list made, and it moves the list's start
  // back even behind frames the full pool has recycled since: a first poll after
  // the hundredth frame names packets the buffer took. Made here, before any packet,
  // every later list starts where the buffer really is.
  uint16_t startSize = 0;
  int startExtended = 0;
  ASSERT_EQ(jb.GetNackList(startSize, startExtended, nullptr, 0), nullptr);
  std::atomic<bool> done{false};
  // Read after the threads end: which packets the buffer took.
  std::vector<bool> stored(kFrames * kPacketsPerFrame, false);

  std::thread inserter([&] {
    PacketBuilder builder;
    for (int frame = 0; frame < kFrames; ++frame) {
      for (int i = 0; i < kPacketsPerFrame; ++i) {
        const int seq = frame * kPacketsPerFrame + i;
        if (Dropped(seq)) {
          continue;
        }
        VCMPacket packet = builder.Media(static_cast<uint16_t>(seq), 50, 0x22, i == 0,
                                         i == kPacketsPerFrame - 1, 3000u * (frame + 1));
        VCMEncodedFrame *target = nullptr;
        // A poll may recycle the frame between the two calls; the packet is then refused.
        stored[seq] = jb.GetFrame(packet, target) == 0 && jb.InsertPacket(target, packet) > 0;
      }
      clock.AdvanceMs(1);
    }
    done = true;
  });

  std::vector<uint16_t> polled;
  std::thread poller([&] {
    std::vector<uint16_t> copy(lvx_engine::kNackHistoryLength);
    while (!done) {
      uint16_t size = 0;
      int extended = 0;
      if (jb.GetNackList(size, extended, copy.data(), static_cast<uint16_t>(copy.size())) !=
              nullptr &&
          size <= copy.size()) {
        polled.insert(polled.end(), copy.begin(), copy.begin() + size);
      }
    }
  });

  std::thread api([&] {
    const lvx_engine::VCMNackMode modes[] = {lvx_engine::kNackInfinite, lvx_engine::kNackHybrid,
                                             lvx_engine::kNoNack};
    for (int i = 0; !done; ++i) {
      jb.SetNackMode(modes[i % 3]);
      jb.UpdateRtt(static_cast<uint32_t>(i % 150));
      uint32_t delta = 0;
      uint32_t key = 0;
      jb.GetFrameStatistics(delta, key);
      jb.GetOdestFrameLastPktTime();
      uint16_t rate = 0;
      jb.GetSessionRxBrRaw(1000, rate);
    }
  });

  inserter.join();
  poller.join();
  api.join();

  // The poller may have had no turn in a NACK mode on a busy machine, and a
  // list may be empty at any moment: polling is checked for what it names.
  jb.SetNackMode(lvx_engine::kNackInfinite);
  std::vector<uint16_t> last(lvx_engine::kNackHistoryLength);
  uint16_t size = 0;
  int extended = 0;
  if (jb.GetNackList(size, extended, last.data(), static_cast<uint16_t>(last.size())) != nullptr &&
      size <= last.size()) {
    polled.insert(polled.end(), last.begin(), last.begin() + size);
  }
  // Packets go in in order, so whatever the mode at the time, a copied list
  // names only packets that were lost or that the buffer refused.
  for (uint16_t seq : polled) {
    ASSERT_LT(seq, stored.size());
    ASSERT_FALSE(stored[seq]) << seq;
  }
  EXPECT_GT(jb.GetJBRcvFrameCounts(), 0u);
}

}  // namespace
}  // namespace lvx_test
