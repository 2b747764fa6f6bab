// Receive sessions on the RTCP fixture's stack: datagrams as the transport hands them,
// what delivery gives, recovery entries and the NACK requests queued.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "pcap_text.h"
#include "rtcp_fixture.h"
extern "C" {
#include "rtp_jb_internal.h"
}

namespace rtp_test {

constexpr uint32_t kSsrc = 0x5EED;

class RecvPath : public RtcpTest {
 protected:
  // A receive session of the cache mode on the RTCP instance, following kSsrc.
  RtpInstanceHandle Receiver(uint32_t mode)
  {
    const RtpInstanceHandle h = Session(RTP_DIR_RECV, kSsrc);
    EXPECT_EQ(RtpConfigCache(h, mode), 0u);  // mode 0 is what the session has
    return h;
  }
  // One datagram as the transport hands it; the transport keeps (and here frees) its
  // reference.
  static uint32_t Recv(RtpInstanceHandle h, uint16_t seq, uint32_t ssrc = kSsrc, uint32_t len = 100,
                       uint8_t byte0 = 0x80, uint8_t pt = 96)
  {
    RtpBuffer *b = RtpAllocBufferType(0);
    b->uiLen = len;
    const RtpHostHdr hdr = {byte0, pt, seq, 0, ssrc};
    RtpHdrWriteRtphdr(b->pucData, &hdr);
    b->pucData[12] = static_cast<uint8_t>(seq);  // the payload tells the packets apart
    const uint32_t result = rtpRecvData(h, b);
    RtpFreeBuffer(b);
    return result;
  }
  static RtpBuffer *Entry(RtpInstanceHandle h, uint32_t idx)
  {
    return RtpPeekRecvrySeqBuff(Record(h).RecvCache, idx);
  }
  static RtpRecoveryRecord Rec(RtpInstanceHandle h, uint32_t idx)
  {
    RtpRecoveryRecord r{};
    RtpJbGetRecord(Entry(h, idx), &r);
    return r;
  }
  // The sequence indexes RtpRecvBuffer hands in the mode until it has none.
  static std::vector<uint32_t> Take(RtpInstanceHandle h, uint32_t mode = 2)
  {
    std::vector<uint32_t> got;
    RtpBuffer *b = nullptr;
    while (RtpRecvBuffer(h, &b, mode) == 0) {
      got.push_back(b->uiSeqNum);
      RtpFreeBuffer(b);
    }
    return got;
  }
  // tshark's NACK fields of what the RTCP instance queued.
  std::vector<std::map<std::string, std::string>> NackRows()
  {
    return DissectFields(Drain(), {"rtcp.mediassrc", "rtcp.rtpfb.nack_pid", "rtcp.rtpfb.nack_blp"});
  }
};

}  // namespace rtp_test
