// The main road through the C calls: RGB24 pictures fed to a started external
// capture come out of a connected external-send encoder as RTP packets, one
// marker per picture and no gap in the sequence numbers.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

#include "capture_api_fixture.h"
#include "enc_params_fixture.h"

namespace capture_test {
namespace {

struct Packets {
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<std::vector<uint8_t>> rtp;
  int markers = 0;
};
Packets g_packets;

void KeepPacket(uint64_t, int32_t type, uint8_t *data, uint32_t length, int32_t)
{
  std::lock_guard<std::mutex> lock(g_packets.mutex);
  if (type != 0 || length < 12) {
    return;
  }
  g_packets.rtp.emplace_back(data, data + length);
  g_packets.markers += (data[1] & 0x80) != 0 ? 1 : 0;
  g_packets.changed.notify_all();
}

TEST_F(CaptureApiTest, PicturesFedToAnExternalCaptureLeaveAsRtpPackets)
{
  constexpr uint32_t kW = 640;
  constexpr uint32_t kH = 360;
  constexpr int kPictures = 8;
  LVX_V_HANDLE encoder = Encoder(LVX_V_DATATYPE_ONLY_RTP);
  _LVX_V_ENC_PARAMS params = lvx_capi::ValidEncParams();
  params.uiWidth = kW;
  params.uiHeight = kH;
  ASSERT_EQ(0, LVX_V_Encoder_SetParams(encoder, &params));
  ASSERT_EQ(0, LVX_V_Encoder_SetPktCallBack(encoder, 1, KeepPacket));
  LVX_V_HANDLE capture = External();
  ASSERT_EQ(0, LVX_V_Capture_Connect(capture, encoder));
  ASSERT_EQ(0, LVX_V_Encoder_Start(encoder));
  ASSERT_EQ(0, LVX_V_Capture_Start(capture));

  std::vector<uint8_t> rgb(kW * kH * 3);
  for (int i = 0; i < kPictures; ++i) {
    for (size_t b = 0; b < rgb.size(); ++b) {
      rgb[b] = static_cast<uint8_t>((b / 3 % kW) + b / (kW * 3) + i * 9);
    }
    _LVX_V_FRAME frame = {LVX_V_IMAGE_RGB24, kW, kH, rgb.data(), static_cast<uint32_t>(rgb.size())};
    // Fed again at a frame period until it is sent: the encoder drops
    // pictures that come faster than its frame rate.
    std::unique_lock<std::mutex> lock(g_packets.mutex);
    bool sent = false;
    for (int tries = 0; tries < 100 && !sent; ++tries) {
      lock.unlock();
      ASSERT_EQ(0, LVX_V_Capture_InputData(capture, &frame));
      lock.lock();
      sent = g_packets.changed.wait_for(lock, std::chrono::milliseconds(40),
                                        [&] { return g_packets.markers > i; });
    }
    ASSERT_TRUE(sent) << "picture " << i;
  }
  EXPECT_EQ(0, LVX_V_Capture_Stop(capture));
  EXPECT_EQ(0, LVX_V_Encoder_Stop(encoder));

  std::lock_guard<std::mutex> lock(g_packets.mutex);
  EXPECT_GE(g_packets.markers, kPictures);
  for (size_t i = 0; i < g_packets.rtp.size(); ++i) {
    const std::vector<uint8_t> &p = g_packets.rtp[i];
    EXPECT_EQ(2, p[0] >> 6) << i;
    EXPECT_EQ(params.uiPayloadType, p[1] & 0x7fu) << i;
    if (i > 0) {
      const std::vector<uint8_t> &q = g_packets.rtp[i - 1];
      const uint16_t seq = static_cast<uint16_t>(p[2] << 8 | p[3]);
      const uint16_t previous = static_cast<uint16_t>(q[2] << 8 | q[3]);
      EXPECT_EQ(static_cast<uint16_t>(previous + 1), seq) << i;
    }
  }
}

}  // namespace
}  // namespace capture_test
