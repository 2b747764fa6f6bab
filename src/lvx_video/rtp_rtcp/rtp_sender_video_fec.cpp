// The packetizer's protection: XOR FEC with RED, SEC groups, settings and code rates.
#include <new>
#include <vector>
#include <string.h>

#include "clock.h"
#include "critical_section_scoped.h"
#include "critical_section_wrapper.h"
#include "forward_error_correction_internal.h"
#include "rtp_sender_video.h"
#include "trace.h"

namespace lvx_engine {

namespace {
constexpr uint8_t kSecModeStnd = 4;
constexpr uint8_t kSecModeRs = 5;
constexpr uint16_t kXorFecOverhead = 19;  // FEC and level headers plus the RED byte
// Upper bound on the media packets one RS group takes; GetGroupPktNum splits anything larger.
constexpr int32_t kRsGroupSize = 40;

int64_t NowMs()
{
  return Clock::Get().RealTimeMs();
}

// Copies header and payload as one contiguous block into a new packet, so the caller's buffer may
// be reused at once. The caller owns the result and must keep the summed length within the
// packet's data array. Null means an allocation failed, and nothing is left behind.
SecMediaHolder *NewHolder(const uint8_t *dataBuffer, uint16_t payloadLength,
                          uint16_t rtpHeaderLength)
{
  SecMediaHolder *holder = new (std::nothrow) SecMediaHolder;
  if (holder == nullptr) {
    return nullptr;
  }
  holder->packet = new (std::nothrow) ForwardErrorCorrection::Packet;
  if (holder->packet == nullptr) {
    delete holder;
    return nullptr;
  }
  holder->rtpHeaderLength = rtpHeaderLength;
  holder->packet->length = static_cast<uint16_t>(payloadLength + rtpHeaderLength);
  memcpy(holder->packet->data, dataBuffer, holder->packet->length);
  return holder;
}

// The packet goes first because the holder is the only path to it here. Any list that merely
// borrows the packet pointer must be emptied before this runs.
void DeleteHolder(SecMediaHolder *holder)
{
  delete holder->packet;
  delete holder;
}

SecMediaHolder *HolderOf(ListItem *item)
{
  return static_cast<SecMediaHolder *>(item->GetItem());
}

// Pops the entries without freeing what they point to. That suits _mediaPacketList, which borrows
// packets owned by holders in another list; for a list that owns its holders use DeleteHolders.
void ClearList(ListWrapper &list)
{
  while (!list.Empty()) {
    list.PopFront();
  }
}

// Hands the pointers over in order, behind what the target already holds. Ownership moves with
// them, so no holder ends up in both lists.
void MoveAll(ListWrapper &from, ListWrapper &to)
{
  while (!from.Empty()) {
    to.PushBack(from.First()->GetItem());
    from.PopFront();
  }
}

// Rounds up for positive b: 41 packets in groups of 40 give (41 + 39) / 40 = 2.
int32_t CeilDiv(int32_t a, int32_t b)
{
  return (a + b - 1) / b;
}
}  // namespace

void RTPSenderVideo::DeleteHolders(ListWrapper &list)
{
  while (!list.Empty()) {
    DeleteHolder(HolderOf(list.First()));
    list.PopFront();
  }
}

uint32_t RTPSenderVideo::PreservedPacketCount() const
{
  return _preservedFrmList.GetSize();
}

// Keeps a high-water mark that saturates at 255 to fit its 8-bit field; a count of 300 is stored
// as 255 and does not wrap to 44.
void RTPSenderVideo::RaiseMaxFecNum(uint32_t count)
{
  if (count > _ucTxMaxFecNum) {
    _ucTxMaxFecNum = static_cast<uint8_t>(count > 255 ? 255 : count);
  }
}

uint16_t RTPSenderVideo::FECPacketOverhead() const
{
  if (_fecEnabled != 0) {
    return kXorFecOverhead;
  }
  if (_secEnabled != 0) {
    return ForwardErrorCorrectionSEC::PacketOverheadSEC();
  }
  return 0;
}

// XOR FEC and SEC exclude each other, so this clears SEC even when enable is 0. It takes no lock
// and leaves the packet lists alone: enabling just raises _resetPreservedList.
int32_t RTPSenderVideo::SetGenericFECStatus(int32_t enable, uint8_t payloadTypeRED,
                                            uint8_t payloadTypeFEC)
{
  _fecEnabled = enable;
  _payloadTypeRED = payloadTypeRED;
  _payloadTypeFEC = payloadTypeFEC;
  _secEnabled = 0;
  if (enable != 0) {
    _resetPreservedList = 1;
  }
  return 0;
}

int32_t RTPSenderVideo::SetGenericSECStatus(int32_t enable, FECMethod method,
                                            uint32_t enableMultiFrame)
{
  _secEnabled = enable;
  _fecEnabled = 0;
  if (enable != 0) {
    _resetPreservedList = 1;
  }
  if (method == kFecSecRs) {
    _fecSECMode = kSecModeRs;
  } else if (method == kFecSecStnd) {
    _fecSECMode = kSecModeStnd;
  } else {
    // An unknown method keeps the previous mode, while the enable flag set above still takes
    // effect.
    LVX_TRACE_NUMBERED(1, _id, "not the correct sec Mode: _fecSECMode %d", _fecSECMode.load());
  }
  LVX_TRACE_NUMBERED(2, _id, "_fecEnabled %d _fecSECMode %d enableMultilFrame %d", enable,
                     _fecSECMode.load(), enableMultiFrame);
  return 0;
}

int32_t RTPSenderVideo::ChangeSECFactor(int32_t factor)
{
  _secFactor = factor;
  LVX_TRACE_NUMBERED(2, _id, "_ChangeSECFactor %d ", factor);
  return 0;
}

int32_t RTPSenderVideo::GenericFECStatus(int32_t &enable, uint8_t &payloadTypeRED,
                                         uint8_t &payloadTypeFEC)
{
  // Reports either scheme as enabled, so a caller that must tell XOR FEC from SEC also needs
  // GenericSECStatus.
  enable = (_fecEnabled != 0 || _secEnabled != 0) ? 1 : 0;
  payloadTypeRED = _payloadTypeRED;
  payloadTypeFEC = _payloadTypeFEC;
  return 0;
}

int32_t RTPSenderVideo::GenericSECStatus(int32_t &enable, FECMethod &method, uint32_t &multiFrames)
{
  enable = _secEnabled;
  const int32_t mode = _fecSECMode;
  // A mode that is neither of the two known values is reported as method 0.
  method = mode == kSecModeStnd ? kFecSecStnd
                                : (mode == kSecModeRs ? kFecSecRs : static_cast<FECMethod>(0));
  multiFrames = _fecCurrentMultilFrame;
  return 0;
}

void RTPSenderVideo::SetCurrentMultiFrameNum(uint8_t multiFrameNum)
{
  _fecCurrentMultilFrame = multiFrameNum;
  LVX_TRACE_NUMBERED(2, _id, "#fec# set newMultiFrameNum to %d", multiFrameNum);
}

int32_t RTPSenderVideo::GetFECCodeMaxRateAndNum(uint8_t &rate, uint8_t &count)
{
  rate = _ucTxMaxFecRate;
  count = _ucTxMaxFecNum;
  LVX_TRACE_NUMBERED(3, _id, "_ucTxMaxFecRate %d", rate);
  return 0;
}

// Keeps a running sum of rate times seconds for GetFECCodeRate's average. The first call seeds the
// records and starts the clock; later calls first credit the outgoing rate for the time it was in
// force. A rate of 100 held for 2500 ms adds 250. Both methods take the same lock, so a reader
// never sees half an update.
int32_t RTPSenderVideo::SetFECCodeRate(uint8_t keyFrameCodeRate, uint8_t deltaFrameCodeRate,
                                       uint8_t nrdFrameCodeRate)
{
  CriticalSectionScoped lock(_sendVideoCritsect);
  const uint64_t now = static_cast<uint64_t>(NowMs());
  FecCodeRate *records[3] = {&_fecRateKey, &_fecRateDelta, &_fecRateNRD};
  const uint8_t rates[3] = {keyFrameCodeRate, deltaFrameCodeRate, nrdFrameCodeRate};
  // Both values being zero marks the state before any rate was set. From then on _rateLastChangeMs
  // holds a real time, so this branch is not taken again.
  const bool first = _rateLastChangeMs == 0 && _rateChangeIntervalMs == 0;
  const uint64_t elapsed = first ? 0 : now - _rateLastChangeMs;
  if (!first) {
    _rateChangeIntervalMs = elapsed;
  }
  for (int i = 0; i < 3; ++i) {
    FecCodeRate &r = *records[i];
    if (first) {
      r = {rates[i], rates[i], rates[i], 0, rates[i], 0};
      continue;
    }
    // Must run before beforeChange is overwritten, or the elapsed time would be credited to the
    // new rate. The product is cut to a whole number, so a rate of 1 held for 500 ms adds nothing.
    r.rateTimeTotal +=
        static_cast<uint64_t>(static_cast<double>(elapsed) / 1000.0 * r.beforeChange);
    r.current = rates[i];
    r.beforeChange = rates[i];
    if (rates[i] > r.max) {
      r.max = rates[i];
    }
    if (rates[i] < r.min) {
      r.min = rates[i];
    }
  }
  _rateLastChangeMs = now;
  if (first) {
    _rateStatStartMs = static_cast<int64_t>(now);
  }
  return 0;
}

int32_t RTPSenderVideo::GetFECCodeRate(VieStatusType type, uint8_t &keyRate, uint8_t &deltaRate,
                                       uint8_t &nrdRate)
{
  CriticalSectionScoped lock(_sendVideoCritsect);
  const FecCodeRate *records[3] = {&_fecRateKey, &_fecRateDelta, &_fecRateNRD};
  uint8_t *out[3] = {&keyRate, &deltaRate, &nrdRate};
  const int64_t now = NowMs();
  for (int i = 0; i < 3; ++i) {
    const FecCodeRate &r = *records[i];
    switch (type) {
      case kVieStatusCurrent:
        *out[i] = r.current;
        break;
      case kVieStatusAverage: {
        const uint64_t seconds =
            static_cast<uint64_t>(static_cast<double>(now - _rateStatStartMs) / 1000.0);
        // Less than one full second has passed since the statistics began; the current rate stands
        // in and a division by zero is avoided.
        if (seconds == 0) {
          *out[i] = r.current;
          break;
        }
        // The rate now in force is not yet in rateTimeTotal, so its share is added here. With 100
        // for 10 s and then 50 for 10 s, the sum is 1000 + 500 over 20 s, which gives 75.
        const uint64_t running = static_cast<uint64_t>(
            static_cast<double>(now - static_cast<int64_t>(_rateLastChangeMs)) / 1000.0 *
            r.current);
        uint64_t average = (r.rateTimeTotal + running) / seconds;
        // The clamp absorbs the rounding of seconds. A steady rate of 100 after 1.9 s gives 190 /
        // 1 = 190, which is brought back to the maximum of 100.
        average = average < r.min ? r.min : (average > r.max ? r.max : average);
        *out[i] = static_cast<uint8_t>(average);
        break;
      }
      case kVieStatusMin:
        *out[i] = r.min;
        break;
      case kVieStatusMax:
        *out[i] = r.max;
        break;
      default:
        // An unknown status type leaves the three outputs untouched and still returns 0.
        return 0;
    }
  }
  return 0;
}

// Returns how many groups pktNum media packets are split into and sets the size of a full group.
// Callers compare the result with 1 to learn whether the packets fit a single group. The answer
// depends on the mode and, outside RS, on the protection factor, so it can change between two
// calls for the same packets.
int32_t RTPSenderVideo::GetGroupPktNum(int32_t pktNum, uint8_t protectionFactor, int32_t &groupSize,
                                       int32_t &maxGroupSize)
{
  groupSize = pktNum;
  const int32_t mode = _fecSECMode;
  if (mode == kSecModeRs) {
    const int32_t size = pktNum < kRsGroupSize ? pktNum : kRsGroupSize;
    groupSize = size;
    maxGroupSize = kRsGroupSize;
    // 100 packets give a size of 40 and 3 groups. With no packets the size is 0, and returning 1
    // avoids dividing by it.
    return size <= 0 ? 1 : CeilDiv(pktNum, size);
  }
  if (mode != kSecModeStnd) {
    LVX_TRACE_NUMBERED(0, _id, "_fecSECMode:%d is invaild", mode);
    // maxGroupSize is not written on this path, so callers set it to 0 beforehand.
    return 1;
  }
  // Group capacities in packets. The tables below hold indexes into this one, not sizes: kHigh's
  // 0, 1, 3 stand for 5, 7 and 9 packets.
  static const uint8_t kMaxMedia[] = {5, 7, 8, 9, 10, 11, 12, 15, 18, 19, 24, 26, 34};
  static const uint8_t kHigh[] = {0, 1, 3};
  static const uint8_t kMidSmall[] = {3, 6, 8};
  static const uint8_t kMid[] = {3, 6};
  static const uint8_t kLow[] = {2, 3, 6, 7, 8};
  static const uint8_t kLowest[] = {4, 5, 6, 7, 8, 9, 10, 11};
  const uint8_t *candidates;
  int count;
  // A higher factor selects smaller capacities, so parity covers fewer packets: above 203 a group
  // holds at most 9, while below 114 it may hold up to 26.
  if (protectionFactor > 203) {
    candidates = kHigh;
    count = 3;
  } else if (protectionFactor >= 153) {
    // From 19 packets on, the capacity of 18 is no longer offered. 25 packets then become 3 groups
    // of up to 9, where 18 would have given 2.
    candidates = pktNum < 19 ? kMidSmall : kMid;
    count = pktNum < 19 ? 3 : 2;
  } else if (protectionFactor >= 114) {
    candidates = kLow;
    count = 5;
  } else {
    candidates = kLowest;
    count = 8;
  }
  int32_t bestGroups = 0;
  int32_t bestMax = 0;
  for (int i = 0; i < count; ++i) {
    const int32_t most = kMaxMedia[candidates[i]];
    // Each candidate list ascends, so the first capacity that fits is the smallest one that does,
    // and the search can stop.
    if (most >= pktNum) {
      groupSize = pktNum;
      maxGroupSize = most;
      return 1;
    }
    const int32_t groups = CeilDiv(pktNum, most);
    // The strict comparison keeps the smaller capacity on a tie. At factor 210, 12 packets need 3
    // groups of 5, 2 of 7 or 2 of 9; the result is 2 groups of 7.
    if (bestGroups == 0 || groups < bestGroups) {
      bestGroups = groups;
      bestMax = most;
    }
  }
  groupSize = bestMax;
  maxGroupSize = bestMax;
  return bestGroups;
}

// XOR FEC: the frame's packets wait for its marker packet, then go out in RED
// with the FEC packets behind them.
int32_t RTPSenderVideo::SendVideoPacketWithXorFec(FrameType frameType, const uint8_t *dataBuffer,
                                                  uint16_t payloadLength, uint16_t rtpHeaderLength)
{
  SecMediaHolder *holder = NewHolder(dataBuffer, payloadLength, rtpHeaderLength);
  if (holder == nullptr) {
    return -1;
  }
  _preservedFrmList.PushBack(holder);
  // Both lists point at the same packet. _preservedFrmList owns it through the holder, and
  // _mediaPacketList just lends it to GenerateFEC.
  _mediaPacketList.PushBack(holder->packet);
  // The top bit of the second RTP byte is the marker, which ends the frame. Until it arrives
  // packets are held and nothing is sent.
  if ((dataBuffer[1] & 0x80) == 0) {
    return 0;
  }
  const uint8_t red = _payloadTypeRED;
  const uint8_t fecType = _payloadTypeFEC;
  uint8_t fecHeader[kIpPacketSize];
  memcpy(fecHeader, dataBuffer, rtpHeaderLength);
  // Masking to seven bits also clears the marker copied from the frame's last packet, so no FEC
  // packet carries it.
  fecHeader[1] = red & 0x7F;
  if (_numImportantPackets > internal::kMaxMediaPackets) {
    _numImportantPackets = internal::kMaxMediaPackets;
  }
  ListWrapper fecPackets;
  int32_t result = _fec.GenerateFEC(_mediaPacketList, _fecProtectionFactor, _numImportantPackets,
                                    fecPackets, _packetMask);
  if (result != 0) {
    // Failed FEC does not hold back the media: any partial output is dropped, the packets still go
    // out in RED, and the error stays in the result.
    ClearList(fecPackets);
  }
  // The borrowed pointers must go before the loop below deletes the packets behind them.
  ClearList(_mediaPacketList);
  const bool keyFrame = frameType == kVideoFrameKey;
  uint8_t buffer[kIpPacketSize + 1];
  while (!_preservedFrmList.Empty()) {
    SecMediaHolder *media = HolderOf(_preservedFrmList.First());
    const ForwardErrorCorrection::Packet &p = *media->packet;
    const uint16_t h = media->rtpHeaderLength;
    memcpy(buffer, p.data, h);
    // RED replaces the payload type but keeps the packet's own marker bit. The original type moves
    // to the extra byte after the RTP header, which is why the buffer is one byte larger than
    // kIpPacketSize.
    buffer[1] = static_cast<uint8_t>((p.data[1] & 0x80) | (red & 0x7F));
    buffer[h] = p.data[1] & 0x7F;  // RED block header: F 0, the media payload type
    memcpy(buffer + h + 1, p.data + h, p.length - h);
    const bool last = _preservedFrmList.GetSize() == 1 && fecPackets.Empty();
    result |= _rtpSender->SendToNetwork(buffer, static_cast<uint16_t>(p.length - h + 1), h,
                                        last ? 1 : 0, 0, keyFrame ? 1 : 0);
    DeleteHolder(media);
    _preservedFrmList.PopFront();
  }
  RaiseMaxFecNum(fecPackets.GetSize());
  while (!fecPackets.Empty()) {
    const ForwardErrorCorrection::Packet &fec =
        *static_cast<ForwardErrorCorrection::Packet *>(fecPackets.First()->GetItem());
    memcpy(buffer, fecHeader, rtpHeaderLength);
    // The header was copied from the marker packet, so it carries that packet's number. FEC
    // packets take fresh ones, while the media keep those they were stamped with.
    ModuleRTPUtility::AssignUWord16ToBuffer(buffer + 2, _rtpSender->IncrementSequenceNumber());
    buffer[rtpHeaderLength] = fecType & 0x7F;
    memcpy(buffer + rtpHeaderLength + 1, fec.data, fec.length);
    const bool last = fecPackets.GetSize() == 1;
    result |= _rtpSender->SendToNetwork(buffer, static_cast<uint16_t>(fec.length + 1),
                                        rtpHeaderLength, last ? 1 : 0, 0, keyFrame ? 1 : 0);
    fecPackets.PopFront();
  }
  return result;
}

// Settles the group size before a frame joins a group. A new target waits until no frame is
// counted in the open group. A key frame closes the open group and is protected alone; the next
// delta frame then finds the size differing from a larger target and restores it.
void RTPSenderVideo::SecGroupStep(FrameType frameType)
{
  const uint8_t target = _rtpSender->GetTargetMultiframeNum();
  if (target != _fecCurrentMultilFrame && _frmNumInGroup == 0) {
    LVX_TRACE_NUMBERED(2, _id, "#fec# change multiframe num from old %d to new %d",
                       _fecCurrentMultilFrame.load(), target);
    ReleaseAllFrameInGroup(0);
    _fecCurrentMultilFrame = target;
  }
  if (frameType == kVideoFrameKey) {
    LVX_TRACE_NUMBERED(2, _id, "#fec# encode key frame!set multiframeNum to 1!!!");
    ReleaseAllFrameInGroup(0);
    _fecCurrentMultilFrame = 1;
  }
}

// Saves the marker packet's header as the template for parity packets, with the marker cleared.
// ReleaseAllFrameInGroup also reads its sequence number, so that method must run before a newer
// frame overwrites it.
void RTPSenderVideo::UpdateLastPacketInfo(const SecMediaHolder &marker)
{
  LVX_TRACE_NUMBERED(3, _id, "#test# UpdateLastPacketInfo");
  _lastPktHeaderLen = marker.rtpHeaderLength;
  memcpy(_lastPktHeader, marker.packet->data, marker.rtpHeaderLength);
  _lastPktHeader[1] &= 0x7F;
}

// Collects a frame until its marker packet, then picks one of four routes: a group of its own,
// plain sending without protection, joining the open group, or closing that group and starting
// over with this frame.
int32_t RTPSenderVideo::SendVideoPacketWithSec(FrameType frameType, const uint8_t *dataBuffer,
                                               uint16_t payloadLength, uint16_t rtpHeaderLength)
{
  // A nonzero SEC factor lifts a zero protection factor to 1, so the frame does not take the
  // unprotected route below.
  if (_secFactor != 0 && _fecProtectionFactor == 0) {
    _fecProtectionFactor = 1;
  }
  SecMediaHolder *holder = NewHolder(dataBuffer, payloadLength, rtpHeaderLength);
  if (holder == nullptr) {
    return -1;
  }
  _currentFrmList.PushBack(holder);
  if ((dataBuffer[1] & 0x80) == 0) {
    return 0;
  }
  const int32_t keyFrame = frameType == kVideoFrameKey ? 1 : 0;
  // The atomic is read once, so one frame is judged by a single value even if
  // SetCurrentMultiFrameNum runs meanwhile.
  const uint8_t framesPerGroup = _fecCurrentMultilFrame;
  LVX_TRACE_NUMBERED(3, _id, "#test# _fecCurrentMultilFrame %d _fecProtectionFactor %d",
                     framesPerGroup, _fecProtectionFactor);
  const int32_t framePackets = static_cast<int32_t>(_currentFrmList.GetSize());
  int32_t result = 0;
  if (framesPerGroup < 2) {
    UpdateLastPacketInfo(*holder);
    LVX_TRACE_NUMBERED(3, _id, "#test# currentFrmPktsNum %d", framePackets);
    MoveAll(_currentFrmList, _preservedFrmList);
    result = SendMediaAndSecPacketsIngroup(keyFrame, 0);
    _frmNumInGroup = 0;
  } else if (_fecProtectionFactor == 0) {
    UpdateLastPacketInfo(*holder);
    result = SendMediaPktsOfCurrentFrm(keyFrame, 0);
    DeleteHolders(_currentFrmList);
  } else {
    int32_t size = 0;
    int32_t most = 0;
    const int32_t g1 = GetGroupPktNum(framePackets, _fecProtectionFactor, size, most);
    LVX_TRACE_NUMBERED(3, _id, "#test# curPktnum %d split to %d groups", framePackets, g1);
    // The default of 2 sends a frame that needs several groups by itself straight to the closing
    // branch; the combined count matters just when the frame alone fits one group.
    int32_t g2 = 2;
    if (g1 == 1) {
      const int32_t all = framePackets + static_cast<int32_t>(PreservedPacketCount());
      // In RS mode, 30 held packets plus 15 new ones make 45, which needs 2 groups, so the open
      // group is closed without this frame.
      g2 = GetGroupPktNum(all, _fecProtectionFactor, size, most);
      LVX_TRACE_NUMBERED(3, _id, "#test# added pktNum %d split to %d groups", all, g2);
    }
    if (g2 < 2) {
      UpdateLastPacketInfo(*holder);
      _frmNumInGroup++;
      const bool closes = _frmNumInGroup >= framesPerGroup;
      // The media leave now, and the holders stay behind only as input for the parity. With three
      // frames per group, the first two are sent and kept, and the third is followed by the
      // group's parity.
      result = SendMediaPktsOfCurrentFrm(keyFrame, closes ? 1 : 0);
      MoveAll(_currentFrmList, _preservedFrmList);
      if (closes) {
        result |= ReleaseAllFrameInGroup(1);
        _frmNumInGroup = 0;
      }
    } else {
      // The frame was stamped after the open group; unless closing that group
      // moved the sequence number, the frame is stamped anew from its start.
      const uint16_t afterFrame = _rtpSender->SequenceNumber();
      result = ReleaseAllFrameInGroup(0);
      if (_rtpSender->SequenceNumber() == afterFrame) {
        // Goes back by the frame's packet count to its first number. The cast wraps as RTP numbers
        // do: from 5, ten packets back is 65531.
        _rtpSender->ResetSequenceNumber(static_cast<uint16_t>(afterFrame - framePackets));
      }
      UpdateLastPacketInfo(*holder);
      MoveAll(_currentFrmList, _preservedFrmList);
      result |= SendMediaAndSecPacketsIngroup(keyFrame, 1);
      _frmNumInGroup = 0;
    }
  }
  ClearList(_currentFrmList);
  return result;
}

// SEC went off before the frame's marker packet: what the frame held goes out
// first, in order and without parity, so the peer gets the whole frame.
int32_t RTPSenderVideo::SendHeldFramePackets(FrameType frameType)
{
  int32_t result = 0;
  uint8_t buffer[kIpPacketSize];
  while (!_currentFrmList.Empty()) {
    SecMediaHolder *media = HolderOf(_currentFrmList.First());
    const ForwardErrorCorrection::Packet &p = *media->packet;
    const uint16_t h = media->rtpHeaderLength;
    memcpy(buffer, p.data, p.length);
    // These packets keep the numbers they were stamped with; the marker bit alone decides the
    // last-packet flag.
    result |= _rtpSender->SendToNetwork(buffer, static_cast<uint16_t>(p.length - h), h,
                                        (p.data[1] & 0x80) != 0 ? 1 : 0, 0,
                                        IsKeyFrame(frameType) ? 1 : 0);
    DeleteHolder(media);
    _currentFrmList.PopFront();
  }
  return result;
}

// Sends copies and leaves the list as it is, so the caller decides whether the holders are kept
// for parity or deleted. A nonzero endMark says this frame closes its group.
int32_t RTPSenderVideo::SendMediaPktsOfCurrentFrm(int32_t keyFrame, int32_t endMark)
{
  int32_t result = 0;
  uint8_t buffer[kIpPacketSize];
  for (ListItem *item = _currentFrmList.First(); item != nullptr;
       item = _currentFrmList.Next(item)) {
    const SecMediaHolder *media = HolderOf(item);
    if (media == nullptr) {
      LVX_TRACE_NUMBERED(0, _id, "item->GetItem == NULL");
      return -1;
    }
    const uint16_t h = media->rtpHeaderLength;
    const uint16_t length = media->packet->length;
    memcpy(buffer, media->packet->data, length);
    const bool last = _currentFrmList.Next(item) == nullptr;
    if (length > h) {
      // The corrections touch the outgoing copy only, so the held packet still has its original
      // bytes when parity is built from it.
      ForwardErrorCorrectionSEC::SecCorrectNaluHeaderOf(buffer + h);
      // The two-byte minimum covers the FU indicator and FU header; a shorter payload has no FU
      // header to correct.
      if (endMark != 0 && last && length >= h + 2) {
        ForwardErrorCorrectionSEC::SecCorrectFUAHeaderOfLastPkt(buffer + h);
      }
    }
    result |= _rtpSender->SendToNetwork(buffer, static_cast<uint16_t>(length - h), h, last ? 1 : 0,
                                        0, keyFrame);
  }
  return result;
}

// Builds parity over whatever _mediaPacketList holds, so the caller fills that list first and
// empties it afterwards. Returns 0 on success; a positive build result in the standard mode is
// folded into 0.
int32_t RTPSenderVideo::GenerateSecParity(ListWrapper &parity, int32_t lastGroupOfFrame,
                                          uint32_t groupSize, int32_t maxGroupSize)
{
  const int32_t mode = _fecSECMode;
  if (mode == kSecModeRs) {
    return _fecSEC->GenerateRSPacket(_mediaPacketList, _fecProtectionFactor, parity,
                                     lastGroupOfFrame, _secFactor);
  }
  if (mode == kSecModeStnd) {
    if (_fecProtectionFactor == 0) {
      return 0;
    }
    _fecSEC->SetUcTndMatNo(static_cast<uint8_t>(groupSize));
    // For the last group the chosen capacity replaces the packet count. 10 packets at factor 120
    // fit the capacity of 12, so 12 is set. A capacity of 0 means none was chosen, and the count
    // stands.
    if (lastGroupOfFrame != 0 && maxGroupSize != 0) {
      _fecSEC->SetUcTndMatNo(static_cast<uint8_t>(maxGroupSize));
    }
    const int32_t built =
        _fecSEC->GenerateSTNDPacket(_mediaPacketList, _fecProtectionFactor, parity);
    return built < 0 ? -1 : 0;
  }
  LVX_TRACE_NUMBERED(0, _id, "###_fecSECMode:%d is not a correct value", mode);
  return -1;
}

// Sends the parity records that carry a packet; one with no packet is skipped.
// Only the frame's last packet is flagged last, not the end of each group.
int32_t RTPSenderVideo::SendSecParity(ListWrapper &parity, const uint8_t *header,
                                      uint16_t headerLength, int32_t keyFrame, bool frameEnds)
{
  std::vector<const SecParityRecord *> records;
  for (ListItem *item = parity.First(); item != nullptr; item = parity.Next(item)) {
    const SecParityRecord *record = static_cast<const SecParityRecord *>(item->GetItem());
    // The first 12 bytes of a record are header space; a record no longer than that has no payload
    // to send.
    if (record->sdwDataLen > 12) {
      records.push_back(record);
    }
  }
  ClearList(parity);
  RaiseMaxFecNum(static_cast<uint32_t>(records.size()));
  int32_t result = 0;
  uint8_t buffer[kIpPacketSize];
  for (size_t i = 0; i < records.size(); ++i) {
    const SecParityRecord &record = *records[i];
    const uint16_t nalLength = static_cast<uint16_t>(record.sdwDataLen - 12);
    // An oversized packet is skipped before a sequence number is taken, so it leaves no gap in the
    // numbering, and later records still go out.
    if (headerLength + nalLength > kIpPacketSize) {
      result |= -1;
      continue;
    }
    memcpy(buffer, header, headerLength);
    // The payload type comes from the template, the marker bit from the record.
    buffer[1] = static_cast<uint8_t>((header[1] & 0x7F) | (record.data[1] & 0x80));
    ModuleRTPUtility::AssignUWord16ToBuffer(buffer + 2, _rtpSender->IncrementSequenceNumber());
    memcpy(buffer + headerLength, record.data + 12, nalLength);
    result |= _rtpSender->SendToNetwork(buffer, nalLength, headerLength,
                                        frameEnds && i + 1 == records.size() ? 1 : 0, 0, keyFrame);
  }
  return result;
}

// Cuts the preserved packets into groups and sends each group's media followed by its parity,
// deleting the media on the way. A nonzero restamp means the caller has already set the sequence
// counter to the first packet's number.
int32_t RTPSenderVideo::SendMediaAndSecPacketsIngroup(int32_t keyFrame, int32_t restamp)
{
  const int32_t held = static_cast<int32_t>(PreservedPacketCount());
  int32_t groups = 1;
  int32_t size = held;
  int32_t most = 0;
  if (_fecProtectionFactor != 0) {
    groups = GetGroupPktNum(held, _fecProtectionFactor, size, most);
  }
  bool restamping = restamp != 0;
  // With several groups, parity goes between media packets and shifts every later number. The
  // counter therefore goes back by the held count and the packets are numbered again as they
  // leave. A single group keeps its numbers, since its parity comes after all the media.
  if (restamp == 0 && groups >= 2) {
    _rtpSender->ResetSequenceNumber(static_cast<uint16_t>(_rtpSender->SequenceNumber() - held));
    restamping = true;
  }
  // The parity template: the marker packet's header without its orientation element.
  uint8_t header[kIpPacketSize];
  uint16_t headerLength = _lastPktHeaderLen;
  memcpy(header, _lastPktHeader, headerLength);
  // 0x90 is RTP version 2 with the extension bit and no CSRC entries, so the fixed header ends at
  // byte 12. Bit 0x10 has to be cleared with the cut, or a receiver would read parity bytes as an
  // extension.
  if (_lastPktHeader[0] == 0x90 && headerLength > 12) {
    headerLength = 12;
    header[0] &= static_cast<uint8_t>(~0x10);
  }
  int32_t result = 0;
  uint8_t buffer[kIpPacketSize];
  for (int32_t left = held; groups > 0 && left > 0; --groups) {
    int32_t count = size;
    if (groups == 1) {
      count = left;
    } else if (groups == 2 && _fecSECMode == kSecModeRs) {
      // Evens out the last two RS groups. 50 packets go as 25 and 25, not 40 and 10; 100 go as 40,
      // 30 and 30.
      count = (left + 1) / 2;
    }
    if (count > left) {
      count = left;
    }
    ClearList(_mediaPacketList);
    ListItem *item = _preservedFrmList.First();
    for (int32_t i = 0; i < count; ++i, item = _preservedFrmList.Next(item)) {
      _mediaPacketList.PushBack(HolderOf(item)->packet);
    }
    ListWrapper parity;
    // Parity is built before the loop below renumbers and deletes the packets it reads.
    result |= GenerateSecParity(parity, 1, static_cast<uint32_t>(count), most);
    ClearList(_mediaPacketList);
    const bool parityFollows = !parity.Empty();
    for (int32_t i = 0; i < count; ++i) {
      SecMediaHolder *media = HolderOf(_preservedFrmList.First());
      ForwardErrorCorrection::Packet &p = *media->packet;
      if (restamping) {
        ModuleRTPUtility::AssignUWord16ToBuffer(p.data + 2, _rtpSender->IncrementSequenceNumber());
      }
      memcpy(buffer, p.data, p.length);
      // The frame's last media packet is flagged last only if no parity comes behind it; otherwise
      // SendSecParity sets the flag.
      const bool last = i + 1 == count && left == count && !parityFollows;
      result |= _rtpSender->SendToNetwork(buffer,
                                          static_cast<uint16_t>(p.length - media->rtpHeaderLength),
                                          media->rtpHeaderLength, last ? 1 : 0, 0, keyFrame);
      DeleteHolder(media);
      _preservedFrmList.PopFront();
    }
    left -= count;
    result |= SendSecParity(parity, header, headerLength, keyFrame, left == 0);
  }
  return result;
}

// Closes the open group by sending parity for media that have already gone out; the held copies
// are not sent again. Whichever way it returns, the preserved list is empty and the frame count is
// 0.
int32_t RTPSenderVideo::ReleaseAllFrameInGroup(int32_t lastGroupOfFrame)
{
  const int32_t held = static_cast<int32_t>(PreservedPacketCount());
  if (held == 0) {
    LVX_TRACE_NUMBERED(1, _id, "#fec# no need to release group!packets is zero");
    _frmNumInGroup = 0;
    return 0;
  }
  int32_t size = held;
  int32_t most = 0;
  if (_fecProtectionFactor != 0) {
    const int32_t groups = GetGroupPktNum(held, _fecProtectionFactor, size, most);
    // The factor or mode may have changed since these packets were held, so they may no longer fit
    // one group. The copies are then dropped without parity, which loses protection but no media,
    // and 0 is returned.
    if (groups > 1) {
      LVX_TRACE_NUMBERED(1, _id,
                         "#fec# could not release packets in group!!secMode %d saved packets %d "
                         "group number %d",
                         _fecSECMode.load(), held, groups);
      DeleteHolders(_preservedFrmList);
      _frmNumInGroup = 0;
      return 0;
    }
  }
  ClearList(_mediaPacketList);
  for (ListItem *item = _preservedFrmList.First(); item != nullptr;
       item = _preservedFrmList.Next(item)) {
    _mediaPacketList.PushBack(HolderOf(item)->packet);
  }
  ListWrapper parity;
  int32_t result = GenerateSecParity(parity, lastGroupOfFrame, static_cast<uint32_t>(held), most);
  if (result != 0) {
    LVX_TRACE_NUMBERED(
        0, _id,
        _fecSECMode == kSecModeRs ? "GenerateRSPacket failed!" : "GenerateSTNDPacket failed!");
  }
  ClearList(_mediaPacketList);
  // Parity continues directly after the group's last media packet, even if newer packets were
  // stamped since. A marker packet numbered 65535 is followed by 0.
  _rtpSender->ResetSequenceNumber(
      static_cast<uint16_t>(ModuleRTPUtility::BufferToUWord16(_lastPktHeader + 2) + 1));
  DeleteHolders(_preservedFrmList);
  // Uses the saved header at full length, unlike SendMediaAndSecPacketsIngroup, which may shorten
  // it. This parity ends the group, so its final packet is flagged last.
  result |= SendSecParity(parity, _lastPktHeader, _lastPktHeaderLen, 0, true);
  _frmNumInGroup = 0;
  return result;
}

}  // namespace lvx_engine
