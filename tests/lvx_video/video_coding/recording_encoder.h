// An encoder that records what it was asked and answers from its fields.
#pragma once

#include <vector>

#include "fake_clock.h"
#include "bare_encoder.h"

namespace lvx_engine {

// Test double for an encoder: it encodes nothing, stores the arguments a test wants to inspect in
// public fields, and returns results the test sets beforehand. Encode can also advance a fake
// clock, so a call appears to take a chosen time. The registered callback is kept but not invoked,
// so no encoded output arrives through it.
class RecordingEncoder : public BareEncoder {
 public:
  int32_t InitEncode(const VideoCodec *, int32_t, uint32_t, int32_t) override
  {
    return initResult;
  }
  int32_t Encode(const RawImage &image, const CodecSpecificInfo *, VideoFrameType &frameType,
                 int32_t) override
  {
    lastImage = image;
    // The reference carries the requested type in and the reported type out, so the request must
    // be saved before the next line overwrites it.
    requested.push_back(frameType);
    frameType = reportKey ? kKeyFrame : kDeltaFrame;
    if (clock != nullptr) {
      clock->AdvanceMs(encodeMs);
    }
    return encodeResult;
  }
  int32_t RegisterEncodeCompleteCallback(EncodedImageCallback *callback) override
  {
    registered = callback;
    return 0;
  }
  int32_t GetChrEncoderStatistics(LVX_V_ENC_CHR_ENCODE_STATISTICS *stats) override
  {
    stats->uiEncFrameCounts = 777;
    return 0;
  }
  int32_t Release() override
  {
    return releaseResult;
  }
  int32_t SetRates(uint32_t bitRate, uint32_t frameRate) override
  {
    lastRates[0] = bitRate;
    lastRates[1] = frameRate;
    return ratesResult;
  }
  int32_t SetChrSoftEncParams(LVX_V_ENC_CHR_SOFT_ENCODE_PARAMS *params) override
  {
    softThreshold = params->uiEncDelayOverTimeInterval;
    return 0;
  }

  int32_t initResult = 0;
  int32_t encodeResult = 0;
  int32_t releaseResult = 0;
  int32_t ratesResult = 0;
  bool reportKey = false;  // what Encode reports back
  // Not owned, and must outlive the Encode calls; while it is null, encodeMs has no effect.
  FakeClock *clock = nullptr;
  int64_t encodeMs = 0;  // time one Encode takes on the clock

  RawImage lastImage;
  std::vector<VideoFrameType> requested;
  EncodedImageCallback *registered = nullptr;
  uint32_t lastRates[2] = {0, 0};
  uint32_t softThreshold = 0;
};

}  // namespace lvx_engine
