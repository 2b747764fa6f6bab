/*
 * Keeps the packets of one frame in slots indexed by distance from the frame's first sequence
 * number, with their payloads packed back to back in the caller's buffer in slot order.
 * SetStartSeqNumber has to run before InsertPacket, because slot indices are counted from
 * _lowSeqNum. InsertPacket sizes the packet, finds its slot, opens a gap in the buffer and writes
 * the bytes; padding packets only widen a separate number range. Once the first packet and the
 * marker are known, completeness means that no slot up to the highest is empty. The ZeroOutSeqNum
 * methods compare the same slots with a list of NACK candidates.
 */
#include "session_info.h"

#include <string.h>

#include "checked_string.h"
#include "vcm_trace.h"

namespace lvx_engine {

namespace {

const uint8_t kStartCode[4] = {0, 0, 0, 1};
const uint8_t kNalTypeStapA = 24;
const uint8_t kNalTypeFuA = 28;

// The receive side's sequence-number step across the wrap: seqNum is newer
// than ref unless the pair sits on the two sides of 65535 -> 0.
bool NewerAcrossWrap(int32_t seqNum, int32_t ref)
{
  // Just past the wrap a small number beats a large one: 5 is newer than 65500, although 5 > 65500
  // is false.
  if (seqNum <= 254 && ref > 65280) {
    return true;
  }
  // The excluded pair is the mirror case: 65500 against 10 is a late packet from before the wrap,
  // not a newer one.
  return seqNum > ref && !(seqNum > 65280 && ref < 255);
}

// Plain 16-bit serial order, for walking a NACK list across the wrap.
bool SerialNewer(int32_t a, int32_t b)
{
  // The 16-bit difference absorbs the wrap: 3 against 65534 gives 5, so 3 is newer. At a distance
  // of exactly 0x8000 neither number counts as newer.
  const uint16_t diff = static_cast<uint16_t>(a - b);
  return diff != 0 && diff < 0x8000;
}

}  // namespace

VCMSessionInfo::VCMSessionInfo()
{
  Reset();
}

// Sequence numbers are held in 32 bits so that -1 can mean none, since 0 is a valid number. With
// both slot arrays zeroed, every slot counts as free.
void VCMSessionInfo::Reset()
{
  _emptySeqNumLow = -1;
  _emptySeqNumHigh = -1;
  _markerSeqNum = -1;
  _highestPacketIndex = 0;
  _frameType = kVideoFrameReference;
  _haveFirstPacket = 0;
  _markerBit = 0;
  _sessionNACK = 0;
  _completeSession = 0;
  _lowSeqNum = -1;
  _highSeqNum = -1;
  memset(_packetSizeBytes, 0, sizeof(_packetSizeBytes));
  memset(_naluCompleteness, 0, sizeof(_naluCompleteness));
}

// Only the recorded length changes: no bytes move and the slot's completeness stays. Later offsets
// are sums of these lengths, so the value must match what the buffer holds. An index outside the
// slots is ignored.
void VCMSessionInfo::UpdatePacketSize(int32_t index, uint32_t size)
{
  if (index >= 0 && index < kMaxPacketsInSession) {
    _packetSizeBytes[index] = static_cast<int32_t>(size);
  }
}

void VCMSessionInfo::SetStartSeqNumber(uint16_t seqNum)
{
  _lowSeqNum = seqNum;
  _highSeqNum = seqNum;
}

// Ends the frame without a marker packet. _markerSeqNum is left alone, so if no marker has arrived
// ZeroOutSeqNumHybrid still has to derive the frame's end from other numbers.
void VCMSessionInfo::ForceSetHaveLastPacket()
{
  _markerBit = 1;
  if (_haveFirstPacket) {
    UpdateCompleteSession();
  }
}

// Starts from complete and gives up at the first empty slot. It can't see a loss in front of slot
// 0 or behind the highest slot, so callers check _haveFirstPacket and the marker first.
void VCMSessionInfo::UpdateCompleteSession()
{
  _completeSession = 1;
  for (int32_t i = 0; i <= _highestPacketIndex; ++i) {
    if (_naluCompleteness[i] == 0) {
      _completeSession = 0;
      return;
    }
  }
}

// Both ends are inclusive. A range with to below from, such as (0, -1) for slot 0, adds up to 0.
uint32_t VCMSessionInfo::BytesInSlots(int32_t from, int32_t to) const
{
  uint32_t bytes = 0;
  for (int32_t i = from; i <= to; ++i) {
    bytes += static_cast<uint32_t>(_packetSizeBytes[i]);
  }
  return bytes;
}

void VCMSessionInfo::InsertEmptyPacket(uint16_t seqNum)
{
  if (_emptySeqNumLow == -1 && _emptySeqNumHigh == -1) {
    _emptySeqNumLow = seqNum;
    _emptySeqNumHigh = seqNum;
    return;
  }
  if (NewerAcrossWrap(seqNum, _emptySeqNumHigh)) {
    _emptySeqNumHigh = seqNum;
  }
  // A late padding packet from before the wrap moves the low end back: with the low end at 3,
  // number 65534 becomes the new low end.
  if (seqNum > 65280 && _emptySeqNumLow <= 254) {
    _emptySeqNumLow = seqNum;
  }
}

// Each unit in the aggregate gets its own start code, so units of 10 and 20 bytes need 4 + 10 + 4
// + 20 = 38 bytes. The result is -1 when the unit count exceeds the arrays or a unit ends beyond
// the payload.
int64_t VCMSessionInfo::AggregatedLength(const VCMPacket &packet) const
{
  const RTPVideoHeaderH264 &h264 = packet.codecHeader.H264;
  if (h264.nalCount > kMaxNalUnitsPerPacket) {
    LVX_TRACE(kTraceWarning, -1, "nalCount(%d) > max(%d) seqNum:%d!", h264.nalCount,
              kMaxNalUnitsPerPacket, packet.seqNum);
    return -1;
  }
  // The first unit starts at the payload, whatever its offset says.
  int64_t stored = 0;
  // The extra condition makes the loop run once even when nalCount is 0. WritePacketBytes loops
  // the same way, and the two must stay alike or the reserved space would differ from what is
  // written.
  for (int32_t i = 0; i < h264.nalCount || i == 0; ++i) {
    const uint32_t offset = i == 0 ? 0 : h264.nalOffsets[i];
    if (offset + h264.nalSizes[i] > packet.sizeBytes) {
      LVX_TRACE(kTraceWarning, -1, "nal unit %d (offset %u size %u) outside payload(%u) seqNum:%d!",
                i, offset, h264.nalSizes[i], packet.sizeBytes, packet.seqNum);
      return -1;
    }
    stored += sizeof(kStartCode) + h264.nalSizes[i];
  }
  return stored;
}

// Has to predict exactly what WritePacketBytes will write, because InsertBuffer opens a gap of
// this size and later offsets are built from it. A change to one method's cases needs the same
// change in the other.
int64_t VCMSessionInfo::StoredLength(const VCMPacket &packet) const
{
  if (packet.dataPtr == nullptr) {
    return 0;
  }
  if (packet.continuesPrevByte || !packet.insertStartCode) {
    return packet.sizeBytes;
  }
  if (packet.codec == PacketCodec(kVCMPacketCodecH264)) {
    if (packet.codecHeader.H264.nalType == kNalTypeStapA) {
      return AggregatedLength(packet);
    }
    if (packet.codecHeader.H264.nalType == kNalTypeFuA) {
      // The extra byte is the rebuilt NAL header that replaces the fragment headers: 1000 payload
      // bytes take 1000 + 4 + 1 = 1005.
      return int64_t{packet.sizeBytes} + sizeof(kStartCode) + 1;
    }
  }
  return int64_t{packet.sizeBytes} + sizeof(kStartCode);
}

// Expects a packet that StoredLength has accepted and a non-null dataPtr. The room argument counts
// from dest to the end of the whole frame buffer, not to the end of the gap.
void VCMSessionInfo::WritePacketBytes(const VCMPacket &packet, uint8_t *dest, uint32_t room) const
{
  if (packet.continuesPrevByte || !packet.insertStartCode) {
    memcpy_s(dest, room, packet.dataPtr, packet.sizeBytes);
    return;
  }
  const RTPVideoHeaderH264 &h264 = packet.codecHeader.H264;
  const bool h264Packet = packet.codec == PacketCodec(kVCMPacketCodecH264);
  uint32_t at = 0;
  if (h264Packet && h264.nalType == kNalTypeStapA) {
    for (int32_t i = 0; i < h264.nalCount || i == 0; ++i) {
      const uint32_t offset = i == 0 ? 0 : h264.nalOffsets[i];
      memcpy_s(dest + at, room - at, kStartCode, sizeof(kStartCode));
      at += sizeof(kStartCode);
      memcpy_s(dest + at, room - at, packet.dataPtr + offset, h264.nalSizes[i]);
      at += h264.nalSizes[i];
    }
    return;
  }
  memcpy_s(dest, room, kStartCode, sizeof(kStartCode));
  at = sizeof(kStartCode);
  if (h264Packet && h264.nalType == kNalTypeFuA) {
    dest[at++] = h264.fuNalHeader;
  }
  memcpy_s(dest + at, room - at, packet.dataPtr, packet.sizeBytes);
}

// The slot must be free and _highestPacketIndex must already cover it. Bytes of later slots are
// moved up before the packet is written, otherwise the write would overwrite them.
int32_t VCMSessionInfo::InsertBuffer(const VCMPacket &packet, uint8_t *frameBuffer,
                                     uint32_t capacity, int32_t index, uint32_t storedLength)
{
  // Empty slots add 0, so a packet lands directly behind the nearest stored one. With slots 0 and
  // 2 holding 100 and 50 bytes, slot 1 starts at 100 and the 50 bytes move up.
  const uint32_t offset = BytesInSlots(0, index - 1);
  const uint32_t later = BytesInSlots(index + 1, _highestPacketIndex);
  if (later > 0 && memmove_s(frameBuffer + offset + storedLength, capacity - offset - storedLength,
                             frameBuffer + offset, later) != 0) {
    LVX_TRACE(kTraceError, -1, "memmove_s failed");
    return -1;
  }
  _packetSizeBytes[index] += static_cast<int32_t>(storedLength);
  if (packet.dataPtr != nullptr) {
    WritePacketBytes(packet, frameBuffer + offset, capacity - offset);
  }
  if (packet.isFirstPacket) {
    _haveFirstPacket = 1;
  }
  if (packet.markerBit) {
    _markerBit = 1;
    _markerSeqNum = packet.seqNum;
  }
  // Any non-zero value marks the slot as present, including the fragment values 2 to 4. A packet
  // without data is therefore recorded too, although its length is 0.
  _naluCompleteness[index] = static_cast<uint8_t>(packet.completeNALU);
  if (_haveFirstPacket && _markerBit) {
    UpdateCompleteSession();
  }
  return 0;
}

// Makes room for a packet older than the frame's first. Frame bytes stay put, since the freed
// slots have length 0; InsertBuffer moves them afterwards. The 0 returned on success is also the
// new packet's slot index.
int32_t VCMSessionInfo::ShiftSlots(uint16_t seqNum)
{
  const int32_t count = _highestPacketIndex + 1;
  // The cast keeps the distance right across the wrap: from 2 back to 65534 it is 4.
  const int32_t shift = static_cast<uint16_t>(_lowSeqNum - seqNum);
  if (count >= kMaxPacketsInSession || shift >= kMaxPacketsInSession ||
      count + shift > kMaxPacketsInSession) {
    return -1;
  }
  const size_t room = kMaxPacketsInSession - shift;
  if (memmove_s(_packetSizeBytes + shift, room * sizeof(int32_t), _packetSizeBytes,
                count * sizeof(int32_t)) != 0 ||
      memmove_s(_naluCompleteness + shift, room, _naluCompleteness, count) != 0) {
    LVX_TRACE(kTraceError, -1, "memmove_s failed");
    return -1;
  }
  // The freed slots still hold old values after the move. Left there, they would make the new
  // packet look like a duplicate and count lost packets as received.
  if (memset_s(_packetSizeBytes, sizeof(_packetSizeBytes), 0, shift * sizeof(int32_t)) != 0 ||
      memset_s(_naluCompleteness, sizeof(_naluCompleteness), 0, shift) != 0) {
    LVX_TRACE(kTraceError, -1, "memset_s failed");
    return -1;
  }
  _highestPacketIndex = static_cast<uint16_t>(_highestPacketIndex + shift);
  _lowSeqNum = seqNum;
  return 0;
}

int32_t VCMSessionInfo::SlotIndex(uint16_t seqNum)
{
  int32_t index = seqNum - _lowSeqNum;
  // The number lies before the wrap and the frame starts after it: with a start of 2, 65534 gives
  // 65534 - 65536 - 2 = -4, which leads to a shift.
  if (_lowSeqNum < 255 && seqNum > 65280) {
    index = seqNum - 65536 - _lowSeqNum;
  }
  // The frame starts before the wrap and the number lies after it: with a start of 65530, number 4
  // gives 4 + 65536 - 65530 = 10.
  if (index < 0 && seqNum < 16384 && _lowSeqNum > 49152) {
    index = seqNum + 65536 - _lowSeqNum;
  }
  if (index >= kMaxPacketsInSession) {
    LVX_TRACE(kTraceWarning, -1, "index(%d) >= max(%d)!", index, kMaxPacketsInSession);
    return -1;
  }
  if (index < 0) {
    return ShiftSlots(seqNum);
  }
  return index;
}

int64_t VCMSessionInfo::InsertPacket(const VCMPacket &packet, uint8_t *frameBuffer,
                                     uint32_t capacity)
{
  // A padding packet sets the frame type only if it is the frame's first packet, so padding behind
  // media can't turn the frame into an empty one.
  if (packet.frameType != kFrameEmpty) {
    _frameType = packet.frameType;
  } else if (packet.isFirstPacket) {
    _frameType = kFrameEmpty;
  }
  if (packet.frameType == kFrameEmpty) {
    InsertEmptyPacket(packet.seqNum);
    return 0;
  }
  if (NewerAcrossWrap(packet.seqNum, _highSeqNum)) {
    _highSeqNum = packet.seqNum;
  }
  // The codec block is checked before any slot moves, so a refused packet
  // leaves the stored ones as they were.
  const int64_t storedLength = StoredLength(packet);
  if (storedLength < 0) {
    return -1;
  }
  const uint32_t used = BytesInSlots(0, _highestPacketIndex);
  // storedLength is 64 bits wide, so the sum can't wrap at 32 bits and slip under the capacity.
  if (frameBuffer == nullptr || used + storedLength > capacity) {
    LVX_TRACE(kTraceWarning, -1, "packet needs %lld bytes, frame holds %u of %u seqNum:%d!",
              static_cast<long long>(storedLength), used, capacity, packet.seqNum);
    return -1;
  }
  const int32_t index = SlotIndex(packet.seqNum);
  if (index < 0) {
    return -1;
  }
  // Runs after SlotIndex because a shift renumbers the slots. Without this check a repeated packet
  // would have its bytes inserted a second time.
  if (SlotOccupied(index)) {
    LVX_TRACE(kTraceWarning, -1, "received duplicat pkt!");
    return -2;
  }
  // Raised before InsertBuffer, whose completeness check walks only up to this index and would
  // otherwise miss the new slot.
  if (index > _highestPacketIndex) {
    _highestPacketIndex = static_cast<uint16_t>(index);
  }
  if (InsertBuffer(packet, frameBuffer, capacity, index, static_cast<uint32_t>(storedLength)) !=
      0) {
    return -1;
  }
  return storedLength;
}

int32_t VCMSessionInfo::ListUsable(const int32_t *list, int32_t numberOfSeqNum) const
{
  if (list == nullptr || numberOfSeqNum <= 0) {
    LVX_TRACE(kTraceWarning, -1, "list is null(%d) or numberOfSeqNum(%d) is less than 1",
              list == nullptr, numberOfSeqNum);
    return -1;
  }
  if (_lowSeqNum == -1) {
    LVX_TRACE(kTraceWarning, -1, "_lowSeqNum is -1");
    return 0;
  }
  return 1;
}

int32_t VCMSessionInfo::FindLowSeqNum(const int32_t *list, int32_t numberOfSeqNum) const
{
  for (int32_t i = 0; i < numberOfSeqNum; ++i) {
    if (list[i] == _lowSeqNum) {
      return i;
    }
  }
  return -1;
}

// Relies on the list holding consecutive numbers, so that entry p + j belongs to slot j. Missing
// packets keep their number and raise _sessionNACK, which this method never clears.
int32_t VCMSessionInfo::ZeroOutSeqNum(int32_t *list, int32_t numberOfSeqNum)
{
  const int32_t usable = ListUsable(list, numberOfSeqNum);
  if (usable <= 0) {
    return usable;
  }
  const int32_t p = FindLowSeqNum(list, numberOfSeqNum);
  if (p >= 0) {
    list[p] = -1;
    for (int32_t j = 0; j <= _highestPacketIndex && p + j < numberOfSeqNum; ++j) {
      if (_naluCompleteness[j] != 0) {
        list[p + j] = -1;
      } else {
        _sessionNACK = 1;
      }
    }
  }
  // Without the first packet something before slot 0 is lost, so the frame counts as NACKed even
  // when every slot is filled.
  if (!_haveFirstPacket) {
    _sessionNACK = 1;
  }
  return 0;
}

void VCMSessionInfo::MarkPadding(int32_t *list, int32_t numberOfSeqNum, int32_t from) const
{
  int32_t i = from;
  // Negative entries are tested first, because the 16-bit compare would read -1 as 65535. With
  // padding 50 to 52, a list of 48 to 53 keeps 48, 49 and 53 and gets -2 for the other three.
  while (i < numberOfSeqNum && (list[i] < 0 || SerialNewer(_emptySeqNumLow, list[i]))) {
    ++i;
  }
  for (; i < numberOfSeqNum && (list[i] < 0 || !SerialNewer(list[i], _emptySeqNumHigh)); ++i) {
    if (list[i] >= 0) {
      list[i] = -2;
    }
  }
}

int32_t VCMSessionInfo::ZeroOutSeqNumHybrid(int32_t *list, int32_t numberOfSeqNum, float rttScore)
{
  const int32_t usable = ListUsable(list, numberOfSeqNum);
  if (usable <= 0) {
    return usable;
  }
  const int32_t p = FindLowSeqNum(list, numberOfSeqNum);
  // At p equal to 0 there is no earlier entry to judge by, so the preceding packet counts as not
  // received and NACK stays allowed.
  const bool previousReceived = p > 0 && (list[p - 1] == -1 || list[p - 1] == -2);
  int32_t allowNack = (!previousReceived || !_haveFirstPacket) ? 1 : 0;
  if (p >= 0) {
    list[p] = -1;
    // The frame's end is the marker if known. Otherwise it is the number before the padding when
    // that is newer than the highest media packet: with 20 received and padding from 24, the end
    // is 23 and 21 to 23 count as missing.
    int32_t end = _highSeqNum;
    if (_markerSeqNum != -1) {
      end = _markerSeqNum;
    } else if (_emptySeqNumLow != -1 && SerialNewer(_emptySeqNumLow - 1, _highSeqNum)) {
      end = static_cast<uint16_t>(_emptySeqNumLow - 1);
    }
    // Slots are walked by their distance from the first number, so the walk
    // holds across 65535 -> 0 and ends with the list.
    const int32_t span =
        SerialNewer(_lowSeqNum, end) ? -1 : static_cast<uint16_t>(end - _lowSeqNum);
    int32_t j = 0;
    for (; j <= span && p + j < numberOfSeqNum; ++j) {
      const bool present = j < kMaxPacketsInSession && _naluCompleteness[j] != 0;
      // Missing numbers stay in the list only above this score. At or below it they are set to -1
      // like received ones and are no longer requested.
      if (!present && rttScore > 0.25f) {
        allowNack = 1;
      } else {
        list[p + j] = -1;
      }
    }
    if (_emptySeqNumLow != -1 && p + j < numberOfSeqNum) {
      MarkPadding(list, numberOfSeqNum, p + j);
    }
  }
  // Overwrites the flag, unlike ZeroOutSeqNum, so a later call can also clear it.
  _sessionNACK = allowNack;
  return 0;
}

}  // namespace lvx_engine
