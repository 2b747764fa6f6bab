// Fuzzes a transport's receive side: the input's first byte picks the receive prefix and
// whether datagrams are decrypted; the rest arrives over loopback UDP and goes through the
// classification (redirect, ARQ, data), the multiplex and SSRC tables and the users, who
// accept or refuse by its bytes. Whatever a user is handed must lie inside the datagram.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "transport.h"

namespace {

struct Rig {
  XpalMutex mutex;
  RtpInstanceHandle transport = 0;
  RtpInstanceHandle rtp = 0;
  RtpInstanceHandle rtcp = 0;
  int sender = -1;
  sockaddr_in to{};
  size_t sent = 0;
};

Rig *g_rig;

// A user takes what its handle's low bit and the first byte agree on, and reads it all.
uint32_t Take(RtpInstanceHandle user, RtpBuffer *buf)
{
  if (buf->uiLen > g_rig->sent) {
    std::abort();
  }
  uint32_t sum = 0;
  for (uint32_t i = 0; i < buf->uiLen; i++) {
    sum += buf->pucData[i];
  }
  return buf->uiLen == 0 || ((buf->pucData[0] ^ sum ^ user) & 1u) == 0 ? 0u : 1u;
}

void Flip(RtpInstanceHandle, void *, uint32_t, RtpBuffer *in, RtpBuffer *out, uint32_t *status)
{
  for (uint32_t i = 0; i < in->uiLen; i++) {
    out->pucData[i] = in->pucData[i] ^ 0x5A;
  }
  out->uiLen = in->uiLen;
  // Some datagrams fail to decrypt.
  __atomic_store_n(status, in->uiLen % 7 == 3 ? 9u : 0u, __ATOMIC_RELEASE);
}

Rig *Build()
{
  Rig *rig = new Rig;
  if (RtpInit() != 0 || XPAL_MutexInitRecursive(&rig->mutex) != 0 ||
      RtpCreateInstance(1, &rig->mutex, RTP_TYPE_TRANSPORT, RTP_DIR_SENDRECV, &rig->transport) !=
          0 ||
      RtpCreateInstance(2, &rig->mutex, RTP_TYPE_RTP, RTP_DIR_RECV, &rig->rtp) != 0 ||
      RtpCreateInstance(3, &rig->mutex, RTP_TYPE_RTCP, RTP_DIR_RECV, &rig->rtcp) != 0) {
    std::abort();
  }
  TransportSocketAddress local{};
  RtpUtilFillNwAddress(&local, "127.0.0.1", 0);
  if (TransportSetLocalAddr(rig->transport, &local, 0, 0) != 0 ||
      TransportAttach(rig->transport, rig->rtp, Take, nullptr, nullptr) != 0 ||
      TransportAttach(rig->transport, rig->rtcp, Take, nullptr, nullptr) != 0) {
    std::abort();
  }
  TransportSocketAddress remote{};
  RtpUtilFillNwAddress(&remote, "127.0.0.1", 9);
  TransportSetRemoteAddr(rig->transport, &remote, 0x01020304u);
  rig->sender = socket(AF_INET, SOCK_DGRAM, 0);
  rig->to.sin_family = AF_INET;
  rig->to.sin_port = local.usPort;
  rig->to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return rig;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  if (g_rig == nullptr) {
    g_rig = Build();
  }
  if (size < 1 || size > 2561) {
    return 0;
  }
  const uint32_t prefix = (data[0] & 3u) == 3u ? 0u : (data[0] & 3u) * 2u;
  TransportConfigMulitplex(g_rig->transport, g_rig->rtp, TRANS_MUX_RECV, data[0] >> 4, prefix);
  TransportConfigMulitplex(g_rig->transport, g_rig->rtcp, TRANS_MUX_RECV, data[0] >> 5, prefix);
  TransportSetEncryption(g_rig->transport, 2, (data[0] & 4u) != 0 ? g_rig : nullptr, Flip);
  g_rig->sent = size - 1;
  if (sendto(g_rig->sender, data + 1, size - 1, 0, reinterpret_cast<sockaddr *>(&g_rig->to),
             sizeof g_rig->to) != static_cast<ssize_t>(size - 1)) {
    return 0;
  }
  while (transReadSocketByHandle(g_rig->transport) == 0) {
  }
  return 0;
}
