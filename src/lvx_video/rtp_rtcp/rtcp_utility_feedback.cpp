// Transport and payload-specific feedback: NACK, TMMBR/TMMBN, SR request,
// PLI, SLI, RPSI and FIR with their items.
#include <string.h>

#include "rtcp_utility.h"
#include "trace.h"
#include "rtp_utility.h"

namespace lvx_engine {
namespace RTCPUtility {

using ModuleRTPUtility::BufferToUWord16;
using ModuleRTPUtility::BufferToUWord32;

namespace {
// ParseFBCommon tests for this value alone, so every other packet type handed to it is read as
// payload-specific feedback.
const uint8_t PT_RTPFB = 205;
// The 4-octet common header and two 4-octet SSRCs come before the first item.
const size_t kFeedbackItemsStart = 12;
const size_t kRpsiMinSize = 4;
// Two octets for the padding count and payload type, plus the longest bit string that may be
// copied into NativeBitString.
const size_t kRpsiMaxSize = 2 + kRtcpRpsiDataSize;

enum RtpfbFormat { kRtpfbNack = 1, kRtpfbTmmbr = 3, kRtpfbTmmbn = 4, kRtpfbSrReq = 5 };
enum PsfbFormat { kPsfbPli = 1, kPsfbSli = 2, kPsfbRpsi = 3, kPsfbFir = 4 };
}  // namespace

// Picks the record kind and the follow-up state from header.IC, which holds the feedback format in
// these packets. The fields are gathered in locals and committed after all checks, so a false
// return leaves _packet, _state and _ptrRTCPData as they were.
bool RTCPParserV2::ParseFBCommon(const RTCPCommonHeader &header)
{
  if (header.LengthInOctets < kFeedbackItemsStart) {
    LVX_TRACE(kTraceWarning, -1, "INVALID, length %d < 12", header.LengthInOctets);
    return false;
  }
  RTCPPacketFeedback feedback;
  feedback.SenderSSRC = BufferToUWord32(_ptrRTCPData + 4);
  feedback.MediaSSRC = BufferToUWord32(_ptrRTCPData + 8);
  RTCPPacketKind kind = kRtcpNotValidCode;
  // PLI and the SR request carry no items, so they keep this value.
  ParseState state = State_TopLevel;
  if (header.PT == PT_RTPFB) {
    switch (header.IC) {
      case kRtpfbNack:
        kind = kRtcpRtpfbNackCode;
        state = State_RTPFB_NACKItem;
        break;
      case kRtpfbTmmbr:
        kind = kRtcpRtpfbTmmbrCode;
        state = State_RTPFB_TMMBRItem;
        break;
      case kRtpfbTmmbn:
        kind = kRtcpRtpfbTmmbnCode;
        state = State_RTPFB_TMMBNItem;
        break;
      case kRtpfbSrReq:
        kind = kRtcpRtpfbSrReqCode;
        break;
      default:
        break;
    }
  } else {
    switch (header.IC) {
      case kPsfbPli:
        kind = kRtcpPsfbPliCode;
        break;
      case kPsfbSli:
        kind = kRtcpPsfbSliCode;
        state = State_PSFB_SLIItem;
        break;
      case kPsfbRpsi:
        kind = kRtcpPsfbRpsiCode;
        state = State_PSFB_RPSIItem;
        break;
      case kPsfbFir:
        kind = kRtcpPsfbFirCode;
        state = State_PSFB_FIRItem;
        break;
      default:
        break;
    }
  }
  if (kind == kRtcpNotValidCode) {
    LVX_TRACE(kTraceWarning, -1, "INVALID, header.IC %d", header.IC);
    return false;
  }
  // Every feedback record starts with the two SSRCs. The RPSI record shares
  // its kind with its item, so the item fields start cleared, not stale.
  _packet = RTCPPacket();
  memcpy(&_packet, &feedback, sizeof(feedback));
  _packetType = kind;
  _state = state;
  _ptrRTCPData += kFeedbackItemsStart;
  return true;
}

void RTCPParserV2::IterateNACKItem()
{
  // A remainder of 0 to 3 octets holds no whole item, so the list also ends here in the normal
  // case.
  if (BlockLeft() < 4) {
    EndBlockAndIterate();
    return;
  }
  // In the generic NACK format the mask covers the 16 sequence numbers behind PacketID: with
  // PacketID 100, bit 0 stands for 101 and bit 15 for 116.
  _packet.NACKItem.PacketID = BufferToUWord16(_ptrRTCPData);
  _packet.NACKItem.BitMask = BufferToUWord16(_ptrRTCPData + 2);
  _ptrRTCPData += 4;
  _packetType = kRtcpRtpfbNackItemCode;
}

// Bit rate = mantissa << exponent in 32 bits; an exponent of 32 or more gives 0.
void RTCPParserV2::ParseTMMBItem(RTCPPacketRTPFBTMMBRItem &item)
{
  item.SSRC = BufferToUWord32(_ptrRTCPData);
  const uint32_t word = BufferToUWord32(_ptrRTCPData + 4);
  // The word holds 6 bits of exponent, 17 of mantissa and 9 of overhead. Exponent 3 with mantissa
  // 100000 gives 800000 bit/s. Both callers check for 8 octets first.
  const uint32_t exponent = word >> 26;
  const uint32_t mantissa = (word >> 9) & 0x1FFFF;
  // Shifting a 32-bit value by 32 or more is undefined in C++, and the 6-bit exponent can reach
  // 63.
  item.MaxTotalMediaBitRate = exponent < 32 ? mantissa << exponent : 0;
  item.MeasuredOverhead = word & 0x1FF;
  _ptrRTCPData += 8;
}

void RTCPParserV2::IterateTMMBRItem()
{
  if (BlockLeft() < 8) {
    EndBlockAndIterate();
    return;
  }
  ParseTMMBItem(_packet.TMMBRItem);
  _packetType = kRtcpRtpfbTmmbrItemCode;
}

void RTCPParserV2::IterateTMMBNItem()
{
  if (BlockLeft() < 8) {
    EndBlockAndIterate();
    return;
  }
  ParseTMMBItem(_packet.TMMBNItem);
  // The division drops the remainder, so 128500 becomes 128. The TMMBR item stays in bit/s, so the
  // two items differ in unit.
  _packet.TMMBNItem.MaxTotalMediaBitRate /= 1000;  // kbit/s
  _packetType = kRtcpRtpfbTmmbnItemCode;
}

void RTCPParserV2::IterateSLIItem()
{
  if (BlockLeft() < 4) {
    EndBlockAndIterate();
    return;
  }
  const uint32_t word = BufferToUWord32(_ptrRTCPData);
  // The word splits into 13, 13 and 6 bits; the shift by 19 leaves at most 8191.
  _packet.SLIItem.FirstMB = static_cast<uint16_t>(word >> 19);
  _packet.SLIItem.NumberOfMB = static_cast<uint16_t>((word >> 6) & 0x1FFF);
  _packet.SLIItem.PictureId = static_cast<uint8_t>(word & 0x3F);
  _ptrRTCPData += 4;
  _packetType = kRtcpPsfbSliItemCode;
}

// One item fills the rest of the packet: PB, payload type, then the bit string.
void RTCPParserV2::IterateRPSIItem()
{
  const size_t left = BlockLeft();
  // Once the single item is read nothing is left, so the next call ends the block here. The upper
  // limit also bounds the memcpy below.
  if (left < kRpsiMinSize || left > kRpsiMaxSize) {
    EndBlockAndIterate();
    return;
  }
  // With 8 octets left the string has 6, or 48 bits; 4 padding bits leave 44 valid ones.
  const uint8_t paddingBits = _ptrRTCPData[0];
  const size_t stringOctets = left - 2;
  const size_t bits = stringOctets * 8;
  _packet.RPSI.PayloadType = _ptrRTCPData[1];
  memcpy(_packet.RPSI.NativeBitString, _ptrRTCPData + 2, stringOctets);
  // Padding that covers the whole string leaves no valid bit rather than a wrapped count.
  _packet.RPSI.NumberOfValidBits =
      static_cast<uint16_t>(paddingBits < bits ? bits - paddingBits : 0);
  _ptrRTCPData += left;
  _packetType = kRtcpPsfbRpsiCode;
}

void RTCPParserV2::IterateFIRItem()
{
  if (BlockLeft() < 8) {
    EndBlockAndIterate();
    return;
  }
  LVX_TRACE(kTraceWarning, -1, "recv RTCP I Key quest in ParseFIRItem !");
  _packet.FIRItem.SSRC = BufferToUWord32(_ptrRTCPData);
  _packet.FIRItem.CommandSequenceNumber = _ptrRTCPData[4];
  // Octets 5 to 7 of the item are skipped unread.
  _ptrRTCPData += 8;
  _packetType = kRtcpPsfbFirItemCode;
}

}  // namespace RTCPUtility
}  // namespace lvx_engine
