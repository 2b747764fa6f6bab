// The send road of the coding module with the real software encoder: pictures
// through the generic encoder, frames through the encoded-frame callback to a
// packetiser that writes what it gets to an Annex-B file for ffmpeg to judge.
#include <gtest/gtest.h>

#include <string.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>
#include <vector>

#include "../fake_clock.h"
#include "codec_database.h"
#include "generic_encoder.h"
#include "h264/h264_test_support.h"
#include "test_dir.h"
#include "test_support.h"

namespace lvx_engine {
namespace {

// Collects every payload the way the engine core's packetiser receives them;
// asks for a drop on every frame so that the output thread reaches media
// optimisation while the test thread reads it.
class CollectingPacketizer : public VCMPacketizationCallback {
 public:
  int32_t SendData(const OutgoingData &frame, int32_t *needDropFrame) override
  {
    std::lock_guard<std::mutex> lock(_mutex);
    _stream.insert(_stream.end(), frame.payloadData, frame.payloadData + frame.payloadSize);
    _kinds.push_back(frame.frameType);
    _classes.push_back(frame.resolutionClass);
    *needDropFrame = 1;
    return 0;
  }
  int32_t TranmistRawImage(const RawImage &) override
  {
    return 0;
  }
  int32_t RecordNeedIDR() override
  {
    return 0;
  }
  size_t Frames()
  {
    std::lock_guard<std::mutex> lock(_mutex);
    return _kinds.size();
  }
  std::vector<uint8_t> Stream()
  {
    std::lock_guard<std::mutex> lock(_mutex);
    return _stream;
  }
  std::vector<FrameType> Kinds()
  {
    std::lock_guard<std::mutex> lock(_mutex);
    return _kinds;
  }
  std::vector<uint32_t> Classes()
  {
    std::lock_guard<std::mutex> lock(_mutex);
    return _classes;
  }

 private:
  std::mutex _mutex;
  std::vector<uint8_t> _stream;
  std::vector<FrameType> _kinds;
  std::vector<uint32_t> _classes;
};

bool WaitFor(CollectingPacketizer &packetizer, size_t frames)
{
  for (int i = 0; i < 1000 && packetizer.Frames() < frames; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return packetizer.Frames() >= frames;
}

TEST(SendRoad, KeyFramesFollowTheIntervalAndTheStreamDecodes)
{
  REQUIRE_TOOL("ffmpeg");
  REQUIRE_TOOL("ffprobe");
  FakeClock clock;
  VCMMediaOptimization mediaOpt{0};
  VCMEncodedFrameCallback callback(1);
  CollectingPacketizer packetizer;
  callback.SetMediaOpt(&mediaOpt);
  callback.SetTransportCallback(&packetizer);

  VideoCodec codec;
  ASSERT_EQ(VCMCodecDataBase::Codec(uint8_t{0}, &codec), 0);
  codec.width = 320;
  codec.height = 240;
  codec.codecSpecific.H264.maxWidth = 320;
  codec.codecSpecific.H264.maxHeight = 240;
  codec.keyFrameIntervalSec = 1;
  VCMCodecDataBase database(1);
  ASSERT_EQ(database.RegisterSendCodec(&codec, 1, 1200), 0);
  VCMGenericEncoder *encoder = database.SetEncoder(&codec, &callback);
  ASSERT_NE(encoder, nullptr);

  // A reader of media optimisation beside the output thread.
  std::atomic<bool> done{false};
  std::thread reader([&] {
    while (!done) {
      mediaOpt.GetDropFrameNew();
      std::this_thread::yield();
    }
  });
  constexpr int kFrames = 25;
  VideoFrame frame;
  for (int i = 0; i < kFrames; ++i) {
    h264_test::Picture picture(320, 240, i);
    ASSERT_EQ(frame.VerifyAndAllocate(picture.image().length), 0);
    memcpy(frame._buffer, picture.image().buffer, picture.image().length);
    frame._bufferLength = picture.image().length;
    frame.SetSize(320, 240);
    FrameType kind = kVideoFrameDelta;
    ASSERT_EQ(encoder->Encode(frame, nullptr, kind, 0), 0);
    ASSERT_TRUE(WaitFor(packetizer, static_cast<size_t>(i + 1)));
    clock.AdvanceMs(100);
  }
  done = true;
  reader.join();
  EXPECT_EQ(mediaOpt.GetDropFrameNew(), 1);
  // The output thread writes the count after it has handed the frame on: it is
  // read once the thread has ended.
  database.DeleteEncoder();
  EXPECT_EQ(callback.EncodedBytes() > 0, true);

  const std::vector<FrameType> kinds = packetizer.Kinds();
  ASSERT_EQ(kinds.size(), static_cast<size_t>(kFrames));
  for (uint32_t klass : packetizer.Classes()) {
    EXPECT_EQ(klass, 1u);  // 320 x 240
  }
  corvane_test::ScratchDir dir;
  const std::string path = dir.path() + "/road.h264";
  const std::vector<uint8_t> stream = packetizer.Stream();
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char *>(stream.data()),
             static_cast<std::streamsize>(stream.size()));

  bool ok = false;
  const std::string errors =
      corvane_test::Shell("ffmpeg -v error -xerror -i " + path + " -f null - 2>&1", &ok);
  EXPECT_TRUE(ok);
  EXPECT_EQ(errors, "");
  const std::string probe = corvane_test::Shell(
      "ffprobe -v error -select_streams v -show_entries frame=key_frame,width,height -of csv=p=0 " +
      path + " 2>&1");
  std::istringstream lines(probe);
  std::string line;
  std::vector<int> keyFrames;
  int index = 0;
  while (std::getline(lines, line)) {
    EXPECT_EQ(line.substr(line.find(',') + 1), "320,240") << line;
    if (line.compare(0, 1, "1") == 0) {
      keyFrames.push_back(index);
    }
    ++index;
  }
  EXPECT_EQ(index, kFrames);
  // The first picture is a key frame. The encoder reports a key frame on the
  // call after it made one, so the one-second interval runs from the picture
  // after each key frame: ten pictures later the next one is forced.
  const std::vector<int> expected = {0, 11, 22};
  EXPECT_EQ(keyFrames, expected);
  for (int i = 0; i < kFrames; ++i) {
    const bool key = std::find(expected.begin(), expected.end(), i) != expected.end();
    EXPECT_EQ(kinds[static_cast<size_t>(i)] == kVideoFrameKey, key) << i;
  }
}

}  // namespace
}  // namespace lvx_engine
