// The RTP/RTCP module's packet entry on arbitrary datagrams, as RTP or RTCP
// and in each retransmission mode, and the restore of a retransmission
// packet: nothing is read outside the datagram or written outside the restore
// buffer.
#include <stdint.h>
#include <string.h>

#include <vector>

#include "module_rtp_rtcp_impl.h"
#include "rtp_utility.h"

using namespace lvx_engine;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  // One module for the run, as a channel keeps its module for a call.
  static ModuleRtpRtcpImpl *module = [] {
    ModuleRtpRtcpImpl *m = new ModuleRtpRtcpImpl(1, 0, 1);
    m->SetRTCPStatus(kRtcpCompound);
    m->SetRtxPayLoadTpye(97);
    return m;
  }();
  // The first byte chooses: bit 0 RTCP, bits 1-2 the retransmission mode.
  if (size < 1 || size > 0xFFFF) {
    return 0;
  }
  const uint8_t choice = data[0];
  // An exact-size copy, so that any read past the datagram is caught.
  std::vector<uint8_t> datagram(data + 1, data + size);
  const uint16_t length = static_cast<uint16_t>(datagram.size());
  const uint8_t *bytes = datagram.empty() ? nullptr : datagram.data();
  module->SetRtxMode(static_cast<ReTransMissionMode>((choice >> 1) % 3), 0);
  module->IncomingPacket(bytes, length, choice & 1);

  LvxRTPHeader header;
  memset(&header, 0, sizeof(header));
  if (bytes != nullptr && ModuleRTPUtility::RTPHeaderParser(bytes, length).Parse(header, 255)) {
    module->IsRtx(bytes, length, header);
    uint8_t restored[ModuleRtpRtcpImpl::kRtxRestoreBufferSize];
    uint16_t restoredLength = 0;
    if (module->Rtx2Ori(restored, sizeof(restored), restoredLength, bytes, length, header) == 0 &&
        restoredLength > sizeof(restored)) {
      __builtin_trap();
    }
  }
  return 0;
}
