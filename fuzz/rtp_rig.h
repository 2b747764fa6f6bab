// A started stack with a transport and an RTCP instance on it, for fuzz targets that drive
// sessions: their recovery requests go to a port nobody listens on.
#pragma once

#include <cstdlib>

#include "rtcp.h"
#include "transport.h"

namespace rtp_fuzz {

inline void Check(bool ok)
{
  if (!ok) {
    std::abort();
  }
}

struct Rig {
  XpalMutex mutex;
  RtpInstanceHandle transport = 0;
  RtpInstanceHandle rtcp = 0;
};

inline Rig *Build()
{
  Rig *rig = new Rig;
  Check(RtpInit() == 0 && XPAL_MutexInitRecursive(&rig->mutex) == 0);
  Check(RtpCreateInstance(1, &rig->mutex, RTP_TYPE_TRANSPORT, RTP_DIR_SENDRECV, &rig->transport) ==
        0);
  Check(RtpCreateInstance(2, &rig->mutex, RTP_TYPE_RTCP, RTP_DIR_SENDRECV, &rig->rtcp) == 0);
  TransportSocketAddress local{};
  RtpUtilFillNwAddress(&local, "127.0.0.1", 0);
  TransportSocketAddress remote{};
  RtpUtilFillNwAddress(&remote, "127.0.0.1", 9);
  Check(TransportSetLocalAddr(rig->transport, &local, 0, 0) == 0 &&
        TransportSetRemoteAddr(rig->transport, &remote, 0) == 0 &&
        RtcpConfigTransport(rig->rtcp, rig->transport) == 0);
  return rig;
}

// Frees what the RTCP instance queued.
inline void Drain(const Rig &rig)
{
  RtpBuffer *out = nullptr;
  while (rtcpSendData(rig.rtcp, &out) == 0) {
    RtpFreeBuffer(out);
  }
}

// Descriptors first to last (1-based numbers) that nobody holds a reference to.
inline uint32_t Unreferenced(uint32_t first, uint32_t last)
{
  uint32_t count = 0;
  for (uint32_t i = first; i <= last; i++) {
    count += RtpGetBufferByIndex(i)->ucRefCount == 0 ? 1u : 0u;
  }
  return count;
}

}  // namespace rtp_fuzz
