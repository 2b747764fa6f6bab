// Requests and responses end to end: the python peer on loopback answers, records the
// heads it gets and checks the authorization with hashlib; curl's heads against the same
// peer are the reference for ours; openssl s_server stands behind TLS and the tunnel.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <netinet/ip.h>
#include <signal.h>
#include <sys/socket.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "client_harness.h"
#include "http_client.h"
#include "https_tls.h"
#include "test_support.h"
#include "tls_pki.h"
#include "tls_records.h"

namespace {

using client_test::ClientSuite;
using client_test::Head;
using client_test::Pattern;
using client_test::Peer;
using client_test::Session;

// curl's head for the same request, as the peer recorded it.
Head CurlHead(const Peer &peer, int port, const std::string &args)
{
  const size_t before = peer.HeadsAt(port).size();
  bool ok = false;
  corvane_test::Shell("curl -s -o /dev/null " + args, &ok);
  EXPECT_TRUE(ok) << args;
  const std::vector<Head> heads = peer.HeadsAt(port);
  return heads.size() > before ? heads[before] : Head{};
}

class Exchange : public ClientSuite {
 protected:
  void SetUp() override
  {
    REQUIRE_TOOL("python3");
    ASSERT_NE(peer_.origin(), 0);
  }
  Peer peer_;
};

struct LengthCase {
  size_t length;
  std::string query;
  size_t capacity;
  int fullEvents;
};

TEST_F(Exchange, ContentLengthBodiesIntoTheRegisteredBuffer)
{
  const LengthCase cases[] = {
      {30, "", 4096, 0},
      {25, "", 10, 2},  // full at 10 and 20 bytes
      {100000, "?split=7000&gap=5", 65536, 1},
      {3000, "?split=1000&gap=30", 4096, 0},  // the head and the body in separate reads
  };
  for (const LengthCase &c : cases) {
    Session s(c.capacity);
    const std::string path = "/len/" + std::to_string(c.length) + c.query;
    ASSERT_TRUE(s.Open(peer_.Url(path))) << path;
    ASSERT_EQ(s.Send(), 0u);
    ASSERT_TRUE(s.WaitFor(HTTP_CLIENT_EVENT_COMPLETE))
        << ::testing::PrintToString(s.Events()) << path;
    EXPECT_EQ(s.Body(), Pattern(c.length)) << path;
    // The loop takes the wait for writable in the round it arrives, so a quick answer can be
    // read before the writable event comes, also after event 10.
    ASSERT_TRUE(s.WaitFor(HTTP_CLIENT_EVENT_WRITABLE)) << ::testing::PrintToString(s.Events());
    std::vector<uint32_t> events = s.Events();
    EXPECT_EQ(events.front(), HTTP_CLIENT_EVENT_CONNECTED);
    EXPECT_EQ(std::count(events.begin(), events.end(), HTTP_CLIENT_EVENT_WRITABLE), 1) << path;
    events.erase(std::remove(events.begin(), events.end(), HTTP_CLIENT_EVENT_WRITABLE),
                 events.end());
    EXPECT_EQ(events.back(), HTTP_CLIENT_EVENT_COMPLETE);
    EXPECT_EQ(std::count(events.begin(), events.end(), HTTP_CLIENT_EVENT_BUFFER_FULL), c.fullEvents)
        << path;
  }
}

TEST_F(Exchange, HeadsAndResponseGettersMatchCurl)
{
  Session s(4096);
  ASSERT_EQ(QBC_HTTP_ClientSetHeader(s.handle(), "Accept", "*/*"), 0u);
  ASSERT_TRUE(s.Open(peer_.Url("/len/12")));
  ASSERT_EQ(s.Send(), 0u);
  ASSERT_TRUE(s.WaitFor(HTTP_CLIENT_EVENT_COMPLETE)) << ::testing::PrintToString(s.Events());
  const Head ours = peer_.HeadsAt(peer_.origin()).back();
  const Head curl = CurlHead(peer_, peer_.origin(), peer_.Url("/len/12"));
  EXPECT_EQ(ours.RequestLine(), curl.RequestLine());
  EXPECT_EQ(ours.Field("Host"), curl.Field("Host"));  // with the port: it is not 80
  EXPECT_EQ(ours.Field("Accept"), curl.Field("Accept"));
  char version[8], reason[8], value[32];
  uint32_t status = 0;
  ASSERT_EQ(QBC_HTTP_ClientGetStatusLine(s.handle(), version, sizeof(version), &status, reason,
                                         sizeof(reason)),
            0u);
  EXPECT_STREQ(version, "1.1");
  EXPECT_EQ(status, 200u);
  EXPECT_STREQ(reason, "OK");
  EXPECT_EQ(QBC_HTTP_ClientGetStatusLine(s.handle(), version, 3, &status, nullptr, 0),
            HTTP_ERR_BUFFER_SMALL);
  // "Con" begins Content-Length and Connection, in that order.
  ASSERT_EQ(QBC_HTTP_ClientGetHeader(s.handle(), "con", 1, value, sizeof(value)), 0u);
  EXPECT_STREQ(value, "keep-alive");
  EXPECT_EQ(QBC_HTTP_ClientGetHeader(s.handle(), "con", 2, value, sizeof(value)),
            HTTP_ERR_NOT_FOUND);
  EXPECT_EQ(QBC_HTTP_ClientGetHeader(s.handle(), "Connection", 0, value, 10),
            HTTP_ERR_BUFFER_SMALL);
  uint64_t length = 0;
  ASSERT_EQ(QBC_HTTP_ClientGetBodyLength(s.handle(), &length), 0u);
  EXPECT_EQ(length, 12u);
  uint32_t requests = 0, responses = 0;
  ASSERT_EQ(QBC_HTTP_ClientGetPacketInfo(s.handle(), &requests, &responses), 0u);
  EXPECT_EQ(requests, 1u);
  EXPECT_EQ(responses, 1u);
}

TEST_F(Exchange, HeadRequestCompletesWithTheHead)
{
  Session s;
  ASSERT_TRUE(s.Open(peer_.Url("/len/100"), "HEAD"));
  ASSERT_EQ(s.Send(), 0u);
  ASSERT_TRUE(s.WaitFor(HTTP_CLIENT_EVENT_COMPLETE)) << ::testing::PrintToString(s.Events());
  EXPECT_EQ(s.Body(), "");
}

TEST_F(Exchange, PostBodyEchoed)
{
  Session s(4096);
  const std::string body = Pattern(300, 3);
  ASSERT_EQ(QBC_HTTP_ClientSetHeader(s.handle(), "Content-Length", "300"), 0u);
  ASSERT_TRUE(s.Open(peer_.Url("/echo"), "POST"));
  ASSERT_EQ(s.Send(body), 0u);
  ASSERT_TRUE(s.WaitFor(HTTP_CLIENT_EVENT_COMPLETE)) << ::testing::PrintToString(s.Events());
  EXPECT_EQ(s.Body(), body);
  EXPECT_EQ(peer_.HeadsAt(peer_.origin()).back().body, 300);
}

struct ChunkCase {
  std::string path;
  size_t capacity;
  size_t length;
  bool pieces;  // a chunk split across reads raises event 9
};

TEST_F(Exchange, ChunkedBodies)
{
  const ChunkCase cases[] = {
      {"/chunk/40,1,2?split=7&gap=20", 8, 43, false},
      {"/chunk/3,5,7", 0, 15, false},
      {"/chunk/3,5,7?split=4&gap=30", 0, 15, true},
      {"/chunk/6000,6000,3000?split=1500&gap=5", 0, 15000, true},
      {"/chunk/40,1,2?split=7&gap=20", 8, 43, false},
  };
  for (const ChunkCase &c : cases) {
    Session s(c.capacity);
    ASSERT_TRUE(s.Open(peer_.Url(c.path))) << c.path;
    ASSERT_EQ(s.Send(), 0u);
    ASSERT_TRUE(s.WaitFor(HTTP_CLIENT_EVENT_COMPLETE))
        << ::testing::PrintToString(s.Events()) << c.path;
    EXPECT_EQ(s.Body(), Pattern(c.length)) << c.path;
    const std::vector<uint32_t> events = s.Events();
    EXPECT_EQ(std::count(events.begin(), events.end(), HTTP_CLIENT_EVENT_FAILED), 0) << c.path;
    if (c.pieces) {
      EXPECT_GT(std::count(events.begin(), events.end(), HTTP_CLIENT_EVENT_CHUNK), 0) << c.path;
    }
  }
}

TEST_F(Exchange, ChunksNotTakenAreNotOverwritten)
{
  // An application that never takes the collected chunks: once the chunk buffer cannot
  // hold the next piece, the response fails instead of losing what was collected.
  struct Holder {
    static int32_t Count(HttpClientHandle, uint64_t user, uint32_t event)
    {
      __atomic_fetch_or(reinterpret_cast<uint32_t *>(static_cast<uintptr_t>(user)), 1u << event,
                        __ATOMIC_SEQ_CST);
      return 0;
    }
  };
  uint32_t seen = 0;
  HttpClientHandle h = 0;
  ASSERT_EQ(QBC_HTTP_ClientCreat(&h, Holder::Count, reinterpret_cast<uintptr_t>(&seen)), 0u);
  ASSERT_EQ(
      QBC_HTTP_ClientSetRequestLine(h, "GET", peer_.Url("/chunk/8000,8000").c_str(), "HTTP/1.1"),
      0u);
  ASSERT_EQ(QBC_HTTP_ClientConnectTo(h), 0u);
  for (int i = 0; i < 500 && (__atomic_load_n(&seen, __ATOMIC_SEQ_CST) & 1u) == 0; i++) {
    usleep(10000);
  }
  ASSERT_EQ(QBC_HTTP_ClientSendHead(h), 0u);
  for (int i = 0; i < 500 && (__atomic_load_n(&seen, __ATOMIC_SEQ_CST) & (1u << 13)) == 0; i++) {
    usleep(10000);
  }
  const uint32_t events = __atomic_load_n(&seen, __ATOMIC_SEQ_CST);
  EXPECT_NE(events & (1u << HTTP_CLIENT_EVENT_FAILED), 0u);
  EXPECT_EQ(events & (1u << HTTP_CLIENT_EVENT_COMPLETE), 0u);
  uint64_t held = 0;
  ASSERT_EQ(QBC_HTTP_ClientGetBodyLength(h, &held), 0u);
  uint8_t first[HTTP_CHUNK_CAPACITY];
  uint32_t length = 0;
  ASSERT_EQ(QBC_HTTP_ClientGetBody(h, first, sizeof(first), &length), 0u);
  EXPECT_EQ(std::string(reinterpret_cast<char *>(first), length), Pattern(length));
  ASSERT_EQ(QBC_HTTP_ClientStop(h), 0u);
  for (int i = 0; i < 500 && (__atomic_load_n(&seen, __ATOMIC_SEQ_CST) & (1u << 15)) == 0; i++) {
    usleep(10000);
  }
  EXPECT_EQ(QBC_HTTP_ClientSetTimeout(h, 1), HTTP_ERR_BAD_HANDLE);
}

TEST_F(Exchange, KeptAliveConnectionIsReusedAndACloseIsReported)
{
  Session s(4096);
  const std::string next = peer_.Url("/len/7?keep=0");
  s.OnComplete([&] {
    EXPECT_EQ(QBC_HTTP_ClientSetRequestLine(s.handle(), "GET", next.c_str(), "HTTP/1.1"), 0u);
    EXPECT_EQ(QBC_HTTP_ClientSendHead(s.handle()), 0u);
  });
  ASSERT_TRUE(s.Open(peer_.Url("/len/5")));
  ASSERT_EQ(s.Send(), 0u);
  ASSERT_TRUE(s.WaitFor(HTTP_CLIENT_EVENT_COMPLETE, 2)) << ::testing::PrintToString(s.Events());
  ASSERT_TRUE(s.WaitFor(HTTP_CLIENT_EVENT_PEER_CLOSED)) << ::testing::PrintToString(s.Events());
  EXPECT_EQ(s.Body(), Pattern(5) + Pattern(7));
  const std::vector<Head> heads = peer_.HeadsAt(peer_.origin());
  ASSERT_EQ(heads.size(), 2u);
  EXPECT_EQ(heads[0].conn, heads[1].conn);
  EXPECT_EQ(QBC_HTTP_ClientStop(s.handle()), 1u);  // no connection left
  s.Stopped();
}

TEST_F(Exchange, RedirectsReconnectToTheNewLocation)
{
  for (const char *code : {"301", "302", "303", "307"}) {
    Session s(4096);
    ASSERT_TRUE(s.Open(peer_.Url(std::string("/redirect/") + code + "/1")));
    ASSERT_EQ(s.Send(), 0u);
    ASSERT_TRUE(s.WaitFor(HTTP_CLIENT_EVENT_COMPLETE, 2))
        << ::testing::PrintToString(s.Events()) << code;
    EXPECT_EQ(s.Body(), Pattern(10)) << code;
    const Head there = peer_.HeadsAt(peer_.second()).back();
    EXPECT_EQ(there.RequestLine(), "GET /len/10 HTTP/1.1");
    EXPECT_EQ(there.Field("Host"), "127.0.0.1:" + std::to_string(peer_.second()));
  }
}

TEST_F(Exchange, SeventeenthRedirectFails)
{
  Session s(4096);
  ASSERT_TRUE(s.Open(peer_.Url("/redirect/302/30")));
  ASSERT_EQ(s.Send(), 0u);
  ASSERT_TRUE(s.WaitFor(HTTP_CLIENT_EVENT_FAILED, 1, 30000))
      << ::testing::PrintToString(s.Events());
  const std::vector<uint32_t> events = s.Events();
  EXPECT_EQ(std::count(events.begin(), events.end(), HTTP_CLIENT_EVENT_COMPLETE), 16);
  EXPECT_EQ(peer_.HeadsAt(peer_.origin()).size(), 17u);
}

TEST_F(Exchange, BasicChallengeAnswered)
{
  struct Case {
    std::string query;
    const char *password;
    bool sameConnection;
    uint32_t last;
  };
  const Case cases[] = {
      {"", "s3cret", true, HTTP_CLIENT_EVENT_COMPLETE},
      {"?keep=0", "s3cret", false, HTTP_CLIENT_EVENT_COMPLETE},
      // A challenge whose body runs to the close: the answer goes on a new connection.
      {"?toclose=1", "s3cret", false, HTTP_CLIENT_EVENT_COMPLETE},
      {"", "wrong", true, HTTP_CLIENT_EVENT_SERVER_AUTH_REFUSED},
  };
  const Head curl = CurlHead(peer_, peer_.origin(), "-u alice:s3cret " + peer_.Url("/basic"));
  for (const Case &c : cases) {
    Session s(4096);
    ASSERT_EQ(QBC_HTTP_ClientSetCredential(s.handle(), "alice", c.password, 0), 0u);
    const size_t before = peer_.HeadsAt(peer_.origin()).size();
    ASSERT_TRUE(s.Open(peer_.Url("/basic" + c.query)));
    ASSERT_EQ(s.Send(), 0u);
    ASSERT_TRUE(s.WaitFor(c.last))
        << ::testing::PrintToString(s.Events()) << c.query << " " << c.password;
    EXPECT_GT(s.CountOf(HTTP_CLIENT_EVENT_SERVER_AUTH), 0);
    const std::vector<Head> heads = peer_.HeadsAt(peer_.origin());
    ASSERT_EQ(heads.size(), before + 2) << c.query;
    EXPECT_EQ(heads[before].Field("Authorization"), "");
    EXPECT_EQ(heads[before].conn == heads[before + 1].conn, c.sameConnection) << c.query;
    if (c.last == HTTP_CLIENT_EVENT_COMPLETE) {
      EXPECT_EQ(heads[before + 1].Field("Authorization"), curl.Field("Authorization"));
      EXPECT_EQ(s.Body(), Pattern(10));
    }
  }
}

TEST_F(Exchange, CredentialsStayWithTheirOrigin)
{
  struct Case {
    int port;
    std::string path;
    bool authorized;
    uint32_t last;
  };
  const Case cases[] = {
      {peer_.origin(), "/len/10", true, HTTP_CLIENT_EVENT_COMPLETE},
      {peer_.second(), "/len/10", false, HTTP_CLIENT_EVENT_COMPLETE},
      {peer_.second(), "/basic", false, HTTP_CLIENT_EVENT_SERVER_AUTH_REFUSED},
  };
  for (const Case &c : cases) {
    Session s(4096);
    ASSERT_EQ(QBC_HTTP_ClientSetCredential(s.handle(), "alice", "s3cret", 0), 0u);
    ASSERT_TRUE(s.Open(peer_.Url("/basic?then=" + peer_.Url(c.path, c.port))));
    ASSERT_EQ(s.Send(), 0u);
    // The redirect itself completes with event 10 too.
    ASSERT_TRUE(s.WaitFor(c.last, c.last == HTTP_CLIENT_EVENT_COMPLETE ? 2 : 1))
        << ::testing::PrintToString(s.Events()) << c.port << c.path;
    // The re-sent head's writable event may follow the response: both can be ready in
    // one select round.
    std::vector<uint32_t> events = s.Events();
    events.erase(std::remove(events.begin(), events.end(), HTTP_CLIENT_EVENT_WRITABLE),
                 events.end());
    EXPECT_EQ(events.back(), c.last) << c.port << c.path;
    const Head there = peer_.HeadsAt(c.port).back();
    EXPECT_EQ(there.RequestLine(), "GET " + c.path + " HTTP/1.1");
    EXPECT_EQ(there.Field("Authorization").empty(), !c.authorized) << c.port << c.path;
  }
}

TEST_F(Exchange, DigestAnswersCheckedByHashlib)
{
  REQUIRE_TOOL("curl");
  // The peer's check itself, against curl's answer.
  EXPECT_EQ(corvane_test::Shell("curl -s --digest -u alice:s3cret '" +
                                peer_.Url("/digest?qop=auth&algo=MD5") + "'"),
            Pattern(10));
  struct Case {
    const char *query;
    const char *method;
  };
  const Case cases[] = {
      {"?algo=MD5", "GET"},
      {"?algo=MD5&qop=auth", "GET"},
      {"?algo=MD5-sess&qop=auth", "GET"},
      {"?algo=SHA-256&qop=auth", "GET"},
      {"?algo=SHA-256-sess&qop=auth,auth-int", "GET"},
      {"?algo=MD5&qop=auth-int", "POST"},
      {"?algo=SHA-256&qop=auth-int&keep=0", "POST"},
  };
  for (const Case &c : cases) {
    Session s(4096);
    ASSERT_EQ(QBC_HTTP_ClientSetCredential(s.handle(), "alice", "s3cret", 0), 0u);
    const std::string body = std::string(c.method) == "POST" ? Pattern(200, 5) : "";
    if (!body.empty()) {
      ASSERT_EQ(QBC_HTTP_ClientSetHeader(s.handle(), "Content-Length", "200"), 0u);
    }
    ASSERT_TRUE(s.Open(peer_.Url(std::string("/digest") + c.query), c.method));
    ASSERT_EQ(s.Send(body), 0u);
    if (!body.empty()) {
      // The engine sends the head again; the body after it is the application's.
      ASSERT_TRUE(s.WaitFor(HTTP_CLIENT_EVENT_SERVER_AUTH)) << ::testing::PrintToString(s.Events());
      const std::vector<uint32_t> events = s.Events();
      const auto challenge = std::find(events.begin(), events.end(), HTTP_CLIENT_EVENT_SERVER_AUTH);
      const int before = static_cast<int>(
          std::count(events.begin(), challenge, static_cast<uint32_t>(HTTP_CLIENT_EVENT_WRITABLE)));
      ASSERT_TRUE(s.WaitFor(HTTP_CLIENT_EVENT_WRITABLE, before + 1))
          << ::testing::PrintToString(events);
      uint32_t written = 0;
      ASSERT_EQ(QBC_HTTP_ClientSendBody(s.handle(), reinterpret_cast<const uint8_t *>(body.data()),
                                        static_cast<uint32_t>(body.size()), &written),
                0u);
    }
    ASSERT_TRUE(s.WaitForAny({HTTP_CLIENT_EVENT_COMPLETE, HTTP_CLIENT_EVENT_SERVER_AUTH_REFUSED,
                              HTTP_CLIENT_EVENT_FAILED}))
        << ::testing::PrintToString(s.Events()) << c.query;
    EXPECT_EQ(s.CountOf(HTTP_CLIENT_EVENT_COMPLETE), 1) << c.query;
    EXPECT_EQ(
        s.CountOf(HTTP_CLIENT_EVENT_SERVER_AUTH_REFUSED) + s.CountOf(HTTP_CLIENT_EVENT_FAILED), 0)
        << c.query;
    EXPECT_EQ(s.Body(), Pattern(10)) << c.query;
  }
}

TEST_F(Exchange, AuthIntNeverOverATruncatedBody)
{
  // The body copy keeps 4095 bytes: over a longer body the digest would be wrong.
  Session s(4096);
  ASSERT_EQ(QBC_HTTP_ClientSetCredential(s.handle(), "alice", "s3cret", 0), 0u);
  ASSERT_EQ(QBC_HTTP_ClientSetHeader(s.handle(), "Content-Length", "5000"), 0u);
  ASSERT_TRUE(s.Open(peer_.Url("/digest?algo=MD5&qop=auth-int"), "POST"));
  ASSERT_EQ(s.Send(Pattern(5000)), 0u);
  ASSERT_TRUE(s.WaitForAny({HTTP_CLIENT_EVENT_COMPLETE, HTTP_CLIENT_EVENT_FAILED}))
      << ::testing::PrintToString(s.Events());
  EXPECT_EQ(s.Events().back(), HTTP_CLIENT_EVENT_FAILED);
  EXPECT_EQ(peer_.HeadsAt(peer_.origin()).size(), 1u);
}

TEST_F(Exchange, ProxyAsksFirstAndGetsTheAbsoluteForm)
{
  REQUIRE_TOOL("curl");
  const std::string url = peer_.Url("/len/5?x=a:1");
  const Head curl =
      CurlHead(peer_, peer_.proxy(),
               "-x http://proxy:pw@127.0.0.1:" + std::to_string(peer_.proxy()) + " '" + url + "'");
  Session s(4096);
  const HttpProxyAddr proxy = {3, "127.0.0.1"};
  ASSERT_EQ(QBC_HTTP_ClientSetProxy(s.handle(), &proxy, static_cast<uint16_t>(peer_.proxy())), 0u);
  ASSERT_EQ(QBC_HTTP_ClientSetCredential(s.handle(), "proxy", "pw", 1), 0u);
  const size_t before = peer_.HeadsAt(peer_.proxy()).size();
  ASSERT_TRUE(s.Open(url));
  ASSERT_EQ(s.Send(), 0u);
  ASSERT_TRUE(s.WaitFor(HTTP_CLIENT_EVENT_COMPLETE)) << ::testing::PrintToString(s.Events());
  EXPECT_EQ(s.Body(), "proxied");
  EXPECT_GT(s.CountOf(HTTP_CLIENT_EVENT_PROXY_AUTH), 0);
  const std::vector<Head> heads = peer_.HeadsAt(peer_.proxy());
  ASSERT_EQ(heads.size(), before + 2);
  EXPECT_EQ(heads[before].RequestLine(), curl.RequestLine());
  EXPECT_EQ(heads[before].Field("Host"), curl.Field("Host"));
  EXPECT_EQ(heads[before].Field("Proxy-Authorization"), "");
  EXPECT_EQ(heads[before + 1].Field("Proxy-Authorization"), curl.Field("Proxy-Authorization"));
  EXPECT_EQ(heads[before].conn, heads[before + 1].conn);
}

// A file openssl s_server -HTTP sends as it stands: a whole response.
class ResponseFile {
 public:
  ResponseFile(const std::string &name, const std::string &text) : name_(name)
  {
    std::ofstream(name_, std::ios::binary) << text;
  }
  ~ResponseFile()
  {
    std::remove(name_.c_str());
  }
  const std::string &name() const
  {
    return name_;
  }

