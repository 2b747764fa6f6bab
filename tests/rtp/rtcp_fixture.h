// A started stack with one transport on loopback (its remote address a plain UDP peer) and
// an RTCP instance on it, with helpers that attach sessions, take what the instance queued
// and hand it datagrams.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "rtcp.h"
#include "rtp_ctx.h"
#include "rtp_session_inst.h"
#include "trace_capture.h"
#include "transport.h"
#include "udp_peer.h"

namespace rtp_test {

// The middle 32 bits of the NTP time now, as LSR carries it.
inline uint32_t NtpMiddleNow()
{
  uint32_t sec = 0, frac = 0;
  RtpUtilGetNTPTime(&sec, &frac);
  return sec << 16 | frac >> 16;
}

inline void PutBe32(Bytes &p, size_t at, uint32_t v)
{
  for (int i = 0; i < 4; i++) {
    p[at + i] = static_cast<uint8_t>(v >> (24 - 8 * i));
  }
}

inline uint32_t GetBe32(const Bytes &p, size_t at)
{
  return static_cast<uint32_t>(p[at]) << 24 | p[at + 1] << 16 | p[at + 2] << 8 | p[at + 3];
}

// An RTCP packet of the type and count (format) with the sender SSRC and body words.
inline Bytes RtcpPacket(uint8_t type, uint8_t count, uint32_t ssrc,
                        const std::vector<uint32_t> &words = {})
{
  Bytes p(8 + 4 * words.size());
  p[0] = static_cast<uint8_t>(0x80 | count);
  p[1] = type;
  p[2] = 0;
  p[3] = static_cast<uint8_t>(p.size() / 4 - 1);
  PutBe32(p, 4, ssrc);
  for (size_t i = 0; i < words.size(); i++) {
    PutBe32(p, 8 + 4 * i, words[i]);
  }
  return p;
}

inline Bytes Concat(std::vector<Bytes> parts)
{
  Bytes all;
  for (const Bytes &p : parts) {
    all.insert(all.end(), p.begin(), p.end());
  }
  return all;
}

class RtcpTest : public ::testing::Test {
 protected:
  void SetUp() override
  {
    ASSERT_EQ(RtpInit(), 0u);
    ASSERT_EQ(XPAL_MutexInitRecursive(&mutex_), 0);
    TraceLines().clear();
    RtpSetDbgTrace(CaptureTrace);
    for (uint32_t kind = 0; kind < 4; kind++) {
      RtpSetDbgLevel(kind, RTP_DBG_ALL, 1);
    }
    trans_ = Create(RTP_TYPE_TRANSPORT, RTP_DIR_SENDRECV);
    TransportSocketAddress local = UdpPeer::Address(0);
    ASSERT_EQ(TransportSetLocalAddr(trans_, &local, 0, 0), 0u);
    port_ = ntohs(local.usPort);
    const TransportSocketAddress remote = peer_.address();
    ASSERT_EQ(TransportSetRemoteAddr(trans_, &remote, 0), 0u);
    rtcp_ = Create(RTP_TYPE_RTCP, RTP_DIR_SENDRECV);
    ASSERT_NE(rtcp_, 0u);
    ASSERT_EQ(RtcpConfigTransport(rtcp_, trans_), 0u);
  }
  void TearDown() override
  {
    for (auto it = handles_.rbegin(); it != handles_.rend(); ++it) {
      RtpDestoryInstance(&*it);
    }
    for (uint32_t kind = 0; kind < 4; kind++) {
      RtpSetDbgLevel(kind, RTP_DBG_ALL, 0);
    }
    handles_.clear();
    RtpDeInit();
    XPAL_MutexDestroy(&mutex_);
  }
  // A fresh stack for the next case of a table.
  void Fresh()
  {
    TearDown();
    SetUp();
  }

  RtpInstanceHandle Create(uint32_t type, uint32_t dir)
  {
    RtpInstanceHandle h = 0;
    if (RtpCreateInstance(0x77, &mutex_, type, dir, &h) == 0) {
      handles_.push_back(h);
    }
    return h;
  }
  // A session of the direction with the SSRC, attached to the RTCP instance.
  RtpInstanceHandle Session(uint32_t dir, uint32_t ssrc)
  {
    const RtpInstanceHandle h = Create(RTP_TYPE_RTP, dir);
    EXPECT_EQ(RtpSetSsrcValue(h, ssrc, 0), 0u);
    EXPECT_EQ(RtcpAttachRtpChannel(rtcp_, h), 0u);
    return h;
  }
  // The session's record, for setting up what other parts of the stack would have counted.
  static RtpInstance &Record(RtpInstanceHandle h)
  {
    return *static_cast<RtpInstance *>(g_astRtpCtx[RTP_HANDLE_SLOT(h)].pInstance);
  }
  // Every packet the instance queued, in order, as the transport would take them.
  std::vector<Bytes> Drain()
  {
    std::vector<Bytes> out;
    RtpBuffer *buf = nullptr;
    while (rtcpSendData(rtcp_, &buf) == 0) {
      out.emplace_back(buf->pucData, buf->pucData + buf->uiLen);
      RtpFreeBuffer(buf);
    }
    return out;
  }
  uint32_t Deliver(const Bytes &datagram)
  {
    RtpBuffer *buf = RtpAllocBufferType(0);
    std::copy(datagram.begin(), datagram.end(), buf->pucData);
    buf->uiLen = static_cast<uint32_t>(datagram.size());
    const uint32_t result = rtcpRecvData(rtcp_, buf);
    RtpFreeBuffer(buf);
    return result;
  }
  static size_t TraceCount(const std::string &text)
  {
    return static_cast<size_t>(std::count_if(
        TraceLines().begin(), TraceLines().end(),
        [&](const std::string &line) { return line.find(text) != std::string::npos; }));
  }

  XpalMutex mutex_;
  UdpPeer peer_;
  uint16_t port_ = 0;
  RtpInstanceHandle trans_ = 0;
  RtpInstanceHandle rtcp_ = 0;
  std::vector<RtpInstanceHandle> handles_;
};

}  // namespace rtp_test
