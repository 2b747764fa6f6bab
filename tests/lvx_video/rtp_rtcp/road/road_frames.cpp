// Encodes the road tests' frames with the software encoder adapter.
#include "road_frames.h"

#include <stdio.h>

#include "h264/h264_test_support.h"

namespace lvx_test {

// Encodes generated pictures one at a time, waiting for each coded frame before handing in the
// next. The shared list is built from this once, and can be written out as one stream.
std::vector<RoadFrame> EncodeRoadFrames(int count)
{
  lvx_engine::H264Encoder encoder;
  h264_test::Collector collector;
  encoder.RegisterEncodeCompleteCallback(&collector);
  lvx_engine::VideoCodec codec = h264_test::MakeCodec(352, 288);
  codec.codecSpecific.H264.keyFrameInterval = 5;
  std::vector<RoadFrame> frames;
  if (encoder.InitEncode(&codec, 1, 1200, 0) != 0) {
    ADD_FAILURE() << "InitEncode";
    return frames;
  }
  for (int i = 0; i < count; ++i) {
    h264_test::Picture picture(352, 288, i);
    // Even the first picture is asked for as a delta frame; key frames come from the interval of
    // 5.
    lvx_engine::VideoFrameType frameType = lvx_engine::kDeltaFrame;
    if (encoder.Encode(picture.image(), nullptr, frameType, 0) != 0 ||
        !collector.WaitFrames(static_cast<size_t>(i + 1))) {
      ADD_FAILURE() << "Encode " << i;
      // Frames are copied out only after the loop, so a failure at any picture gives an empty
      // list, not a partial one.
      return frames;
    }
  }
  encoder.Release();
  for (const h264_test::SeenFrame &f : collector.Frames()) {
    frames.push_back({f.bytes, f.frameType == lvx_engine::kKeyFrame});
  }
  return frames;
}

const std::vector<RoadFrame> &SharedRoadFrames()
{
  // A failed encode is kept too: later calls get the same empty list.
  static const std::vector<RoadFrame> frames = EncodeRoadFrames(12);
  return frames;
}

void WriteRoadStream(const std::string &path, const std::vector<RoadFrame> &frames)
{
  FILE *file = fopen(path.c_str(), "wb");
  ASSERT_NE(file, nullptr);
  for (const RoadFrame &frame : frames) {
    fwrite(frame.bytes.data(), 1, frame.bytes.size(), file);
  }
  fclose(file);
}

}  // namespace lvx_test
