// A receive session's tick with 0, 100 and 1000 packets missing: the recovery timer walks
// the recovery entries and queues the NACK list with the RTCP instance.
#include <benchmark/benchmark.h>

#include "rtcp.h"
#include "transport.h"

namespace {

// Times rtpTickTask alone on a receive session whose stream has gaps. Rig starts the stack and
// ties a session, an RTCP instance and a transport together under one recursive mutex, then
// detaches and destroys them before RtpDeInit. With the timer paused, each iteration empties and
// resets the session, feeds it a new stream through Receive and drains the RTCP output.
struct Rig {
  XpalMutex mutex;
  RtpInstanceHandle session = 0;
  RtpInstanceHandle rtcp = 0;
  RtpInstanceHandle transport = 0;

  Rig()
  {
    RtpInit();
    XPAL_MutexInitRecursive(&mutex);
    RtpCreateInstance(0, &mutex, RTP_TYPE_RTP, RTP_DIR_RECV, &session);
    RtpCreateInstance(0, &mutex, RTP_TYPE_RTCP, RTP_DIR_SENDRECV, &rtcp);
    RtpCreateInstance(0, &mutex, RTP_TYPE_TRANSPORT, RTP_DIR_SENDRECV, &transport);
    TransportSocketAddress local{};
    RtpUtilFillNwAddress(&local, "127.0.0.1", 0);
    TransportSocketAddress remote{};
    RtpUtilFillNwAddress(&remote, "127.0.0.1", 9);  // nobody listens
    TransportSetLocalAddr(transport, &local, 0, 0);
    TransportSetRemoteAddr(transport, &remote, 0);
    RtcpConfigTransport(rtcp, transport);
    RtpConfigCache(session, RTP_CACHE_NACK);
    RtpSetSsrcValue(session, 0x1234, 0);
    RtcpAttachRtpChannel(rtcp, session);
  }
  ~Rig()
  {
    RtcpDettachRtpChannel(rtcp, session);
    RtpDestoryInstance(&session);
    RtpDestoryInstance(&rtcp);
    RtpDestoryInstance(&transport);
    RtpDeInit();
  }
  void Receive(uint16_t seq)
  {
    RtpBuffer *b = RtpAllocBufferType(0);
    // The last field must match the SSRC given to the session in the constructor.
    const RtpHostHdr h = {0x80, 96, seq, 0, 0x1234};
    RtpHdrWriteRtphdr(b->pucData, &h);
    b->uiLen = 100;
    rtpRecvData(session, b);
    RtpFreeBuffer(b);
  }
  // Takes packets until rtcpSendData returns non-zero.
  void Drain()
  {
    RtpBuffer *b = nullptr;
    while (rtcpSendData(rtcp, &b) == 0) {
      RtpFreeBuffer(b);
    }
  }
};

// The stream starts afresh every iteration: 1001 packets with every other one missing
// from the first losses * 2 numbers.
void BM_RecoveryTick(benchmark::State &state)
{
  Rig rig;
  const uint32_t losses = static_cast<uint32_t>(state.range(0));
  uint16_t base = 0;
  for (auto _ : state) {
    state.PauseTiming();
    for (RtpBuffer *b = nullptr; RtpRecvBuffer(rig.session, &b, 2) == 0;) {
      RtpFreeBuffer(b);
    }
    rtpRestSession(rig.session);
    // A stream spans at most 2001 numbers, so steps of 4000 keep it clear of the previous one; the
    // cast wraps at 65536.
    base = static_cast<uint16_t>(base + 4000);
    for (uint32_t i = 0; i <= 1000 + losses; i++) {
      // With 100 losses the odd offsets 1 to 199 are skipped and 200 to 1100 all arrive: 100 + 901
      // = 1001 packets.
      if (i >= 2 * losses || i % 2 == 0) {
        rig.Receive(static_cast<uint16_t>(base + i));
      }
    }
    rig.Drain();
    state.ResumeTiming();
    rtpTickTask(rig.session, 1000);
  }
  rig.Drain();
}
BENCHMARK(BM_RecoveryTick)->Arg(0)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);

}  // namespace
