// Cross-frame recovery of SEC groups: a group may span up to four frames, so
// packets held back or recovered for a frame are handed to the depacketiser
// later, under the timestamp of the frame they belong to; packets of frames
// already handed on are recognised by their sequence numbers.
#include <stdint.h>
#include <string.h>

#include "clock.h"
#include "receiver_fec.h"
#include "rtp_receiver_video.h"
#include "trace.h"

namespace lvx_engine {

namespace {
// Rule A's windows: a wrap is assumed only between these ends of the range.
constexpr uint16_t kBeforeLowA = 4094;
constexpr uint16_t kBeforeHighB = 61697;
constexpr uint16_t kWrappedHighA = 63232;
constexpr uint16_t kWrappedLowB = 2302;
// Rule C's windows.
constexpr uint16_t kUpdateLow = 254;
constexpr uint16_t kUpdateHigh = 65280;

uint16_t StoredLength(const ReceivedPacket &receivedPacket)
{
  // The length lies in host byte order at the start of a byte buffer; memcpy reads it without
  // requiring 16-bit alignment.
  uint16_t length;
  memcpy(&length, receivedPacket.packet, sizeof(length));
  return length;
}

ReceivedPacket *PacketOf(ListItem *item)
{
  return static_cast<ReceivedPacket *>(item->GetItem());
}

ReceiveGroupInfo *GroupOf(ListItem *item)
{
  return static_cast<ReceiveGroupInfo *>(item->GetItem());
}

// Moves the frames of `from` forward by `count` places.
void ShiftFramesForward(ReceiveGroupInfo &group, uint8_t count)
{
  // The loop compares against the old fecFrameNum, so the count may drop only afterwards. Frames
  // A, B, C with count 1 become B, C, null, null and fecFrameNum 2. count must not exceed
  // fecFrameNum, or the 8-bit subtraction wraps; both callers keep to that.
  for (uint8_t i = 0; i < kMaxGroupFECFrames; ++i) {
    const uint8_t source = static_cast<uint8_t>(i + count);
    group.receiveFECFrame[i] = source < group.fecFrameNum ? group.receiveFECFrame[source] : nullptr;
  }
  group.fecFrameNum = static_cast<uint8_t>(group.fecFrameNum - count);
}
// The value that beats every other one; the first on a tie, 0 for none.
template <typename Better>
uint32_t FindBest(const uint32_t *values, uint32_t count, Better better)
{
  if (values == nullptr || count == 0) {
    return 0;
  }
  uint32_t best = values[0];
  for (uint32_t i = 1; i < count; ++i) {
    best = better(values[i], best) ? values[i] : best;
  }
  return best;
}
}  // namespace

// Strict order of two sequence numbers across the 16-bit wrap; equal numbers give false. 65530 is
// less than 5, since it lies above kWrappedHighA and 5 at or below kWrappedLowB, while 5 is not
// less than 65530. Between the windows neither number need be less: 62000 and 100 give false both
// ways round, so a false result does not prove the opposite order.
bool RTPReceiverVideo::seqNumALessThanSeqNumB(uint16_t a, uint16_t b)
{
  if (a < b) {
    return !(a <= kBeforeLowA && b >= kBeforeHighB);
  }
  return a > kWrappedHighA && b <= kWrappedLowB;
}

bool RTPReceiverVideo::SeqNumTooOld(uint16_t seqNumMin) const
{
  // Being the negation of a strict comparison, it also calls a packet too old when its number
  // equals _lastFrameMaxSeqNum.
  return !seqNumALessThanSeqNumB(_lastFrameMaxSeqNum, seqNumMin);
}

void RTPReceiverVideo::UpdateLastFrmSeqNum(uint16_t seqNum)
{
  const uint16_t current = _lastFrameMaxSeqNum;
  // Moves the mark forward only. The first half accepts a step over the wrap, such as 65300 to 10;
  // the second accepts an ordinary increase but refuses 10 to 65300, which is a late packet from
  // before the wrap.
  if ((current >= seqNum && seqNum <= kUpdateLow && current > kUpdateHigh) ||
      (current < seqNum && (seqNum <= kUpdateHigh || current > kUpdateLow))) {
    _lastFrameMaxSeqNum = seqNum;
  }
}

int32_t RTPReceiverVideo::SystemU16Dif(uint16_t a, uint16_t b)
{
  return ForwardErrorCorrectionSEC::LVX_V_Base_SystemU16Dif(a, b);
}

int32_t RTPReceiverVideo::TimeStampU32Dif(int32_t a, int32_t b)
{
  // The subtraction is done unsigned, where wrapping is defined, and read back as signed: a = 5
  // and b = 0xFFFFFFFF give 6, not a huge negative distance.
  return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}

uint32_t RTPReceiverVideo::FindTheMax(const uint32_t *values, uint32_t count)
{
  // Compares plain unsigned values, so a timestamp just past the 32-bit wrap ranks as small. An
  // empty input gives 0, which a caller cannot tell from a real value of 0.
  return FindBest(values, count, [](uint32_t a, uint32_t b) { return a > b; });
}

uint32_t RTPReceiverVideo::FindTheMin(const uint32_t *values, uint32_t count)
{
  return FindBest(values, count, [](uint32_t a, uint32_t b) { return a < b; });
}

// Keeps a copy of the packet for later group recovery, so the caller's record stays the caller's.
// The list holds one entry per sequence number; a duplicate is dropped, and so is a packet whose
// copy could not be made. Each case returns 0.
int32_t RTPReceiverVideo::OutPutReceivedPktIntoCurGroup(ReceivedPacket *receivedPacket)
{
  if (receivedPacket == nullptr) {
    return 0;
  }
  // The search runs from the newest entry backwards, where a repeated packet is most likely to be
  // found soon.
  for (ListItem *item = _oldReceivedPackets.Last(); item != nullptr;
       item = _oldReceivedPackets.Previous(item)) {
    if (PacketOf(item)->seqNum == receivedPacket->seqNum) {
      return 0;
    }
  }
  ReceivedPacket *copy = CopyReceivedPacket(*receivedPacket);
  if (copy != nullptr) {
    _oldReceivedPackets.PushBack(copy);
  }
  return 0;
}

// Collects the kept packets from seqNumBase to seqNumEnd, both included. The output list receives
// the very records that _oldReceivedPackets holds, not copies, so it must not free them and must
// not be used after DeleteOldReceivedPacket has removed one.
int32_t RTPReceiverVideo::InsertCurGroupPktPackets(ListWrapper &outPktList, uint16_t seqNumBase,
                                                   uint16_t seqNumEnd)
{
  const uint16_t span = static_cast<uint16_t>(seqNumEnd - seqNumBase);
  for (ListItem *item = _oldReceivedPackets.First(); item != nullptr;
       item = _oldReceivedPackets.Next(item)) {
    ReceivedPacket *kept = PacketOf(item);
    if (kept->packet == nullptr) {
      LVX_TRACE(kTraceDebug, _id,
                "CrossFrameDebug: seqNum %u curGroupSeqNumBase %u curGroupSeqNumEnd %u "
                "_oldReceivedPackets.GetSize %d",
                kept->seqNum, seqNumBase, seqNumEnd, _oldReceivedPackets.GetSize());
      continue;
    }
    // The distance from the base is taken modulo 65536, so a group may cross the wrap: base 65534
    // and end 1 give a span of 3, and packet 0 at distance 2 is inside.
    if (static_cast<uint16_t>(kept->seqNum - seqNumBase) <= span) {
      outPktList.PushBack(kept);
    }
  }
  return 0;
}

int32_t RTPReceiverVideo::DeleteOldReceivedPacket(uint16_t seqNumLimit, uint32_t timestampLimit)
{
  ListItem *item = _oldReceivedPackets.First();
  while (item != nullptr) {
    ReceivedPacket *kept = PacketOf(item);
    if (kept == nullptr || kept->packet == nullptr) {
      break;
    }
    // The successor is fetched first because the current item may be erased below.
    ListItem *next = _oldReceivedPackets.Next(item);
    // A signed difference keeps the age right over the timestamp wrap: limit 1000 and stamp
    // 0xFFFFFF00 give 1256, so the packet counts as older. Both tests must hold, so a packet with
    // a low number but a later stamp stays.
    const int32_t age = static_cast<int32_t>(timestampLimit - ReceivedPacketTimestamp(*kept));
    if (seqNumALessThanSeqNumB(kept->seqNum, seqNumLimit) && age >= 0) {
      FreeReceivedPacket(kept);
      _oldReceivedPackets.Erase(item);
    }
    item = next;
  }
  return 0;
}

uint32_t RTPReceiverVideo::GetOldReceivedPacketsSize()
{
  return _oldReceivedPackets.GetSize();
}

uint32_t RTPReceiverVideo::GetEarliestTimeStamp()
{
  if (_recFECFrmNum == 0 || _receiveFEC[0] == nullptr) {
    // The 0 returned here looks like a genuine timestamp of 0; callers that must tell them apart
    // have to check the table first.
    LVX_TRACE(kTraceWarning, _id, "no FEC frame to take the earliest timestamp of");
    return 0;
  }
  return _receiveFEC[0]->timestamp;
}

uint16_t RTPReceiverVideo::GetGroupListMinSeqNum()
{
  if (_groupList.Empty()) {
    LVX_TRACE(kTraceWarning, _id, "no group to take the first sequence number of");
    return 0;
  }
  // Reads the front group alone, so the answer is the smallest number only as long as the groups
  // are kept in sequence order.
  return GroupOf(_groupList.First())->seqNumBase;
}

// Classifies a timestamp against _receiveFEC, which must be sorted by ascending timestamp. The
// answer is in *tsType and the return value is 0 in each case. *index is written for
// kTimeStampMatched and kTimeStampMatchInside alone, so callers must preset it.
int32_t RTPReceiverVideo::FindMatchedTimeStamp(uint32_t timestamp, TimeStampMatchType *tsType,
                                               int32_t *index)
{
  LVX_TRACE(kTraceInfo, _id, "_recFECFrmNum %d", _recFECFrmNum);
  const uint32_t frames = _recFECFrmNum;
  if (frames > kMaxReceiveFECFrames - 1) {
    *tsType = kTimeStampMatchNone;
    return 0;
  }
  // A stamp not later than the last output is still looked up unless it also precedes the first
  // frame, because that frame may still be collecting packets.
  if (timestamp <= _lastOutputTimeStamp && (frames == 0 || timestamp < _receiveFEC[0]->timestamp)) {
    *tsType = kTimeStampMatchOlder;
    return 0;
  }
  if (frames == 0 || timestamp > _receiveFEC[frames - 1]->timestamp) {
    *tsType = kTimeStampMatchNewer;
    return 0;
  }
  for (uint32_t i = 0; i < frames; ++i) {
    if (_receiveFEC[i]->timestamp == timestamp) {
      *tsType = kTimeStampMatched;
      *index = static_cast<int32_t>(i);
      return 0;
    }
  }
  // Gives the first frame later than the stamp: with frames 100, 200, 300 a stamp of 250 yields
  // index 2. A stamp of 80 after a last output of 50 yields index 0. The loop finds one because
  // the test for newer stamps has already excluded anything past the last frame.
  for (uint32_t i = 0; i < frames; ++i) {
    if (_receiveFEC[i]->timestamp > timestamp) {
      *tsType = kTimeStampMatchInside;
      *index = static_cast<int32_t>(i);
      return 0;
    }
  }
  return 0;
}

// Hands on and frees the frames in front of index, making the frame at index the first. An index
// equal to _recFECFrmNum empties the table; a larger one is refused.
void RTPReceiverVideo::DropFECFramesBefore(uint32_t index)
{
  if (index == 0 || index > _recFECFrmNum) {
    return;
  }
  for (uint32_t i = 0; i < index; ++i) {
    // OutputFrame needs the timestamp, so it runs before the record is deleted. The collector goes
    // before the record that points to it.
    OutputFrame(0, 0, _receiveFEC[i]->timestamp, 0);
    delete _receiveFEC[i]->receiveFEC;
    delete _receiveFEC[i];
  }
  for (uint32_t i = index; i < _recFECFrmNum; ++i) {
    _receiveFEC[i - index] = _receiveFEC[i];
  }
  // Vacated slots would otherwise still point to frames that now live further forward. With five
  // frames and index 2, slots 0 to 2 take the old 2 to 4, and slots 3 and 4 become null.
  for (uint32_t i = _recFECFrmNum - index; i < _recFECFrmNum; ++i) {
    _receiveFEC[i] = nullptr;
  }
  _recFECFrmNum -= index;
}

// Feeds recovered packets back into the payload path as if they had just arrived, stamped with the
// given timestamp. It stops at the first bad packet with -1; packets before that one have already
// been handed on and are not taken back. An empty list succeeds.
int32_t RTPReceiverVideo::ReinjectPackets(ListWrapper &recoveredPktList, uint32_t timestamp)
{
  for (ListItem *item = recoveredPktList.First(); item != nullptr;
       item = recoveredPktList.Next(item)) {
    ReceivedPacket *recovered = PacketOf(item);
    const uint16_t length =
        (recovered != nullptr && recovered->packet != nullptr) ? StoredLength(*recovered) : 0;
    LvxRTPHeader header;
    memset(&header, 0, sizeof(header));
    if (length > kReceivedPacketMaxLength) {
      LVX_TRACE(kTraceError, _id, "rtpHeaderParser.parse() failed!");
      return -1;
    }
    uint8_t *rtp = length > 0 ? recovered->packet + 2 : nullptr;
    // Counted from the buffer start, the timestamp fills bytes 6 to 9, which are RTP bytes 4 to 7,
    // so the packet needs at least 8 bytes. The stamp is written in network order into the packet
    // itself, before parsing, so that the parsed header carries it too.
    if (length >= kReceivedPacketTimestampOffset + 2) {
      uint8_t *t = recovered->packet + kReceivedPacketTimestampOffset;
      t[0] = static_cast<uint8_t>(timestamp >> 24);
      t[1] = static_cast<uint8_t>(timestamp >> 16);
      t[2] = static_cast<uint8_t>(timestamp >> 8);
      t[3] = static_cast<uint8_t>(timestamp);
    }
    const ModuleRTPUtility::RTPHeaderParser parser(rtp, length);
    // A missing record or buffer, or a stored length of 0, left rtp null and is refused here.
    if (rtp == nullptr || !parser.Parse(header, _cvoId)) {
      LVX_TRACE(kTraceError, _id, "rtpHeaderParser.parse() failed!");
      return -1;
    }
    header.isRecovered = 1;
    header.firstPktComingTime = Clock::Get().WallClockMs();
    const uint16_t headerLength = header.header.headerLength;
    if (ReceiveRecoveredPacketCallback(&header, rtp + headerLength,
                                       static_cast<uint16_t>(length - headerLength)) != 0) {
      LVX_TRACE(kTraceError, _id, "ReceiveRecoveredPacketCallback() failed!");
      return -1;
    }
  }
  return 0;
}

// For packets of a frame already handed on: unlike SendFullLostFrame, it leaves
// _lastOutputTimeStamp, _marker and _lastFrameMaxSeqNum alone, so late packets cannot move the
// output position back.
int32_t RTPReceiverVideo::SendOldFrameLostPkt(ListWrapper &recoveredPktList, uint32_t timestamp)
{
  return ReinjectPackets(recoveredPktList, timestamp);
}

int32_t RTPReceiverVideo::SendFullLostFrame(ListWrapper &recoveredPktList, uint32_t timestamp,
                                            uint16_t seqNumMax)
{
  // The output position below moves only once the whole list has been accepted; a failure leaves
  // it as it was.
  if (ReinjectPackets(recoveredPktList, timestamp) != 0) {
    return -1;
  }
  _lastOutputTimeStamp = timestamp;
  _marker = 1;
  UpdateLastFrmSeqNum(seqNumMax);
  if (_recFECFrmNum > 0 && _receiveFEC[0] != nullptr && _receiveFEC[0]->receiveFEC != nullptr) {
    LVX_TRACE(kTraceDebug, _id,
              "receiveFECTimestamp:0x%x seqNumMax %u _recFECFrmNum %d _recFECMaxFrmNum %d ",
              _receiveFEC[0]->timestamp, seqNumMax, _recFECFrmNum, _recFECMaxFrmNum);
    // Tells the collector of the now first frame how far the output has come.
    _receiveFEC[0]->receiveFEC->SetLastFECSeqNum(seqNumMax);
  }
  return 0;
}

uint32_t RTPReceiverVideo::MidpointTimestamp() const
{
  // Half the signed distance, so the result lies between the two stamps even
  // when the first frame's stamp is the older one or the stamps wrapped.
  const int32_t distance = static_cast<int32_t>(_receiveFEC[0]->timestamp - _lastOutputTimeStamp);
  // With a last output of 0xFFFFFFF0 and a first frame at 0x10 the distance is 32 and the result
  // 0. The caller must have checked that _receiveFEC[0] exists.
  return _lastOutputTimeStamp + static_cast<uint32_t>(distance / 2);
}

// Places a frame whose own timestamp is unknown halfway between the last output and the first
// waiting frame. SendFullLostFrame stores the midpoint as the new last output, so repeated calls
// keep ascending: from 1000 towards 1800 the stamps are 1400, then 1600.
int32_t RTPReceiverVideo::OutputMidpointFrame(ListWrapper &recoveredPktList, uint16_t seqNumMax,
                                              TimeStampMatchType tsType)
{
  if (_recFECFrmNum == 0 || _receiveFEC[0] == nullptr) {
    LVX_TRACE(kTraceWarning, _id, "no FEC frame to place recovered packets %u before", seqNumMax);
    return -1;
  }
  const uint32_t midpoint = MidpointTimestamp();
  LVX_TRACE(kTraceDebug, _id,
            "output JB Frame tempTimestamp 0x%x _lastOutputTimeStamp 0x%x timestampOffset %d "
            "tsType %d",
            midpoint, _lastOutputTimeStamp, _timestampOffset, tsType);
  return SendFullLostFrame(recoveredPktList, midpoint, seqNumMax);
}

// Routes packets whose timestamp is known. A waiting frame with that stamp takes them in; an older
// stamp passes them on without moving the output position; a stamp between frames makes them a
// frame of their own. In the remaining cases they are only traced, not handed on.
int32_t RTPReceiverVideo::OutputKnownFrame(ListWrapper &recoveredPktList,
                                           uint32_t curFrameTimestamp, uint16_t seqNumMin,
                                           uint16_t seqNumMax, int32_t marker)
{
  TimeStampMatchType tsType = kTimeStampMatchNone;
  int32_t index = 0;
  const uint32_t firstTimestamp = _recFECFrmNum > 0 ? _receiveFEC[0]->timestamp : 0;
  LVX_TRACE(kTraceDebug, _id,
            "curFameTimestamp 0x%x _lastOutputTimeStamp 0x%x _receiveFECTimestamp 0x%x "
            "_recFECFrmNum %d",
            curFrameTimestamp, _lastOutputTimeStamp, firstTimestamp, _recFECFrmNum);
  FindMatchedTimeStamp(curFrameTimestamp, &tsType, &index);
  if (tsType == kTimeStampMatched) {
    if (static_cast<uint32_t>(index) >= _recFECFrmNum) {
      LVX_TRACE(kTraceWarning, _id,
                "CrossFrameDebug: curFameTimestamp 0x%x index %d is larger than "
                "_recFECFrmNum%d ",
                curFrameTimestamp, index, _recFECFrmNum);
      return -1;
    }
    LVX_TRACE(kTraceDebug, _id, "CrossFrameDebug: curFameTimestamp 0x%x tsType %d",
              curFrameTimestamp, tsType);
    // After the drop the matched frame is in slot 0, which is where InsetIntoFirstFrame puts the
    // packets; the index passed on serves its trace only.
    DropFECFramesBefore(static_cast<uint32_t>(index));
    return InsetIntoFirstFrame(recoveredPktList, index, marker, 0);
  }
  if (tsType == kTimeStampMatchOlder) {
    LVX_TRACE(kTraceWarning, _id,
              "CrossFrameDebug: Older curFameTimestamp 0x%x _lastOutputTimeStamp 0x%x tsType %d",
              curFrameTimestamp, _lastOutputTimeStamp, tsType);
    SendOldFrameLostPkt(recoveredPktList, curFrameTimestamp);
    return 0;
  }
  LVX_TRACE(kTraceDebug, _id,
            "CrossFrameDebug: recoverd timestamp but not in the JB: curFameTimestamp0x%x "
            "_lastOutputTimeStamp 0x%x tsType %d",
            curFrameTimestamp, _lastOutputTimeStamp, tsType);
  if (tsType == kTimeStampMatchInside) {
    SendFullLostFrame(recoveredPktList, curFrameTimestamp, seqNumMax);
  } else {
    LVX_TRACE(kTraceWarning, _id,
              "CrossFrameDebug: Older curFameTimestamp 0x%x _lastOutputTimeStamp seqNumMin %u "
              "seqNumMax %u 0x%x tsType %d",
              curFrameTimestamp, seqNumMin, seqNumMax, _lastOutputTimeStamp, tsType);
  }
  return 0;
}

// The caller must ensure that _receiveFEC[0] is set. rebuildHeader is 0 when the packets'
// timestamp was known and 1 when OutputGroupLastFrame inferred the frame.
int32_t RTPReceiverVideo::InsetIntoFirstFrame(ListWrapper &recoveredPktList, int32_t index,
                                              int32_t marker, int32_t rebuildHeader)
{
  ReceiveFECFrame *first = _receiveFEC[0];
  if (first->receiveFEC == nullptr) {
    LVX_TRACE(kTraceWarning, _id, "FEC frame 0x%x has no ReceiverFEC", first->timestamp);
    return -1;
  }
  first->receiveFEC->InsetRecoveredPktList(recoveredPktList, marker, rebuildHeader);
  LVX_TRACE(kTraceDebug, _id,
            "SEC_DEBUG_OUTPUTFRAME: index %d _receiveFECTimestamp 0x%x _haveFEC %d ", index,
            first->timestamp, first->haveFEC);
  return 0;
}

// Handles packets of unknown timestamp when the group's last frame is at index. The frame they
// belong to is inferred from sequence numbers; failing that, _marker decides between a new frame
// at the midpoint and the frame last handed on.
void RTPReceiverVideo::OutputGroupLastFrame(ListWrapper &recoveredPktList, int32_t index,
                                            uint16_t seqNumMin, uint16_t seqNumMax, int32_t marker)
{
  int32_t found = -1;
  // Walks back to the nearest earlier frame that starts at or before seqNumMax. With first numbers
  // 100, 110, 120, index 2 and seqNumMax 112, the frame at 1 is found.
  for (int32_t i = index - 1; i >= 0 && found < 0; --i) {
    const ReceiverFEC *receiveFEC = _receiveFEC[i]->receiveFEC;
    if (receiveFEC != nullptr && !seqNumALessThanSeqNumB(seqNumMax, receiveFEC->GetMinSeqNum())) {
      found = i;
    }
  }
  if (found >= 0) {
    DropFECFramesBefore(static_cast<uint32_t>(found));
    if (_receiveFEC[0]->outputMidpoint != 0) {
      OutputMidpointFrame(recoveredPktList, seqNumMax, kTimeStampMatched);
    } else {
      InsetIntoFirstFrame(recoveredPktList, found, marker, 1);
    }
  } else if (_marker == 1) {
    OutputMidpointFrame(recoveredPktList, seqNumMax, kTimeStampMatched);
  } else if (SeqNumTooOld(seqNumMin)) {
    LVX_TRACE(kTraceWarning, _id, "too old packet _lastFrameMaxSeqNum %u seqNumMin %u seqNumMax %u",
              _lastFrameMaxSeqNum, seqNumMin, seqNumMax);
  } else {
    LVX_TRACE(kTraceDebug, _id, "output OldFrame _lastOutputTimeStamp 0x%x tsType %d",
              _lastOutputTimeStamp, kTimeStampMatched);
    // Reuses the last output stamp, so the packets join that frame. SendFullLostFrame then sets
    // _marker to 1, and until it is changed a further call without a matching frame takes the
    // midpoint branch.
    SendFullLostFrame(recoveredPktList, _lastOutputTimeStamp, seqNumMax);
  }
}

// Entry point for a recovered frame. curFrameTimestamp is read when knownFrame is set; otherwise
// it is overwritten with _lastOutputTimeStamp, even if nothing was handed on. Failures inside the
// unknown-frame branches are not reported: they end in 0.
int32_t RTPReceiverVideo::OutPutRecoverFrame(ListWrapper &recoveredPktList,
                                             uint32_t curGroupLastFrameTimestamp,
                                             int32_t knownFrame, uint32_t &curFrameTimestamp,
                                             int32_t marker, int32_t isNearLastFrame)
{
  if (recoveredPktList.Empty()) {
    LVX_TRACE(kTraceWarning, _id, "no recovered packets to output");
    return -1;
  }
  // The ends of the list are taken as its range, so the packets must be in sequence order.
  const uint16_t seqNumMin = PacketOf(recoveredPktList.First())->seqNum;
  const uint16_t seqNumMax = PacketOf(recoveredPktList.Last())->seqNum;
  _curGroupLastFrameTimestamp = curGroupLastFrameTimestamp;
  LVX_TRACE(kTraceDebug, _id,
            "curGroupLastFameTimestamp 0x%x curFameTimestamp 0x%x seqNumMin %u seqNumMax %u "
            "marker %d isNearLastFrame %d",
            curGroupLastFrameTimestamp, curFrameTimestamp, seqNumMin, seqNumMax, marker,
            isNearLastFrame);
  if (knownFrame != 0) {
    return OutputKnownFrame(recoveredPktList, curFrameTimestamp, seqNumMin, seqNumMax, marker);
  }
  LVX_TRACE(kTraceDebug, _id,
            "need to discuss: curGroupLastFameTimestamp 0x%x curFameTimestamp 0x%x seqNumMin "
            "%u seqNumMax %u marker %d",
            curGroupLastFrameTimestamp, curFrameTimestamp, seqNumMin, seqNumMax, marker);
  TimeStampMatchType tsType = kTimeStampMatchNone;
  int32_t index = 0;
  FindMatchedTimeStamp(curGroupLastFrameTimestamp, &tsType, &index);
  if (marker == 0) {
    LVX_TRACE(kTraceError, _id, "tempTimestamp 0x%x seqNumMin %u seqNumMax %u marker %d", 0,
              seqNumMin, seqNumMax, 0);
  } else if (tsType == kTimeStampMatched) {
    // index is valid here because kTimeStampMatched sets it.
    OutputGroupLastFrame(recoveredPktList, index, seqNumMin, seqNumMax, marker);
  } else if (curGroupLastFrameTimestamp != 0) {
    LVX_TRACE(kTraceError, _id, "curGroupLastFameTimestamp 0x%x tsType %d",
              curGroupLastFrameTimestamp, tsType);
  } else {
    OutputMidpointFrame(recoveredPktList, seqNumMax, tsType);
  }
  curFrameTimestamp = _lastOutputTimeStamp;
  return 0;
}

int32_t RTPReceiverVideo::InitReceiveGroupInfo(ReceiveGroupInfo *groupInfo,
                                               ReceiveFECFrame *fecFrame)
{
  if (groupInfo == nullptr) {
    LVX_TRACE(kTraceWarning, _id, "no group to initialise");
    return -1;
  }
  memset(groupInfo, 0, sizeof(*groupInfo));
  groupInfo->receiveFECFrame[0] = fecFrame;
  groupInfo->fecFrameNum = fecFrame != nullptr ? 1 : 0;
  // Zero is a valid position, so "none" has to be set apart after the memset.
  groupInfo->fecPos = -1;
  return 0;
}

// Acts on the front group when it is marked splited and has one frame left: that frame moves to
// the head of the next group if it reaches into it, or else starts a cleared group of its own.
int32_t RTPReceiverVideo::MoveSplitedFrame2NewGroup()
{
  ListItem *firstItem = _groupList.First();
  if (firstItem == nullptr) {
    return 0;
  }
  ReceiveGroupInfo *group = GroupOf(firstItem);
  LVX_TRACE(kTraceDebug, _id,
            "TimeStamp 0x%x FECFrameNum %d FECNum %d splited %d seqBase %u seqEnd %u",
            group->timestamp, group->fecFrameNum, group->fecNum, group->splited, group->seqNumBase,
            group->seqNumEnd);
  if (group->splited == 0 || group->fecFrameNum != 1) {
    return 0;
  }
  ReceiveFECFrame *frame = group->receiveFECFrame[0];
  ListItem *nextItem = _groupList.Next(firstItem);
  ReceiveGroupInfo *next = nextItem != nullptr ? GroupOf(nextItem) : nullptr;
  // Computed before the group is deleted or cleared, and cut to 16 bits: seqNumEnd 65534 with
  // fecNum 3 gives 1.
  _nextGroupSeqNum = static_cast<uint16_t>(group->seqNumEnd + group->fecNum);
  // A full next group cannot take one more frame; the split frame then stays.
  if (next != nullptr && next->haveFEC != 0 && next->fecFrameNum < kMaxGroupFECFrames &&
      frame != nullptr && frame->receiveFEC != nullptr &&
      seqNumALessThanSeqNumB(static_cast<uint16_t>(next->seqNumBase - 1),
                             frame->receiveFEC->GetNextGroupSeq())) {
    // Copies from the back so that no entry is overwritten before it has moved. fecPos rises along
    // with the frames to keep pointing at the same one.
    for (int i = next->fecFrameNum; i > 0; --i) {
      next->receiveFECFrame[i] = next->receiveFECFrame[i - 1];
    }
    next->receiveFECFrame[0] = frame;
    ++next->fecFrameNum;
    ++next->fecPos;
    // _lastGroupInfo has to leave the group before it is deleted. The frame itself survives, as
    // the next group now points to it.
    if (_lastGroupInfo == group) {
      _lastGroupInfo = next;
    }
    _groupList.Erase(firstItem);
    delete group;
    return 0;
  }
  InitReceiveGroupInfo(group, frame);
  MergeGroupInfo(firstItem, 0);
  return 0;
}

// Removes and frees a group unless it is the newest one, which stays as a
// cleared record; true when it was removed.
bool RTPReceiverVideo::RemoveGroup(ListItem *item)
{
  ReceiveGroupInfo *group = GroupOf(item);
  // MergeGroupInfo reads through _lastGroupInfo, so the record it points to must not be freed
  // here.
  if (group == _lastGroupInfo) {
    return false;
  }
  _groupList.Erase(item);
  delete group;
  return true;
}

// Optionally drops the group's first frame, then fills a group without FEC from later ones. It
// refuses with -1 when the newest group is missing or has no frames.
int32_t RTPReceiverVideo::MergeGroupInfo(ListItem *recGroupInfoItem, int32_t dropFirst)
{
  if (recGroupInfoItem == nullptr || _lastGroupInfo == nullptr) {
    LVX_TRACE(kTraceWarning, _id, "recGroupInfoItem 0x%x _lastGroupInfo:0x%x",
              static_cast<unsigned>(reinterpret_cast<uintptr_t>(recGroupInfoItem)),
              static_cast<unsigned>(reinterpret_cast<uintptr_t>(_lastGroupInfo)));
    return -1;
  }
  if (_lastGroupInfo->fecFrameNum == 0) {
    LVX_TRACE(kTraceWarning, _id, "_receiveFECFrameNum: %d", _lastGroupInfo->fecFrameNum);
    return -1;
  }
  ListItem *item = recGroupInfoItem;
  if (dropFirst != 0) {
    item = DropFirstFrameOfGroup(item);
  }
  ReceiveGroupInfo *group = item != nullptr ? GroupOf(item) : nullptr;
  if (group != nullptr && group->haveFEC == 0 && group->fecFrameNum < kMaxGroupFECFrames) {
    PullFramesForward(item);
  }
  ListItem *last = _groupList.Last();
  if (last != nullptr) {
    // Taken afresh from the list, since PullFramesForward may have deleted the group it pointed
    // to.
    _lastGroupInfo = GroupOf(last);
  } else {
    InitReceiveGroupInfo(_lastGroupInfo, nullptr);
  }
  return 0;
}

// Returns the item while it is still in the list, or null once it has been removed, so the caller
// must go on with the result instead of its old pointer. The frame is merely unlinked, not freed.
ListItem *RTPReceiverVideo::DropFirstFrameOfGroup(ListItem *item)
{
  ReceiveGroupInfo *group = GroupOf(item);
  if (group->fecFrameNum == 0) {
    const uint32_t minSeqNum = _recFECFrmNum > 0 && _receiveFEC[0]->receiveFEC != nullptr
                                   ? _receiveFEC[0]->receiveFEC->GetMinSeqNum()
                                   : 0;
    LVX_TRACE(kTraceError, _id,
              "FrameNum:%d Timestamp:0x%x tsOffset:%d _recFECFrmNum:%d _recFECMaxFrmNum:%d "
              "_lastFrameMaxSeqNum:%u MinSeqNum:%d _marker:%d _haveFEC:%d!",
              group->fecFrameNum, group->timestamp, _timestampOffset, _recFECFrmNum,
              _recFECMaxFrmNum, _lastFrameMaxSeqNum, minSeqNum, _marker, group->haveFEC);
    return RemoveGroup(item) ? nullptr : item;
  }
  ShiftFramesForward(*group, 1);
  if (group->haveFEC != 0) {
    --group->fecPos;
  }
  if (group->fecFrameNum > 0) {
    return item;
  }
  if (group->haveFEC != 0) {
    // Must come before InitReceiveGroupInfo, which clears seqNumEnd and fecNum.
    _nextGroupSeqNum = static_cast<uint16_t>(group->seqNumEnd + group->fecNum);
  }
  InitReceiveGroupInfo(group, nullptr);
  return RemoveGroup(item) ? nullptr : item;
}

void RTPReceiverVideo::PullFramesForward(ListItem *item)
{
  ListItem *fillItem = item;
  ListItem *nextItem = _groupList.Next(fillItem);
  while (nextItem != nullptr) {
    ReceiveGroupInfo *fill = GroupOf(fillItem);
    ReceiveGroupInfo *next = GroupOf(nextItem);
    if (next->haveFEC != 0 || fill->fecFrameNum >= kMaxGroupFECFrames) {
      fillItem = nextItem;
      nextItem = _groupList.Next(nextItem);
      continue;
    }
    uint8_t moved = 0;
    // Moves frames until the front group has four or the later one is empty. With 3 and 2 frames
    // one moves, leaving 4 and 1; the next pass then finds the group full and steps on.
    while (moved < next->fecFrameNum && fill->fecFrameNum < kMaxGroupFECFrames) {
      fill->receiveFECFrame[fill->fecFrameNum++] = next->receiveFECFrame[moved++];
    }
    ShiftFramesForward(*next, moved);
    if (next->fecFrameNum == 0) {
      _groupList.Erase(nextItem);
      delete next;
      return;
    }
  }
}

int32_t RTPReceiverVideo::OutputGroupFrame()
{
  if (_recFECFrmNum == 0 || _receiveFEC[0] == nullptr || _receiveFEC[0]->receiveFEC == nullptr) {
    LVX_TRACE(kTraceWarning, _id, "no FEC frame to output");
    return 1;
  }
  ReceiveFECFrame *first = _receiveFEC[0];
  int32_t complete = 0;
  first->receiveFEC->CheckFrameComplete(complete);
  if (complete != 0) {
    if (_resetFlag != 0) {
      first->receiveFEC->GetGroupLastFrameRecMarker();
    }
    return 1;
  }
  ReceiveGroupInfo *group = _groupList.Empty() ? nullptr : GroupOf(_groupList.First());
  // fecPos counts from 0, so a group of three frames passes without a trace when fecPos is 2.
  if (group != nullptr && group->haveFEC != 0 && group->receiveFECFrame[0] != nullptr &&
      group->fecPos + 1 != group->fecFrameNum) {
    LVX_TRACE(kTraceError, _id, "SEC_DEBUG: timestamp:0x%x groupTS: 0x%x fecPos %d groupFECNum %d",
              first->timestamp, group->timestamp, group->fecPos, group->fecNum);
  }
  return 1;
}

}  // namespace lvx_engine
