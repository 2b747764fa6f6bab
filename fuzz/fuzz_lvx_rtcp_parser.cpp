// The video engine's RTCP reader on arbitrary datagrams: every record it hands
// out stays within the datagram and its own buffers, and the walk ends.
#include <stdint.h>
#include <string.h>

#include <vector>

#include "rtcp_utility.h"

using namespace lvx_engine::RTCPUtility;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  if (size < 1) {
    return 0;
  }
  // The first byte picks whether the datagram may start with any packet.
  const int32_t allowNonCompound = data[0] & 1;
  // An exact-size copy, so that any read past the datagram is caught.
  std::vector<uint8_t> datagram(data + 1, data + size);
  RTCPParserV2 parser(datagram.data(), static_cast<uint32_t>(datagram.size()), allowNonCompound);
  if (!parser.IsValid()) {
    return 0;
  }
  // Every record consumes at least four octets, so the walk is bounded.
  size_t records = 0;
  for (RTCPPacketKind kind = parser.Begin(); kind != kRtcpNotValidCode; kind = parser.Iterate()) {
    const RTCPPacket &packet = parser.Packet();
    const int32_t left = parser.LengthLeft();
    if (left < 0 || static_cast<size_t>(left) > datagram.size() || ++records > datagram.size()) {
      __builtin_trap();
    }
    if (kind == kRtcpAppItemCode && packet.APPData.Size > kRtcpAppDataSize) {
      __builtin_trap();
    }
    if (kind == kRtcpPsfbRpsiCode && packet.RPSI.NumberOfValidBits > kRtcpRpsiDataSize * 8) {
      __builtin_trap();
    }
    if (kind == kRtcpSdesChunkCode && memchr(packet.CName.CName, '%', packet.CName.CNameLength)) {
      __builtin_trap();
    }
  }
  return 0;
}
