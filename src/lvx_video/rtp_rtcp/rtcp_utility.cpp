/*
 * Drives the walk over a datagram as a state machine. The constructor checks the first header
 * once. Begin then rewinds to the start, and each Iterate call runs the handler for the current
 * state, which reports its find through _packetType and _packet. Between packets, IterateTopLevel
 * picks a parse method by packet type and skips to the block end when it declines. Callers loop
 * until kRtcpNotValidCode comes back.
 */
#include "rtcp_utility.h"

#include "trace.h"

namespace lvx_engine {
namespace RTCPUtility {

namespace {
// IterateTopLevel hands this type to ParseH261FIR.
const uint8_t PT_IJ = 192;
const uint8_t PT_SR = 200;
const uint8_t PT_RR = 201;
const uint8_t PT_SDES = 202;
const uint8_t PT_BYE = 203;
const uint8_t PT_APP = 204;
const uint8_t PT_RTPFB = 205;
const uint8_t PT_PSFB = 206;
const uint8_t PT_XR = 207;
}  // namespace

bool RTCPParseCommonHeader(const uint8_t *ptr, const uint8_t *end, RTCPCommonHeader &header)
{
  if (end - ptr < 4) {
    return false;
  }
  // A first octet of 0x81 gives version 2, no padding and a count of 1.
  header.V = ptr[0] >> 6;
  header.P = (ptr[0] & 0x20) != 0;
  header.IC = ptr[0] & 0x1F;
  header.PT = ptr[1];
  // Kept in 16 bits: a length field with its low 14 bits set comes out as 0.
  const uint32_t words = ((static_cast<uint32_t>(ptr[2]) << 8) | ptr[3]) + 1;
  header.LengthInOctets = static_cast<uint16_t>(words * 4);
  // A zero length must fail here, or IterateTopLevel could skip a packet without moving forward
  // and loop forever.
  return header.V == 2 && header.LengthInOctets != 0;
}

RTCPParserV2::RTCPParserV2(const uint8_t *rtcpData, uint32_t rtcpDataLength,
                           int32_t allowNonCompound)
    : _ptrRTCPDataBegin(rtcpData),
      _ptrRTCPDataEnd(rtcpData != nullptr ? rtcpData + rtcpDataLength : nullptr),
      _RTCPAllowNonCompound(allowNonCompound != 0),
      _validPacket(false),
      _ptrRTCPData(rtcpData),
      _ptrRTCPBlockEnd(nullptr),
      _state(State_TopLevel),
      _numberOfBlocks(0),
      _numberOfBlocksHalf(0),
      _packetType(kRtcpNotValidCode),
      _packet()
{
  Validate();
}

// Looks at the first header only. Whether a packet fits in the buffer, the first one included, is
// checked later in IterateTopLevel.
void RTCPParserV2::Validate()
{
  if (_ptrRTCPData == nullptr) {
    LVX_TRACE(kTraceWarning, -1, "INVALID, _ptrRTCPData == NULL");
    return;
  }
  RTCPCommonHeader header;
  const bool success = RTCPParseCommonHeader(_ptrRTCPDataBegin, _ptrRTCPDataEnd, header);
  if (!success) {
    LVX_TRACE(kTraceWarning, -1, "INVALID, success == 0");
    return;
  }
  if (!_RTCPAllowNonCompound && header.PT != PT_SR && header.PT != PT_RR) {
    LVX_TRACE(kTraceWarning, -1, "INVALID, header.PT:%d != PT_SR:%d && != PT_RR:%d", header.PT,
              PT_SR, PT_RR);
    return;
  }
  _validPacket = true;
}

bool RTCPParserV2::IsValid() const
{
  return _validPacket;
}

RTCPPacketKind RTCPParserV2::Begin()
{
  // A restart reads from the first header, whatever packet was open.
  _ptrRTCPData = _ptrRTCPDataBegin;
  _state = State_TopLevel;
  return Iterate();
}

RTCPPacketKind RTCPParserV2::Iterate()
{
  // Cleared first, so a handler that finds nothing more makes this call return kRtcpNotValidCode.
  _packetType = kRtcpNotValidCode;
  if (!IsValid()) {
    return kRtcpNotValidCode;
  }
  switch (_state) {
    case State_TopLevel:
      IterateTopLevel();
      break;
    case State_ReportBlockItem:
      IterateReportBlockItem();
      break;
    case State_ExtendedReportBlockItem:
      IterateExtendedReportBlockItem();
      break;
    case State_SDESChunk:
      IterateSDESChunk();
      break;
    case State_BYEItem:
      IterateBYEItem();
      break;
    case State_RTPFB_NACKItem:
      IterateNACKItem();
      break;
    case State_RTPFB_TMMBRItem:
      IterateTMMBRItem();
      break;
    case State_RTPFB_TMMBNItem:
      IterateTMMBNItem();
      break;
    case State_PSFB_SLIItem:
      IterateSLIItem();
      break;
    case State_PSFB_RPSIItem:
      IterateRPSIItem();
      break;
    case State_PSFB_FIRItem:
      IterateFIRItem();
      break;
    case State_AppItem:
      IterateAPPItem();
      break;
  }
  return _packetType;
}

RTCPPacketKind RTCPParserV2::PacketType() const
{
  return _packetType;
}

// The record is a union, so read only the member that matches PacketType(). The next Iterate may
// overwrite it.
const RTCPPacket &RTCPParserV2::Packet() const
{
  return _packet;
}

int32_t RTCPParserV2::LengthLeft() const
{
  return static_cast<int32_t>(_ptrRTCPDataEnd - _ptrRTCPData);
}

// Needs a block end set by IterateTopLevel and a read position not past it, as a negative
// difference would turn into a huge size.
size_t RTCPParserV2::BlockLeft() const
{
  return static_cast<size_t>(_ptrRTCPBlockEnd - _ptrRTCPData);
}

void RTCPParserV2::EndCurrentBlock()
{
  // Jumps to the length the header declared, so octets left unread in the packet are passed over.
  _ptrRTCPData = _ptrRTCPBlockEnd;
  _state = State_TopLevel;
}

void RTCPParserV2::EndBlockAndIterate()
{
  EndCurrentBlock();
  IterateTopLevel();
}

void RTCPParserV2::IterateTopLevel()
{
  for (;;) {
    RTCPCommonHeader header;
    if (!RTCPParseCommonHeader(_ptrRTCPData, _ptrRTCPDataEnd, header)) {
      return;
    }
    // A length field of 6 means 7 words, or 28 octets. With 20 left the walk stops here, and
    // LengthLeft still reports those 20.
    if (header.LengthInOctets > _ptrRTCPDataEnd - _ptrRTCPData) {
      return;
    }
    // Set before any parse method runs, because BlockLeft and the skip at the bottom of the loop
    // depend on it.
    _ptrRTCPBlockEnd = _ptrRTCPData + header.LengthInOctets;
    bool parsed = false;
    switch (header.PT) {
      case PT_IJ:
        parsed = ParseH261FIR(header);
        break;
      case PT_SR:
        // A short SR or RR stops the reading: the read position stays on it.
        if (!ParseSR(header)) {
          return;
        }
        parsed = true;
        break;
      case PT_RR:
        if (!ParseRR(header)) {
          return;
        }
        parsed = true;
        break;
      case PT_SDES:
        parsed = ParseSDES(header);
        break;
      case PT_BYE:
        parsed = ParseBYE(header);
        break;
      case PT_APP:
        parsed = ParseAPP(header);
        break;
      case PT_RTPFB:
      case PT_PSFB:
        parsed = ParseFBCommon(header);
        if (!parsed) {
          LVX_TRACE(kTraceError, -1, "ParseFBCommon Packet fail!");
        }
        break;
      case PT_XR:
        parsed = ParseXR(header);
        if (!parsed) {
          LVX_TRACE(kTraceError, -1, "Parse XR Packet fail!");
        }
        break;
      // An unknown type leaves parsed false and is skipped by its length, so later packets are
      // still read.
      default:
        break;
    }
    if (parsed) {
      return;
    }
    EndCurrentBlock();
  }
}

}  // namespace RTCPUtility
}  // namespace lvx_engine
