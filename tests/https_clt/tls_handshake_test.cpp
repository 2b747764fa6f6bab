// Handshakes inside HTTPS_Select against openssl s_server: the peer's chain and name are
// verified by default, versions follow the flags, SNI, client certificates, the check
// callback, the time-out, and data both ways.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>
#include <string>

#include "tls_client.h"
#include "tls_pki.h"
#include "tls_records.h"

namespace {

using tls_test::Connect;
using tls_test::Connection;
using tls_test::Server;
using tls_test::TestPki;
using tls_test::WwwServer;

// Runs client handshakes against a local openssl s_server, or a silent listener, and judges them
// by the socket's flags and the stored verify result. Records come from NewRecord or
// TrustingRecord, take their setters, pass through Final and only then reach Connect. SetUp
// initialises the layer and sets the handshake time-out to 3 before each test, which also bounds
// the silent peer test. Server blocks are scoped so that one connection closes before the next
// opens.
class TlsHandshake : public ::testing::Test {
 protected:
  void SetUp() override
  {
    REQUIRE_TOOL("openssl");
    ASSERT_TRUE(TestPki().ok());
    ASSERT_EQ(QBC_HTTPS_Init(), HTTPS_OK);
    ASSERT_EQ(QBC_HTTPS_SetSslShakeHandTimeOut(3), HTTPS_OK);
  }
};

// The verify result is kept apart from the outcome because the two can differ: with verification
// off a self-signed peer is established, yet its error code is still recorded.
struct PeerCase {
  const char *name;
  const char *cert;
  const char *url;
  uint32_t verify;
  bool established;
  long verify_result;
};

TEST_F(TlsHandshake, PeerChainAndNameDecide)
{
  // The port in the URL plays no part in the check: the second case names port 1 while the
  // connection goes to the server's own port, and the address still matches. wrong.pem is signed
  // by the trusted CA, so its two cases can fail only on the name or address.
  const PeerCase cases[] = {
      {"right name", "right.pem", "https://localhost/", 1, true, X509_V_OK},
      {"right address", "right.pem", "https://127.0.0.1:1/", 1, true, X509_V_OK},
      {"name of another host", "wrong.pem", "https://localhost/", 1, false,
       X509_V_ERR_HOSTNAME_MISMATCH},
      {"address not in the certificate", "wrong.pem", "https://127.0.0.1/", 1, false,
       X509_V_ERR_IP_ADDRESS_MISMATCH},
      {"self-signed", "self.pem", "https://localhost/", 1, false,
       X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT},
      {"expired", "expired.pem", "https://localhost/", 1, false, X509_V_ERR_CERT_HAS_EXPIRED},
      {"verification switched off", "self.pem", "https://localhost/", 0, true,
       X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT},
  };
  for (const PeerCase &c : cases) {
    SCOPED_TRACE(c.name);
    Server server(WwwServer(c.cert));
    tls_test::Record r = tls_test::TrustingRecord();
    ASSERT_EQ(QBC_HTTPS_SetVerifyMode(r.get(), c.verify), HTTPS_OK);
    r = tls_test::Final(std::move(r));
    // The connection is declared last and so destroyed first, while the record it was given and
    // the server still exist.
    Connection conn = Connect(r.get(), server.port(), c.url);
    EXPECT_EQ(conn.established(), c.established);
    EXPECT_EQ(conn.failed(), !c.established);
    EXPECT_EQ(conn.VerifyResult(), c.verify_result);
    // Starts at -1, which matches neither expected value, so an option call that succeeds without
    // writing is noticed.
    int32_t failed = -1;
    socklen_t len = sizeof(failed);
    ASSERT_EQ(HTTPS_GetSockOpt(conn.sock, HTTPS_SOCKOPT_LEVEL, HTTPS_OPT_FAILED, &failed, &len), 0);
    EXPECT_EQ(failed, c.established ? 0 : 1);
  }
}

// No verify mode is set here either, so the refusal also shows that a fresh record verifies its
// peer.
TEST_F(TlsHandshake, NewRecordWithoutCaTrustsOnlyTheSystemStore)
{
  Server server(WwwServer("right.pem"));
  tls_test::Record r = tls_test::Final(tls_test::NewRecord());
  Connection conn = Connect(r.get(), server.port(), "https://localhost/");
  EXPECT_TRUE(conn.failed());
  EXPECT_EQ(conn.VerifyResult(), X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY);
}

TEST_F(TlsHandshake, TunnelKeepsTheHandshakeUntilTlsIsOnAndThenChecksTheUrlsHost)
{
  // The chain is good and only the name is wrong, so the failure at the end must come from the
  // host check.
  Server server(WwwServer("wrong.pem"));
  tls_test::Record r = tls_test::Final(tls_test::TrustingRecord());
  Connection conn;
  // The socket is set up by hand because the URL and the plain option have to be in place before
  // the connect.
  conn.sock = HTTPS_Socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_EQ(SSLSOC_AddSocket(conn.sock), HTTPS_OK);
  ASSERT_EQ(SSLSOC_SetHnd(conn.sock, r.get()), HTTPS_OK);
  const std::string url = "https://localhost/";
  const int32_t one = 1;
  // The length counts the terminating null, hence size() + 1.
  ASSERT_EQ(HTTPS_SetSockOpt(conn.sock, HTTPS_SOCKOPT_LEVEL, HTTPS_OPT_URL, url.c_str(),
                             static_cast<socklen_t>(url.size() + 1)),
            0);
  ASSERT_EQ(HTTPS_SetSockOpt(conn.sock, HTTPS_SOCKOPT_LEVEL, HTTPS_OPT_PLAIN, &one, sizeof(one)),
            0);
  sockaddr_in addr = tls_test::Loopback(server.port());
  ASSERT_EQ(HTTPS_Connect(conn.sock, reinterpret_cast<sockaddr *>(&addr), sizeof(addr)), 0);
  ASSERT_EQ(
      HTTPS_SetSockOpt(conn.sock, HTTPS_SOCKOPT_LEVEL, HTTPS_OPT_TLS_WANTED, &one, sizeof(one)), 0);
  timeval tv = {0, 1000};
  (void)HTTPS_Select(0, nullptr, nullptr, nullptr, &tv);
  ASSERT_EQ(SSLSOC_GetFlag(conn.sock, &conn.flags), HTTPS_OK);
  // Wanting TLS is not enough: a pass through HTTPS_Select must leave both bits clear until the
  // tunnel option is set.
  EXPECT_EQ(conn.flags & (SSLSOC_ESTABLISHED | SSLSOC_FAILED), 0);

  ASSERT_EQ(
      HTTPS_SetSockOpt(conn.sock, HTTPS_SOCKOPT_LEVEL, HTTPS_OPT_TUNNEL_TLS, &one, sizeof(one)), 0);
  (void)HTTPS_Select(0, nullptr, nullptr, nullptr, &tv);
  ASSERT_EQ(SSLSOC_GetFlag(conn.sock, &conn.flags), HTTPS_OK);
  EXPECT_TRUE(conn.failed());
  EXPECT_EQ(conn.VerifyResult(), X509_V_ERR_HOSTNAME_MISMATCH);
}

TEST_F(TlsHandshake, UrlTableRecordServesAndTheSessionIsRecordedUnderTheHost)
{
  Server server(WwwServer("right.pem"));
  tls_test::Record r = tls_test::Final(tls_test::TrustingRecord());
  ASSERT_EQ(QBC_HTTPS_SetCtlParaToUrl("https://localhost/", r.get()), HTTPS_OK);
  {
    Connection conn = Connect(nullptr, server.port(), "https://LOCALHOST:443/index");
    EXPECT_TRUE(conn.established());
    SSL_SESSION *session = nullptr;
    ASSERT_EQ(SSLSES_GetSession("localhost", &session), HTTPS_OK);
    SSL *ssl = nullptr;
    ASSERT_EQ(SSLSOC_GetSsl(conn.sock, &ssl), HTTPS_OK);
    // Compares pointers: the table must hold the connection's own session object, filed under the
    // lower-case host.
    EXPECT_EQ(session, SSL_get_session(ssl));
    const std::string page = tls_test::Exchange(conn, "GET / HTTP/1.0\r\n\r\n");
    EXPECT_NE(page.find("HTTP/1.0 200 ok"), std::string::npos) << page;
  }
  // Unbound, the host has no record and no TLS object can be made.
  QBC_HTTPS_DeleteCtlParaToUrl(r.get());
  Connection conn = Connect(nullptr, server.port(), "https://localhost/");
  EXPECT_TRUE(conn.failed());
}

struct VersionCase {
  uint32_t flags;
  const char *server_only;  // null: the server speaks every version
  const char *protocol;     // null: the handshake fails
};

TEST_F(TlsHandshake, VersionsFollowTheFlagsAndTls13IsNeverOffered)
{
  // With several flags the highest version shared with the server wins: 0x1C gives TLSv1.2 against
  // an open server, while 0x18 falls to TLSv1.1 when the server speaks only that. 0x0C fails
  // against a TLS 1.2 server, and 0 behaves as TLS 1.2 alone.
  const VersionCase cases[] = {
      {0, nullptr, "TLSv1.2"},      {0, "-tls1_1", nullptr},    {0x10004, nullptr, "TLSv1"},
      {0x08, nullptr, "TLSv1.1"},   {0x1C, nullptr, "TLSv1.2"}, {0x0C, "-tls1_2", nullptr},
      {0x18, "-tls1_1", "TLSv1.1"}, {0x10, "-tls1_3", nullptr},
  };
  for (const VersionCase &c : cases) {
    SCOPED_TRACE(testing::Message()
                 << std::hex << c.flags << " " << (c.server_only ? c.server_only : ""));
    // Newer OpenSSL releases refuse TLS 1.0 and 1.1 above security level 0, so without this the
    // old-version cases could not succeed.
    std::vector<std::string> more = {"-cipher", "ALL:@SECLEVEL=0"};
    if (c.server_only != nullptr) {
      more.push_back(c.server_only);
    }
    Server server(WwwServer("right.pem", more));
    tls_test::Record r = tls_test::TrustingRecord(c.flags);
    const TlsCipherId any_version[] = {0x0300C02Fu, 0x0300002Fu};
    ASSERT_EQ(QBC_HTTPS_SetCipherList(r.get(), any_version, 2, nullptr), HTTPS_OK);
    r = tls_test::Final(std::move(r));
    Connection conn = Connect(r.get(), server.port(), "https://localhost/");
    EXPECT_EQ(conn.established(), c.protocol != nullptr);
    if (c.protocol != nullptr && conn.established()) {
      const std::string page = tls_test::Exchange(conn, "GET / HTTP/1.0\r\n\r\n");
      // The newline ends the match, so an expected "TLSv1" is not satisfied by "TLSv1.2".
      EXPECT_NE(page.find("Protocol  : " + std::string(c.protocol) + "\n"), std::string::npos)
          << page;
    }
  }
}

TEST_F(TlsHandshake, ServerNameIsSentWhenGiven)
{
  // Only a hello naming localhost gets the certificate the CA signed.
  Server server({"-cert", TestPki().File("self.pem"), "-key", TestPki().File("server.key"),
                 "-servername", "localhost", "-cert2", TestPki().File("right.pem"), "-key2",
                 TestPki().File("server.key"), "-www"});
  tls_test::Record r = tls_test::Final(tls_test::TrustingRecord());
  {
    // s_server serves one connection at a time.
    Connection named = Connect(r.get(), server.port(), "https://localhost/", "localhost");
    EXPECT_TRUE(named.established());
  }
  // The URL still says localhost, but without the fourth argument no server name is sent and
  // s_server falls back to self.pem. Both certificates carry the same names, so only the chain
  // tells them apart.
  Connection unnamed = Connect(r.get(), server.port(), "https://localhost/");
  EXPECT_TRUE(unnamed.failed());
  EXPECT_EQ(unnamed.VerifyResult(), X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT);
}

TEST_F(TlsHandshake, ClientCertificateWithItsProtectedKeyAnswersVerify)
{
  // -Verify demands a client certificate, and -verify_return_error makes s_server drop the
  // handshake when checking it fails.
  Server server(WwwServer("right.pem", {"-Verify", "1", "-verify_return_error", "-verifyCAfile",
                                        TestPki().File("ca.pem")}));
  tls_test::Record with = tls_test::TrustingRecord();
  ASSERT_EQ(QBC_HTTPS_SetCertificateChainFile(with.get(), TestPki().File("client.pem").c_str(),
                                              HTTPS_FILE_PEM),
            HTTPS_OK);
  ASSERT_EQ(QBC_HTTPS_SetPrivateKeyFile(with.get(), TestPki().File("client.key").c_str(),
                                        HTTPS_FILE_PEM, tls_test::kKeyPassword),
            HTTPS_OK);
  with = tls_test::Final(std::move(with));
  {
    Connection conn = Connect(with.get(), server.port(), "https://localhost/");
    ASSERT_TRUE(conn.established());
    const std::string page = tls_test::Exchange(conn, "GET / HTTP/1.0\r\n\r\n");
    // The page prints the certificate the server received, which proves it was sent and not merely
    // loaded.
    EXPECT_NE(page.find("Subject: CN=corvane-client"), std::string::npos) << page;
  }
  tls_test::Record without = tls_test::Final(tls_test::TrustingRecord());
  Connection conn = Connect(without.get(), server.port(), "https://localhost/");
  // Either outcome is accepted: a handshake already failed, or an established one that yields no
  // data.
  if (!conn.failed()) {
    // TLS 1.2 reports the refusal at the first read.
    EXPECT_EQ(tls_test::Exchange(conn, "GET / HTTP/1.0\r\n\r\n"), "");
  }
}

int32_t g_check_result = 0;
void *g_check_user_data = nullptr;
std::string g_check_subject;

// Hands back the verdict the test stored beforehand; 0 accepts the peer and 1 refuses it. The
// subject is saved as proof that the call took place.
int32_t Check(X509 *cert, void *user_data)
{
  char name[256] = {};
  X509_NAME_oneline(X509_get_subject_name(cert), name, sizeof(name));
  g_check_subject = name;
  g_check_user_data = user_data;
  return g_check_result;
}

TEST_F(TlsHandshake, CheckCallbackJudgesAFinishedHandshake)
{
  Server server(WwwServer("right.pem"));
  tls_test::Record r = tls_test::TrustingRecord();
  ASSERT_EQ(QBC_HTTPS_SetVerify(r.get(), Check), HTTPS_OK);
  r = tls_test::Final(std::move(r));
  for (int32_t verdict : {0, 1}) {
    SCOPED_TRACE(verdict);
    g_check_result = verdict;
    // Cleared so that the second round cannot pass on the subject left by the first.
    g_check_subject.clear();
    Connection conn = Connect(r.get(), server.port(), "https://localhost/");
    EXPECT_EQ(conn.established(), verdict == 0);
    EXPECT_EQ(conn.failed(), verdict != 0);
    EXPECT_EQ(g_check_subject, "/CN=localhost");
    // Stays OK even when the callback refuses, since the chain itself was good.
    EXPECT_EQ(conn.VerifyResult(), X509_V_OK);
  }
}

TEST_F(TlsHandshake, SilentPeerFailsAfterTheRetryLimit)
{
  const int listener = socket(AF_INET, SOCK_STREAM, 0);
  // Port 0 lets the kernel choose a free port, which getsockname then reads back.
  sockaddr_in addr = tls_test::Loopback(0);
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr *>(&addr), sizeof(addr)), 0);
  ASSERT_EQ(listen(listener, 4), 0);
  socklen_t len = sizeof(addr);
  ASSERT_EQ(getsockname(listener, reinterpret_cast<sockaddr *>(&addr), &len), 0);
  tls_test::Record r = tls_test::Final(tls_test::TrustingRecord());
  // The connect completes in the kernel's backlog; nobody ever answers the hello.
  Connection conn = Connect(r.get(), ntohs(addr.sin_port), "https://localhost/");
  EXPECT_TRUE(conn.failed());
  // No certificate ever arrived, so the result keeps its initial OK and the failure is purely one
  // of time.
  EXPECT_EQ(conn.VerifyResult(), X509_V_OK);
  close(listener);
}

TEST_F(TlsHandshake, WritesToAPeerThatWentAwayRaiseNoSignal)
{
  // SIGPIPE's default action ends the process; the layer must hold it back.
  signal(SIGPIPE, SIG_DFL);
  tls_test::Record r = tls_test::Final(tls_test::TrustingRecord());
  // Held by pointer so that the server can be ended while the connection is still open.
  auto server = std::make_unique<Server>(WwwServer("right.pem"));
  Connection conn = Connect(r.get(), server->port(), "https://localhost/");
  ASSERT_TRUE(conn.established());
  server.reset();
  int64_t written = 0;
  // The first writes may still succeed, because the kernel takes data until it learns that the
  // peer is gone. Fifty tries 20 ms apart allow about a second for the error to show.
  for (int i = 0; i < 50 && written >= 0; i++) {
    written = HTTPS_Write(conn.sock, "GET / HTTP/1.0\r\n\r\n", 18, 0);
    usleep(20000);
  }
  EXPECT_LT(written, 0);
}

}  // namespace
