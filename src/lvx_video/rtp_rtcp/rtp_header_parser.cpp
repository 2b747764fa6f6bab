/*
 * Reads the RTP header of one packet into an LvxRTPHeader: the fixed 12 octets, the CSRC list and,
 * if present, the header extension. Parse checks the length before each part and stops with false
 * at the first one that does not fit, so fields filled up to then stay written. From a
 * one-byte-element extension, ParseCVO takes the video orientation element whose id the caller
 * passes in. The parser keeps pointers into the caller's buffer, which must outlive it.
 */
#include "trace.h"
#include "rtp_utility.h"

namespace lvx_engine {
namespace ModuleRTPUtility {

namespace {
const uint16_t kOneByteExtensionProfile = 0xBEDE;
const int kFixedHeaderLength = 12;
}  // namespace

RTPHeaderParser::RTPHeaderParser(const uint8_t *rtpData, uint32_t rtpDataLength)
    : _ptrRTPDataBegin(rtpData),
      _ptrRTPDataEnd(rtpData != nullptr ? rtpData + rtpDataLength : nullptr)
{
}

bool RTPHeaderParser::Parse(LvxRTPHeader &parsedPacket, uint8_t cvoId) const
{
  // Null data gave a null end pointer in the constructor, so the difference is 0 here.
  const int length = static_cast<int>(_ptrRTPDataEnd - _ptrRTPDataBegin);
  if (_ptrRTPDataBegin == nullptr || length < kFixedHeaderLength) {
    LVX_TRACE(kTraceError, -1, "length:%d < 12", length);
    return false;
  }
  const uint8_t *ptr = _ptrRTPDataBegin;
  const uint8_t version = ptr[0] >> 6;
  if (version != 2) {
    LVX_TRACE(kTraceError, -1, "V:%d != 2", version);
    return false;
  }
  const bool padding = (ptr[0] & 0x20) != 0;
  const bool extension = (ptr[0] & 0x10) != 0;
  const uint8_t cc = ptr[0] & 0x0F;
  const int csrcOctets = 4 * cc;
  // The four-bit count allows 15 CSRCs, or 60 octets; this check comes before the loop that reads
  // them.
  if (kFixedHeaderLength + csrcOctets > length) {
    LVX_TRACE(kTraceError, -1, "(ptr:0x%x + CSRCocts:%d) > _ptrRTPDataEnd:0x%x",
              static_cast<unsigned>(reinterpret_cast<uintptr_t>(ptr + kFixedHeaderLength)),
              csrcOctets, static_cast<unsigned>(reinterpret_cast<uintptr_t>(_ptrRTPDataEnd)));
    return false;
  }

  RTPHeader &header = parsedPacket.header;
  header.markerBit = (ptr[1] & 0x80) != 0 ? 1 : 0;
  header.payloadType = ptr[1] & 0x7F;
  header.sequenceNumber = BufferToUWord16(ptr + 2);
  header.timestamp = BufferToUWord32(ptr + 4);
  header.ssrc = BufferToUWord32(ptr + 8);
  header.numCSRCs = cc;
  // RTP puts the padding count in the packet's last octet, which counts itself.
  header.paddingLength = padding ? _ptrRTPDataEnd[-1] : 0;
  ptr += kFixedHeaderLength;
  for (uint8_t i = 0; i < cc; ++i, ptr += 4) {
    header.arrOfCSRCs[i] = BufferToUWord32(ptr);
  }
  header.headerLength = static_cast<uint16_t>(kFixedHeaderLength + csrcOctets);
  parsedPacket.type.Audio.numEnergy = cc;
  // Without an extension, orientation, extensionLength and setExtentBit are not written and keep
  // what the caller put there.
  if (!extension) {
    return true;
  }

  const int remain = static_cast<int>(_ptrRTPDataEnd - ptr);
  if (remain < 4) {
    LVX_TRACE(kTraceError, -1, "remain: %d < 4", remain);
    return false;
  }
  header.headerLength = static_cast<uint16_t>(header.headerLength + 4);
  const uint16_t profile = BufferToUWord16(ptr);
  // The length field counts 32-bit words and leaves out the 4 octets of the extension header: a
  // value of 2 means 8 octets.
  const int extLength = 4 * BufferToUWord16(ptr + 2);
  if (remain < 4 + extLength) {
    LVX_TRACE(kTraceError, -1, "remain:%d < (4 + XLen:%d)", remain, extLength);
    return false;
  }
  // Marks that no orientation was found; a real one lies between 0 and 3.
  header.orientation = 255;
  if (profile == kOneByteExtensionProfile && extLength != 0) {
    ParseCVO(ptr + 4, ptr + 4 + extLength, cvoId, header);
  }
  header.extensionLength = static_cast<uint8_t>(extLength);
  header.setExtentBit = 1;
  header.headerLength = static_cast<uint16_t>(header.headerLength + extLength);
  return true;
}

// Walks the one-byte elements; a matching header as the block's last byte has
// no data byte to read and ends the walk.
void RTPHeaderParser::ParseCVO(const uint8_t *ptr, const uint8_t *end, uint8_t cvoId,
                               RTPHeader &header) const
{
  while (ptr < end) {
    const uint8_t id = *ptr >> 4;
    // The low four bits hold the length minus one, so 0x40 is id 4 with one data octet.
    const int dataLength = (*ptr & 0x0F) + 1;
    if (id == cvoId) {
      if (ptr + 1 < end) {
        // A data octet of 0x0D gives camera 1, flip 1 and orientation 1.
        header.cvoCamera = (ptr[1] >> 3) & 0x01;
        header.cvoFlip = (ptr[1] >> 2) & 0x01;
        header.orientation = ptr[1] & 0x03;
      }
      return;
    }
    ptr += 1 + dataLength;
  }
}

}  // namespace ModuleRTPUtility
}  // namespace lvx_engine
