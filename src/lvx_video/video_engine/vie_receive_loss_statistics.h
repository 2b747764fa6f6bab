// Receive figures of one channel for its statistics report: bytes, packets,
// sequence-number losses (with the ones that turned up late), SRTP failures and
// invalid packets.
#pragma once

#include <stdint.h>

#include <atomic>
#include <functional>
#include <map>
#include <vector>

#include "lvx_v_engine_records.h"

namespace lvx_engine {

// One missing sequence number.
struct _DFX_LOST_PACKET {
  uint16_t lostSequenceNumber;
  uint16_t highestAtDetection;
  int64_t detectionTimeNs;  // wall clock
  uint8_t counted;
  uint8_t late;
};

class ViEReceiveLossStatistics {
 public:
  explicit ViEReceiveLossStatistics(int32_t traceId);
  ~ViEReceiveLossStatistics();

  // Every RTP packet that passed the receiver's size check, before SRTP.
  void ChrRcvLostStatistics(const uint8_t *packet, int length);
  // 0; a null record is left alone.
  int32_t GetChrVieRcvStatistics(LVX_V_DEC_CHR_VIE_RCV_STATISTICS *stats) const;

  void CountSrtpFailure();
  void CountInvalidPacket();

  // The missing numbers now tracked, newest first.
  std::vector<_DFX_LOST_PACKET> LostPackets() const;

 private:
  // Keys are sequence numbers extended past the 16-bit wrap, so the order is a
  // true order; newest first.
  using LostMap = std::map<int64_t, _DFX_LOST_PACKET, std::greater<int64_t>>;

  void OnOlderPacket(int64_t sequenceNumber, int64_t nowNs);
  void OnGap(int64_t sequenceNumber, int64_t nowNs);
  void ForgetUnreachable();
  void LossPass(int64_t nowNs);

  // A jump further ahead restarts the count instead of entering every number
  // between; numbers further behind the highest can no longer be told apart.
  static constexpr int64_t kMaxTrackedGap = 1000;
  static constexpr int64_t kReachableBack = 32767;
  static constexpr int64_t kPassIntervalNs = 100000000;
  static constexpr int64_t kReorderNs = 80000000;
  static constexpr int64_t kCountLostNs = 201000000;
  static constexpr int64_t kForgetNs = 2001000000;

  const int32_t _traceId;
  std::atomic<uint32_t> _started;
  std::atomic<uint32_t> _srtpFailures;
  int64_t _lastPassTimeNs;
  LostMap _lostMap;
  int64_t _highestSequenceNumber;  // extended
  std::atomic<uint32_t> _invalidPackets;
  std::atomic<uint64_t> _uiNetLostPktCounts;
  std::atomic<uint64_t> _lateLost;
  std::atomic<uint64_t> _receivedBytes;
  std::atomic<uint64_t> _uiRcvPkts;
  std::atomic<uint32_t> _firstSequenceNumber;
};

}  // namespace lvx_engine
