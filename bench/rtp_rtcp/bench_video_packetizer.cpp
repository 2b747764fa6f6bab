// Packetizing a 100 KB H.264 frame (with and without Reed-Solomon SEC) into a
// null transport, and the NAL unit scanner's throughput.
#include <benchmark/benchmark.h>

#include <vector>

#include "annexb_frames.h"
#include "h264_information.h"
#include "recording_rtp_sender.h"
#include "rtp_sender_video.h"

namespace {

// Drops every packet: only the packetizer's own work is timed.
class NullRtpSender : public lvx_test::RecordingRtpSender {
 public:
  int32_t SendToNetwork(uint8_t *, uint16_t, uint16_t, int32_t, int32_t, int32_t) override
  {
    // Counts calls and ignores the bytes, and PacketizeFrame later turns the total into
    // packets_per_frame.
    ++packets;
    return 0;
  }
  uint64_t packets = 0;
};

std::vector<uint8_t> KeyFrame(size_t bytes)
{
  // The types 7, 8 and 5 in the low five bits make a parameter set pair and an IDR slice. The
  // slice gives up 30 bytes for the two small units and the start codes, so the frame comes out
  // close to the size asked for. The size must be above 30, or the unsigned subtraction wraps.
  return lvx_test::AnnexB({lvx_test::MakeNalu(0x67, 12, 1), lvx_test::MakeNalu(0x68, 5, 2),
                           lvx_test::MakeNalu(0x65, bytes - 30, 3)});
}

void PacketizeFrame(benchmark::State &state, bool sec)
{
  const std::vector<uint8_t> frame = KeyFrame(100 * 1024);
  NullRtpSender sender;
  sender.configuredMtu = sender.targetMtu = 1200;
  lvx_engine::RTPSenderVideo video(1, &sender, 0);
  if (sec) {
    video.SetGenericSECStatus(1, lvx_engine::kFecSecRs, 0);
  }
  for (auto _ : state) {
    if (video.SendVideo(lvx_engine::kRtpH264Video, lvx_engine::kVideoFrameKey, 96, 0, frame.data(),
                        static_cast<uint32_t>(frame.size()), nullptr, nullptr, nullptr, 0, 0, 0,
                        0) != 0) {
      state.SkipWithError("SendVideo failed");
      break;
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * frame.size()));
  // The sender is local to this call, so its count starts at zero and covers exactly these
  // iterations. With SEC on, every extra packet that goes through SendToNetwork is counted too.
  state.counters["packets_per_frame"] =
      static_cast<double>(sender.packets) / static_cast<double>(state.iterations());
}

void BM_Packetize100KBFrame(benchmark::State &state)
{
  PacketizeFrame(state, false);
}
BENCHMARK(BM_Packetize100KBFrame)->Unit(benchmark::kMicrosecond);

void BM_Packetize100KBFrameWithRsSec(benchmark::State &state)
{
  PacketizeFrame(state, true);
}
BENCHMARK(BM_Packetize100KBFrameWithRsSec)->Unit(benchmark::kMicrosecond);

// A 1 MB frame of slices of the given size.
void BM_NalScanner(benchmark::State &state)
{
  std::vector<lvx_test::Nalu> units;
  const size_t unit = static_cast<size_t>(state.range(0));
  // Each unit is reckoned with 4 bytes of start code. Size 1200 gives 870 units and 16 KB gives
  // 63, so the 1 MB limit ends the loop for both and the cap of 1024 units is not reached.
  for (size_t total = 0; total + unit < (1u << 20) && units.size() < 1024; total += unit + 4) {
    units.push_back(lvx_test::MakeNalu(0x41, unit, static_cast<uint32_t>(units.size())));
  }
  const std::vector<uint8_t> frame = lvx_test::AnnexB(units);
  lvx_engine::H264Information scanner(0);
  for (auto _ : state) {
    // One scanner serves all iterations on the same buffer, so it is reset before each scan.
    scanner.Reset();
    const lvx_engine::H264Info *info = nullptr;
    if (scanner.GetInfo(frame.data(), static_cast<uint32_t>(frame.size()), info) != 0) {
      state.SkipWithError("GetInfo failed");
      break;
    }
    benchmark::DoNotOptimize(info);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * frame.size()));
}
BENCHMARK(BM_NalScanner)->Arg(1200)->Arg(16 * 1024);

}  // namespace
