// The session tests' fixture: a stack with a send session on a recursive mutex, traces
// captured, the stream notifications recorded, and the check that every buffer went back
// to the pool.
#ifndef SESSION_FIXTURE_H
#define SESSION_FIXTURE_H

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "rtp_ctx.h"
#include "rtp_list.h"
#include "rtp_session.h"
#include "trace_capture.h"

namespace {

struct Notified {
  uint64_t user;
  RtpInstanceHandle session;
  uint32_t code;
  uint32_t seq;
};

std::vector<Notified> g_notified;

inline void OnStream(uint64_t user, RtpInstanceHandle session, uint32_t code, RtpBuffer *buf)
{
  g_notified.push_back({user, session, code, buf->uiSeqNum});
}

inline uint32_t Be32Of(const uint8_t *p)
{
  return static_cast<uint32_t>(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3];
}

inline RtpHostHdr Header(const RtpBuffer *buf)
{
  RtpHostHdr h{};
  RtpHdrReadRtphdr(buf->pucData, &h);
  return h;
}

class RtpSession : public ::testing::Test {
 protected:
  void SetUp() override
  {
    ASSERT_EQ(RtpInit(), 0u);
    ASSERT_EQ(XPAL_MutexInitRecursive(&mutex_), 0);
    send_ = Create(RTP_DIR_SEND);
    g_notified.clear();
    TraceLines().clear();
    RtpSetDbgTrace(CaptureTrace);
    RtpSetDbgLevel(RTP_TYPE_RTP, RTP_DBG_ALL, 1);
  }
  void TearDown() override
  {
    RtpConfigTestLostRate(0);
    RtpConfigTestContinuousLostRate(0);
    for (RtpInstanceHandle &h : created_) {
      RtpDestoryInstance(&h);  // a handle destroyed by its test only traces
    }
    RtpSetDbgLevel(RTP_TYPE_RTP, RTP_DBG_ALL, 0);
    // Destroyed sessions gave every buffer back exactly once.
    for (uint32_t i = 1; i <= 12134; i++) {
      ASSERT_EQ(RtpGetBufferByIndex(i)->ucRefCount, 0u) << "buffer " << i;
    }
    RtpDeInit();
    (void)XPAL_MutexDestroy(&mutex_);
  }

  RtpInstanceHandle Create(uint32_t dir, uint32_t type = RTP_TYPE_RTP)
  {
    RtpInstanceHandle h = 0;
    EXPECT_EQ(RtpCreateInstance(0x5150, &mutex_, type, dir, &h), 0u);
    created_.push_back(h);
    return h;
  }
  static RtpInstance *Rec(RtpInstanceHandle h)
  {
    return static_cast<RtpInstance *>(g_astRtpCtx[RTP_HANDLE_SLOT(h)].pInstance);
  }
  static RtpBuffer *Packet(uint16_t seq, uint32_t ts = 0, uint32_t ssrc = 0xABCD,
                           uint8_t byte0 = 0x80, uint8_t byte1 = 96, uint32_t len = 100)
  {
    RtpBuffer *b = RtpAllocBufferType(0);
    b->uiLen = len;
    const RtpHostHdr h = {byte0, byte1, seq, ts, ssrc};
    RtpHdrWriteRtphdr(b->pucData, &h);
    return b;
  }
  // What the transport would take, in order; the buffers go back to the pool.
  std::vector<RtpBuffer> Drain(RtpInstanceHandle h)
  {
    std::vector<RtpBuffer> out;
    RtpBuffer *b = nullptr;
    while (rtpSendData(h, &b) == 0) {
      out.push_back(*b);
      RtpFreeBuffer(b);
    }
    return out;
  }
  // Entry traces: "[name][line] " followed by the handle.
  static size_t Entries()
  {
    size_t n = 0;
    for (const std::string &l : TraceLines()) {
      n += l.find("Invaild") == std::string::npos;
    }
    return n;
  }
  static size_t Traces(const std::string &text)
  {
    size_t n = 0;
    for (const std::string &l : TraceLines()) {
      n += l.find(text) != std::string::npos;
    }
    return n;
  }

  XpalMutex mutex_{};
  RtpInstanceHandle send_ = 0;
  std::vector<RtpInstanceHandle> created_;
};

}  // namespace

#endif
