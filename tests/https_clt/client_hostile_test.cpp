// Responses a hostile or careless server sends, end to end over loopback: lengths past
// 32 bits, status codes that are no three digits, bodies without a length, heads that do
// not fit the receive buffer, and bytes after a complete response.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "client_harness.h"
#include "hostile_peer.h"

namespace {

using client_test::ClientSuite;
using client_test::HostilePeer;
using client_test::Session;

int Count(const std::vector<uint32_t> &events, uint32_t event)
{
  return static_cast<int>(std::count(events.begin(), events.end(), event));
}

std::string Version(HttpClientHandle handle, uint32_t *status = nullptr)
{
  char version[64] = {};
  uint32_t code = 0;
  const uint32_t ret =
      QBC_HTTP_ClientGetStatusLine(handle, version, sizeof(version), &code, nullptr, 0);
  if (status != nullptr) {
    *status = code;
  }
  return ret == 0 ? version : "none";
}

class Hostile : public ClientSuite {};

struct LengthCase {
  const char *name;
  std::string length;
  size_t sent;  // body bytes sent before the close
};

// A length past 32 bits was read as its remainder: COMPLETE with 2 of 4294967298 bytes, or
// after 1.2 GB of 100 GB, and the bytes read on went over the head the getters read.
TEST_F(Hostile, LengthsPast32BitsAreNotCutShort)
{
  const LengthCase cases[] = {{"TwoPast32Bits", "4294967298", 2},
                              {"HundredGigabytes", "100000000000", 300000}};
  for (const LengthCase &c : cases) {
    HostilePeer peer("HTTP/1.1 200 OK\r\nContent-Length: " + c.length + "\r\n\r\n", c.sent,
                     HostilePeer::After::kClose);
    Session s(65536);
    ASSERT_TRUE(s.Open(peer.Url())) << c.name;
    ASSERT_EQ(s.Send(), 0u);
    ASSERT_TRUE(s.WaitFor(HTTP_CLIENT_EVENT_PEER_CLOSED)) << c.name;
    const std::vector<uint32_t> events = s.Events();
    EXPECT_EQ(Count(events, HTTP_CLIENT_EVENT_COMPLETE), 0) << c.name;
    uint64_t length = 0;
    EXPECT_EQ(QBC_HTTP_ClientGetBodyLength(s.handle(), &length), 0u);
    EXPECT_EQ(std::to_string(length), c.length) << c.name;
    uint32_t status = 0;
    EXPECT_EQ(Version(s.handle(), &status), "1.1") << c.name;
    EXPECT_EQ(status, 200u) << c.name;
  }
}

TEST_F(Hostile, LengthOrStatusPastTheirRangeIsMalformed)
{
  const std::string heads[] = {
      "HTTP/1.1 200 OK\r\nContent-Length: 18446744073709551618\r\n\r\n",
      "HTTP/1.1 99999999999999999999 X\r\nContent-Length: 2\r\n\r\n",
      "HTTP/1.1 2000 X\r\nContent-Length: 2\r\n\r\n",
      // Chunk sizes past 31 bits, and past 8 digits.
      "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n80000000\r\n",
      "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n100000002\r\n",
  };
  for (const std::string &head : heads) {
    HostilePeer peer(head + "ab", 0, HostilePeer::After::kHold);
    Session s(4096);
    ASSERT_TRUE(s.Open(peer.Url())) << head;
    ASSERT_EQ(s.Send(), 0u);
    ASSERT_TRUE(s.WaitFor(HTTP_CLIENT_EVENT_FAILED)) << ::testing::PrintToString(s.Events());
    EXPECT_EQ(Count(s.Events(), HTTP_CLIENT_EVENT_COMPLETE), 0) << head;
    EXPECT_EQ(Version(s.handle()), "none") << head;
  }
}

struct CloseCase {
  const char *name;
  std::string head;
  size_t length;
  size_t capacity;  // 0: no registered buffer
};

// Without Content-Length or chunks the body runs until the server closes; it completed
// at once with no body before.
TEST_F(Hostile, BodyWithoutLengthRunsToTheClose)
{
  const CloseCase cases[] = {
      {"Http11Small", "HTTP/1.1 200 OK\r\n\r\n", 3000, 0},
      {"Http10Buffered", "HTTP/1.0 200 OK\r\nServer: x\r\n\r\n", 200000, 8192},
      {"EmptyBody", "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n", 0, 0},
  };
  for (const CloseCase &c : cases) {
    HostilePeer peer(c.head, c.length, HostilePeer::After::kClose);
    Session s(c.capacity);
    ASSERT_TRUE(s.Open(peer.Url())) << c.name;
    ASSERT_EQ(s.Send(), 0u);
    ASSERT_TRUE(s.WaitFor(HTTP_CLIENT_EVENT_COMPLETE)) << ::testing::PrintToString(s.Events());
    EXPECT_EQ(s.Body(), std::string(c.length, 'x')) << c.name;
    uint64_t length = 0;
    EXPECT_EQ(QBC_HTTP_ClientGetBodyLength(s.handle(), &length), 0u) << c.name;
    EXPECT_EQ(length, c.length) << c.name;
    ASSERT_TRUE(s.WaitFor(HTTP_CLIENT_EVENT_PEER_CLOSED)) << c.name;
    EXPECT_EQ(Count(s.Events(), HTTP_CLIENT_EVENT_FAILED), 0) << c.name;
  }
}

// A body longer than the receive buffer has nowhere to go without a registered buffer:
// it was dropped as the buffer wrapped, and COMPLETE raised.
TEST_F(Hostile, BodyThatCannotBeKeptFailsOnce)
{
  const CloseCase cases[] = {
      {"WithLength", "HTTP/1.1 200 OK\r\nContent-Length: 10000\r\n\r\n", 10000, 0},
      {"ToTheClose", "HTTP/1.1 200 OK\r\n\r\n", 10000, 0},
  };
  for (const CloseCase &c : cases) {
    HostilePeer peer(c.head, c.length, HostilePeer::After::kHold);
    Session s;
    ASSERT_TRUE(s.Open(peer.Url())) << c.name;
    ASSERT_EQ(s.Send(), 0u);
    ASSERT_TRUE(s.WaitFor(HTTP_CLIENT_EVENT_FAILED)) << ::testing::PrintToString(s.Events());
    // The connection is closed with the exchange: nothing further comes.
    EXPECT_FALSE(s.WaitFor(HTTP_CLIENT_EVENT_FAILED, 2, 300));
    const std::vector<uint32_t> events = s.Events();
    EXPECT_EQ(Count(events, HTTP_CLIENT_EVENT_COMPLETE), 0) << c.name;
    EXPECT_EQ(Count(events, HTTP_CLIENT_EVENT_PEER_CLOSED), 0) << c.name;
    uint32_t requests = 0, responses = 0;
    EXPECT_EQ(QBC_HTTP_ClientGetPacketInfo(s.handle(), &requests, &responses), 0u);
    EXPECT_EQ(responses, 1u) << c.name;
  }
}

// 8 KiB of random bytes and the connection held open: the head can never fit the 4096-byte
// buffer. Events 7 and 11 came thousands of times a second, and the time-out never ended it.
TEST_F(Hostile, HeadTooLongForTheBufferEndsTheExchange)
{
  std::mt19937 random(7);
  std::string noise(8192, '\0');
  for (char &c : noise) {
    c = static_cast<char>(random() % 256);
    if (c == '\r') {
      c = 'r';
    }
  }
  HostilePeer peer(noise, 0, HostilePeer::After::kHold);
  Session s;
  ASSERT_TRUE(s.Open(peer.Url()));
  ASSERT_EQ(s.Send(), 0u);
  ASSERT_TRUE(s.WaitFor(HTTP_CLIENT_EVENT_RECEIVE_FAILED)) << ::testing::PrintToString(s.Events());
  EXPECT_FALSE(s.WaitFor(HTTP_CLIENT_EVENT_RECEIVE_FAILED, 2, 500));
  const std::vector<uint32_t> events = s.Events();
  EXPECT_LE(Count(events, HTTP_CLIENT_EVENT_DATA_UNBUFFERED), 4096)
      << ::testing::PrintToString(events);
  EXPECT_EQ(events.back(), HTTP_CLIENT_EVENT_RECEIVE_FAILED) << ::testing::PrintToString(events);
  EXPECT_EQ(Count(events, HTTP_CLIENT_EVENT_PEER_CLOSED), 0);
}

// Bytes after a complete response were read over the head the getters still pointed into:
// the version came back as "xxx".
TEST_F(Hostile, BytesAfterTheResponseDoNotOverwriteItsHead)
{
  HostilePeer peer("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nab", 0, HostilePeer::After::kHold,
                   true);
  Session s;
  ASSERT_TRUE(s.Open(peer.Url()));
  ASSERT_EQ(s.Send(), 0u);
  ASSERT_TRUE(s.WaitFor(HTTP_CLIENT_EVENT_COMPLETE)) << ::testing::PrintToString(s.Events());
  EXPECT_EQ(s.Body().substr(0, 2), "ab");
  ASSERT_TRUE(s.WaitFor(HTTP_CLIENT_EVENT_RECEIVE_FAILED)) << ::testing::PrintToString(s.Events());
  // The old head is let go before the bytes after it are read where it lay.
  EXPECT_EQ(Version(s.handle()), "none");
  EXPECT_EQ(Count(s.Events(), HTTP_CLIENT_EVENT_COMPLETE), 1);
}

// A server that closes after each answer, as python's http.server does: the close was read
// as the start of a next response, and the head of the one just completed let go with it.
// The application reads the answer from its own thread after event 10.
TEST_F(Hostile, AnswerStaysReadableAfterTheServerCloses)
{
  const std::string replies[] = {
      "HTTP/1.0 200 OK\r\nServer: SimpleHTTP/0.6 Python/3\r\nContent-Length: 2\r\n\r\nab",
      "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nab",
  };
  for (const std::string &reply : replies) {
    HostilePeer peer(reply, 0, HostilePeer::After::kClose);
    Session s;
    ASSERT_TRUE(s.Open(peer.Url()));
    ASSERT_EQ(s.Send(), 0u);
    ASSERT_TRUE(s.WaitFor(HTTP_CLIENT_EVENT_PEER_CLOSED)) << ::testing::PrintToString(s.Events());
    EXPECT_EQ(s.Body(), "ab");
    uint32_t status = 0;
    EXPECT_EQ(Version(s.handle(), &status), reply.substr(5, 3));
    EXPECT_EQ(status, 200u);
    char length[16] = {};
    EXPECT_EQ(QBC_HTTP_ClientGetHeader(s.handle(), "Content-Length", 0, length, sizeof(length)),
              0u);
    EXPECT_STREQ(length, "2");
    // Taken on event 10 already: nothing is left, but the response is there.
    uint8_t body[16];
    uint32_t got = 99;
    EXPECT_EQ(QBC_HTTP_ClientGetBody(s.handle(), body, sizeof(body), &got), 0u);
    EXPECT_EQ(got, 0u);
  }
}

}  // namespace
