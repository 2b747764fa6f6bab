// Frame-rate decimator: measures the incoming rate and decides frame by frame
// whether to drop so that the delivered rate stays within a target.
#pragma once

#include <stdint.h>

namespace lvx_engine {

class VPMVideoDecimator {
 public:
  // While the start count is at most 2 arrivals are only counted; the frame
  // preprocessor passes 4 (off), the capture module 0.
  explicit VPMVideoDecimator(int initNum);
  virtual ~VPMVideoDecimator() {}

  void Reset();
  void EnableTemporalDecimation(int enable);
  int SetMaxFrameRate(unsigned maxFrameRate);
  int SetTargetFrameRate(int frameRate);
  int TargetFrameRate();
  void UpdateIncomingFrameRate();
  void ProcessIncomingFrameRate(int64_t nowMs);
  int InputFrameRate();
  int DecimatedFrameRate();
  int GetincomingFps();
  // 1 drop, 0 keep: drops spread evenly over the incoming rate.
  int DropFrame();
  // 1 drop, 0 keep: keeps a frame once per target interval.
  int DropFrameNew();

 protected:
  // Wall-clock milliseconds; tests replace the clock.
  virtual int64_t NowMs();

 private:
  static const int kFrameCountHistorySize = 90;

  int _overshootBalance = 0;
  int _dropRunCount = 0;
  int _keepRunCount = 0;
  int _targetFrameRate = 60;
  float _incomingFrameRate = 0.0f;
  uint32_t _maxFrameRate = 60;
  int64_t _arrivalTimesMs[kFrameCountHistorySize] = {};
  int64_t _shouldArriverTime = 0;
  int _enableTemporalDecimation = 1;
  int _initNum;
  int _logCount = 0;
  float _lastCaptureFps = 0.0f;
};

}  // namespace lvx_engine
