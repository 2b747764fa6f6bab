// The depacketiser's payload path on the intake thread while an API thread
// changes the FEC method, the orientation id, the feedback observer and the
// FEC payload type, and the module thread forwards bandwidth figures.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "annexb_frames.h"
#include "receiver_video_double.h"
#include "rtp_rtcp.h"

namespace {

// Runs three threads against one receiver to show that settings can change while packets are being
// parsed. The intake thread feeds packets and alone sets the stop flag, but not before the API
// thread has completed 300 rounds, so neither can finish without overlapping the other. The third
// thread keeps reporting bandwidth, which reaches whichever observer is registered at that moment.
// Once all three are joined, single calls check that delivery and feedback still work.
class CountingFeedback : public lvx_engine::RtpVideoFeedback {
 public:
  void OnReceivedIntraFrameRequest(int32_t, uint8_t) override {}
  void OnNetworkChanged(int32_t, uint32_t, uint32_t, uint8_t, uint8_t, uint16_t, uint16_t, uint16_t,
                        uint8_t, uint16_t, uint16_t, uint16_t, int32_t) override
  {
    ++calls;
  }
  void OnReceivedDropFrameRequest(int32_t) override {}
  std::atomic<int> calls{0};
};

// Builds a 12-byte RTP header followed by the payload. The timestamp uses seq >> 4, so 16
// consecutive packets share one: 0 to 15 give 0, 16 to 31 give 256.
std::vector<uint8_t> Packet(uint16_t seq, bool marker, const std::vector<uint8_t> &payload)
{
  std::vector<uint8_t> p = {0x80,
                            static_cast<uint8_t>((marker ? 0x80 : 0) | 96),
                            static_cast<uint8_t>(seq >> 8),
                            static_cast<uint8_t>(seq),
                            0,
                            0,
                            static_cast<uint8_t>(seq >> 4),
                            0,
                            1,
                            2,
                            3,
                            4};
  p.insert(p.end(), payload.begin(), payload.end());
  return p;
}

TEST(ReceiverVideoThreads, SettingsChangeWhilePayloadsArrive)
{
  lvx_test::ModuleRtpRtcpDouble module;
  lvx_test::RecordingReceiverVideo video(module);
  ASSERT_EQ(0, video.Init());
  ASSERT_TRUE(video.Register("H264", 96));
  // A one-byte-header extension block placed in the payload: 0xBEDE, a length of one 32-bit word,
  // then 0x30 for id 3 with one data byte, 0x05, and two padding bytes.
  std::vector<uint8_t> withBlock = {0xBE, 0xDE, 0, 1, 0x30, 0x05, 0, 0};
  const lvx_test::Nalu slice = lvx_test::MakeNalu(0x65, 200, 1);
  withBlock.insert(withBlock.end(), slice.begin(), slice.end());
  CountingFeedback feedback;
  std::atomic<bool> done{false};
  std::atomic<int> apiRounds{0};
  std::thread intake([&] {
    // Runs until the API thread has had its turns, so that the two overlap.
    for (uint16_t seq = 0; seq < 3000 || apiRounds < 300; ++seq) {
      video.Feed(Packet(seq, seq % 3 == 0, seq % 2 == 0 ? withBlock : slice));
      // Keeps memory bounded, since the run has no fixed packet count.
      if (video.delivered.size() > 100) {
        video.delivered.clear();
      }
    }
    done = true;
  });
  std::thread api([&] {
    static const lvx_engine::FECMethod kMethods[] = {lvx_engine::kFecXor, lvx_engine::kFecSecRs,
                                                     lvx_engine::kFecSecStnd};
    for (int i = 0; !done; ++i) {
      video.SetReceiveFECMethod(kMethods[i % 3]);
      // Id 3 matches the element in withBlock; 255 cannot match a four-bit id.
      video.SetCVOID(static_cast<uint8_t>(i % 2 == 0 ? 3 : 255));
      video.RegisterIncomingVideoCallback(i % 2 == 0 ? &feedback : nullptr);
      // The caller owns the returned payload, so it is deleted here. Types run from 100 to 119 and
      // never collide with 96.
      delete video.RegisterReceiveVideoPayload("ULPFEC", static_cast<int8_t>(100 + i % 20), 0);
      video.SetIsIDRComedFlag(0);
      video.GetIsIDRCome();
      ++apiRounds;
    }
  });
  std::thread process([&] {
    while (!done) {
      video.UpdateBandwidthManagement(500000, 0, 0, 0, 0, 0, 0, 0, 50, 0, 0, 0);
      video.UpdateBandwidthManagement2(500000, 0, 0, 0, 0, 0, 0, 0, 50, 0, 0);
    }
  });
  intake.join();
  api.join();
  process.join();
  // Still whole after the run.
  video.delivered.clear();
  ASSERT_EQ(0, video.Feed(Packet(5000, true, slice)));
  EXPECT_EQ(slice, video.delivered.at(0).bytes);
  const int before = feedback.calls;
  // The last API round may have left either the observer or null, so it is registered again before
  // counting.
  video.RegisterIncomingVideoCallback(&feedback);
  video.UpdateBandwidthManagement2(1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
  EXPECT_EQ(before + 1, feedback.calls);
}

}  // namespace
