// The RTP sender's locks with the encoder's thread packetising frames, the RTCP
// thread resending NACKed packets and an API thread changing settings.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "outgoing_frame.h"
#include "recording_transport.h"
#include "rtp_sender.h"

using namespace lvx_engine;

namespace {

// Checks each packet's header as it passes; counts key-frame requests.
class CheckingTransport : public lvx_test::RecordingTransport {
 public:
  // Called from the encoder's and the RTCP thread, so it changes only atomics and does not pass
  // the packet on to the recording base class.
  int SendPacket(int, const void *data, int length, int, int, int retransmission) override
  {
    const uint8_t *p = static_cast<const uint8_t *>(data);
    if (length < 12 || (p[0] >> 6) != 2) {
      bad_++;
    }
    // Resent packets are left out, since in RTX mode they carry numbers of a separate sequence and
    // would mislead the NACK thread.
    if (retransmission == 0) {
      lastSeq_.store(ModuleRTPUtility::BufferToUWord16(p + 2));
    }
    sent_++;
    return length > 0 ? length : -1;
  }
  std::atomic<int> bad_{0};
  std::atomic<int> sent_{0};
  std::atomic<uint16_t> lastSeq_{0};
};

}  // namespace

TEST(SenderThreads, PacketisingNackAndSettingsTogether)
{
  CheckingTransport transport;
  RTPSender sender(1, 0, 2);
  sender.Init(0);
  sender.RegisterSendTransport(&transport);
  sender.SetArqMaxStorePktTime(0);
  sender.SetStorePacketsStatus(true, 256);
  sender.EnableCVO(1, 3);
  ASSERT_EQ(0, sender.RegisterPayload("H264", 96, 90000, 1, 2000));

  std::vector<uint8_t> frame = {0, 0, 0, 1, 0x65, 0x88};
  // No zero bytes, so the 6006-byte frame holds a single slice, which takes several packets at
  // either payload limit.
  for (int i = 0; i < 6000; ++i)
    frame.push_back(static_cast<uint8_t>(i % 250 + 1));

  std::atomic<bool> done{false};
  std::thread encoder([&] {
    for (uint32_t f = 0; f < 300; ++f) {
      sender.SendOutgoingData(
          lvx_test::Outgoing(f % 30 == 0 ? kVideoFrameKey : kVideoFrameDelta, 96, f * 3000,
                             frame.data(), frame.size(), static_cast<uint16_t>(90 * (f / 50))),
          nullptr);
    }
    done = true;
  });
  std::thread rtcp([&] {
    while (!done) {
      const uint16_t newest = transport.lastSeq_.load();
      // One recent, one older and one, 1000 back, beyond what a store of 256 packets can hold.
      // Before the first packet newest is 0 and the casts wrap, 0 - 3 giving 65533.
      const uint16_t list[] = {static_cast<uint16_t>(newest - 3),
                               static_cast<uint16_t>(newest - 40),
                               static_cast<uint16_t>(newest - 1000)};
      sender.OnReceivedNACK(3, list, 0);
    }
  });
  std::thread api([&] {
    LVX_V_ENC_CHR_RTPRTCP_STATISTICS stats;
    // The periods of 2, 3, 4 and 50 rounds mix the settings in changing combinations while frames
    // are being cut up. The transport registered again is the same one, so the sender is not left
    // without any.
    for (int i = 0; !done; ++i) {
      sender.SetMaxPayloadLength(i % 2 == 0 ? 1200 : 1400, 28);
      sender.SetTargetSendBitrate(i % 3 == 0 ? 0 : 500000);
      sender.SetRtxMode(i % 4 == 0 ? RTPSender::kRtxOwnSsrc : RTPSender::kRtxOff);
      if (i % 50 == 0) {
        sender.SetStorePacketsStatus(true, 256);
      }
      sender.ProcessBitrate();
      sender.ProcessPackets();
      sender.GetChrSndRTPRTCPStatistics(&stats);
      sender.RegisterSendTransport(&transport);
    }
  });
  // All threads are joined before the locals they use go out of scope, and the counters are read
  // when nothing changes them.
  encoder.join();
  rtcp.join();
  api.join();
  EXPECT_EQ(0, transport.bad_.load());
  EXPECT_GT(transport.sent_.load(), 300);
}
