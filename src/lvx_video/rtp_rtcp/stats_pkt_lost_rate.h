// Loss rate over one window of sequence numbers, for the loss alarm and the
// network-quality report.
#pragma once

#include <stdint.h>

namespace lvx_engine {

class CriticalSectionWrapper;

class StatsPktLostRate {
 public:
  explicit StatsPktLostRate(int32_t id);
  ~StatsPktLostRate();
  StatsPktLostRate(const StatsPktLostRate &) = delete;
  StatsPktLostRate &operator=(const StatsPktLostRate &) = delete;

  void SetEnable(int32_t enable);
  int32_t Enabled() const;
  // Counts one received packet into the window. Nothing in the engine's packet
  // entry calls it; it is how a window gets its packets.
  void CountPacket(uint16_t sequenceNumber);
  // Percent lost in the window; 0 while no packet was counted.
  float GetPktLossRate() const;
  // Enabled objects only. full: the window starts again from nothing; else it
  // starts after the highest sequence number seen.
  void Reset(int32_t full);

 private:
  const int32_t _id;
  CriticalSectionWrapper *const _critSect;
  uint16_t _minSeqNum;
  uint16_t _maxSeqNum;
  uint32_t totalPktNum;
  int32_t _isWrap;
  int32_t _enable;
};

}  // namespace lvx_engine
