// Frame dropper: a leaky bucket in kilobits that the encoder's output fills and
// every incoming frame drains by the target bits per frame. While the bucket
// stands above its limit a smoothed drop ratio rises, and the drop decisions
// follow it. Key frames are paid back over the following frames.
#pragma once

#include <stdint.h>

#include "exp_filter.h"

namespace lvx_engine {

class VCMFrameDropper {
 public:
  explicit VCMFrameDropper(int32_t id);
  virtual ~VCMFrameDropper() {}

  void Reset();
  void Enable(int32_t enable);
  // Pours one encoded frame into the bucket.
  void Fill(uint32_t frameSizeBytes, int32_t deltaFrame);
  // Lets the bucket drain for one incoming frame.
  void Leak(uint32_t inputFrameRate);
  // True: skip the current frame.
  bool DropFrame();
  // Target rate in kbit/s; a frame rate of 0 leaves the key-frame spread alone.
  void SetRates(float bitRate, float frameRate);
  float ActualFrameRate(uint32_t inputFrameRate) const;

 private:
  // Counts Leak calls so that only every 256th writes its trace record.
  struct LeakTrace {
    uint64_t count = 0;
    uint64_t mask = 255;
  };

  void UpdateRatio();
  void TraceLeak(float leakPerFrame);

  int32_t _id;
  VCMExpFilter _keyFrameKbitsFilter;
  VCMExpFilter _keyFrameShareFilter;
  float _keyFrameSpread;
  int32_t _keyPaybackFrames;
  float accumulator;
  float accumulatorMax;
  float _leakRate;
  int32_t _dropPending;
  VCMExpFilter dropRatio;
  int32_t _dropCount;
  float _windowSeconds;
  int32_t _belowMax;
  int32_t _enabled;
  LeakTrace _leakTrace;
};

}  // namespace lvx_engine
