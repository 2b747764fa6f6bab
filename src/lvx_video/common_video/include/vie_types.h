// Records of the engine core that the capture, preprocessing, coding and RTP/RTCP
// code share.
#pragma once

#include <stdint.h>

#include "video_codec_types.h"

namespace lvx_engine {

// Display and resize modes of the engine core; the coding module only passes
// them on.
enum VideoRenderDisplayMode : int32_t;
// How the Android hardware encoder is fed; the coding module only stores it.
enum MediaCodecType : int32_t;

// Statistics selector.
enum VieStatusType {
  kVieStatusCurrent = 0,
  kVieStatusAverage = 1,
  kVieStatusMin = 2,
  kVieStatusMax = 3
};

// Advance notice of a captured frame; the engine core swaps width and height
// for rotated cameras.
struct VFrameInfo {
  uint32_t reserved;  // not set by the capture module
  uint16_t width;
  uint16_t height;
  uint16_t value;
  uint8_t byteA;
  uint8_t byteB;
};

// An encoded frame as the engine core stores it; the payload block is owned by
// whoever filled the record.
struct EncodedVideoData {
  uint8_t *payloadData = nullptr;
  uint32_t payloadSize = 0;
  uint32_t bufferSize = 0;
  VideoCodecType codec = kVideoCodecUnknown;
  uint32_t timeStamp = 0;  // 90 kHz
  uint16_t width = 0;
  uint16_t height = 0;
  int32_t completeFrame = 0;
  FrameType frameType = kVideoFrameDelta;
  uint8_t payloadType = 0;
  int64_t renderTimeMs = 0;
  int32_t missingFrame = 0;
};

}  // namespace lvx_engine

namespace lvx_engine {

// Which halves of RTP/RTCP a channel carries; RTCP-only channels get no
// encoder.
enum _LVX_V_CHANNEL_DATATYPE_INSIDE : int32_t {
  kViEChannelRtpRtcp = 0,
  kViEChannelRtpOnly = 1,
  kViEChannelRtcpOnly = 2
};

}  // namespace lvx_engine
