// A started stack with one transport, loopback UDP peers, and users whose receive and send
// functions record and replay buffers.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "transport.h"
#include "udp_peer.h"

namespace rtp_test {

// Records what a transport hands to its users and feeds it what they have to send, so that tests
// can compare plain bytes. Receiver and Sender attach the callback functions below. Those are
// plain functions without a pointer to the test, so they and the test meet in the one state that
// Users() returns. SetUp clears that state before it creates the transport; TearDown frees the
// buffers still queued, then the instances, then the stack. Internal figures are read by parsing
// the printed instance text.
struct Received {
  RtpInstanceHandle user;
  Bytes data;
};

// What the users saw and what they have to send; reset by the fixture.
struct UserState {
  std::vector<Received> received;
  // A user without an entry takes every buffer. One with an entry refuses all other packets by
  // returning 1.
  std::map<RtpInstanceHandle, uint32_t> acceptSsrc;  // accept only this SSRC (at byte 8)
  // The queue owns its buffers until QueuedSend hands them out; TearDown frees the rest.
  std::map<RtpInstanceHandle, std::deque<RtpBuffer *>> outgoing;
  // An entry here takes precedence over the outgoing queue, and the user then never runs out of
  // packets.
  std::map<RtpInstanceHandle, uint32_t> generate;  // endless packets of this size
  std::vector<std::pair<RtpInstanceHandle, uint32_t>> ticks;
  std::vector<std::string> trace;
};

inline UserState &Users()
{
  static UserState state;
  return state;
}

inline Bytes BytesOf(const RtpBuffer *buf)
{
  return Bytes(buf->pucData, buf->pucData + buf->uiLen);
}

// The first byte is widened before the shift, because as a promoted int a value of 0x80 or more
// would reach the sign bit.
inline uint32_t Be32(const uint8_t *p)
{
  return static_cast<uint32_t>(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3];
}

inline uint32_t RecordingReceive(RtpInstanceHandle user, RtpBuffer *buf)
{
  const auto wanted = Users().acceptSsrc.find(user);
  // The length is tested first, so bytes 8 to 11 are not read from a buffer that ends before them.
  if (wanted != Users().acceptSsrc.end() &&
      (buf->uiLen < 12 || Be32(buf->pucData + 8) != wanted->second)) {
    return 1;
  }
  Users().received.push_back({user, BytesOf(buf)});
  return 0;
}

// Returns null when no buffer can be allocated. The data must fit the buffer's room, and the
// length is set by hand because copying the bytes does not set it.
inline RtpBuffer *MakeBuffer(const Bytes &data)
{
  RtpBuffer *buf = RtpApiAllocBuffer(0);
  if (buf != nullptr) {
    std::copy(data.begin(), data.end(), buf->pucData);
    buf->uiLen = static_cast<uint32_t>(data.size());
  }
  return buf;
}

// Returns 0 with a buffer in out, or 1 when there is nothing to send. The buffer leaves the queue,
// so TearDown does not free it again.
inline uint32_t QueuedSend(RtpInstanceHandle user, RtpBuffer **out)
{
  const auto size = Users().generate.find(user);
  if (size != Users().generate.end()) {
    *out = MakeBuffer(Bytes(size->second, 0xA5));
    return *out == nullptr ? 1 : 0;
  }
  std::deque<RtpBuffer *> &queue = Users().outgoing[user];
  if (queue.empty()) {
    return 1;
  }
  *out = queue.front();
  queue.pop_front();
  return 0;
}

inline void RecordingTick(RtpInstanceHandle user, uint32_t elapsed)
{
  Users().ticks.emplace_back(user, elapsed);
}

inline int CaptureTrace(const char *format, ...)
{
  char line[512];
  va_list args;
  va_start(args, format);
  const int n = std::vsnprintf(line, sizeof line, format, args);
  va_end(args);
  Users().trace.push_back(line);
  return n;
}

// An RTP packet of the given SSRC and sequence number with a payload of n bytes of fill.
inline Bytes RtpPacket(uint32_t ssrc, uint16_t seq, size_t n = 20, uint8_t fill = 0x11)
{
  Bytes p(12 + n, fill);
  p[0] = 0x80;
  p[1] = 96;
  p[2] = static_cast<uint8_t>(seq >> 8);
  p[3] = static_cast<uint8_t>(seq);
  for (int i = 0; i < 4; i++) {
    p[4 + i] = 0;
    p[8 + i] = static_cast<uint8_t>(ssrc >> (24 - 8 * i));
  }
  return p;
}

class TransportTest : public ::testing::Test {
 protected:
  void SetUp() override
  {
    ASSERT_EQ(RtpInit(), 0u);
    ASSERT_EQ(XPAL_MutexInitRecursive(&mutex_), 0);
    // TearDown frees the queued buffers but leaves their pointers in the map; this drops them.
    Users() = UserState();
    RtpSetDbgTrace(CaptureTrace);
    RtpSetDbgLevel(RTP_TYPE_TRANSPORT, RTP_DBG_ALL, 1);
    RtpSetDbgLevel(RTP_TYPE_COMMON, RTP_DBG_ERROR, 1);
    trans_ = Create(RTP_TYPE_TRANSPORT, RTP_DIR_SENDRECV);
    ASSERT_NE(trans_, 0u);
  }
  void TearDown() override
  {
    for (auto &queue : Users().outgoing) {
      for (RtpBuffer *buf : queue.second) {
        RtpApiFreeBuffer(buf);
      }
    }
    // Reverse order of creation: the transport made in SetUp goes last, after the users attached
    // to it.
    for (auto it = handles_.rbegin(); it != handles_.rend(); ++it) {
      RtpDestoryInstance(&*it);
    }
    for (uint32_t kind = 0; kind < 4; kind++) {
      RtpSetDbgLevel(kind, RTP_DBG_ALL, 0);
    }
    RtpDeInit();
    XPAL_MutexDestroy(&mutex_);
  }

