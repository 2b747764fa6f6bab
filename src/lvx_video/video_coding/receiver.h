// Below the coding module's facade: hands each received packet to the jitter
// buffer, keeps the buffer in step with the render timeline, sets where NACKs
// restart after a flush or old packets, and turns the buffer's NACK answer
// into a list, a list too long for the caller or a key-frame request.
#pragma once

#include <stdint.h>

#include "critical_section_wrapper.h"
#include "jitter_buffer.h"
#include "timing.h"
#include "vcm_frame_count.h"
#include "vcm_packet.h"

namespace lvx_engine {

enum VCMReceiverState { kReceiving = 0, kPassive = 1 };

enum VCMNackStatus { kNackOk = 0, kNackNeedMoreMemory = 1, kNackKeyFrameRequest = 2 };

// a before b in the receiver's sequence order: far-apart pairs count as
// wrapped, so 65000 comes before 100 and 100 does not come before 65000.
inline bool SeqNumBefore(uint16_t a, uint16_t b)
{
  if (a < b) {
    return a > 4094 || b < 61697;
  }
  return a > 63232 && b < 2303;
}

class VCMReceiver {
 public:
  // The last argument goes to the jitter buffer, which does not use it.
  VCMReceiver(VCMTiming &timing, int32_t vcmId, int32_t receiverId, int32_t master,
              int32_t arg = 0);
  ~VCMReceiver();
  VCMReceiver(const VCMReceiver &) = delete;
  VCMReceiver &operator=(const VCMReceiver &) = delete;

  int32_t Initialize();
  void SetNackMode(VCMNackMode mode);
  VCMNackMode NackMode() const;
  VCMReceiverState State() const;
  void UpdateRtt(uint32_t rttMs);
  int32_t SetARQWaitPktTime(uint32_t ms);
  void SetTSMode(int32_t mode);

  // 0 stored, old or dropped by a flush; -7 or -9 when no frame could be had,
  // -9 when the jitter buffer refused the packet. The size is not kept.
  int32_t InsertPacket(const VCMPacket &packet, uint16_t frameWidth, uint16_t frameHeight);
  // size: the capacity of nackList on entry, the entries (or those needed) on exit.
  int32_t NackList(uint16_t *nackList, uint16_t &size);

  int32_t ReceivedFrameCount(VCMFrameCount &frameCount) const;
  int32_t GetJBDepthMs() const;
  uint64_t GetJBDiscardBytes() const;
  uint64_t GetJBRcvFrameCounts() const;

  virtual void SetSessionStarting(int32_t isStarting);
  virtual int32_t GetSessionRxBrRaw(uint32_t intervalMs, uint16_t &out);

 private:
  int32_t TraceId() const
  {
    // A module id already holds the engine id in its high half: the shift
    // wraps, done unsigned.
    return static_cast<int32_t>((static_cast<uint32_t>(_vcmId) << 16) +
                                static_cast<uint32_t>(_receiverId));
  }
  void OnOldPacket(const VCMPacket &packet);
  // The render-timeline rules; true when the packet was dropped by a flush.
  bool FlushedForTimeline(const VCMPacket &packet, int64_t nowMs, int64_t oldestMs);
  void FlushForTimeline(const VCMPacket &packet);
  void SetRenderTime(VCMEncodedFrame *frame, const VCMPacket &packet, int64_t nowMs,
                     int64_t oldestMs);
  void SetArqStart(uint16_t seqNum);

  CriticalSectionWrapper *_critSect;
  int32_t _vcmId;
  int32_t _receiverId;
  int32_t _master;
  VCMJitterBuffer _jitterBuffer;
  VCMTiming &_timing;
  VCMReceiverState _state = kPassive;
  int32_t _bRenderBaseTS = 1;
  int32_t _enableseqnumforARQ = 0;
  uint32_t _resetDecTimeStamp = 0;
  uint16_t _flushPktSeqNum = 0;
  uint16_t _lastInsertedSeqNum = 0;
  uint16_t _lastArqStartSeqNum = 0;
  uint32_t _keyFrameRequests = 0;  // key-frame answers to NackList, for its trace
};

}  // namespace lvx_engine
