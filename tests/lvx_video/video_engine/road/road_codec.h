// The send codec every send road sets the same way, on the channel and its
// encoder.
#pragma once

#include <stdint.h>

#include "video_codec_types.h"

namespace lvx_engine {
class ViEChannel;
class ViEEncoder;
}  // namespace lvx_engine

namespace lvx_test {

constexpr uint8_t kRoadPayloadType = 96;

// The software encoder's own defaults (its quality level among them) at the
// road's size, with a bit rate high enough that no frame is dropped for it
// and, as for a shared screen, no periodic key frame.
lvx_engine::VideoCodec RoadCodec(int width, int height);

// The road's codec set as the codec interface sets a send codec, the encoder
// paused around it. False when the encoder or the channel refused.
bool SetRoadSendCodec(lvx_engine::ViEEncoder &encoder, lvx_engine::ViEChannel &channel, int width,
                      int height);

}  // namespace lvx_test
