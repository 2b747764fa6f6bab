// The packets of one received frame in sequence-number order: where each
// packet's bytes lie in the frame buffer, which are there, and whether the
// frame is complete.
#pragma once

#include <stdint.h>

#include "vcm_packet.h"
#include "video_codec_types.h"

namespace lvx_engine {

enum { kMaxPacketsInSession = 2048 };

class VCMSessionInfo {
 public:
  VCMSessionInfo();
  virtual ~VCMSessionInfo() {}

  virtual void Reset();
  virtual int32_t IsSessionComplete() const
  {
    return _completeSession;
  }
  virtual uint16_t GetHighestPacketIndex() const
  {
    return _highestPacketIndex;
  }
  virtual void UpdatePacketSize(int32_t index, uint32_t size);

  int32_t GetLowSeqNum() const
  {
    return _lowSeqNum;
  }
  // The end of the padding run when there is one, else the highest media packet.
  int32_t GetHighSeqNum() const
  {
    return _emptySeqNumHigh != -1 ? _emptySeqNumHigh : _highSeqNum;
  }
  void SetStartSeqNumber(uint16_t seqNum);
  bool HaveStartSeqNumber() const
  {
    return _lowSeqNum != -1 && _highSeqNum != -1;
  }
  int32_t HaveLastPacket() const
  {
    return _markerBit;
  }
  int32_t IsRetransmitted() const
  {
    return _sessionNACK;
  }
  ::lvx_engine::FrameType FrameType() const
  {
    return _frameType;
  }
  void ForceSetHaveLastPacket();

  // Bytes added to the frame, -1 when refused, -2 for a duplicate.
  int64_t InsertPacket(const VCMPacket &packet, uint8_t *frameBuffer, uint32_t capacity);

  // Marks the numbers of this frame in a NACK candidate list: -1 received,
  // -2 padding that is not to be requested.
  int32_t ZeroOutSeqNum(int32_t *list, int32_t numberOfSeqNum);
  int32_t ZeroOutSeqNumHybrid(int32_t *list, int32_t numberOfSeqNum, float rttScore);

 private:
  void InsertEmptyPacket(uint16_t seqNum);
  // Slot of a media packet, shifting the stored slots when it lies in front of
  // them; -1 when it does not fit the 2048 slots.
  int32_t SlotIndex(uint16_t seqNum);
  int32_t ShiftSlots(uint16_t seqNum);
  bool SlotOccupied(int32_t index) const
  {
    return _packetSizeBytes[index] != 0 || _naluCompleteness[index] != 0;
  }
  uint32_t BytesInSlots(int32_t from, int32_t to) const;
  // What storing the packet writes into the frame, -1 when its codec block
  // points outside its payload.
  int64_t StoredLength(const VCMPacket &packet) const;
  int64_t AggregatedLength(const VCMPacket &packet) const;
  int32_t InsertBuffer(const VCMPacket &packet, uint8_t *frameBuffer, uint32_t capacity,
                       int32_t index, uint32_t storedLength);
  void WritePacketBytes(const VCMPacket &packet, uint8_t *dest, uint32_t room) const;
  void UpdateCompleteSession();
  // Position of the frame's first number in the list, -1 when absent.
  int32_t FindLowSeqNum(const int32_t *list, int32_t numberOfSeqNum) const;
  // 1 when the list can be walked; else the result to return: -1 for an
  // unusable list, 0 for a frame without media.
  int32_t ListUsable(const int32_t *list, int32_t numberOfSeqNum) const;
  void MarkPadding(int32_t *list, int32_t numberOfSeqNum, int32_t from) const;

  int32_t _haveFirstPacket;
  int32_t _markerBit;
  int32_t _sessionNACK;
  int32_t _completeSession;
  ::lvx_engine::FrameType _frameType;
  int32_t _lowSeqNum;
  int32_t _highSeqNum;
  uint16_t _highestPacketIndex;
  int32_t _packetSizeBytes[kMaxPacketsInSession];
  uint8_t _naluCompleteness[kMaxPacketsInSession];
  int32_t _emptySeqNumLow;
  int32_t _emptySeqNumHigh;
  int32_t _markerSeqNum;
};

}  // namespace lvx_engine
