// The picture record of the send road: one captured picture over bytes that
// someone else owns, from the capture input to the encoder.
#pragma once

#include <stdint.h>

namespace lvx_engine {

// The application's picture enters the capture input as a RawImage over its
// own buffer; the encoder takes a RawImage over the frame that carries the
// picture through the engine. The bytes are copied on purpose only where
// their owner would otherwise change or free them under a later reader:
// - the capturer converts the application's picture into its own I420 frame
//   (pass-through payloads: at most the declared length), since the caller's
//   buffer is only lent for the call;
// - a frame provider with several sinks gives each its own copy, since a sink
//   may change its frame;
// - the software encoder copies each picture into one of its own holders, so
//   that its encoding thread works while the next picture is captured.
// Everywhere else the frame is swapped or lent, never copied.
struct RawImage {
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t width2 = 0;  // copied from the frame, not read by the encoders
  uint32_t height2 = 0;
  uint64_t timeStamp = 0;  // capture time
  int64_t renderTimeMs = 0;
  uint8_t *buffer = nullptr;  // I420 without padding; a texture frame's first word is its id
  uint32_t length = 0;        // bytes of picture data
  uint32_t size = 0;          // capacity of buffer
  uint32_t reserved = 0;
  uint16_t rotation = 0;
  uint8_t camera = 0;
  uint8_t flip = 0;
  uint32_t nativeHandle = 0;  // non-zero marks a texture frame
  uint32_t rawType = 0;       // RawVideoType at the capture input; see kRawTypeCameraStream
  uint32_t rawParam1 = 0;
  uint32_t rawParam2 = 0;
  void *nativeBuffer = nullptr;
};

}  // namespace lvx_engine
