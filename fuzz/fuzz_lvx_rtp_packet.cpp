// The video engine's RTP header parser on arbitrary packets, then its H.264
// payload parser on what the header leaves.
#include <stdint.h>
#include <string.h>

#include <vector>

#include "rtp_utility.h"

using namespace lvx_engine;
using namespace lvx_engine::ModuleRTPUtility;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  if (size < 1) {
    return 0;
  }
  // The first byte picks the expected orientation element id.
  const uint8_t cvoId = data[0] & 0x0F;
  // An exact-size copy, so that any read past the packet is caught.
  std::vector<uint8_t> packet(data + 1, data + size);
  LvxRTPHeader header;
  memset(&header, 0, sizeof(header));
  if (!RTPHeaderParser(packet.data(), static_cast<uint32_t>(packet.size())).Parse(header, cvoId)) {
    return 0;
  }
  const size_t headerLength = header.header.headerLength;
  const size_t padding = header.header.paddingLength;
  if (headerLength + padding > packet.size()) {
    return 0;
  }
  const size_t payloadLength = packet.size() - headerLength - padding;
  std::vector<uint8_t> payload(packet.begin() + headerLength,
                               packet.begin() + headerLength + payloadLength);
  RTPPayload parsed;
  RTPPayloadParser parser(kRtpH264Video, payload.data(), static_cast<uint16_t>(payload.size()), 0);
  if (parser.Parse(parsed) && parsed.H264.hasData) {
    // Every unit a STAP-A reports lies inside the payload.
    const uint8_t *end = payload.data() + payload.size();
    for (uint8_t i = 0; parsed.H264.nalType == 24 && i < parsed.H264.nalCount; ++i) {
      const uint8_t *unit = parsed.H264.data + parsed.H264.nalOffsets[i];
      if (unit + parsed.H264.nalSizes[i] > end) {
        __builtin_trap();
      }
    }
  }
  return 0;
}
