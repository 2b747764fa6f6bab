// Fuzzes the receive path of sessions in NACK mode with the sequence numbers a forging
// peer may send: runs, small gaps and jumps anywhere in the 16-bit space, on four sessions
// of one pool, with ticks that send the requests and deliveries that take packets out.
// After every input the small buffers the sessions hold stay within the packets fed and
// the placeholders their shares allow, and once they are gone every pool buffer is back.
#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "fuzz_reader.h"
#include "rtp_rig.h"

namespace {

using h264enc_fuzz::Reader;
using rtp_fuzz::Check;

constexpr uint32_t kSessions = 4;
constexpr uint32_t kSmallBuffers = 12000;
// Placeholders a session may hold, and small buffers placeholders leave to the rest.
constexpr uint32_t kShare = 1000;
constexpr uint32_t kReserve = 3000;

struct Stream {
  RtpInstanceHandle session = 0;
  uint16_t seq = 0;
};

void Feed(Stream &s, Reader &in, uint32_t ssrc)
{
  const uint8_t how = in.byte();
  // Mostly the next numbers, sometimes a gap of up to 254, sometimes any number at all.
  s.seq = static_cast<uint16_t>(how < 0xA0   ? s.seq + 1 + how % 4
                                : how < 0xF0 ? s.seq + in.byte()
                                             : in.word());
  RtpBuffer *buf = RtpAllocBufferType(0);
  Check(buf != nullptr);
  buf->uiLen = 20;
  const RtpHostHdr hdr = {0x80, 96, s.seq, 0, ssrc};
  RtpHdrWriteRtphdr(buf->pucData, &hdr);
  (void)rtpRecvData(s.session, buf);
  RtpFreeBuffer(buf);  // the transport's reference
}

void Step(const rtp_fuzz::Rig &rig, Stream *streams, Reader &in)
{
  const uint8_t op = in.byte();
  Stream &s = streams[op % kSessions];
  switch (op / kSessions % 4) {
    case 0:
    case 1:
      Feed(s, in, 0x100 + op % kSessions);
      break;
    case 2:
      rtpTickTask(s.session, in.byte() * 1000u);
      rtp_fuzz::Drain(rig);
      break;
    default: {
      RtpBuffer *out = nullptr;
      if (RtpRecvBuffer(s.session, &out, in.byte() % 3) == 0) {
        RtpFreeBuffer(out);
      }
      break;
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  static rtp_fuzz::Rig *rig = rtp_fuzz::Build();
  Reader in(data, size);
  Stream streams[kSessions];
  for (uint32_t i = 0; i < kSessions; i++) {
    Check(RtpCreateInstance(3, &rig->mutex, RTP_TYPE_RTP, RTP_DIR_RECV, &streams[i].session) == 0);
    Check(RtpSetSsrcValue(streams[i].session, 0x100 + i, 1) == 0 &&
          RtcpAttachRtpChannel(rig->rtcp, streams[i].session) == 0 &&
          RtpConfigCache(streams[i].session, RTP_CACHE_NACK) == 0);
  }
  uint32_t steps = 0;
  for (; steps < 300 && !in.empty(); steps++) {
    Step(*rig, streams, in);
  }
  // Each step feeds at most one packet.
  const uint32_t held = kSmallBuffers - rtp_fuzz::Unreferenced(1, kSmallBuffers);
  Check(held <= steps + std::min(kSessions * kShare, kSmallBuffers - kReserve));
  for (Stream &s : streams) {
    Check(RtcpDettachRtpChannel(rig->rtcp, s.session) == 0);
    RtpDestoryInstance(&s.session);
  }
  rtp_fuzz::Drain(*rig);
  Check(rtp_fuzz::Unreferenced(1, 12134) == 12134);
  return 0;
}
