// Bytes over a sliding window of the last two seconds.
#pragma once

#include <stdint.h>

#include <deque>

namespace lvx_engine {

class BitRateStats {
 public:
  BitRateStats();
  ~BitRateStats();

  void Init();
  void Update(uint32_t packetSizeBytes, int64_t nowMs);
  void EraseOld(int64_t nowMs);
  // bit/s over the window.
  uint32_t BitRate(int64_t nowMs);

 private:
  struct Sample {
    uint32_t bytes;
    int64_t timeMs;
  };

  std::deque<Sample> _dataSamples;
  uint64_t _accumulatedBytes;
};

}  // namespace lvx_engine
