// Codec settings and frame kinds shared by the coding module, the capture
// modules and the engine core.
#pragma once

#include <stddef.h>
#include <stdint.h>

namespace lvx_engine {

enum VideoCodecType {
  kVideoCodecH264 = 1,          // software encoder
  kVideoCodecH264Hardware = 2,  // Android hardware codec through the application's Java class
  kVideoCodecH264Svc = 3,       // H.264 with scalable layers
  kVideoCodecH263 = 4,
  kVideoCodecOther = 5,
  kVideoCodecH265 = 6,
  kVideoCodecH265Second = 7,
  kVideoCodecUnknown = 23  // raw pictures, no codec
};

// Frame kinds between the coding module, the engine core and the RTP/RTCP module.
enum FrameType {
  kFrameEmpty = 0,
  kVideoFrameKey = 3,
  kVideoFrameDelta = 4,
  kVideoFrameGolden = 5,
  kVideoFrameReference = 6,
  kVideoFrameLowRate = 8
};

// The RTP packetiser also takes modes 2 and 3, so every int32 value is valid.
enum H264Packetization : int32_t { kH264SingleMode = 0, kH264NonInterleavedMode = 1 };

struct VideoCodecH264 {
  uint32_t reserved0;
  uint32_t profile;           // 66 baseline, 100 high
  uint32_t keyFrameInterval;  // frames
  int32_t sliceSizeLimit;     // bytes, 0 no limit
  uint8_t reserved1;
  uint8_t qualityLevel;
  uint32_t fmo;
  float peakRatio;
  float skipThreshold;
  uint32_t numRefFrames;  // 0 counts as 1
  int32_t cabac;
  int32_t transform8x8;
  uint32_t temporalLayerMode;  // 0 none, 1..3 hierarchical patterns
  int32_t scalableExtension;
  uint32_t numLayers;
  int32_t desktopShare;
  uint32_t skipMode;
  uint32_t rateControlType;  // 1 variable bit rate
  uint32_t intraRefresh;
  uint16_t maxWidth;
  uint16_t maxHeight;
  uint32_t reserved2[3];
  uint32_t reserved3;
  uint32_t numShortTermRefs;
  uint32_t numLongTermRefs;
  uint32_t longTermRefInterval;
};

// H.263 keeps its largest picture in the first two words; H.265 in the fifth.
union VideoCodecUnion {
  VideoCodecH264 H264;
  uint32_t words[sizeof(VideoCodecH264) / sizeof(uint32_t)];
};

// Codec settings, copied by value with their full size wherever they are kept.
// The engine's C interface fills it with these names: its send bit rate is
// targetBitrate, its channel mode codecMode, its effect priority effectPriority,
// its conference flag conferenceState; its fixed H.264 values go to
// keyFrameInterval (2147483647), fmo, skipThreshold, numRefFrames (1), skipMode,
// intraRefresh (0), its high-profile flags to cabac and transform8x8, its scale-P
// count to temporalLayerMode, its SVC flag to scalableExtension, its layer count
// (2) to numLayers and its data-channel flag to desktopShare.
struct VideoCodec {
  VideoCodecType codecType;
  char plName[32];  // "H264", "H264_INTEL", "H263" or "H265"
  uint8_t plType;   // RTP payload type; 0 is refused by registration
  uint32_t keyFrameIntervalSec;
  uint16_t width;
  uint16_t height;
  uint32_t startBitrate;  // kbit/s
  uint32_t maxBitrate;
  uint32_t minBitrate;
  uint8_t maxFramerate;
  uint32_t targetBitrate;  // kbit/s; at least 16 in the engine core
  H264Packetization h264Packetization;
  VideoCodecUnion codecSpecific;
  // Engine-core fields carried through the coding module unchanged.
  uint8_t engineArea[128];
  uint8_t spsPpsSendMode;      // non-zero: the packetiser is told not to send SPS/PPS itself
  uint32_t qmCodecMode;        // handed to media optimisation at registration
  uint32_t sceneWord;          // 12345 in scene mode 1
  uint32_t encoderChangeWord;  // compared by the engine core when the send codec changes
  uint32_t dmaFlag;
  uint32_t bUsing360p;
  uint32_t effectPriority;
  uint32_t codecMode;  // compared with 1 and 2 by the software encoder
  uint32_t hdEncoderLevel;
  uint32_t hierarchicalLayer;
  uint32_t conferenceState;
};

// The record is copied byte for byte between the C interface, the engine core
// and the encoders: its layout is fixed.
static_assert(sizeof(VideoCodec) == 348, "VideoCodec is 348 bytes");
static_assert(sizeof(VideoCodecH264) == 104, "the H.264 settings are 104 bytes");
static_assert(offsetof(VideoCodec, plType) == 36, "plType");
static_assert(offsetof(VideoCodec, keyFrameIntervalSec) == 40, "keyFrameIntervalSec");
static_assert(offsetof(VideoCodec, width) == 44, "width");
static_assert(offsetof(VideoCodec, startBitrate) == 48, "startBitrate");
static_assert(offsetof(VideoCodec, maxFramerate) == 60, "maxFramerate");
static_assert(offsetof(VideoCodec, targetBitrate) == 64, "targetBitrate");
static_assert(offsetof(VideoCodec, h264Packetization) == 68, "h264Packetization");
static_assert(offsetof(VideoCodec, codecSpecific) == 72, "codecSpecific");
static_assert(offsetof(VideoCodec, codecSpecific.H264.qualityLevel) == 89, "qualityLevel");
static_assert(offsetof(VideoCodec, codecSpecific.H264.maxWidth) == 144, "maxWidth");
static_assert(offsetof(VideoCodec, codecSpecific.H264.numShortTermRefs) == 164, "short refs");
static_assert(offsetof(VideoCodec, engineArea) == 176, "engineArea");
static_assert(offsetof(VideoCodec, spsPpsSendMode) == 304, "spsPpsSendMode");
static_assert(offsetof(VideoCodec, qmCodecMode) == 308, "qmCodecMode");
static_assert(offsetof(VideoCodec, encoderChangeWord) == 316, "encoderChangeWord");
static_assert(offsetof(VideoCodec, dmaFlag) == 320, "dmaFlag");
static_assert(offsetof(VideoCodec, bUsing360p) == 324, "bUsing360p");
static_assert(offsetof(VideoCodec, effectPriority) == 328, "effectPriority");
static_assert(offsetof(VideoCodec, codecMode) == 332, "codecMode");
static_assert(offsetof(VideoCodec, conferenceState) == 344, "conferenceState");

// Frame kinds on the encoder side of the coding module.
enum VideoFrameType {
  kKeyFrame = 0,  // IDR; as a request: encode a key frame now
  kDeltaFrame = 1,
  kGoldenFrame = 2,     // produced by no encoder here
  kReferenceFrame = 3,  // a delta frame kept as a reference
  kAltRefFrame = 4,     // produced by no encoder here
  kLowRateFrame = 5     // codec mode 1 at 10 kbit/s and 1 frame/s
};

// Passed to and from the encoders and the packetiser; none of them reads them.
struct CodecSpecificInfo;
struct RTPVideoTypeHeader;
// The encoders here hand over plain Annex-B streams and never fill one.
struct RTPFragmentationHeader {};

// Per-frame content measures: words 0..7 floats, 8..10 integers, 11 unused.
struct VideoContentMetrics {
  float motionMagnitude;
  float reserved0;
  float spatialPredErr;
  float spatialPredErrH;
  float spatialPredErrV;
  float reserved1[3];
  int32_t reserved2[3];
  int32_t reserved3;
};

// Codec kinds a received packet carries, in the receive side's own numbering
// beside the encoder kinds above.
enum VCMPacketCodec {
  kVCMPacketCodecH264 = 8,
  kVCMPacketCodecH263 = 14,
  kVCMPacketCodecOther = 20,  // RTP codec type 12
  kVCMPacketCodecUnknown = kVideoCodecUnknown
};

}  // namespace lvx_engine
