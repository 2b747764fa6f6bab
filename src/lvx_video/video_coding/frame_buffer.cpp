/*
 * Collects the packets of one received frame into a growing buffer and reports when the frame is
 * complete. InsertPacket drives it: the packet is checked, room is made, and the session info then
 * places the data and says how many bytes were added. A free frame refuses packets, so it must
 * first be set to empty; the first media packet then makes it incomplete. Completion is only
 * reported through the return value, and the state is not set to complete here.
 */
#include "frame_buffer.h"

#include "vcm_trace.h"

namespace lvx_engine {

namespace {

const uint32_t kGrowStepBytes = 30000;

uint32_t StartCodeBytes(const VCMPacket &packet)
{
  return packet.insertStartCode ? 4 : 0;
}

}  // namespace

// Assigns _state directly, because SetState(kStateFree) itself calls this method. A latest packet
// time of -1 means no packet has been accepted yet.
void VCMFrameBuffer::Reset()
{
  timeStamp = 0;
  length = 0;
  _sessionInfo.Reset();
  _latestPacketTimeMs = -1;
  _payloadType = 0;
  _state = kStateFree;
  VCMEncodedFrame::Reset();
}

// Setting the present state again does nothing, so freeing a free frame does not reset it. Going
// to free clears all frame data, and a complete frame is not lowered to decodable.
void VCMFrameBuffer::SetState(VCMFrameBufferStateEnum state)
{
  if (state > kStateDecodable || state == _state) {
    return;
  }
  if (state == kStateFree) {
    Reset();
  }
  if (state == kStateDecodable && _state == kStateComplete) {
    return;
  }
  _state = state;
}

int32_t VCMFrameBuffer::ForceSetHaveLastPacket()
{
  _sessionInfo.ForceSetHaveLastPacket();
  return IsSessionComplete();
}

// Changes nothing, so a packet refused here leaves the frame as it was. A time stamp of 0 counts
// as not yet set and matches any packet.
int32_t VCMFrameBuffer::CheckPacket(const VCMPacket &packet) const
{
  if (_state == kStateFree) {
    LVX_TRACE(kTraceWarning, -1, "_state == kStateFree timestamp:0x%x seqNum:%d!", packet.timestamp,
              packet.seqNum);
    return kStateError;
  }
  if (timeStamp != 0 && timeStamp != packet.timestamp) {
    LVX_TRACE(kTraceWarning, -1, "TimeStamp():0x%d != packet.timestamp timestamp:0x%x seqNum:%d!",
              timeStamp, packet.timestamp, packet.seqNum);
    return kTimeStampError;
  }
  // The sum is taken in 64 bits, so a huge packet size cannot wrap round to below the limit.
  if (uint64_t{packet.sizeBytes} + size + StartCodeBytes(packet) > kMaxFrameBufferBytes) {
    LVX_TRACE(kTraceWarning, -1, "size over max(%d) timestamp:0x%x seqNum:%d!",
              kMaxFrameBufferBytes, packet.timestamp, packet.seqNum);
    return kSizeError;
  }
  if (packet.sizeBytes > 0 && packet.dataPtr == nullptr) {
    LVX_TRACE(kTraceWarning, -1,
              "packet.dataPtr:0x%x packet.sizeBytes:%d timestamp:0x%x seqNum:%d!", 0u,
              packet.sizeBytes, packet.timestamp, packet.seqNum);
    return kSizeError;
  }
  return 0;
}

// Keeps 1500 bytes spare beyond what the packet needs. The growth is added to the present size:
// with 30000 bytes allocated, 29000 used and a 1000-byte packet with start code, need is 31504,
// which gives two steps and a new size of 90000.
int32_t VCMFrameBuffer::MakeRoom(const VCMPacket &packet)
{
  const uint64_t need = uint64_t{length} + packet.sizeBytes + 1500 + StartCodeBytes(packet);
  if (need < size) {
    return 0;
  }
  const uint64_t newSize = size + kGrowStepBytes * (need / kGrowStepBytes + 1);
  if (newSize > kMaxFrameBufferBytes) {
    LVX_TRACE(kTraceWarning, -1, "newSize(%d) > max(%d) timestamp:0x%x seqNum:%d!",
              static_cast<int32_t>(newSize), kMaxFrameBufferBytes, packet.timestamp, packet.seqNum);
    return -1;
  }
  if (VerifyAndAllocate(static_cast<uint32_t>(newSize)) != 0) {
    LVX_TRACE(kTraceWarning, -1, "VerifyAndAllocate(%d) failed timestamp:0x%x seqNum:%d!",
              static_cast<int32_t>(newSize), packet.timestamp, packet.seqNum);
    return -1;
  }
  return 0;
}

int32_t VCMFrameBuffer::InsertPacket(const VCMPacket &packet, int64_t timeInMs)
{
  const int32_t refused = CheckPacket(packet);
  if (refused != 0) {
    return refused;
  }
  // An empty packet gives the frame its time stamp and codec but neither a start sequence number
  // nor the incomplete state.
  const bool media = packet.frameType != kFrameEmpty;
  if (media && !_sessionInfo.HaveStartSeqNumber()) {
    _sessionInfo.SetStartSeqNumber(packet.seqNum);
  }
  if (packet.dataPtr != nullptr) {
    _payloadType = packet.payloadType;
  }
  if (_state == kStateEmpty) {
    timeStamp = packet.timestamp;
    _codec = packet.codec;
    if (media) {
      SetState(kStateIncomplete);
    }
  }
  if (MakeRoom(packet) != 0) {
    return kSizeError;
  }
  // Must follow MakeRoom, since growing may replace both buffer and size.
  const int64_t added = _sessionInfo.InsertPacket(packet, buffer, size);
  // Of the negative results, -2 marks a duplicate and the others count as size errors. Both leave
  // length and the latest packet time alone.
  if (added == -2) {
    LVX_TRACE(kTraceWarning, -1, "insert packet kDuplicatePacketts %u seq %u", packet.timestamp,
              packet.seqNum);
    return kDuplicatePacket;
  }
  if (added < 0) {
    LVX_TRACE(kTraceWarning, -1, "insert packet kSizeError!ts %u seq %u", packet.timestamp,
              packet.seqNum);
    return kSizeError;
  }
  _latestPacketTimeMs = timeInMs;
  length += static_cast<uint32_t>(added);
  if (IsSessionComplete()) {
    return kCompleteSession;
  }
  // A frame already marked complete falls back when the session no longer finds it whole after
  // this packet.
  if (_state == kStateComplete) {
    SetState(kStateIncomplete);
  }
  return kIncomplete;
}

int32_t VCMFrameBuffer::ZeroOutSeqNum(int32_t *list, int32_t numberOfSeqNum)
{
  if (_sessionInfo.ZeroOutSeqNum(list, numberOfSeqNum) != 0) {
    LVX_TRACE(kTraceWarning, -1, "ZeroOutSeqNum: input paras are error!!");
    return -1;
  }
  return 0;
}

// Hands back the session's own result, whereas ZeroOutSeqNum turns every failure into -1.
int32_t VCMFrameBuffer::ZeroOutSeqNumHybrid(int32_t *list, int32_t numberOfSeqNum, float rttScore)
{
  return _sessionInfo.ZeroOutSeqNumHybrid(list, numberOfSeqNum, rttScore);
}

}  // namespace lvx_engine
