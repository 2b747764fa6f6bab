// Filling one receive-side frame from 1400-byte packets that arrive in order,
// shuffled or reversed. Every packet that lands before stored ones moves their
// bytes, so a reversed frame moves O(n^2) bytes.
#include <benchmark/benchmark.h>

#include <stdint.h>

#include <algorithm>
#include <numeric>
#include <random>
#include <vector>

#include "frame_buffer.h"

namespace {

using lvx_engine::VCMFrameBuffer;
using lvx_engine::VCMPacket;

constexpr uint32_t kPacketBytes = 1400;

enum Arrival { kInOrder, kShuffled, kReversed };

// The packets only point into the payload, all at the same 1400 bytes, so the payload must outlive
// the returned vector.
std::vector<VCMPacket> FramePackets(uint32_t frameBytes, Arrival arrival,
                                    const std::vector<uint8_t> &payload)
{
  // Rounds up: 64 KB gives 47 packets and 2 MB gives 1498. The last packet is full-sized as well,
  // so the smaller frame really holds 65800 bytes.
  const uint16_t count = static_cast<uint16_t>((frameBytes + kPacketBytes - 1) / kPacketBytes);
  std::vector<VCMPacket> packets(count);
  for (uint16_t i = 0; i < count; ++i) {
    VCMPacket &p = packets[i];
    p.timestamp = 90000;
    // The wrap comes at packet 536. The 47-packet frame ends at 65046, while the 1498-packet one
    // runs on to 961.
    p.seqNum = static_cast<uint16_t>(65000 + i);  // crosses the wrap for the big frames
    p.frameType = lvx_engine::kVideoFrameKey;
    p.codec = lvx_engine::PacketCodec(lvx_engine::kVCMPacketCodecH264);
    p.dataPtr = payload.data();
    p.sizeBytes = kPacketBytes;
    // The first and marker flags are set before any reordering, so they stay with their sequence
    // numbers whatever the arrival order.
    p.isFirstPacket = i == 0;
    p.markerBit = i == count - 1;
  }
  if (arrival == kShuffled) {
    // The fixed seed repeats the same shuffle on each call, which keeps runs comparable.
    std::mt19937 random(7);
    std::shuffle(packets.begin(), packets.end(), random);
  } else if (arrival == kReversed) {
    std::reverse(packets.begin(), packets.end());
  }
  return packets;
}

void BM_FillFrame(benchmark::State &state)
{
  const uint32_t frameBytes = static_cast<uint32_t>(state.range(0));
  const std::vector<uint8_t> payload(kPacketBytes, 0x5a);
  const std::vector<VCMPacket> packets =
      FramePackets(frameBytes, static_cast<Arrival>(state.range(1)), payload);
  VCMFrameBuffer frame;
  for (auto _ : state) {
    frame.SetState(lvx_engine::kStateEmpty);
    int32_t result = 0;
    for (const VCMPacket &p : packets) {
      result = frame.InsertPacket(p, 0);
    }
    // Only the last insert is checked, because the frame can't be complete until the final missing
    // packet is in, whichever one that is.
    if (result != lvx_engine::kCompleteSession) {
      state.SkipWithError("frame did not complete");
    }
    frame.SetState(lvx_engine::kStateFree);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * packets.size() * kPacketBytes);
}
BENCHMARK(BM_FillFrame)
    ->ArgNames({"bytes", "arrival"})
    ->ArgsProduct({{64 * 1024, 2 * 1024 * 1024}, {kInOrder, kShuffled, kReversed}});

}  // namespace
