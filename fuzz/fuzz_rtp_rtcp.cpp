// Fuzzes the RTCP readers: any datagram is walked as a compound packet by the size check,
// and every packet it accepts goes to the reader of its type, which must stay inside it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "rtp_hdr.h"

namespace {

void ReadOne(const uint8_t *packet, uint32_t size)
{
  // The reader gets a copy of exactly the packet, so that a read beyond it is caught.
  std::vector<uint8_t> copy(packet, packet + size);
  RtcpHostRecord rec;
  const uint8_t fmt = copy[0] & 0x1F;
  switch (copy[1]) {
    case RTCP_TYPE_SR:
      RtpHdrReadSR(copy.data(), &rec);
      break;
    case RTCP_TYPE_RR:
      RtpHdrReadRR(copy.data(), &rec);
      break;
    case RTCP_TYPE_RTPFB:
      if (fmt == RTCP_FMT_NACK && RtpHdrReadNack(copy.data(), &rec) > (size - 12) / 4) {
        std::abort();
      }
      if (fmt != RTCP_FMT_NACK && RtpHdrReadTmmb(copy.data(), &rec) > (size - 12) / 8) {
        std::abort();
      }
      break;
    case RTCP_TYPE_PSFB:
      if (fmt == RTCP_FMT_FIR) {
        RtpHdrReadFir(copy.data(), &rec);
      } else {
        RtpHdrReadPli(copy.data(), &rec);
      }
      break;
    default:
      RtpHdrReadRtcphdr(copy.data(), &rec);
      break;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  std::vector<uint8_t> datagram(data, data + size);
  uint32_t offset = 0;
  while (offset < datagram.size()) {
    const uint8_t *packet = nullptr;
    const uint32_t n = RtpHdrCheckRtcphdr(datagram.data() + offset,
                                          static_cast<uint32_t>(datagram.size() - offset), &packet);
    if (n == 0) {
      break;
    }
    if (packet != datagram.data() + offset || n > datagram.size() - offset) {
      std::abort();
    }
    ReadOne(packet, n);
    offset += n;
  }
  return 0;
}
