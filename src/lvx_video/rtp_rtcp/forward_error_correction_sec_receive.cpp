// SEC on the receiving side: the parity packets read as descriptions of their
// groups (which media sequence numbers, how many parity packets, whether the
// group ends a frame). Nothing here rebuilds media.
#include <string.h>

#include "forward_error_correction_sec.h"
#include "rtp_receiver_video_defines.h"
#include "sec_stnd_matrices.h"
#include "trace.h"

namespace lvx_engine {

namespace {
// Turns received parity packets into descriptions of their groups, kept in 16 slots indexed by the
// group number on the wire. SetCurGroupInfo drives this: ReadParity unescapes and decodes the
// packet, SeenBefore filters repeats, RecentlyDescribed stops a group from being described twice,
// and Describe fills the slot and makes it current. GetCurGroupInfo, SetCurGroupValid and Reset
// then work on that current group or its timestamp. The sequence number arithmetic assumes that a
// group's parity packets directly follow its media packets.
constexpr uint8_t kNalTypeMask = 0x1F;
constexpr uint8_t kNalSei = 6;
constexpr uint8_t kStndMaxMatrixUsed = 11;
// NAL header, SEI type, at least one size byte, control word, length field, count.
constexpr uint32_t kMinParityRbsp = 3 + 7;

uint32_t RtpTimestamp(const uint8_t *rtp)
{
  return (static_cast<uint32_t>(rtp[4]) << 24) | (rtp[5] << 16) | (rtp[6] << 8) | rtp[7];
}

uint32_t PopCount(uint32_t v)
{
  uint32_t n = 0;
  // Each round clears the lowest set bit, so 0x0B takes three rounds.
  for (; v != 0; v &= v - 1) {
    ++n;
  }
  return n;
}
}  // namespace

// The fields a parity packet carries behind its data.
struct ForwardErrorCorrectionSEC::ParityFields {
  uint8_t seiType;
  uint8_t control[4];
  uint8_t count;
  int slot;
  uint32_t parityIndex;
  uint32_t skippedBelow;  // lower parity indexes that were not sent
  uint8_t sentParityNum;
  uint8_t codedParityNum;
  int32_t frameEnd;
};

// Signed distance from b to a across the 16-bit wrap: a = 2 and b = 65535 give 3, the reverse
// gives -3. A distance of exactly 32768 is left uncorrected and keeps the sign of the plain
// difference.
int32_t ForwardErrorCorrectionSEC::LVX_V_Base_SystemU16Dif(uint16_t a, uint16_t b)
{
  const int32_t d = static_cast<int32_t>(a) - static_cast<int32_t>(b);
  if (d <= 0) {
    return d < -32768 ? (a + 65536) - b : d;
  }
  return d > 32768 ? d - 65536 : d;
}

int32_t ForwardErrorCorrectionSEC::IncomePktlessthanGroupPkt(uint16_t a, uint16_t b, uint16_t c,
                                                             int32_t &r)
{
  uint32_t distance;
  if (a >= b) {
    // a is numerically larger but lies just before the wrap while b lies just after it, so a is
    // behind. For a = 65530 and b = 3 the gap is 9, hence r = 0 and a return value of 1.
    if (a > 0xF100 && b <= 4094) {
      const uint32_t behind = static_cast<uint16_t>(b - a);
      r = behind < 16 ? 0 : (behind >= 400 ? -2 : -1);
      return 1;
    }
    // Without a wrap the distance is inclusive, so equal numbers count as 1. Across the wrap, in
    // the other branch, it is the plain difference: a = 2 and b = 65530 give 8.
    distance = static_cast<uint32_t>(a - b) + 1;
  } else {
    if (!(a <= 2302 && b >= 63233)) {
      const uint32_t behind = static_cast<uint32_t>(b - a) + 1;
      r = behind <= 14 ? 0 : ((behind == 15 || behind >= 400) ? -2 : -1);
      return 1;
    }
    distance = static_cast<uint16_t>(a - b);
  }
  if (distance <= 14) {
    r = 0;
  } else if (distance == 15 || distance >= 400) {
    r = 2;
  } else {
    // The previous reference can turn "later" into "far": with a = 120 and b = 100, c = 102 lies
    // 18 behind a and r is 2, whereas c = 0 leaves r at 1.
    r = (c != 0 && LVX_V_Base_SystemU16Dif(a, c) > 15) ? 2 : 1;
  }
  return 0;
}

int32_t ForwardErrorCorrectionSEC::ReadParity(const ReceivedPacket &receivedPacket,
                                              ParityFields &fields)
{
  // The buffer starts with a two-byte length in host byte order and the RTP packet follows.
  // SecRtpPayloadOffset rejects lengths above kIpPacketSize, so the unescaped bytes fit into
  // _parityRbsp.
  uint16_t length;
  memcpy(&length, receivedPacket.packet, sizeof(length));
  const uint8_t *rtp = receivedPacket.packet + 2;
  const int32_t offset = SecRtpPayloadOffset(rtp, length);
  if (offset < 0) {
    LVX_TRACE_NUMBERED(0, _id, "SEC_Debug: parity packet %u with a malformed RTP header",
                       receivedPacket.seqNum);
    return 0;
  }
  const uint32_t rbspLength =
      SecEbspToRbsp(_parityRbsp, rtp + offset, length - static_cast<uint32_t>(offset));
  // Without the trailing 0x80, the fields are read from the end.
  if (rbspLength < kMinParityRbsp + 1 || (_parityRbsp[0] & kNalTypeMask) != kNalSei) {
    LVX_TRACE_NUMBERED(0, _id, "SEC_Debug: parity packet %u too short (%u bytes)",
                       receivedPacket.seqNum, rbspLength);
    return 0;
  }
  // Points at the trailing 0x80. Reading backwards avoids decoding the variable SEI size: in a
  // unit of 312 bytes it is byte 311, the count is byte 310 and the control word is bytes 304 to
  // 307.
  const uint8_t *end = _parityRbsp + rbspLength - 1;
  fields.seiType = _parityRbsp[1];
  memcpy(fields.control, end - 7, 4);
  fields.count = end[-1];
  if (fields.seiType != kSecSeiTypeRs && fields.seiType != kSecSeiTypeStnd) {
    LVX_TRACE_NUMBERED(0, _id, "SEC_Debug: the ucSeiPldTyp[%d] is not supported", fields.seiType);
    return 0;
  }
  const bool rs = fields.seiType == kSecSeiTypeRs;
  fields.slot = rs ? fields.control[3] >> 4 : fields.control[0] & 0x0F;
  if (fields.count == 0) {
    if (rs) {
      LVX_TRACE_NUMBERED(0, _id, "SEC_Debug_RS: pktNum[%d] is 0,ucCurGroupNo is %d", fields.count,
                         fields.slot);
    } else {
      LVX_TRACE_NUMBERED(0, _id, "SEC_Debug_STND: pktNum[%d] is 0,ucCurGroupNo is %d", fields.count,
                         fields.slot);
    }
    return 0;
  }
  if (fields.count > kSecRsMaxMediaPackets) {
    LVX_TRACE_NUMBERED(0, _id, "SEC_Debug: pktNum[%d] is larger than EC_RS_MAX_DATA_NUM[%d]",
                       fields.count, kSecRsMaxMediaPackets);
    return 0;
  }
  // RS parity packets are sent without gaps in their index, so none is skipped. A second control
  // byte of 0x43 means 4 coded and 3 sent.
  if (rs) {
    fields.parityIndex = fields.control[2];
    fields.skippedBelow = 0;
    fields.codedParityNum = fields.control[1] >> 4;
    fields.sentParityNum = fields.control[1] & 0x0F;
    fields.frameEnd = (fields.control[3] >> 1) & 1;
    return 1;
  }
  const uint32_t matrix = fields.control[0] >> 4;
  // The limit is inclusive here, giving matrices 0 to 11, the same range GenerateSTNDPacket
  // accepts. The check has to come before the table is indexed.
  if (matrix > kStndMaxMatrixUsed) {
    LVX_TRACE_NUMBERED(0, _id, "SEC_Debug:  ucMatSelect %d >= H264_MAX_NUM_STND_MAT_USED %d",
                       matrix, kStndMaxMatrixUsed + 1);
    return -1;
  }
  const uint32_t mask = (fields.control[2] << 8) | fields.control[3];
  const uint32_t numParity = kSecStndMatrices[matrix].numParity;
  fields.parityIndex = (fields.control[1] >> 3) & 0x0F;
  // Counts the rows before this one that the mask leaves out. With mask 0x0B and index 3, below is
  // 7 and bit 2 is missing, so one is skipped.
  const uint32_t below = (1u << fields.parityIndex) - 1;
  fields.skippedBelow = PopCount(below & ~mask);
  fields.sentParityNum = static_cast<uint8_t>(PopCount(mask & ((1u << numParity) - 1)));
  fields.codedParityNum = fields.sentParityNum;
  fields.frameEnd = fields.control[1] & 1;
  return 1;
}

// Looks a packet up and, if it is new, records it, so it must be called once per packet. Sequence
// numbers wrap, so the timestamp has to match too. When the ring is full, the oldest entry is
// overwritten.
bool ForwardErrorCorrectionSEC::SeenBefore(uint16_t seqNum, uint32_t timestamp)
{
  for (int32_t i = 0; i < _repeatCount; ++i) {
    if (_repeatSeqNums[i] == seqNum && _repeatTimestamps[i] == timestamp) {
      return true;
    }
  }
  _repeatSeqNums[_repeatWrite] = seqNum;
  _repeatTimestamps[_repeatWrite] = timestamp;
  _repeatWrite = (_repeatWrite + 1) % kSecRepeatRingSize;
  if (_repeatCount < kSecRepeatRingSize) {
    ++_repeatCount;
  }
  return false;
}

bool ForwardErrorCorrectionSEC::RecentlyDescribed(int slot, uint32_t timestamp) const
{
  for (int32_t i = 0; i < _describedCount; ++i) {
    // The timestamp tells a further parity packet of the same group from a new group that reuses
    // the slot after the 4-bit number has wrapped.
    if (_describedSlots[i] == slot && _groups[slot].timestamp == timestamp) {
      return true;
    }
  }
  return false;
}

void ForwardErrorCorrectionSEC::Describe(int slot, const ReceivedPacket &receivedPacket,
                                         const ParityFields &fields)
{
  _describedSlots[_describedWrite] = static_cast<int8_t>(slot);
  _describedWrite = (_describedWrite + 1) % kSecGroupSlots;
  if (_describedCount < kSecGroupSlots) {
    ++_describedCount;
  }
  const uint8_t *rtp = receivedPacket.packet + 2;
  const uint32_t timestamp = RtpTimestamp(rtp);

  SecReceiveGroup &group = _groups[slot];
  group.lastParitySeq = receivedPacket.seqNum;
  group.sentParityNum = fields.sentParityNum;
  group.codedParityNum = fields.codedParityNum;
  group.frameEnd = fields.frameEnd;
  // Steps back from the parity packet to the last media packet. With media 100 to 109 and mask
  // 0x0B, rows 0, 1 and 3 have sequence numbers 110, 111 and 112; row 3 gives 112 - 3 - 1 + 1 =
  // 109. The base is then 109 - 10 + 1 = 100, and the casts handle the wrap.
  group.mediaSeqEnd =
      static_cast<uint16_t>(receivedPacket.seqNum - fields.parityIndex - 1 + fields.skippedBelow);
  group.mediaSeqBase = static_cast<uint16_t>(group.mediaSeqEnd - fields.count + 1);
  group.timestamp = timestamp;
  // A slot set to 0 through SetCurGroupValid stays invalid when described again, until Reset puts
  // it back to undecided.
  if (group.valid != 0) {
    group.valid = 1;
  }
  group.described = 1;
  group.active = 1;
  _curGroupNo = slot;
  _curtimeStamp = timestamp;
  // Kept with the marker cleared as the template for SetRtpHeaderToPayload. ReadParity has already
  // made sure that 12 header bytes are there.
  memcpy(_lastParityHeader, rtp, kSecRtpHeaderSize);
  _lastParityHeader[1] &= 0x7F;
  _curGroupParitySeqEnd = static_cast<uint16_t>(group.mediaSeqEnd + group.sentParityNum);
  if (group.frameEnd != 0) {
    _lastFrameMediaSeqEnd = group.mediaSeqEnd;
  }
}

// Media packets pass through with 1 and change nothing. repeated is set for a repeat but not
// cleared otherwise, so the caller must zero it beforehand.
int32_t ForwardErrorCorrectionSEC::SetCurGroupInfo(const ReceivedPacket &receivedPacket,
                                                   int32_t &repeated)
{
  if (receivedPacket.isFec == 0) {
    return 1;
  }
  ParityFields fields{};
  const int32_t read = ReadParity(receivedPacket, fields);
  if (read != 1) {
    return read;
  }
  _lastParityKind = fields.seiType;
  const uint32_t timestamp = RtpTimestamp(receivedPacket.packet + 2);
  if (SeenBefore(receivedPacket.seqNum, timestamp)) {
    repeated = 1;
    LVX_TRACE_NUMBERED(1, _id, "SEC_Debug:repeat pkt,receivedFECPacket->seqNum %d",
                       receivedPacket.seqNum);
    return 1;
  }
  // One parity packet is enough to describe a group, so later ones leave the slot as it is. For
  // RS, one far from the last described sequence number hints that a frame has run through more
  // than 16 groups, which is logged.
  if (RecentlyDescribed(fields.slot, timestamp)) {
    if (fields.seiType == kSecSeiTypeRs) {
      int32_t r = 0;
      IncomePktlessthanGroupPkt(receivedPacket.seqNum, _groups[fields.slot].lastParitySeq, 0, r);
      if (r != 0) {
        LVX_TRACE_NUMBERED(1, _id, "this frame is larger than 16 group");
      }
    }
    return 1;
  }
  Describe(fields.slot, receivedPacket, fields);
  return 1;
}

int32_t ForwardErrorCorrectionSEC::GetCurGroupInfo(uint16_t &mediaSeqBase, uint16_t &mediaSeqEnd,
                                                   uint32_t &timestamp, uint8_t &parityNum,
                                                   int32_t &notFrameEnd) const
{
  // On -1 the output arguments are left untouched. That covers both no group yet and a current
  // group that is undecided or invalid, as after Reset.
  if (_curGroupNo < 0) {
    return -1;
  }
  const SecReceiveGroup &group = _groups[_curGroupNo];
  if (group.valid != 1) {
    LVX_TRACE_NUMBERED(3, _id,
                       "CrossFrameDebug: CurGroupInfo unvalid _curtimeStamp 0x%x _curGroupValid %d "
                       "_curGroupNo %d",
                       _curtimeStamp, group.valid, _curGroupNo);
    return -1;
  }
  mediaSeqBase = group.mediaSeqBase;
  mediaSeqEnd = group.mediaSeqEnd;
  timestamp = _curtimeStamp;
  parityNum = group.sentParityNum;
  notFrameEnd = group.frameEnd == 0 ? 1 : 0;
  return 0;
}

int32_t ForwardErrorCorrectionSEC::SetCurGroupValid(int8_t valid)
{
  if (_curGroupNo < 0) {
    return -1;
  }
  _groups[_curGroupNo].valid = valid;
  return 0;
}

int32_t ForwardErrorCorrectionSEC::SetRtpHeaderToPayload(uint8_t *packet, uint16_t seqNum,
                                                         int32_t marker) const
{
  // Payload type, timestamp and SSRC come from the last parity packet that described a group.
  // Before there is one, the template is all zeros.
  memcpy(packet, _lastParityHeader, kSecRtpHeaderSize);
  packet[1] = static_cast<uint8_t>((packet[1] & 0x7F) | (marker != 0 ? 0x80 : 0));
  packet[2] = static_cast<uint8_t>(seqNum >> 8);
  packet[3] = static_cast<uint8_t>(seqNum);
  return 1;
}

void ForwardErrorCorrectionSEC::Reset()
{
  for (SecReceiveGroup &group : _groups) {
    // Resets the slots that share the current timestamp, that is the groups of the current frame.
    // The current group number and both rings are kept, so packets already recorded still count as
    // repeats.
    if (group.timestamp == _curtimeStamp) {
      group.active = 0;
      group.valid = -1;
      group.described = -1;
    }
  }
}

}  // namespace lvx_engine
