// Generated pictures through the coding module's generic encoder over the
// software adapter to a packetiser that keeps every payload; ffmpeg decodes
// what it kept.
#include <gtest/gtest.h>

#include <condition_variable>
#include <cstring>
#include <mutex>

#include "encoded_frame_callback.h"
#include "generic_encoder.h"
#include "h264_test_support.h"
#include "media_optimization.h"
#include "test_dir.h"
#include "test_support.h"

namespace {

using lvx_engine::FrameType;

// Encodes twenty generated pictures, switching from 176x144 to 640x480 after twelve, and checks
// that the payloads handed to the packetiser form one stream that ffmpeg can decode. Each picture
// goes through the generic encoder and the H.264 adapter to the encoded-frame callback, which
// passes the result to KeepingPacketizer. That class stores a Sent record under a mutex and
// signals its arrival, and the test waits for it before encoding the next picture. At the end the
// announced key frames are compared with those ffprobe finds.
struct Sent {
  FrameType frameType;
  uint32_t timeStamp;
  int32_t referenceFlag;
  uint32_t resolutionClass;
  std::vector<uint8_t> payload;
};

class KeepingPacketizer : public lvx_engine::VCMPacketizationCallback {
 public:
  int32_t SendData(const lvx_engine::OutgoingData &frame, int32_t *) override
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // The payload bytes are copied, so the record stays valid after this call returns.
    sent_.push_back(
        {frame.frameType, frame.timeStamp, frame.referenceFlag, frame.resolutionClass,
         std::vector<uint8_t>(frame.payloadData, frame.payloadData + frame.payloadSize)});
    changed_.notify_all();
    return 0;
  }
  int32_t TranmistRawImage(const lvx_engine::RawImage &) override
  {
    return 0;
  }
  int32_t RecordNeedIDR() override
  {
    return 0;
  }
  bool WaitSent(size_t count)
  {
    std::unique_lock<std::mutex> lock(mutex_);
    // Waits on the total and not on a new arrival, so a payload that came in before the wait is
    // not missed. After ten seconds it gives false, and a lost frame fails the test instead of
    // hanging it.
    return changed_.wait_for(lock, std::chrono::seconds(10), [&] { return sent_.size() >= count; });
  }
  std::vector<Sent> All()
  {
    std::lock_guard<std::mutex> lock(mutex_);
    return sent_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Sent> sent_;
};

TEST(GenericH264StreamTest, EveryPayloadJoinsIntoOneDecodableStream)
{
  REQUIRE_TOOL("ffmpeg");
  REQUIRE_TOOL("ffprobe");
  lvx_engine::H264Encoder encoder;
  lvx_engine::VCMGenericEncoder generic(encoder, 1, 0);
  lvx_engine::VCMMediaOptimization mediaOpt{0};
  lvx_engine::VCMEncodedFrameCallback callback(1);
  KeepingPacketizer packetizer;
  callback.SetTransportCallback(&packetizer);
  callback.SetMediaOpt(&mediaOpt);
  ASSERT_EQ(generic.RegisterEncodeCallback(&callback), 0);
  lvx_engine::VideoCodec codec = h264_test::MakeCodec(176, 144, 640, 480);
  // At 1000 s the generic encoder's own interval never comes due here, which leaves periodic key
  // frames to the adapter's interval of 8 frames.
  codec.keyFrameIntervalSec = 1000;
  codec.codecSpecific.H264.keyFrameInterval = 8;
  ASSERT_EQ(generic.InitEncode(&codec, 1, 1200, 0), 0);

  const int kSmall = 12;
  const int kTotal = 20;
  for (int i = 0; i < kTotal; ++i) {
    const uint32_t width = i < kSmall ? 176 : 640;
    const uint32_t height = i < kSmall ? 144 : 480;
    h264_test::Picture picture(width, height, i);
    lvx_engine::VideoFrame frame;
    ASSERT_EQ(frame.VerifyAndAllocate(picture.image().length), 0);
    memcpy(frame._buffer, picture.image().buffer, picture.image().length);
    frame._bufferLength = picture.image().length;
    frame.SetSize(width, height);
    frame._timeStamp = 3000 * i;
    FrameType kind = lvx_engine::kVideoFrameDelta;
    ASSERT_EQ(generic.Encode(frame, nullptr, kind, 0), 0);
    ASSERT_TRUE(packetizer.WaitSent(static_cast<size_t>(i + 1))) << i;
  }
  // Ends encoding before the records are read and before callback and packetizer, which are
  // declared after generic and so destroyed first, go out of scope.
  generic.Release();

  const std::vector<Sent> sent = packetizer.All();
  ASSERT_EQ(sent.size(), static_cast<size_t>(kTotal));
  std::vector<h264_test::SeenFrame> frames;
  std::vector<size_t> keys;
  for (size_t i = 0; i < sent.size(); ++i) {
    EXPECT_EQ(sent[i].timeStamp, 3000u * i);
    EXPECT_EQ(sent[i].referenceFlag, 0);
    // The adapter reports the height as the width: 144 is the small class.
    EXPECT_EQ(sent[i].resolutionClass, i < kSmall ? 2u : 0u) << i;
    if (sent[i].frameType == lvx_engine::kVideoFrameKey) {
      keys.push_back(i);
    }
    h264_test::SeenFrame frame{};
    frame.bytes = sent[i].payload;
    frames.push_back(frame);
  }
  // Frame 0 opens the stream, 8 completes the interval and 12 is the first of the new size. The
  // count starts again there, so the next one would be 12 + 8 = 20, just past the last index of
  // 19.
  EXPECT_EQ(keys, (std::vector<size_t>{0, 8, 12}));

  lvx_test::ScratchDir dir;
  const std::string stream = dir.path() + "/generic.h264";
  h264_test::WriteStream(stream, frames);
  EXPECT_TRUE(h264_test::DecodesSilently(stream));
  const h264_test::Probed probed = h264_test::ProbeFrames(stream);
  ASSERT_EQ(probed.sizes.size(), static_cast<size_t>(kTotal));
  for (size_t i = 0; i < probed.sizes.size(); ++i) {
    EXPECT_EQ(probed.sizes[i], i < kSmall ? "176,144" : "640,480") << i;
  }
  EXPECT_EQ(probed.keys, keys);
}

}  // namespace
