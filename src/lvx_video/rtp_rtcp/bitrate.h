// Packet and bit rates of one point of the module, measured about once a second
// and smoothed over the last ten measurements.
#pragma once

#include <stdint.h>

#include <atomic>

#include "rtp_rtcp_defines.h"

namespace lvx_engine {

class Bitrate {
 public:
  Bitrate();

  void Init();
  void Update(uint32_t bytes);
  void Process();

  uint32_t PacketRate() const;
  // Any selector other than VieStatusType gives 0.
  uint32_t BitrateLast(int32_t type) const;
  uint32_t BitrateNow() const;
  int32_t SetBitRateSessionStarting(uint32_t isStarting);

 protected:
  enum { kRingSize = 10 };

  uint32_t _isStarting;
  // Bytes since construction or Init; 64-bit so that long runs keep counting.
  uint64_t _usTRxBrTotal;

 private:
  void CountRate(uint32_t rate);

  // The measured rates are read by statistics calls on the caller's threads
  // while the process thread measures.
  std::atomic<uint32_t> _packetRate;
  std::atomic<uint32_t> _bitrate;
  std::atomic<uint32_t> _bitrateMax;
  std::atomic<uint32_t> _bitrateMin;
  std::atomic<uint32_t> _bitrateAvg;
  uint64_t _bitrateSum;
  uint64_t _bitrateCount;
  uint8_t _bitrateNextIdx;
  uint32_t _packetRateArray[kRingSize];
  uint32_t _bitrateArray[kRingSize];
  uint32_t _bitrateDiffMS[kRingSize];
  uint32_t _timeLastRateUpdate;
  uint32_t _bytesCount;
  uint32_t _packetCount;
};

}  // namespace lvx_engine
