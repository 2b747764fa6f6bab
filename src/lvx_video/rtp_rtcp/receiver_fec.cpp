// Per-stream SEC bookkeeping on the receiving side: media packets are counted
// for the current group and handed to the depacketiser's cross-frame store,
// parity packets only describe their groups.
#include "receiver_fec.h"

#include <new>
#include <string.h>

#include <bitset>

#include "rtp_receiver_video.h"
#include "trace.h"

namespace lvx_engine {

namespace {
// In H.264 the low five bits of the first payload byte are the NAL unit type; the three bits above
// it vary. 0x66 & 0x1F gives 6, so the byte counts as SEI whatever its importance bits say.
constexpr uint8_t kNalTypeMask = 0x1F;
constexpr uint8_t kNalSei = 6;
// Length of an RTP header with no contributing sources and no extension.
constexpr uint16_t kMinRtpHeader = 12;
// The window in which the oldest and newest sequence numbers are taken as wrapped.
constexpr uint16_t kSeqWrapHigh = 0xF100;
constexpr uint16_t kSeqWrapLow = 4094;

// The second byte is read only after the length test, so a payload of 0 or 1 bytes counts as
// media. An SEI unit of another payload type is media too.
bool IsParityPayload(const uint8_t *payload, uint32_t length)
{
  return length >= 2 && (payload[0] & kNalTypeMask) == kNalSei &&
         (payload[1] == kSecSeiTypeStnd || payload[1] == kSecSeiTypeRs);
}

// a comes before b, a wrap counted only between the two windows.
bool SeqOlder(uint16_t a, uint16_t b)
{
  // 10 against 0xFFF0 is smaller as a number, but 10 lies in the low window and 0xFFF0 in the high
  // one, so 10 is the newer and the answer is false.
  if (a < b) {
    return !(a <= kSeqWrapLow && b >= kSeqWrapHigh);
  }
  // 0xFFF0 comes before 5, as the pair straddles the wrap. 40000 does not come before 100, because
  // 40000 is below the high window. Equal numbers give false.
  return a > b && a >= kSeqWrapHigh && b <= kSeqWrapLow;
}

void TracePacket(int32_t id, const LvxRTPHeader &rtpHeader, const uint8_t *payload, uint32_t length)
{
  // A byte the payload does not have is traced as 0 and not read.
  const uint8_t nalu = length > 0 ? payload[0] : 0;
  const uint8_t seiType = length > 1 ? payload[1] : 0;
  LVX_TRACE_NUMBERED(3, id,
                     "SEC_DEBUG: sequenceNumber:%u, timestamp:0x%x, payloadType:%u, pucNalu[0]%u, "
                     "ucNaluType: %u, ucSeiPldTyp: %u",
                     rtpHeader.header.sequenceNumber, rtpHeader.header.timestamp,
                     rtpHeader.header.payloadType, nalu, nalu & kNalTypeMask, seiType);
}
}  // namespace

ReceivedPacket *NewReceivedPacket(uint16_t seqNum, const uint8_t *packet, uint32_t length)
{
  // This test must come before the length is cut to 16 bits below, or a large length would be
  // stored as a small one.
  if (packet == nullptr || length > kReceivedPacketMaxLength) {
    LVX_TRACE_NUMBERED(0, -1, "received packet %u of %u bytes does not fit", seqNum, length);
    return nullptr;
  }
  // Both allocations are tried before either is checked. If one fails the other is released, and
  // deleting the null one does nothing.
  ReceivedPacket *record = new (std::nothrow) ReceivedPacket();
  uint8_t *buffer = new (std::nothrow) uint8_t[kReceivedPacketBufferSize]();
  if (record == nullptr || buffer == nullptr) {
    LVX_TRACE_NUMBERED(0, -1, "no memory for received packet %u", seqNum);
    delete record;
    delete[] buffer;
    return nullptr;
  }
  // The length prefix is in host byte order, not network order. CopyReceivedPacket and
  // InsetRecoveredPktList read it back with the same memcpy, so the three must change together.
  const uint16_t stored = static_cast<uint16_t>(length);
  memcpy(buffer, &stored, sizeof(stored));
  memcpy(buffer + 2, packet, length);
  record->seqNum = seqNum;
  record->packet = buffer;
  return record;
}

// Goes through NewReceivedPacket, so the copy has its own buffer and needs its own
// FreeReceivedPacket. A record without a buffer passes a null packet on, which is refused, and the
// result is null.
ReceivedPacket *CopyReceivedPacket(const ReceivedPacket &receivedPacket)
{
  uint16_t length = 0;
  if (receivedPacket.packet != nullptr) {
    memcpy(&length, receivedPacket.packet, sizeof(length));
  }
  const uint8_t *rtp = receivedPacket.packet != nullptr ? receivedPacket.packet + 2 : nullptr;
  ReceivedPacket *copy = NewReceivedPacket(receivedPacket.seqNum, rtp, length);
  if (copy != nullptr) {
    copy->ssrc = receivedPacket.ssrc;
    copy->isFec = receivedPacket.isFec;
    copy->markerBit = receivedPacket.markerBit;
  }
  return copy;
}

void FreeReceivedPacket(ReceivedPacket *receivedPacket)
{
  if (receivedPacket != nullptr) {
    delete[] receivedPacket->packet;
    delete receivedPacket;
  }
}

// Puts four network-order bytes together: 12 34 56 78 (hex) become 0x12345678. The record must
// have a buffer, as there is no null test here.
uint32_t ReceivedPacketTimestamp(const ReceivedPacket &receivedPacket)
{
  const uint8_t *t = receivedPacket.packet + kReceivedPacketTimestampOffset;
  return (static_cast<uint32_t>(t[0]) << 24) | (t[1] << 16) | (t[2] << 8) | t[3];
}

// The codec is the first member, so it receives this pointer while the other members have no
// values yet. The parity payload type starts at 0xFF, which no 7-bit type can equal, so nothing
// matches until SetPayloadTypeFEC is called.
ReceiverFEC::ReceiverFEC(int32_t id, int32_t channel, int32_t crossFrame,
                         RTPReceiverVideo *receiver)
    : _fecSEC(id, channel, crossFrame, this),
      _receiver(receiver),
      _lastFECSeqNum(0),
      _frameComplete(1),
      _markerSeqNum(0),
      _groupInfoResult(0),
      _lastFrameSeqNum(0),
      _lastFrameSeqNumSet(false),
      _firstPacket(1),
      _seqNumList{},
      _seqNumCount(0),
      _groupLastFrameRecMarker(0),
      _fecSECEnable(0),
      _fecMethod(kFecSecRs),
      _maxSeqNum(0),
      _minSeqNum(0xFFFF),
      _firstTimestamp(0),
      _rtpHeaderInfo{},
      _fecRecoveredNum(0),
      _fecLostNum(0),
      _payloadTypeFEC(0xFF),
      _id(id)
{
}

ReceiverFEC::~ReceiverFEC()
{
  DeleteReceivedPackets();
}

// The record is freed while its list entry still leads to it; popping first would lose the
// pointer.
void ReceiverFEC::DeleteReceivedPackets()
{
  while (!_receivedPacketList.Empty()) {
    FreeReceivedPacket(static_cast<ReceivedPacket *>(_receivedPacketList.First()->GetItem()));
    _receivedPacketList.PopFront();
  }
}

void ReceiverFEC::SetPayloadTypeFEC(uint8_t payloadType)
{
  _payloadTypeFEC = payloadType;
}

// The switch changes more than parity detection: with it on, AddReceivedFECInfo leaves isFec
// alone, CheckFrameComplete starts behind the last frame's number, and Reset also resets the
// codec.
void ReceiverFEC::SetFECSECStatus(int32_t enable, FECMethod method)
{
  LVX_TRACE_NUMBERED(2, _id, "set enable %d", enable);
  _fecSECEnable = enable;
  _fecMethod = method;
}

int32_t ReceiverFEC::IsFecpacketSEC(const LvxRTPHeader &rtpHeader, const uint8_t *packet,
                                    uint16_t payloadLength)
{
  if (packet == nullptr) {
    LVX_TRACE_NUMBERED(0, _id, "no packet %u to look at", rtpHeader.header.sequenceNumber);
    return 0;
  }
  const uint8_t *payload = packet + rtpHeader.header.headerLength;
  TracePacket(_id, rtpHeader, payload, payloadLength);
  return IsParityPayload(payload, payloadLength) ? 1 : 0;
}

// Keeps numbers in order of arrival, repeats included, so a repeat uses up a place. A number
// dropped because the list is full later looks like a lost packet to SeqNumsReceived, until Reset
// empties the list.
void ReceiverFEC::AppendSeqNum(uint16_t seqNum)
{
  if (_seqNumCount >= kReceiverFECMaxSeqNums) {
    LVX_TRACE_NUMBERED(1, _id, "sequence number %u not kept: %u numbers in the group already",
                       seqNum, _seqNumCount);
    return;
  }
  _seqNumList[_seqNumCount++] = seqNum;
}

int32_t ReceiverFEC::AddReceivedSECFECPacket(const LvxRTPHeader &rtpHeader, const uint8_t *packet,
                                             uint16_t payloadLength, int32_t &isFec)
{
  const RTPHeader &header = rtpHeader.header;
  // Added in 32 bits so that the size limit sees the true sum: 12 + 65530 is 65542, where 16 bits
  // would give 6.
  const uint32_t length = static_cast<uint32_t>(header.headerLength) + payloadLength;
  isFec = 0;
  if (header.headerLength < kMinRtpHeader) {
    LVX_TRACE_NUMBERED(0, _id, "packet %u with a header of %u bytes refused", header.sequenceNumber,
                       header.headerLength);
    return -1;
  }
  // A null packet is refused here, before the payload address is derived from it.
  ReceivedPacket *record = NewReceivedPacket(header.sequenceNumber, packet, length);
  if (record == nullptr) {
    return -1;
  }
  const uint8_t *payload = packet + header.headerLength;
  TracePacket(_id, rtpHeader, payload, payloadLength);
  const bool parity = IsParityPayload(payload, payloadLength);
  if (parity) {
    isFec = 1;
    record->isFec = 1;
    record->ssrc = header.ssrc;
  } else {
    record->markerBit = header.markerBit;
    // The marker bit ends a frame, so its number becomes the end of the range CheckFrameComplete
    // looks at. The marker that arrived last wins, even if its number is lower.
    if (header.markerBit != 0) {
      _groupLastFrameRecMarker = 1;
      _markerSeqNum = header.sequenceNumber;
    }
    // Parity numbers are not listed, so SeqNumsReceived treats one inside its range as absent.
    AppendSeqNum(header.sequenceNumber);
    if (_receiver != nullptr) {
      // The receiver gets the same pointer that goes into the list below; ownership stays with the
      // list.
      _receiver->OutPutReceivedPktIntoCurGroup(record);
    }
  }
  // The first packet must seed the bounds before they are compared. Against the initial minimum
  // 0xFFFF, packet 10 would look newer because of the wrap rule, and the minimum would never come
  // down to it. The stored header later serves recovered packets as a template.
  if (_firstPacket != 0) {
    _firstPacket = 0;
    _maxSeqNum = _minSeqNum = _lastFECSeqNum = header.sequenceNumber;
    _firstTimestamp = header.timestamp;
    _rtpHeaderInfo = rtpHeader;
  }
  if (parity) {
    if (ForwardErrorCorrectionSEC::LVX_V_Base_SystemU16Dif(header.sequenceNumber, _lastFECSeqNum) >
        0) {
      _lastFECSeqNum = header.sequenceNumber;
    }
    int32_t repeated = 0;
    const int32_t result = _fecSEC.SetCurGroupInfo(*record, repeated);
    _groupInfoResult = result > 0 ? 1 : 0;
    // A repeated or unreadable parity packet is freed here, as it is not on the list yet. A repeat
    // returns -2; one that describes no group returns 0 with isFec back at 0. The last parity
    // number has already moved on in both cases.
    if (repeated != 0 || _groupInfoResult == 0) {
      isFec = _groupInfoResult;
      FreeReceivedPacket(record);
      return repeated != 0 ? -2 : 0;
    }
  }
  // Parity packets can lower the minimum, but after the first packet only media raises the
  // maximum. With both at 0xFFFE, media packet 3 leaves the minimum alone and becomes the maximum.
  if (SeqOlder(header.sequenceNumber, _minSeqNum)) {
    _minSeqNum = header.sequenceNumber;
  }
  if (!parity && SeqOlder(_maxSeqNum, header.sequenceNumber)) {
    _maxSeqNum = header.sequenceNumber;
  }
  // From here the list owns the record, until Reset or the destructor frees it.
  _receivedPacketList.PushBack(record);
  return 0;
}

// AddReceivedSECFECPacket copies the bytes into a record of its own, so the list and its records
// stay with the caller. Timestamp and SSRC in the header passed on come from the stored first
// packet.
int32_t ReceiverFEC::InsetRecoveredPktList(ListWrapper &recoveredPktList, int32_t marker,
                                           int32_t rebuildHeader)
{
  for (ListItem *item = recoveredPktList.First(); item != nullptr;
       item = recoveredPktList.Next(item)) {
    ReceivedPacket *recovered = static_cast<ReceivedPacket *>(item->GetItem());
    // Stays 0 for a missing record or buffer, which the length test below then skips.
    uint16_t length = 0;
    if (recovered != nullptr && recovered->packet != nullptr) {
      memcpy(&length, recovered->packet, sizeof(length));
    }
    if (length < kMinRtpHeader || length > kReceivedPacketMaxLength) {
      LVX_TRACE_NUMBERED(0, _id, "CrossFrameDebug: recovered packet of %u bytes skipped", length);
      continue;
    }
    uint8_t *rtp = recovered->packet + 2;
    _rtpHeaderInfo.header.sequenceNumber = recovered->seqNum;
    _rtpHeaderInfo.header.markerBit = item == recoveredPktList.Last() ? marker : 0;
    // The recovered packet is passed on as a 12-byte header and its payload.
    _rtpHeaderInfo.header.headerLength = kMinRtpHeader;
    // The header must be written before the packet is handed on, because the bytes are copied
    // there.
    if (rebuildHeader != 0) {
      _fecSEC.SetRtpHeaderToPayload(rtp, recovered->seqNum, _rtpHeaderInfo.header.markerBit);
    }
    LVX_TRACE_NUMBERED(3, _id, "CrossFrameDebug: sequenceNumber %u, timestamp 0x%x markerBit %d",
                       recovered->seqNum, ReceivedPacketTimestamp(*recovered),
                       _rtpHeaderInfo.header.markerBit);
    int32_t isFec = 0;
    // The length test above keeps this from going below zero: 1012 bytes leave a payload of 1000.
    AddReceivedSECFECPacket(_rtpHeaderInfo, rtp, static_cast<uint16_t>(length - kMinRtpHeader),
                            isFec);
  }
  return 1;
}

// With SEC on, isFec is left as the caller set it, so the caller must initialise it. With SEC off,
// the low seven bits of the first payload byte are compared with the parity payload type.
void ReceiverFEC::AddReceivedFECInfo(const LvxRTPHeader &rtpHeader, const uint8_t *packet,
                                     uint16_t payloadLength, int32_t &isFec)
{
  const uint16_t seqNum = rtpHeader.header.sequenceNumber;
  if (ForwardErrorCorrectionSEC::LVX_V_Base_SystemU16Dif(seqNum, _lastFECSeqNum) > 0) {
    _lastFECSeqNum = seqNum;
  }
  if (_fecSECEnable == 0) {
    isFec = packet != nullptr && payloadLength > 0 &&
                    (packet[rtpHeader.header.headerLength] & 0x7F) == _payloadTypeFEC
                ? 1
                : 0;
  }
}

void ReceiverFEC::SetLastFECSeqNum(uint16_t seqNum)
{
  // With SEC off and a group described, the parity packets alone set the last number, and this
  // call changes nothing.
  if (_fecSECEnable == 0 && _groupInfoResult == 1) {
    return;
  }
  // The flag is needed because 0 is a valid sequence number and cannot mean "none yet".
  if (!_lastFrameSeqNumSet ||
      ForwardErrorCorrectionSEC::LVX_V_Base_SystemU16Dif(seqNum, _lastFrameSeqNum) > 0) {
    _lastFrameSeqNum = seqNum;
    _lastFrameSeqNumSet = true;
    _lastFECSeqNum = seqNum;
  }
}

uint16_t ReceiverFEC::GetLastFrameSeqNum() const
{
  return _lastFrameSeqNum;
}

uint16_t ReceiverFEC::GetMinSeqNum() const
{
  return _minSeqNum;
}

// Without a group description the packet that carried the marker stands in for the end of the
// group.
uint16_t ReceiverFEC::GetLastFECSeqNum() const
{
  return (_groupInfoResult == 0 && _groupLastFrameRecMarker != 0) ? _markerSeqNum : _lastFECSeqNum;
}

bool ReceiverFEC::SeqNumsReceived(uint16_t first, uint16_t last) const
{
  // The difference is cut to 16 bits and the 1 added in 32. From 65534 to 1 gives 3 + 1 = 4
  // numbers, and a full circle gives 65536, not 0.
  const uint32_t span = static_cast<uint16_t>(last - first) + 1u;
  // A quick refusal, not a proof: the list may hold repeats, so the bit set decides.
  if (span > _seqNumCount) {
    return false;
  }
  std::bitset<65536> received;
  for (uint32_t i = 0; i < _seqNumCount; ++i) {
    received.set(_seqNumList[i]);
  }
  for (uint32_t i = 0; i < span; ++i) {
    if (!received.test(static_cast<uint16_t>(first + i))) {
      return false;
    }
  }
  return true;
}

// If the last frame ended at 100 and the marker is 104, packets 101 to 104 must be there; with SEC
// off and a group described, 100 as well. A marker already behind the last frame gives a span
// larger than the list can hold, so the answer is 0.
void ReceiverFEC::CheckFrameComplete(int32_t &complete)
{
  if (_groupLastFrameRecMarker == 0) {
    complete = 0;
  } else {
    // Before any frame went out, the frame starts at the oldest packet received.
    const uint16_t first =
        !_lastFrameSeqNumSet
            ? _minSeqNum
            : static_cast<uint16_t>(_lastFrameSeqNum +
                                    ((_fecSECEnable == 0 && _groupInfoResult == 1) ? 0 : 1));
    complete = SeqNumsReceived(first, _markerSeqNum) ? 1 : 0;
  }
  _frameComplete = complete;
}

int32_t ReceiverFEC::CheckSeqNumContinuity(uint16_t first, uint16_t last) const
{
  return (last < first || SeqNumsReceived(first, last)) ? 1 : 0;
}

// Returns the highest media number itself, not the one after it.
uint16_t ReceiverFEC::GetNextGroupSeq() const
{
  return _maxSeqNum;
}

// Settings survive: the parity payload type, the SEC switch and method, and the stored header,
// which the next first packet overwrites.
void ReceiverFEC::Reset()
{
  _frameComplete = 1;
  _markerSeqNum = 0;
  _groupInfoResult = 0;
  _lastFECSeqNum = 0;
  _lastFrameSeqNum = 0;
  _lastFrameSeqNumSet = false;
  _firstPacket = 1;
  // Old numbers stay in the array but are out of reach, since readers stop at the count.
  _seqNumCount = 0;
  _groupLastFrameRecMarker = 0;
  _maxSeqNum = 0;
  _minSeqNum = 0xFFFF;
  _firstTimestamp = 0;
  _fecRecoveredNum = 0;
  _fecLostNum = 0;
  if (_fecSECEnable != 0) {
    _fecSEC.Reset();
  }
  // Pointers to stored records are dead after this.
  DeleteReceivedPackets();
}

void ReceiverFEC::GetFECStatistcs(uint32_t *recovered, uint32_t *lost) const
{
  if (recovered != nullptr) {
    *recovered = _fecRecoveredNum;
  }
  if (lost != nullptr) {
    *lost = _fecLostNum;
  }
}

// Points at the member itself, so its contents change with InsetRecoveredPktList and with the
// first packet after a Reset.
LvxRTPHeader *ReceiverFEC::GetRtpHeaderInfo()
{
  return &_rtpHeaderInfo;
}

int32_t ReceiverFEC::GetGroupLastFrameRecMarker() const
{
  LVX_TRACE_NUMBERED(
      3, _id,
      "CrossFrameDebug: _groupLastFrameRecMarker  %d _frameComplete %d _minSeqNum %u, "
      "_maxSeqNum %u, _lastFrameSeqNum %u _markerSeqNum %u",
      _groupLastFrameRecMarker, _frameComplete, _minSeqNum, _maxSeqNum, _lastFrameSeqNum,
      _markerSeqNum);
  return _groupLastFrameRecMarker;
}

}  // namespace lvx_engine
