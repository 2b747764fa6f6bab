// One frame of the receive side, filled packet by packet.
#pragma once

#include <stdint.h>

#include "encoded_frame.h"
#include "session_info.h"
#include "vcm_packet.h"

namespace lvx_engine {

enum VCMFrameBufferStateEnum {
  kStateFree = 0,
  kStateEmpty = 1,
  kStateIncomplete = 2,
  kStateComplete = 3,
  kStateDecoding = 4,
  kStateDecodable = 5
};

// Results of VCMFrameBuffer::InsertPacket.
enum VCMFrameBufferEnum {
  kStateError = -4,  // the frame is free
  kTimeStampError = -2,
  kSizeError = -1,
  kIncomplete = 1,
  kCompleteSession = 3,
  kDuplicatePacket = 5
};

enum { kMaxFrameBufferBytes = 4000000 };

class VCMFrameBuffer : public VCMEncodedFrame {
 public:
  VCMFrameBuffer() {}
  ~VCMFrameBuffer() override {}

  // Empties the frame for reuse; the buffer stays allocated.
  virtual void Reset();

  void SetState(VCMFrameBufferStateEnum state);
  VCMFrameBufferStateEnum GetState() const
  {
    return _state;
  }
  ::lvx_engine::FrameType FrameType() const
  {
    return _sessionInfo.FrameType();
  }
  uint32_t TimeStamp() const
  {
    return timeStamp;
  }
  int32_t GetLowSeqNum() const
  {
    return _sessionInfo.GetLowSeqNum();
  }
  int32_t GetHighSeqNum() const
  {
    return _sessionInfo.GetHighSeqNum();
  }
  int32_t IsSessionComplete() const
  {
    return _sessionInfo.IsSessionComplete();
  }
  int32_t HaveLastPacket() const
  {
    return _sessionInfo.HaveLastPacket();
  }
  int32_t IsRetransmitted() const
  {
    return _sessionInfo.IsRetransmitted();
  }
  int64_t LatestPacketTimeMs() const
  {
    return _latestPacketTimeMs;
  }
  int32_t ForceSetHaveLastPacket();

  // A VCMFrameBufferEnum value.
  int32_t InsertPacket(const VCMPacket &packet, int64_t timeInMs);

  int32_t ZeroOutSeqNum(int32_t *list, int32_t numberOfSeqNum);
  int32_t ZeroOutSeqNumHybrid(int32_t *list, int32_t numberOfSeqNum, float rttScore);

 private:
  int32_t CheckPacket(const VCMPacket &packet) const;
  // Room for the packet, growing in steps of 30000 bytes; 0 or -1.
  int32_t MakeRoom(const VCMPacket &packet);

  VCMFrameBufferStateEnum _state = kStateFree;
  VCMSessionInfo _sessionInfo;
  int64_t _latestPacketTimeMs = -1;
};

}  // namespace lvx_engine