  RtpInstanceHandle Create(uint32_t type, uint32_t dir = RTP_DIR_RECV)
  {
    RtpInstanceHandle h = 0;
    if (RtpCreateInstance(0x77, &mutex_, type, dir, &h) == 0) {
      handles_.push_back(h);
    }
    return h;
  }
  // The transport bound to 127.0.0.1 on a port the system chooses.
  uint16_t Bind(RtpInstanceHandle trans = 0)
  {
    TransportSocketAddress addr = UdpPeer::Address(0);
    // EXPECT and not ASSERT, since ASSERT can only be used in functions returning void. The chosen
    // port comes back in addr, in network byte order.
    EXPECT_EQ(TransportSetLocalAddr(trans == 0 ? trans_ : trans, &addr, 0, 0), 0u);
    return ntohs(addr.usPort);
  }
  RtpInstanceHandle Receiver(uint32_t type = RTP_TYPE_RTP)
  {
    RtpInstanceHandle user = Create(type, RTP_DIR_RECV);
    EXPECT_EQ(TransportAttach(trans_, user, RecordingReceive, nullptr, nullptr), 0u);
    return user;
  }
  RtpInstanceHandle Sender(uint32_t kbps = 0)
  {
    RtpInstanceHandle user = Create(RTP_TYPE_RTP, RTP_DIR_SEND);
    EXPECT_EQ(TransportAttach(trans_, user, nullptr, QueuedSend, nullptr), 0u);
    if (kbps != 0) {
      EXPECT_EQ(TransportSetBitrate(trans_, user, kbps), 0u);
    }
    return user;
  }
  void Queue(RtpInstanceHandle user, const Bytes &data)
  {
    Users().outgoing[user].push_back(MakeBuffer(data));
  }
  std::string Print(RtpInstanceHandle h = 0) const
  {
    std::vector<char> text(8192, '\0');
    RtpPrintInstance(h == 0 ? trans_ : h, text.data(), static_cast<uint32_t>(text.size()));
    return text.data();
  }
  // The number printed after "name=".
  long Field(const std::string &name) const
  {
    // Takes the first match of "name=" in the text. Base 0 reads decimal and 0x numbers, but bare
    // hex such as "Qos=b8" would read as 0. A missing name gives -999, which differs from the -1
    // printed for no socket.
    const std::string text = Print();
    const size_t at = text.find(name + "=");
    return at == std::string::npos ? -999
                                   : std::strtol(text.c_str() + at + name.size() + 1, nullptr, 0);
  }
  size_t TraceCount(const std::string &text) const
  {
    size_t n = 0;
    for (const std::string &line : Users().trace) {
      n += line.find(text) != std::string::npos ? 1 : 0;
    }
    return n;
  }

  XpalMutex mutex_;
  RtpInstanceHandle trans_ = 0;
  std::vector<RtpInstanceHandle> handles_;
};

}  // namespace rtp_test
