// Collects received packets into frames, tracks the missing sequence numbers
// and decides when a key frame has to replace waiting for retransmissions.
#pragma once

#include <stdint.h>

#include "critical_section_wrapper.h"
#include "frame_buffer.h"
#include "frame_list.h"
#include "inter_frame_delay.h"
#include "jitter_estimator.h"
#include "vcm_packet.h"

namespace lvx_engine {

enum VCMNackMode { kNackInfinite = 0, kNackHybrid = 1, kNoNack = 2 };

// Results of VCMJitterBuffer::InsertPacket beyond the frame buffer's own.
enum { kFirstPacket = 2 };

enum {
  kMaxNumberOfFrames = 100,
  kStartNumberOfFrames = 6,
  kNackHistoryLength = 450,
  kMaxConsecutiveOldPackets = 300,
  kMaxConsecutiveOldFrames = 60
};

// The frame still waiting for its last packets when the estimators are fed.
struct VCMJitterSample {
  uint32_t timestamp = 0;
  uint32_t frameSize = 0;
  int64_t latestPacketTime = -1;
};

class VCMJitterBuffer {
 public:
  // The last argument is accepted for the receiver's sake and not used.
  VCMJitterBuffer(int32_t vcmId, int32_t receiverId, int32_t master, int32_t unused = 0);
  virtual ~VCMJitterBuffer();

  void Start();
  void Stop();
  int32_t Running() const;
  void Flush();
  void SetARQstartSeqNum(uint16_t seqNum);

  // 0 with the packet's frame; -7 not started, -9 no frame free, -10 old packet.
  int32_t GetFrame(const VCMPacket &packet, VCMEncodedFrame *&frame);
  // kFirstPacket, 0 for a null or finished frame, else the frame buffer's result.
  int32_t InsertPacket(VCMEncodedFrame *frame, const VCMPacket &packet);
  // A frame had from GetFrame, read and written under the buffer's lock: a
  // poll may recycle it meanwhile.
  uint32_t FrameLength(const VCMEncodedFrame *frame) const;
  void SetFrameRenderTime(VCMEncodedFrame *frame, int64_t renderTimeMs);

  // Null with nackSize 0: nothing to request; null with 0xFFFF: a key frame is
  // needed. A non-null list is copied to copyTo (when given and it fits in
  // capacity) before the lock is let go, since the next poll rewrites it.
  uint16_t *GetNackList(uint16_t &nackSize, int &listExtended, uint16_t *copyTo = nullptr,
                        uint16_t capacity = 0);

  void SetNackMode(VCMNackMode mode);
  VCMNackMode GetNackMode() const;
  void UpdateRtt(uint32_t rttMs);
  int32_t SetARQWaitPktTime(uint32_t ms);

  int32_t GetFrameStatistics(uint32_t &delta, uint32_t &key) const;
  int32_t GetJBDepthMs() const
  {
    return 0;
  }
  uint64_t GetJBDiscardBytes() const;
  uint64_t GetJBRcvFrameCounts() const;
  int64_t GetOdestFrameLastPktTime() const;
  int64_t LastDecodedTimestamp() const;
  int32_t GetSessionRxBrRaw(uint32_t intervalMs, uint16_t &out) const;

 private:
  int32_t TraceId() const
  {
    // A module id already holds the engine id in its high half: the shift
    // wraps, done unsigned.
    return static_cast<int32_t>((static_cast<uint32_t>(_vcmId) << 16) +
                                static_cast<uint32_t>(_receiverId));
  }
  // The low 32 bits of an object's address, as the trace lines show objects.
  static uint32_t Handle(const void *object)
  {
    return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(object));
  }
  VCMFrameBuffer *FindListedFrame(uint32_t timestamp) const;
  bool RemoveFromList(VCMFrameBuffer *frame);
  // Resets the frame, takes it out of the list and gives it back to the pool.
  void ReleaseFrame(VCMFrameBuffer *frame);
  VCMFrameBuffer *GetEmptyFrame();
  int32_t RecycleFramesUntilKeyFrame();
  void FlushLocked();
  void CountOldPacket(const VCMPacket &packet);

  void NoteMediaPacket(const VCMPacket &packet, int64_t nowMs);
  bool IsFinishedFramePadding(VCMFrameBuffer *frame, const VCMPacket &packet);
  void UpdateFrameState(VCMFrameBuffer *frame);
  void CompleteByContinuity();
  void FeedEstimators(uint32_t timestamp, int32_t frameType, uint32_t frameSize,
                      int64_t latestPacketTime, bool incomplete);

  // The newest highest sequence number of the frames holding media, -1 when none.
  int32_t HighestSequenceNumber() const;
  uint16_t *CreateNackList(uint16_t &nackSize, int &listExtended);
  uint16_t *NackListTooLarge(int32_t high, uint16_t &nackSize, int &listExtended);
  int32_t MarkReceivedPackets(int32_t n);
  bool ListExtended(uint32_t nackSize) const;

  int32_t _vcmId;
  int32_t _receiverId;
  int32_t _running = 0;
  CriticalSectionWrapper *_critSect;
  int32_t _master;
  int32_t _maxNumberOfFrames = 0;
  VCMFrameBuffer *_frameBuffers[kMaxNumberOfFrames] = {};
  VCMFrameListTimestampOrderAsc _frameList;
  int32_t _startseqnumforARQ = -1;
  int32_t _enablestartseqnumforARQ = 0;
  int32_t _lastDecodedSeqNum = -1;
  int64_t _lastDecodedTimeStamp = -1;
  uint16_t minNackSeqNum = 0;
  uint32_t _minLastNackSeqNumTime = 0;
  uint8_t _receiveStatistics[4] = {};  // completed frames of FrameType 3, 4, 5, 6
  int32_t _dropCount = 0;
  uint32_t _numConsecutiveOldFrames = 0;
  uint32_t _numConsecutiveOldPackets = 0;
  VCMJitterEstimator _jitterEstimate;
  VCMInterFrameDelay _delayEstimate;
  VCMJitterSample _waitingForCompletion;
  uint32_t _rttMs = 0;
  VCMNackMode _nackMode = kNoNack;
  int32_t _NACKSeqNumInternal[kNackHistoryLength];
  uint16_t _NACKSeqNum[kNackHistoryLength];
  uint32_t _NACKSeqNumLength = 0;
  int32_t _firstPacket = 1;
  uint32_t _arqMaxWaitResendPktTime = 100;
  // Payload bytes of every stored packet; an integer so that it keeps counting
  // single bytes on long calls.
  uint64_t _usRxBrRaw = 0;
  uint64_t _jbDiscardBytes = 0;
  uint64_t _jbRcvFrameCounts = 0;
};

}  // namespace lvx_engine
