/*
 * Fills one codec description and applies it to both the encoder and the channel, so the two agree
 * on payload type, size and rate.
 */
#include "road_codec.h"

#include "video_coding.h"
#include "vie_channel.h"
#include "vie_encoder.h"

using namespace lvx_engine;

namespace lvx_test {

namespace {

constexpr uint16_t kMtu = 1500;

}  // namespace

VideoCodec RoadCodec(int width, int height)
{
  VideoCodec codec{};
  VideoCodingModule::Codec(uint8_t{0}, &codec);
  codec.plType = kRoadPayloadType;
  codec.keyFrameIntervalSec = 0xFFFFFFFF;
  codec.width = static_cast<uint16_t>(width);
  codec.height = static_cast<uint16_t>(height);
  codec.codecSpecific.H264.maxWidth = codec.width;
  codec.codecSpecific.H264.maxHeight = codec.height;
  // Grows with the picture area: 1280x720 gives 3600 and 1920x1080 gives 8100.
  codec.startBitrate = static_cast<uint32_t>(width * height / 256);
  codec.maxBitrate = codec.startBitrate;
  codec.maxFramerate = 30;
  return codec;
}

bool SetRoadSendCodec(ViEEncoder &encoder, ViEChannel &channel, int width, int height)
{
  const VideoCodec codec = RoadCodec(width, height);
  encoder.Pause();
  // The chain stops at the first refusal, yet Restart below still runs, so a failure doesn't leave
  // the encoder paused.
  const bool set = encoder.SetEncoder(codec, 0) == 0 && channel.SetSendCodec(codec, 1, 0, 0) == 0 &&
                   channel.SetMTU(kMtu) == 0;
  encoder.Restart();
  return set;
}

}  // namespace lvx_test
