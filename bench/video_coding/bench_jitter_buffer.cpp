// One NACK-list poll of a jitter buffer holding frames of ten packets with
// every tenth packet lost, for NACK spans up to the 450-number limit.
#include <benchmark/benchmark.h>

#include <stdint.h>

#include <vector>

#include "jitter_buffer.h"

namespace {

using lvx_engine::VCMEncodedFrame;
using lvx_engine::VCMJitterBuffer;
using lvx_engine::VCMPacket;

constexpr int kPacketsPerFrame = 10;

void FillBuffer(VCMJitterBuffer &jb, int span, const std::vector<uint8_t> &payload)
{
  for (int seq = 0; seq < span; ++seq) {
    // Drops the sixth packet of each frame. Numbers on the wire are one higher than seq, so 6, 16,
    // 26 and so on are missing, and a span of 450 loses 45 packets. The first and the marker
    // packet of a frame are never the lost ones.
    if (seq % kPacketsPerFrame == 5) {
      continue;
    }
    VCMPacket packet;
    // All ten packets of a frame share one timestamp: seq 0 to 9 get 3000 and 10 to 19 get 6000.
    packet.timestamp = 3000u * static_cast<uint32_t>(seq / kPacketsPerFrame + 1);
    packet.seqNum = static_cast<uint16_t>(seq + 1);
    packet.frameType = lvx_engine::kVideoFrameDelta;
    packet.codec = lvx_engine::PacketCodec(lvx_engine::kVCMPacketCodecH264);
    packet.dataPtr = payload.data();
    packet.sizeBytes = static_cast<uint32_t>(payload.size());
    packet.isFirstPacket = seq % kPacketsPerFrame == 0;
    packet.markerBit = seq % kPacketsPerFrame == kPacketsPerFrame - 1;
    VCMEncodedFrame *frame = nullptr;
    if (jb.GetFrame(packet, frame) == 0) {
      jb.InsertPacket(frame, packet);
    }
  }
}

void BM_NackListPoll(benchmark::State &state, lvx_engine::VCMNackMode mode)
{
  const int span = static_cast<int>(state.range(0));
  // Declared before the jitter buffer and kept to the end, since the packets carry only a pointer
  // to it.
  const std::vector<uint8_t> payload(200, 0x5A);
  VCMJitterBuffer jb(1, 1, 1);
  jb.Start();
  jb.SetNackMode(mode);
  jb.SetARQWaitPktTime(0xFFFFFFFFu);  // keep waiting: every poll builds the same list
  FillBuffer(jb, span, payload);
  // The packets are numbered from 1, so 0 lies just below the first one.
  jb.SetARQstartSeqNum(0);
  std::vector<uint16_t> copy(lvx_engine::kNackHistoryLength);
  uint16_t size = 0;
  for (auto _ : state) {
    int extended = 0;
    benchmark::DoNotOptimize(
        jb.GetNackList(size, extended, copy.data(), static_cast<uint16_t>(copy.size())));
  }
  // Reports the size left by the last poll.
  state.counters["nack_entries"] = size;
}

BENCHMARK_CAPTURE(BM_NackListPoll, infinite, lvx_engine::kNackInfinite)
    ->Arg(50)
    ->Arg(200)
    ->Arg(450);
BENCHMARK_CAPTURE(BM_NackListPoll, hybrid, lvx_engine::kNackHybrid)->Arg(50)->Arg(200)->Arg(450);

}  // namespace
