// Fuzzes an RTCP instance's receive callback: any datagram, as an outside peer may send
// it, walked as an ARQ datagram or a compound into two send sessions and one receive
// session with every notification set. The datagram lies in a block of exactly its size,
// so a read past it is caught; what the notifications are handed must be in range.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "rtcp.h"
#include "transport.h"

namespace {

struct Rig {
  XpalMutex mutex;
  RtpInstanceHandle transport = 0;
  RtpInstanceHandle rtcp = 0;
  RtpInstanceHandle sessions[3] = {0, 0, 0};
  const uint8_t *begin = nullptr;
  const uint8_t *end = nullptr;
};

Rig *g_rig;

void OnStream(uint64_t, RtpInstanceHandle, uint32_t code, RtpBuffer *buf)
{
  if (code != 2 || buf->pucData < g_rig->begin || buf->pucData + buf->uiLen != g_rig->end) {
    std::abort();
  }
}

// Every entry handed is read, so that an array shorter than its count is caught.
void OnTmmb(uint64_t, const RtpInstanceHandle *sessions, const uint32_t *kbps, uint32_t count)
{
  if (count > RTCP_MAX_TMMB_ITEMS) {
    std::abort();
  }
  volatile uint64_t sum = 0;
  for (uint32_t i = 0; i < count; i++) {
    sum = sum + kbps[i] + sessions[i];
  }
}

void OnLoss(uint64_t, RtpInstanceHandle, uint32_t loss)
{
  if (loss > 1000) {
    std::abort();
  }
}

void OnFir(uint64_t, RtpInstanceHandle) {}

Rig *Build()
{
  Rig *rig = new Rig;
  if (RtpInit() != 0 || XPAL_MutexInitRecursive(&rig->mutex) != 0 ||
      RtpCreateInstance(1, &rig->mutex, RTP_TYPE_TRANSPORT, RTP_DIR_SENDRECV, &rig->transport) !=
          0 ||
      RtpCreateInstance(2, &rig->mutex, RTP_TYPE_RTCP, RTP_DIR_SENDRECV, &rig->rtcp) != 0) {
    std::abort();
  }
  // Echoes go to a port nobody listens on.
  TransportSocketAddress local{};
  RtpUtilFillNwAddress(&local, "127.0.0.1", 0);
  TransportSocketAddress remote{};
  RtpUtilFillNwAddress(&remote, "127.0.0.1", 9);
  if (TransportSetLocalAddr(rig->transport, &local, 0, 0) != 0 ||
      TransportSetRemoteAddr(rig->transport, &remote, 0) != 0 ||
      RtcpConfigTransport(rig->rtcp, rig->transport) != 0) {
    std::abort();
  }
  const uint32_t dirs[3] = {RTP_DIR_SEND, RTP_DIR_SEND, RTP_DIR_RECV};
  const uint32_t ssrcs[3] = {0x11111111, 0x22222222, 0x33333333};
  for (int i = 0; i < 3; i++) {
    if (RtpCreateInstance(3, &rig->mutex, RTP_TYPE_RTP, dirs[i], &rig->sessions[i]) != 0 ||
        RtpSetSsrcValue(rig->sessions[i], ssrcs[i], 0) != 0 ||
        RtcpAttachRtpChannel(rig->rtcp, rig->sessions[i]) != 0) {
      std::abort();
    }
  }
  RtcpSetStreamNotify(rig->rtcp, OnStream);
  RtcpSetTmmbrNotify(rig->rtcp, OnTmmb);
  RtcpSetTmmbnNotify(rig->rtcp, OnTmmb);
  RtcpSetSndLostNotify(rig->rtcp, OnLoss);
  RtcpSetFirNotify(rig->rtcp, OnFir);
  return rig;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  if (g_rig == nullptr) {
    g_rig = Build();
  }
  if (size == 0 || size > 2432) {
    return 0;
  }
  // A stand-in for the transport's buffer: the record around a block of exactly the
  // datagram.
  std::vector<uint8_t> datagram(data, data + size);
  RtpBuffer buf{};
  buf.pucData = datagram.data();
  buf.uiLen = static_cast<uint32_t>(size);
  buf.ucRefCount = 1;
  g_rig->begin = datagram.data();
  g_rig->end = datagram.data() + size;
  if (rtcpRecvData(g_rig->rtcp, &buf) != 0) {
    std::abort();
  }
  return 0;
}
