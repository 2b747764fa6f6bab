// The H.264 options as an application sets them, through the C calls only:
// pictures go in through an external capture handle, the encoder's output
// hook hands back the stream, and ffmpeg reads the profile and the entropy
// coder from it.
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "engine_fixture.h"
#include "h264_test_support.h"
#include "lvx_v_frame.h"

namespace lvx_capi_test {
namespace {

constexpr uint32_t kWidth = 320;
constexpr uint32_t kHeight = 240;
constexpr int kFrames = 6;
constexpr int kMaxPictures = 300;

// The encoded frames of the output hook, in order.
struct Stream {
  std::mutex mutex;
  std::vector<uint8_t> bytes;
  int frames = 0;

  static void Hook(uint64_t userId, _LVX_V_DATA_HOOK_PID, _LVX_V_FRAME *frame)
  {
    Stream *self = reinterpret_cast<Stream *>(userId);
    std::lock_guard<std::mutex> lock(self->mutex);
    self->bytes.insert(self->bytes.end(), frame->pcData, frame->pcData + frame->uiDataLen);
    self->frames++;
  }
  int Frames()
  {
    std::lock_guard<std::mutex> lock(mutex);
    return frames;
  }
};

void DropPackets(uint64_t, int32_t, uint8_t *, uint32_t, int32_t) {}

// A moving diagonal gradient, so each picture differs from the last.
std::vector<uint8_t> Rgb24Picture(int index)
{
  std::vector<uint8_t> rgb(kWidth * kHeight * 3);
  for (uint32_t y = 0; y < kHeight; ++y) {
    for (uint32_t x = 0; x < kWidth; ++x) {
      uint8_t *p = &rgb[(y * kWidth + x) * 3];
      p[0] = static_cast<uint8_t>(x + 4 * index);
      p[1] = static_cast<uint8_t>(y * 2);
      p[2] = static_cast<uint8_t>(x + y);
    }
  }
  return rgb;
}

class EncoderH264StreamTest : public EngineTest {};

TEST_F(EncoderH264StreamTest, HighProfileOptionsGiveACabacStream)
{
  REQUIRE_TOOL("ffprobe");
  REQUIRE_TOOL("ffmpeg");
  ASSERT_EQ(Start(1), 0);
  LVX_V_HANDLE enc = nullptr;
  ASSERT_EQ(LVX_V_Encoder_Create(&enc, 1, LVX_V_DATATYPE_RTP_RTCP), 0);
  _LVX_V_ENC_PARAMS params{};
  params.eCodecType = LVX_V_ENCODER_H264_SW;
  params.uiPayloadType = 96;
  params.uiKeyInterval = 300;
  params.uiWidth = kWidth;
  params.uiHeight = kHeight;
  params.fFrameRate = 30.0f;
  params.eRCType = LVX_V_RC_VBR;
  params.uiBitRate = params.uiSendBitRate = 600;
  params.uiMaxBitRate = 800;
  params.uiMaxPktLen = 1200;
  ASSERT_EQ(LVX_V_Encoder_SetParams(enc, &params), 0);
  _LVX_V_H264_PARAMS h264{};
  h264.eRtpType = LVX_V_H264_PACKET_NON_INTERLEAVED;
  h264.eProfile = LVX_V_H264_HP;
  h264.uiPeakRatio = 2;
  ASSERT_EQ(LVX_V_Encoder_SetH264Params(enc, &h264), 0);
  _LVX_V_RTCP_PARAMS rtcp{};
  ASSERT_EQ(LVX_V_Encoder_SetRtcpParams(enc, &rtcp), 0);
  ASSERT_EQ(LVX_V_Encoder_SetPktCallBack(enc, 1, DropPackets), 0);
  Stream stream;
  ASSERT_EQ(LVX_V_DFX_SetHookCallback(enc, reinterpret_cast<uint64_t>(&stream),
                                      LVX_V_HOOK_ENCODER_OUTPUT, Stream::Hook),
            0);
  LVX_V_HANDLE cap = nullptr;
  ASSERT_EQ(LVX_V_Capture_Create(&cap, nullptr, 0), 0);
  ASSERT_EQ(LVX_V_Capture_Connect(cap, enc), 0);
  ASSERT_EQ(LVX_V_Capture_Start(cap), 0);
  ASSERT_EQ(LVX_V_Encoder_Start(enc), 0);

  // The engine paces its input to the frame rate and drops what comes too
  // early: pictures go in at about 30 per second until enough frames are out.
  for (int i = 0; i < kMaxPictures && stream.Frames() < kFrames; ++i) {
    std::vector<uint8_t> rgb = Rgb24Picture(i);
    _LVX_V_FRAME frame{LVX_V_IMAGE_RGB24, kWidth, kHeight, rgb.data(),
                       static_cast<uint32_t>(rgb.size())};
    ASSERT_EQ(LVX_V_Capture_InputData(cap, &frame), 0) << i;
    std::this_thread::sleep_for(std::chrono::milliseconds(33));
  }
  ASSERT_GE(stream.Frames(), kFrames);
  EXPECT_EQ(LVX_V_Encoder_Stop(enc), 0);
  EXPECT_EQ(LVX_V_Capture_Stop(cap), 0);
  EXPECT_EQ(LVX_V_Capture_Delete(cap), 0);
  EXPECT_EQ(LVX_V_Encoder_Delete(enc), 0);

  const std::string path = dir_.path() + "/high.h264";
  {
    std::lock_guard<std::mutex> lock(stream.mutex);
    FILE *out = fopen(path.c_str(), "wb");
    ASSERT_NE(out, nullptr);
    fwrite(stream.bytes.data(), 1, stream.bytes.size(), out);
    fclose(out);
  }
  EXPECT_TRUE(h264_test::DecodesSilently(path));
  EXPECT_EQ(corvane_test::Shell("ffprobe -v error -show_entries stream=profile,width,height -of "
                                "csv=p=0 " +
                                path),
            "High,320,240\n");
  const std::vector<int> cabac =
      h264_test::TracedValues(h264_test::TraceHeaders(path), "entropy_coding_mode_flag");
  ASSERT_FALSE(cabac.empty());
  EXPECT_EQ(cabac[0], 1);
}

}  // namespace
}  // namespace lvx_capi_test
