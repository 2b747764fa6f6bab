// Fuzzes the RTP header reader and the extension length: a read header written back
// gives the same 12 bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "rtp_hdr.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  std::vector<uint8_t> packet(data, data + size);
  const uint32_t len = static_cast<uint32_t>(packet.size());
  const uint32_t ext = RtpHdrGetExtLen(packet.empty() ? nullptr : packet.data(), len);
  if (ext != 0 && (len < 16 || ext % 4 != 0 || ext > 4 + 4 * 65535)) {
    std::abort();
  }
  if (len < RTP_HDR_SIZE) {
    return 0;
  }
  RtpHostHdr host;
  RtpHdrReadRtphdr(packet.data(), &host);
  uint8_t back[RTP_HDR_SIZE];
  RtpHdrWriteRtphdr(back, &host);
  if (std::memcmp(back, packet.data(), RTP_HDR_SIZE) != 0) {
    std::abort();
  }
  return 0;
}
