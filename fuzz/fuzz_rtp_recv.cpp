// Fuzzes the receive path with what an outside peer may send and the application may do:
// datagrams of any bytes through rtpRecvData, inserted packets of any number, ticks of
// drawn length (which send recovery requests by NACK or ARQ), deliveries in every mode,
// discards and cache-mode changes. Every step must leave the session's lists sound, and
// once the session is gone every pool buffer must be back.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "fuzz_reader.h"
#include "rtp_rig.h"

namespace {

using h264enc_fuzz::Reader;
using rtp_fuzz::Check;
using rtp_fuzz::Drain;
using rtp_fuzz::Rig;

uint32_t SendTime(RtpBuffer *buf)
{
  return buf->uiLen > 16 ? static_cast<uint32_t>(buf->pucData[13]) << 8 | buf->pucData[14] : 0;
}

int32_t UserList(uint64_t, RtpInstanceHandle, RtpBuffer *, uint32_t *slots, uint32_t count)
{
  Check(count == 512);
  for (uint32_t i = 0; i < 8; i++) {
    slots[i] = i * 7;
  }
  return 8;
}

RtpBuffer *Datagram(Reader &in)
{
  RtpBuffer *buf = RtpAllocBufferType(0);
  Check(buf != nullptr);
  const uint32_t len = static_cast<uint32_t>(in.draw(0, 200)) % 201u;  // 0xFF draws any value
  buf->uiLen = len;
  // A valid head most of the time, so that the stream gets somewhere.
  const uint8_t head = in.byte();
  for (uint32_t i = 0; i < len; i++) {
    buf->pucData[i] = in.byte();
  }
  if (len >= 12 && head < 0xC0) {
    buf->pucData[0] = 0x80;
    buf->pucData[8] = buf->pucData[9] = buf->pucData[10] = 0;
    buf->pucData[11] = head & 1u;  // two streams
  }
  return buf;
}

void Step(const Rig &rig, RtpInstanceHandle session, Reader &in)
{
  switch (in.byte() % 8) {
    case 0:
    case 1: {
      RtpBuffer *buf = Datagram(in);
      (void)rtpRecvData(session, buf);
      RtpFreeBuffer(buf);  // the transport's reference
      break;
    }
    case 2: {
      RtpBuffer *buf = Datagram(in);
      buf->uiSeqNum = in.word();
      if (RtpInsertBuffer(session, buf) != 0) {
        RtpFreeBuffer(buf);
      }
      break;
    }
    case 3:
      rtpTickTask(session, in.byte() == 0xFF ? in.word() : in.byte() * 500u);
      Drain(rig);
      break;
    case 4: {
      const uint32_t mode = in.byte() % 5;
      RtpBuffer *out = nullptr;
      if (RtpRecvBuffer(session, &out, mode) == 0) {
        Check(out != nullptr && out->ucRefCount != 0);
        if (mode != 3) {
          RtpFreeBuffer(out);
        }
      }
      break;
    }
    case 5:
      RtpDiscardRecvBuffer(session, 0, in.word());
      break;
    case 6:
      (void)RtpConfigCache(session, in.byte() % 4);
      break;
    default:
      (void)RtpPeekDataBySeqNum(session, static_cast<uint16_t>(in.word()));
      (void)rtpRestSession(in.byte() < 8 ? session : 0);
      break;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  static Rig *rig = rtp_fuzz::Build();
  Reader in(data, size);
  RtpInstanceHandle session = 0;
  Check(RtpCreateInstance(3, &rig->mutex, RTP_TYPE_RTP, RTP_DIR_RECV, &session) == 0);
  Check(RtcpAttachRtpChannel(rig->rtcp, session) == 0);
  const uint8_t setup = in.byte();
  (void)RtpConfigCache(session, 1u + setup % 3u);
  if ((setup & 0x10) != 0) {
    (void)RtpSetPktSndTmCallback(session, SendTime);
  }
  if ((setup & 0x20) != 0) {
    (void)RtpSetCreateRecvRecovery(session, UserList);
  }
  if ((setup & 0x40) != 0) {
    (void)RtpSetSsrcValue(session, 0x1000, 1);
  }
  for (int steps = 0; steps < 400 && !in.empty(); steps++) {
    Step(*rig, session, in);
  }
  Check(RtcpDettachRtpChannel(rig->rtcp, session) == 0);
  RtpDestoryInstance(&session);
  Drain(*rig);
  Check(rtp_fuzz::Unreferenced(1, 12134) == 12134);
  return 0;
}
