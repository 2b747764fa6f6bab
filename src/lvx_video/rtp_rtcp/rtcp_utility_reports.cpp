// Report packets: SR and RR with their blocks, SDES, BYE, APP, XR and the
// H.261 intra request.
#include <string.h>

#include "rtcp_utility.h"
#include "trace.h"
#include "rtp_utility.h"

namespace lvx_engine {
namespace RTCPUtility {

using ModuleRTPUtility::BufferToUWord16;
using ModuleRTPUtility::BufferToUWord32;

namespace {
// Six 32-bit words, all of them read by ParseReportBlockItem.
const size_t kReportBlockSize = 24;
// The 4-octet common header, the sender's SSRC and five 32-bit words of sender information.
const size_t kSenderInfoEnd = 28;
const uint8_t kCNameTag = 1;
const uint8_t kXrVoipMetricBlockType = 7;
// Counted in 32-bit words behind the block header: 8 words are the 32 octets of
// kXrVoipMetricBodySize.
const uint16_t kXrVoipMetricBlockLength = 8;
const size_t kXrVoipMetricBodySize = 32;
const size_t kAppDataStart = 12;

// Accepts ASCII from the space up to '{' without the percent sign and the backslash. A zero octet
// is refused too, so an accepted CNAME has no terminator inside its text.
bool IsCNameCharacter(uint8_t c)
{
  return c >= 0x20 && c <= 0x7B && c != '%' && c != '\\';
}
}  // namespace

bool RTCPParserV2::ParseH261FIR(const RTCPCommonHeader &header)
{
  LVX_TRACE(kTraceWarning, -1, "Incoming Rtcp FIR Packet!");
  if (header.LengthInOctets < 8) {
    LVX_TRACE(kTraceError, -1, "parse FIR Packet fail!");
    return false;
  }
  _packetType = kRtcpH261FirCode;
  _packet.H261FIR.SSRC = BufferToUWord32(_ptrRTCPData + 4);
  _ptrRTCPData += 8;
  return true;
}

bool RTCPParserV2::ParseSR(const RTCPCommonHeader &header)
{
  _numberOfBlocks = header.IC;
  // Integer division gives the odd block to the standard ones: with 5 blocks this is 2, leaving 3
  // standard and 2 extended.
  _numberOfBlocksHalf = header.IC / 2;
  if (header.LengthInOctets < kSenderInfoEnd) {
    LVX_TRACE(kTraceWarning, -1, "INVALID, length %d < 28", header.LengthInOctets);
    LVX_TRACE(kTraceError, -1, "ParseSR Packet fail!");
    return false;
  }
  const uint8_t *ptr = _ptrRTCPData;
  _packetType = kRtcpSrCode;
  _packet.SR.SenderSSRC = BufferToUWord32(ptr + 4);
  _packet.SR.NTPMostSignificant = BufferToUWord32(ptr + 8);
  _packet.SR.NTPLeastSignificant = BufferToUWord32(ptr + 12);
  _packet.SR.RTPTimestamp = BufferToUWord32(ptr + 16);
  _packet.SR.SenderPacketCount = BufferToUWord32(ptr + 20);
  _packet.SR.SenderOctetCount = BufferToUWord32(ptr + 24);
  _packet.SR.NumberOfReportBlocks = _numberOfBlocks;
  // Without report blocks the rest of the packet is skipped at once and _state stays unchanged.
  // ParseRR instead enters the block state even for a count of 0 and lets IterateReportBlockItem
  // end the block.
  if (_numberOfBlocks != 0) {
    _ptrRTCPData += kSenderInfoEnd;
    _state = State_ReportBlockItem;
  } else {
    _ptrRTCPData = _ptrRTCPBlockEnd;
  }
  return true;
}

bool RTCPParserV2::ParseRR(const RTCPCommonHeader &header)
{
  _numberOfBlocks = header.IC;
  _numberOfBlocksHalf = header.IC / 2;
  if (header.LengthInOctets < 8) {
    LVX_TRACE(kTraceWarning, -1, "INVALID, length %d < 8", header.LengthInOctets);
    LVX_TRACE(kTraceError, -1, "ParseRR Packet fail!");
    return false;
  }
  _packetType = kRtcpRrCode;
  _packet.RR.SenderSSRC = BufferToUWord32(_ptrRTCPData + 4);
  _packet.RR.NumberOfReportBlocks = _numberOfBlocks;
  _ptrRTCPData += 8;
  _state = State_ReportBlockItem;
  return true;
}

// Of n blocks the first n - n/2 are standard ones, the rest the engine's own.
void RTCPParserV2::IterateReportBlockItem()
{
  if (BlockLeft() < kReportBlockSize || _numberOfBlocks == 0) {
    EndBlockAndIterate();
    return;
  }
  ParseReportBlockItem();
  --_numberOfBlocks;
  // With 5 blocks the count runs 4, 3, 2 and then equals the half. With 1 block it drops to 0,
  // which is also the half, and the extended state ends the block on its next call.
  if (_numberOfBlocks == _numberOfBlocksHalf) {
    _state = State_ExtendedReportBlockItem;
  }
}

void RTCPParserV2::ParseReportBlockItem()
{
  const uint8_t *ptr = _ptrRTCPData;
  RTCPPacketReportBlockItem &item = _packet.ReportBlockItem;
  item.SSRC = BufferToUWord32(ptr);
  item.FractionLost = ptr[4];
  // The word read here starts with the fraction-lost octet, which the mask removes: 0x0A000102
  // gives a fraction of 10 and a loss count of 258.
  item.CumulativeNumOfPacketsLost = BufferToUWord32(ptr + 4) & 0x00FFFFFF;
  item.ExtendedHighestSequenceNumber = BufferToUWord32(ptr + 8);
  item.Jitter = BufferToUWord32(ptr + 12);
  item.LastSR = BufferToUWord32(ptr + 16);
  item.DelayLastSR = BufferToUWord32(ptr + 20);
  _ptrRTCPData += kReportBlockSize;
  _packetType = kRtcpReportBlockItemCode;
}

void RTCPParserV2::IterateExtendedReportBlockItem()
{
  // The item parser reads up to ptr[7] without a check of its own, so this size must not drop
  // below 8.
  if (BlockLeft() < RTCP_EXTENDED_BLOCK_ITEM_SIZE || _numberOfBlocks == 0) {
    EndBlockAndIterate();
    return;
  }
  ParseExtendedReportBlockItem();
  --_numberOfBlocks;
  if (_numberOfBlocks == 0) {
    // The report ends behind its last block.
    _state = State_TopLevel;
  }
}

void RTCPParserV2::ParseExtendedReportBlockItem()
{
  const uint8_t *ptr = _ptrRTCPData;
  RTCPPacketExtendedReportBlockItem &item = _packet.ExtendedReportBlockItem;
  item.SSRC = BufferToUWord32(ptr);
  item.ResidualPacketLoss = ptr[4];
  // Six bits of loss count, then ten bits of bit rate: 0x0C64 gives 3 packets and a rate of 100.
  const uint16_t lossAndRate = BufferToUWord16(ptr + 5);
  item.PacketsLostWithinOneFrame = lossAndRate >> 10;
  item.ReceivedBitrate = lossAndRate & 0x03FF;
  item.ResidualFrameLoss = ptr[7];
  _ptrRTCPData += RTCP_EXTENDED_BLOCK_ITEM_SIZE;
  _packetType = kRtcpExtendedReportBlockItemCode;
}

bool RTCPParserV2::ParseSDES(const RTCPCommonHeader &header)
{
  _numberOfBlocks = header.IC;
  if (header.LengthInOctets < 8) {
    LVX_TRACE(kTraceWarning, -1, "INVALID, length %d < 8", header.LengthInOctets);
    LVX_TRACE(kTraceError, -1, "ParseSDES Packet fail!");
    return false;
  }
  // Steps over the common header only. The SSRCs belong to the chunks and are read by
  // IterateSDESChunk.
  _ptrRTCPData += 4;
  _state = State_SDESChunk;
  _packetType = kRtcpSdesCode;
  return true;
}

// Hands out one chunk with a CNAME per call and passes over chunks without one inside the loop.
// _numberOfBlocks therefore drops once per call, not per chunk skipped; the octets left bound the
// loop, as every turn consumes at least the SSRC.
void RTCPParserV2::IterateSDESChunk()
{
  if (_numberOfBlocks == 0) {
    EndBlockAndIterate();
    return;
  }
  --_numberOfBlocks;
  while (BlockLeft() >= 4) {
    // Stored before it is known whether the chunk has a CNAME; the SSRC of the next chunk
    // overwrites it if not.
    _packet.CName.SenderSSRC = BufferToUWord32(_ptrRTCPData);
    _ptrRTCPData += 4;
    if (ParseSDESItem()) {
      _packetType = kRtcpSdesChunkCode;
      return;
    }
  }
  EndBlockAndIterate();
}

// Scans one chunk's items up to its end tag; true when it held a CNAME.
bool RTCPParserV2::ParseSDESItem()
{
  bool foundCName = false;
  size_t itemOctetsRead = 0;
  while (BlockLeft() > 0) {
    const uint8_t tag = *_ptrRTCPData++;
    ++itemOctetsRead;
    if (tag == 0) {
      // The chunk is padded to a 32-bit boundary (its SSRC is one word).
      const size_t padding = (4 - itemOctetsRead % 4) % 4;
      // With a CNAME of 4 characters the tag, length, text and end tag make 7 octets, so 1 octet
      // of padding is skipped; with 5 characters they make 8 and none is. The skip is cut to the
      // octets left.
      _ptrRTCPData += padding < BlockLeft() ? padding : BlockLeft();
      return foundCName;
    }
    if (BlockLeft() == 0) {
      break;
    }
    const uint8_t length = *_ptrRTCPData++;
    ++itemOctetsRead;
    if (tag == kCNameTag) {
      // ParseCName checks and copies but does not advance; the step over the text is shared with
      // the other tags below.
      if (!ParseCName(length)) {
        EndCurrentBlock();
        return false;
      }
      foundCName = true;
    }
    // ParseCName has already ruled this out for a CNAME, so the check serves the tags whose text
    // is skipped.
    if (length > BlockLeft()) {
      break;
    }
    _ptrRTCPData += length;
    itemOctetsRead += length;
  }
  // Reached when the packet ends before the end tag. The chunk then counts as having no CNAME,
  // even if one was copied.
  EndCurrentBlock();
  return false;
}

bool RTCPParserV2::ParseCName(uint8_t length)
{
  // The text needs at least one more octet of the packet behind it.
  if (static_cast<size_t>(length) + 1 > BlockLeft()) {
    return false;
  }
  // The whole text is checked before the copy, so a refused name leaves the previous CName text
  // and length in place.
  for (uint8_t i = 0; i < length; ++i) {
    if (!IsCNameCharacter(_ptrRTCPData[i])) {
      return false;
    }
  }
  memcpy(_packet.CName.CName, _ptrRTCPData, length);
  // A length of 255 puts the terminator at index 255, so the buffer needs 256 octets.
  _packet.CName.CName[length] = '\0';
  _packet.CName.CNameLength = length;
  return true;
}

bool RTCPParserV2::ParseBYE(const RTCPCommonHeader &header)
{
  // A BYE may list no source at all, but the record needs one SSRC, so a count of 0 is refused.
  if (header.IC == 0 || header.LengthInOctets < 8) {
    LVX_TRACE(kTraceError, -1, "ParseBYE Packet fail!");
    return false;
  }
  _packetType = kRtcpByeCode;
  _packet.BYE.SenderSSRC = BufferToUWord32(_ptrRTCPData + 4);
  const size_t ssrcOctets = static_cast<size_t>(header.IC) * 4;
  // A count of 3 moves 4 + 12 octets. If the packet is too short for its count, only the common
  // header is passed. The SSRCs behind the first are skipped without being reported.
  _ptrRTCPData += 4 + (ssrcOctets <= BlockLeft() - 4 ? ssrcOctets : 0);
  _numberOfBlocks = 0;
  _state = State_BYEItem;
  return true;
}

void RTCPParserV2::IterateBYEItem()
{
  // Nothing of a BYE is handed out after its first record; this state just passes what remains,
  // such as a reason text.
  EndBlockAndIterate();
}

bool RTCPParserV2::ParseAPP(const RTCPCommonHeader &header)
{
  if (header.LengthInOctets < kAppDataStart) {
    LVX_TRACE(kTraceWarning, -1, "INVALID, length %d < 12", header.LengthInOctets);
    LVX_TRACE(kTraceError, -1, "ParseAPP Packet fail!");
    return false;
  }
  LVX_TRACE(kTraceDebug, -1, "ParseAPP  senderSSRC:%u!", BufferToUWord32(_ptrRTCPData + 4));
  _packetType = kRtcpAppCode;
  // For APP packets the count field of the common header carries the subtype.
  _packet.APP.SubType = header.IC;
  _packet.APP.Name = BufferToUWord32(_ptrRTCPData + 8);
  _ptrRTCPData += kAppDataStart;
  _state = State_AppItem;
  return true;
}

// Application data in pieces of at most 128 octets; a tail of 1 to 3 is dropped.
void RTCPParserV2::IterateAPPItem()
{
  const size_t left = BlockLeft();
  if (left < 4) {
    EndBlockAndIterate();
    return;
  }
  // For 300 octets successive calls hand out 128, 128 and 44. The state is not changed, so each
  // call takes the next piece until fewer than 4 octets are left.
  const size_t size = left < kRtcpAppDataSize ? left : kRtcpAppDataSize;
  memcpy(_packet.APPData.Data, _ptrRTCPData, size);
  _packet.APPData.Size = static_cast<uint16_t>(size);
  _ptrRTCPData += size;
  _packetType = kRtcpAppItemCode;
}

// Only a VoIP-metrics block first in the packet is read; reading goes on
// directly behind it.
bool RTCPParserV2::ParseXR(const RTCPCommonHeader &header)
{
  if (header.LengthInOctets < 8) {
    LVX_TRACE(kTraceWarning, -1, "INVALID, length %d < 8", header.LengthInOctets);
    return false;
  }
  // From here on a false return leaves _ptrRTCPData inside the packet, 8 or 12 octets past its
  // start, so the caller cannot take it for the packet's beginning.
  _ptrRTCPData += 8;  // the originator SSRC is not handed out
  if (BlockLeft() < 4) {
    LVX_TRACE(kTraceWarning, -1, "INVALID, length %d < 4", static_cast<int>(BlockLeft()));
    return false;
  }
  const uint8_t blockType = _ptrRTCPData[0];
  if (blockType != kXrVoipMetricBlockType || _ptrRTCPData[1] != 0) {
    LVX_TRACE(kTraceWarning, -1, "INVALID, blockType %d", blockType);
    return false;
  }
  const uint16_t blockLength = BufferToUWord16(_ptrRTCPData + 2);
  // The body parser reads fixed offsets, so no other length is accepted.
  if (blockLength != kXrVoipMetricBlockLength) {
    LVX_TRACE(kTraceWarning, -1, "INVALID, blockLength %d != 8", blockLength);
    return false;
  }
  _ptrRTCPData += 4;
  if (BlockLeft() < kXrVoipMetricBodySize) {
    LVX_TRACE(kTraceWarning, -1, "INVALID, length %d < 32", static_cast<int>(BlockLeft()));
    return false;
  }
  ParseXRVOIPMetricItem();
  return true;
}

// Reads 32 octets at fixed offsets with no check of its own; ParseXR has made sure they are there.
// _state is not changed, as there are no further items to iterate.
void RTCPParserV2::ParseXRVOIPMetricItem()
{
  const uint8_t *ptr = _ptrRTCPData;
  RTCPPacketXRVOIPMetricItem &item = _packet.XRVOIPMetricItem;
  item.SSRC = BufferToUWord32(ptr);
  item.lossRate = ptr[4];
  item.discardRate = ptr[5];
  item.burstDensity = ptr[6];
  item.gapDensity = ptr[7];
  item.burstDuration = BufferToUWord16(ptr + 8);
  item.gapDuration = BufferToUWord16(ptr + 10);
  item.roundTripDelay = BufferToUWord16(ptr + 12);
  item.endSystemDelay = BufferToUWord16(ptr + 14);
  item.signalLevel = ptr[16];
  item.noiseLevel = ptr[17];
  item.RERL = ptr[18];
  item.Gmin = ptr[19];
  item.Rfactor = ptr[20];
  item.extRfactor = ptr[21];
  item.MOSLQ = ptr[22];
  item.MOSCQ = ptr[23];
  item.RXconfig = ptr[24];
  // ptr[25] is reserved.
  item.JBnominal = BufferToUWord16(ptr + 26);
  item.JBmax = BufferToUWord16(ptr + 28);
  item.JBabsMax = BufferToUWord16(ptr + 30);
  _ptrRTCPData += kXrVoipMetricBodySize;
  _packetType = kRtcpXrVoipMetricCode;
}

}  // namespace RTCPUtility
}  // namespace lvx_engine