 private:
  std::string name_;
};

std::vector<std::string> HttpServer(const char *cert)
{
  return {"-cert", tls_test::TestPki().File(cert), "-key", tls_test::TestPki().File("server.key"),
          "-HTTP"};
}

TEST_F(Exchange, TlsBehindTheProxyTunnel)
{
  REQUIRE_TOOL("openssl");
  ASSERT_TRUE(tls_test::TestPki().ok());
  const ResponseFile page("tunnel_page_" + std::to_string(getpid()),
                          "HTTP/1.0 200 OK\r\nContent-Length: 5\r\n\r\nhello");
  tls_test::Server server(HttpServer("right.pem"));
  tls_test::Record record = tls_test::Final(tls_test::TrustingRecord());
  Session s(4096);
  const HttpProxyAddr proxy = {3, "127.0.0.1"};
  ASSERT_EQ(QBC_HTTP_ClientSetProxy(s.handle(), &proxy, static_cast<uint16_t>(peer_.proxy())), 0u);
  ASSERT_EQ(QBC_HTTP_ClientSetCredential(s.handle(), "proxy", "pw", 1), 0u);
  ASSERT_EQ(QBC_HTTP_ClientSetSslCtrlHandle(s.handle(), record.get()), 0u);
  const std::string url = "https://localhost:" + std::to_string(server.port()) + "/" + page.name();
  ASSERT_TRUE(s.Open(url)) << server.Log();
  ASSERT_EQ(s.Send(), 0u);
  ASSERT_TRUE(s.WaitFor(HTTP_CLIENT_EVENT_COMPLETE))
      << ::testing::PrintToString(s.Events()) << server.Log();
  EXPECT_EQ(s.Body(), "hello");
  const std::vector<Head> heads = peer_.HeadsAt(peer_.proxy());
  ASSERT_EQ(heads.size(), 2u);
  const std::string connect = "CONNECT localhost:" + std::to_string(server.port());
  EXPECT_EQ(heads[0].RequestLine().substr(0, connect.size()), connect);
  EXPECT_EQ(heads[1].Field("Proxy-Authorization"), "Basic cHJveHk6cHc=");
  EXPECT_EQ(heads[0].conn, heads[1].conn);
}

TEST_F(Exchange, HttpsRedirectToHttpGoesOnWithoutTls)
{
  REQUIRE_TOOL("openssl");
  ASSERT_TRUE(tls_test::TestPki().ok());
  const ResponseFile moved("moved_page_" + std::to_string(getpid()),
                           "HTTP/1.0 302 Found\r\nLocation: " + peer_.Url("/len/10") +
                               "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
  tls_test::Server server(HttpServer("right.pem"));
  tls_test::Record record = tls_test::Final(tls_test::TrustingRecord());
  Session s(4096);
  ASSERT_EQ(QBC_HTTP_ClientSetSslCtrlHandle(s.handle(), record.get()), 0u);
  ASSERT_TRUE(s.Open("https://localhost:" + std::to_string(server.port()) + "/" + moved.name()));
  ASSERT_EQ(s.Send(), 0u);
  ASSERT_TRUE(s.WaitFor(HTTP_CLIENT_EVENT_COMPLETE, 2)) << ::testing::PrintToString(s.Events());
  EXPECT_EQ(s.Body(), Pattern(10));
  EXPECT_EQ(peer_.HeadsAt(peer_.origin()).back().RequestLine(), "GET /len/10 HTTP/1.1");
}

TEST_F(Exchange, WrongTlsPeerFailsTheConnect)
{
  REQUIRE_TOOL("openssl");
  ASSERT_TRUE(tls_test::TestPki().ok());
  tls_test::Server server({"-cert", tls_test::TestPki().File("wrong.pem"), "-key",
                           tls_test::TestPki().File("server.key"), "-www"});
  tls_test::Record record = tls_test::Final(tls_test::TrustingRecord());
  Session s(4096);
  ASSERT_EQ(QBC_HTTP_ClientSetSslCtrlHandle(s.handle(), record.get()), 0u);
  ASSERT_EQ(QBC_HTTP_ClientSetRequestLine(
                s.handle(), "GET",
                ("https://localhost:" + std::to_string(server.port()) + "/").c_str(), "HTTP/1.1"),
            0u);
  ASSERT_EQ(QBC_HTTP_ClientConnectTo(s.handle()), 0u);
  ASSERT_TRUE(s.WaitForAny({HTTP_CLIENT_EVENT_CONNECTED, HTTP_CLIENT_EVENT_CONNECT_FAILED}))
      << ::testing::PrintToString(s.Events());
  EXPECT_EQ(s.Events().front(), HTTP_CLIENT_EVENT_CONNECT_FAILED);
}

TEST_F(Exchange, PeersThatFailAreReported)
{
  {
    // Refused: nothing listens on the port any more.
    int probe = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof(addr);
    ASSERT_EQ(bind(probe, reinterpret_cast<sockaddr *>(&addr), sizeof(addr)), 0);
    ASSERT_EQ(getsockname(probe, reinterpret_cast<sockaddr *>(&addr), &len), 0);
    close(probe);
    Session s;
    ASSERT_EQ(QBC_HTTP_ClientSetRequestLine(
                  s.handle(), "GET", peer_.Url("/", ntohs(addr.sin_port)).c_str(), "HTTP/1.1"),
              0u);
    const uint32_t ret = QBC_HTTP_ClientConnectTo(s.handle());
    if (ret == 0) {
      EXPECT_TRUE(s.WaitFor(HTTP_CLIENT_EVENT_CONNECT_FAILED));
    } else {
      EXPECT_EQ(ret, 0x22000017u);
    }
  }
  {
    // Silent: the response time-out closes the connection.
    Session s;
    ASSERT_EQ(QBC_HTTP_ClientSetTimeout(s.handle(), 1), 0u);
    ASSERT_TRUE(s.Open(peer_.Url("/silent")));
    ASSERT_EQ(s.Send(), 0u);
    EXPECT_TRUE(s.WaitFor(HTTP_CLIENT_EVENT_PEER_CLOSED, 1, 5000));
  }
  {
    // Reset: the connection's error ends in the close event.
    Session s;
    ASSERT_TRUE(s.Open(peer_.Url("/reset")));
    ASSERT_EQ(s.Send(), 0u);
    EXPECT_TRUE(s.WaitFor(HTTP_CLIENT_EVENT_PEER_CLOSED));
  }
}

TEST_F(Exchange, WriteToAClosedPeerRaisesNoSignal)
{
  // The default action of SIGPIPE ends the process; the library must not raise it.
  signal(SIGPIPE, SIG_DFL);
  int pair[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
  close(pair[1]);
  EXPECT_LT(HTTPS_Write(pair[0], "x", 1, 0), 0);
  close(pair[0]);
}

TEST_F(Exchange, DisconnectStopAndTheTosByte)
{
  Session s;
  ASSERT_EQ(QBC_HTTP_ClientSetDSCP(s.handle(), 46), 0u);
  ASSERT_TRUE(s.Open(peer_.Url("/len/1")));
  const HttpClientSession *session = static_cast<HttpClientSession *>(HTTPINST_GetArg(s.handle()));
  int sock = -1;
  HTTP_TCPGetSocket(session->stOwner.uiConnHandle, &sock);
  int tos = 0;
  socklen_t len = sizeof(tos);
  ASSERT_EQ(getsockopt(sock, IPPROTO_IP, IP_TOS, &tos, &len), 0);
  EXPECT_EQ(tos, 184);
  HttpIpAddr local{};
  ASSERT_EQ(QBC_HTTP_ClientGetLocalAddr(s.handle(), &local), 0u);
  EXPECT_EQ(local.uiFamily, 0u);
  EXPECT_EQ(local.aucAddr[0], 127);
  ASSERT_EQ(QBC_HTTP_ClientDisconnect(s.handle()), 0u);
  EXPECT_TRUE(s.WaitFor(HTTP_CLIENT_EVENT_DISCONNECTED));
  ASSERT_TRUE(s.Open(peer_.Url("/len/1")));
  const HttpClientHandle h = s.handle();
  ASSERT_EQ(QBC_HTTP_ClientStop(h), 0u);
  s.Stopped();
  EXPECT_TRUE(s.WaitFor(HTTP_CLIENT_EVENT_STOPPED));
  EXPECT_EQ(QBC_HTTP_ClientSetTimeout(h, 1), HTTP_ERR_BAD_HANDLE);
}

TEST_F(Exchange, OversizeHeadIsNotSent)
{
  Session s;
  const std::string value(65536, 'v');
  ASSERT_EQ(QBC_HTTP_ClientSetHeader(s.handle(), "X-Big", value.c_str()), 0u);
  ASSERT_TRUE(s.Open(peer_.Url("/len/1")));
  EXPECT_EQ(QBC_HTTP_ClientSendHead(s.handle()), HTTP_ERR_HEAD_TOO_LONG);
  usleep(100000);
  EXPECT_TRUE(peer_.HeadsAt(peer_.origin()).empty());
}

}  // namespace
