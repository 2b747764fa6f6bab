// The end of a session: every stop of a live session ends in exactly one event 15, in
// whatever state its connection is, and a failed connect leaves no connection behind
// that could reach the session after the application has destroyed it.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <string>
#include <vector>

#include "client_harness.h"
#include "hostile_peer.h"
#include "test_support.h"
#include "tls_records.h"

namespace {

using client_test::ClientSuite;
using client_test::HostilePeer;
using client_test::Peer;
using client_test::Session;

// A loopback port nothing listens on.
int DeadPort()
{
  const int probe = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof(addr);
  EXPECT_EQ(bind(probe, reinterpret_cast<sockaddr *>(&addr), sizeof(addr)), 0);
  EXPECT_EQ(getsockname(probe, reinterpret_cast<sockaddr *>(&addr), &len), 0);
  close(probe);
  return ntohs(addr.sin_port);
}

class SessionStop : public ClientSuite {
 protected:
  void SetUp() override
  {
    REQUIRE_TOOL("python3");
    ASSERT_NE(peer_.origin(), 0);
  }
  Peer peer_;
};

struct StopCase {
  const char *name;
  // Brings the session into its state; returns the event that shows it is there.
  std::function<uint32_t(Session &, const Peer &)> reach;
  uint32_t result;  // of the stop: 0 a connection was open, 1 none was
};

uint32_t Request(Session &s, const std::string &url)
{
  EXPECT_TRUE(s.Open(url));
  EXPECT_EQ(s.Send(), 0u);
  return HTTP_CLIENT_EVENT_COMPLETE;
}

TEST_F(SessionStop, EveryStopOfALiveSessionEndsInOneEvent15)
{
  const StopCase cases[] = {
      {"never connected", [](Session &, const Peer &) { return HTTP_CLIENT_EVENT_STOPPED; }, 1},
      {"connected, idle",
       [](Session &s, const Peer &p) {
         EXPECT_TRUE(s.Open(p.Url("/len/1")));
         return HTTP_CLIENT_EVENT_CONNECTED;
       },
       0},
      {"kept alive after a response",
       [](Session &s, const Peer &p) { return Request(s, p.Url("/len/10")); }, 0},
      // As python's http.server answers: the peer closes after each response.
      {"closed by the peer",
       [](Session &s, const Peer &p) {
         Request(s, p.Url("/len/10?keep=0"));
         return HTTP_CLIENT_EVENT_PEER_CLOSED;
       },
       1},
      {"redirected to a port nobody listens on",
       [](Session &s, const Peer &p) {
         const std::string to = "http://127.0.0.1:" + std::to_string(DeadPort()) + "/";
         Request(s, p.Url("/redirect/302/0?to=" + to));
         return HTTP_CLIENT_EVENT_CONNECT_FAILED;
       },
       1},
  };
  for (const StopCase &c : cases) {
    SCOPED_TRACE(c.name);
    Session s(4096);
    const uint32_t reached = c.reach(s, peer_);
    if (reached != HTTP_CLIENT_EVENT_STOPPED) {
      ASSERT_TRUE(s.WaitFor(reached)) << ::testing::PrintToString(s.Events());
    }
    const HttpClientHandle h = s.handle();
    EXPECT_EQ(QBC_HTTP_ClientStop(h), c.result);
    s.Stopped();
    ASSERT_TRUE(s.WaitFor(HTTP_CLIENT_EVENT_STOPPED)) << ::testing::PrintToString(s.Events());
    // Gone: the next stop answers at once and raises nothing.
    EXPECT_EQ(QBC_HTTP_ClientStop(h), HTTP_ERR_BAD_HANDLE);
    EXPECT_EQ(QBC_HTTP_ClientSetTimeout(h, 1), HTTP_ERR_BAD_HANDLE);
    EXPECT_EQ(s.CountOf(HTTP_CLIENT_EVENT_STOPPED), 1);
    EXPECT_EQ(s.Events().back(), HTTP_CLIENT_EVENT_STOPPED);
  }
}

// A stop asked for while a redirect is followed goes before the reconnect to the new
// location.
TEST_F(SessionStop, StopDuringARedirectIsNotLostToTheReconnect)
{
  Session s(4096);
  std::atomic<uint32_t> stop{0xFFFFFFFFu};
  const HttpClientHandle h = s.handle();
  s.OnComplete([&] { stop = QBC_HTTP_ClientStop(h); });
  Request(s, peer_.Url("/redirect/302/0"));
  s.Stopped();
  ASSERT_TRUE(s.WaitFor(HTTP_CLIENT_EVENT_STOPPED)) << ::testing::PrintToString(s.Events());
  EXPECT_EQ(stop, 0u);
  EXPECT_EQ(s.CountOf(HTTP_CLIENT_EVENT_COMPLETE), 1);
  EXPECT_EQ(s.Events().back(), HTTP_CLIENT_EVENT_STOPPED);
  EXPECT_TRUE(peer_.HeadsAt(peer_.second()).empty());
}

// A noise head that never fits the receive buffer.
std::string Noise()
{
  return std::string(8192, 'n');
}

struct EdgeCase {
  const char *name;
  // Starts the exchange; the stop comes while the connection is ending on its own.
  std::function<void(Session &, std::atomic<uint32_t> &stop)> run;
};

// A stop that comes while the connection ends by itself (the handshake fails, or the
// exchange is given up) was lost: the end dropped the connection first, and the close
// the stop had queued then reached no session. No event 15 came, and the session lived on.
TEST_F(SessionStop, StopWhileTheConnectionEndsOnItsOwnStillEndsInEvent15)
{
  const EdgeCase cases[] = {
      // The loop thread is inside the handshake when another thread stops the session.
      {"TLS handshake that then fails",
       [](Session &s, std::atomic<uint32_t> &stop) {
         const HttpClientHandle h = s.handle();
         HostilePeer peer("not TLS\r\n\r\n", 0, HostilePeer::After::kHold, false,
                          [&stop, h] { stop = QBC_HTTP_ClientStop(h); });
         tls_test::Record record = tls_test::NewRecord();
         ASSERT_EQ(QBC_HTTPS_SetVerifyMode(record.get(), HTTPS_VERIFY_NONE), HTTPS_OK);
         record = tls_test::Final(std::move(record));
         ASSERT_EQ(QBC_HTTP_ClientSetSslCtrlHandle(h, record.get()), 0u);
         ASSERT_EQ(QBC_HTTP_ClientSetRequestLine(h, "GET", peer.Url("https").c_str(), "HTTP/1.1"),
                   0u);
         ASSERT_EQ(QBC_HTTP_ClientConnectTo(h), 0u);
         ASSERT_TRUE(s.WaitFor(HTTP_CLIENT_EVENT_STOPPED)) << ::testing::PrintToString(s.Events());
       }},
      // Stopped on the event 7 of the read that fills the buffer without a head.
      {"head that never fits",
       [](Session &s, std::atomic<uint32_t> &stop) {
         const HttpClientHandle h = s.handle();
         HostilePeer peer(Noise(), 0, HostilePeer::After::kHold);
         s.OnNext(
             HTTP_CLIENT_EVENT_DATA_UNBUFFERED, [&stop, h] { stop = QBC_HTTP_ClientStop(h); }, 1);
         ASSERT_TRUE(s.Open(peer.Url()));
         ASSERT_EQ(s.Send(), 0u);
         ASSERT_TRUE(s.WaitFor(HTTP_CLIENT_EVENT_STOPPED)) << ::testing::PrintToString(s.Events());
       }},
  };
  for (const EdgeCase &c : cases) {
    SCOPED_TRACE(c.name);
    Session s;
    s.Stopped();
    std::atomic<uint32_t> stop{0xFFFFFFFFu};
    c.run(s, stop);
    EXPECT_EQ(stop, 0u);
    EXPECT_EQ(s.CountOf(HTTP_CLIENT_EVENT_STOPPED), 1);
    EXPECT_EQ(s.Events().back(), HTTP_CLIENT_EVENT_STOPPED);
    EXPECT_EQ(QBC_HTTP_ClientStop(s.handle()), HTTP_ERR_BAD_HANDLE);
  }
}

// The application destroys the session right after a connect that failed, while the loop
// thread is still to close the slot the connect had opened: the close must not reach the
// session (the address sanitizer sees the freed record read otherwise), and every slot
// comes back.
TEST_F(SessionStop, FailedConnectLeavesNoOwnerBehind)
{
  HttpIpAddr unroutable{};  // 192.0.2.1, documentation only: no interface has it
  unroutable.aucAddr[0] = 192;
  unroutable.aucAddr[2] = 2;
  unroutable.aucAddr[3] = 1;
  for (int round = 0; round < 40; round++) {
    Session s;
    ASSERT_EQ(QBC_HTTP_ClientSetLocalAddr(s.handle(), &unroutable), 0u);
    ASSERT_EQ(
        QBC_HTTP_ClientSetRequestLine(s.handle(), "GET", peer_.Url("/len/1").c_str(), "HTTP/1.1"),
        0u);
    ASSERT_EQ(QBC_HTTP_ClientConnectTo(s.handle()), 0x22000016u);
    EXPECT_EQ(QBC_HTTP_ClientStop(s.handle()), 1u);
    s.Stopped();
    EXPECT_EQ(s.Events(), std::vector<uint32_t>{HTTP_CLIENT_EVENT_STOPPED});
  }
  Session s;
  EXPECT_TRUE(s.Open(peer_.Url("/len/1")));
}

}  // namespace
