// The packetizer on the encoder's thread while an API thread switches FEC and
// SEC, changes code rates and reads the statistics.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "annexb_frames.h"
#include "recording_rtp_sender.h"
#include "rtp_sender_video.h"

namespace {

// Counts packets only; the sender's own locks are not what is tested here.
class CountingSender : public lvx_test::RecordingRtpSender {
 public:
  // Nothing is stored, so long runs don't pile up packets; returning 0 reports success and lets
  // the packetizer go on to the next fragment.
  int32_t SendToNetwork(uint8_t *, uint16_t, uint16_t, int32_t, int32_t, int32_t) override
  {
    ++packets;
    return 0;
  }
  std::atomic<int> packets{0};
};

TEST(PacketizerThreads, SettingsChangeWhileFramesArePacketized)
{
  CountingSender sender;
  lvx_engine::RTPSenderVideo video(1, &sender, 0);
  // The 20000-byte unit needs many fragments, which keeps the encoder thread inside a frame while
  // settings change around it.
  const std::vector<uint8_t> frame =
      lvx_test::AnnexB({lvx_test::MakeNalu(0x67, 12, 1), lvx_test::MakeNalu(0x65, 20000, 2)});
  std::atomic<bool> done{false};
  std::thread encoder([&] {
    for (uint32_t f = 0; f < 300; ++f) {
      video.SendVideo(lvx_engine::kRtpH264Video,
                      f % 10 == 0 ? lvx_engine::kVideoFrameKey : lvx_engine::kVideoFrameReference,
                      96, f * 3000, frame.data(), static_cast<uint32_t>(frame.size()), nullptr,
                      nullptr, nullptr, 0, 0, 0, 0);
    }
    // Ends the API thread's loop, so the settings keep changing until the last frame is through.
    done = true;
  });
  std::thread api([&] {
    for (int i = 0; !done; ++i) {
      switch (i % 4) {
        case 0:
          video.SetGenericFECStatus(1, 120, 121);
          break;
        case 1:
          video.SetGenericSECStatus(1, lvx_engine::kFecSecRs, 0);
          break;
        case 2:
          video.SetGenericSECStatus(1, lvx_engine::kFecSecStnd, 0);
          break;
        default:
          video.SetGenericFECStatus(0, 0, 0);
          break;
      }
      // The casts wrap modulo 256, so the rates run through the whole byte range in a long run.
      video.SetFECCodeRate(static_cast<uint8_t>(i), 64, static_cast<uint8_t>(i * 3));
      video.ChangeSECFactor(i % 2);
      // Stays within 1 to 3, the modes that are accepted, so no frame is refused because of its
      // mode.
      video.SetH264PacketizationMode(1 + i % 3);
      uint8_t a, b, c;
      video.GetFECCodeRate(lvx_engine::kVieStatusAverage, a, b, c);
      video.GetFECCodeMaxRateAndNum(a, b);
      uint32_t w, x, y, z;
      video.GetChannelEncodeDelay(w, x, y, z);
      std::this_thread::yield();
    }
  });
  encoder.join();
  api.join();
  // SendVideo's results are not checked; more than 300 packets from 300 frames shows that frames
  // were really being fragmented.
  EXPECT_GT(sender.packets.load(), 300);
}

}  // namespace
