// The TLS layer's URL, socket and session tables and its socket options.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "https_tls.h"

namespace {

// Exercises the TLS layer's tables through their C interface. The tests see the tables as shared
// state: SetUp calls the init before each test and expects success every time, and there is no
// matching teardown here, so each table test removes or resets its own entries at its end.
// TlsOptions builds on this with a real socket pair whose first end is entered in the socket
// table, so that options, reads and writes can be checked against that entry.
class TlsTables : public ::testing::Test {
 protected:
  void SetUp() override
  {
    ASSERT_EQ(QBC_HTTPS_Init(), HTTPS_OK);
  }
};

TEST_F(TlsTables, SocketTableHolds32AndFreesWhatItDeletes)
{
  // The numbers 1000 to 1031 serve only as table keys, no descriptors are opened. The vector also
  // collects what the clean-up loop must delete.
  std::vector<int32_t> socks;
  for (int32_t s = 1000; s < 1032; s++) {
    ASSERT_EQ(SSLSOC_AddSocket(s), HTTPS_OK);
    socks.push_back(s);
  }
  // The 33rd socket is refused, and the refusal leaves no trace: 2000 is still unknown two lines
  // on.
  EXPECT_EQ(SSLSOC_AddSocket(2000), HTTPS_ERR_SOCKET_FULL);
  EXPECT_EQ(SSLSOC_IsSslSocket(1005), 1u);
  EXPECT_EQ(SSLSOC_IsSslSocket(2000), 0u);

  HttpsCtlPara *para = reinterpret_cast<HttpsCtlPara *>(&socks);
  HttpsCtlPara *got = nullptr;
  // An entry without a record answers BAD_ARG, although the socket itself is in the table.
  EXPECT_EQ(SSLSOC_GetHnd(1005, &got), HTTPS_ERR_BAD_ARG);
  EXPECT_EQ(SSLSOC_SetHnd(1005, para), HTTPS_OK);
  // A record is bound once; even the same pointer is refused a second time.
  EXPECT_EQ(SSLSOC_SetHnd(1005, para), HTTPS_ERR_ALREADY_SET);
  EXPECT_EQ(SSLSOC_GetHnd(1005, &got), HTTPS_OK);
  EXPECT_EQ(got, para);

  // Of the URL only the host is handed back: scheme, brackets, port and path are gone, which
  // leaves "::1".
  EXPECT_EQ(SSLSOC_SetUrl(1005, "https://[::1]:8443/a"), HTTPS_OK);
  char *host = nullptr;
  EXPECT_EQ(SSLSOC_GetUrl(1005, &host), HTTPS_OK);
  EXPECT_STREQ(host, "::1");
  // A URL that cannot be split is reported as NO_MEMORY, while an unknown socket is BAD_ARG.
  EXPECT_EQ(SSLSOC_SetUrl(1005, "ftp://h/"), HTTPS_ERR_NO_MEMORY);
  EXPECT_EQ(SSLSOC_SetUrl(2000, "https://h/"), HTTPS_ERR_BAD_ARG);

  uint16_t flags = 0;
  // Flags are added and removed bit by bit. SSLSOC_IN_USE, never set by the test, comes from
  // adding the socket and survives both calls.
  EXPECT_EQ(SSLSOC_SetFlag(1005, SSLSOC_TLS_WANTED | SSLSOC_PLAIN), HTTPS_OK);
  EXPECT_EQ(SSLSOC_DelFlag(1005, SSLSOC_PLAIN), HTTPS_OK);
  EXPECT_EQ(SSLSOC_GetFlag(1005, &flags), HTTPS_OK);
  EXPECT_EQ(flags, SSLSOC_IN_USE | SSLSOC_TLS_WANTED);
  EXPECT_EQ(SSLSOC_GetFlag(2000, &flags), HTTPS_ERR_BAD_ARG);
  EXPECT_EQ(SSLSOC_GetFlag(1005, nullptr), HTTPS_ERR_BAD_ARG);

  // A deleted entry is clean when the next socket takes it.
  EXPECT_EQ(SSLSOC_DelSocket(1005), HTTPS_OK);
  // 31 entries remain, so 2000, refused before, can now only take the place 1005 left.
  EXPECT_EQ(SSLSOC_AddSocket(2000), HTTPS_OK);
  EXPECT_EQ(SSLSOC_GetHnd(2000, &got), HTTPS_ERR_BAD_ARG);
  // Unlike the record, a missing URL is no error: the call succeeds and gives null.
  EXPECT_EQ(SSLSOC_GetUrl(2000, &host), HTTPS_OK);
  EXPECT_EQ(host, nullptr);
  EXPECT_EQ(SSLSOC_GetFlag(2000, &flags), HTTPS_OK);
  EXPECT_EQ(flags, SSLSOC_IN_USE);
  socks.push_back(2000);
  // Runs over 33 numbers, 1005 among them although it is already deleted, hence the ignored
  // results.
  for (int32_t s : socks) {
    (void)SSLSOC_DelSocket(s);
  }
  EXPECT_EQ(SSLSOC_IsSslSocket(2000), 0u);
}

TEST_F(TlsTables, UrlTableBindsHostsBesideTheDefault)
{
  // Record 0 becomes the default, 1 to 31 get a host each, and 32 is the one too many.
  std::vector<int> records(33);
  auto rec = [&](int i) { return reinterpret_cast<HttpsCtlPara *>(&records[i]); };
  HttpsCtlPara *got = nullptr;
  EXPECT_EQ(URLCTL_GetDefaultHnd(&got), HTTPS_ERR_NOT_FOUND);
  EXPECT_EQ(URLCTL_GetHndByUrl("https://nobody.test/", &got), HTTPS_ERR_NOT_FOUND);
  EXPECT_EQ(URLCTL_SetDefaultHnd(rec(0)), HTTPS_OK);
  EXPECT_EQ(URLCTL_SetDefaultHnd(rec(1)), HTTPS_ERR_ALREADY_SET);
  // The refused URL uses up no place, or the 31 bindings below would not all fit.
  EXPECT_EQ(URLCTL_SetUrlHnd("ftp://bad/", rec(1)), HTTPS_ERR_NO_MEMORY);
  for (int i = 1; i <= 31; i++) {
    ASSERT_EQ(URLCTL_SetUrlHnd(
                  ("https://h" + std::to_string(i) + ".test:44" + std::to_string(i) + "/p").c_str(),
                  rec(i)),
              HTTPS_OK);
  }
  EXPECT_EQ(URLCTL_SetUrlHnd("https://h32.test/", rec(32)), HTTPS_ERR_URL_FULL);

  // The host decides, in any case and on any port; an unknown host gets the default.
  EXPECT_EQ(URLCTL_GetHndByUrl("http://H7.TEST/other", &got), HTTPS_OK);
  EXPECT_EQ(got, rec(7));
  EXPECT_EQ(URLCTL_GetHndByUrl("https://unbound.test/", &got), HTTPS_OK);
  EXPECT_EQ(got, rec(0));
  // A URL that cannot be split is an error and does not fall back to the default.
  EXPECT_EQ(URLCTL_GetHndByUrl("gopher://x/", &got), HTTPS_ERR_NO_MEMORY);

  // A host bound once is refused a second binding, which no lookup would ever reach.
  EXPECT_EQ(URLCTL_RemoveHnd(rec(3)), HTTPS_OK);
  EXPECT_EQ(URLCTL_SetUrlHnd("https://h7.test:9/", rec(32)), HTTPS_ERR_ALREADY_SET);
  EXPECT_EQ(URLCTL_SetUrlHnd("https://h32.test/", rec(32)), HTTPS_OK);

  // Removing record 0 also clears the default, which the two lookups after the loop depend on.
  for (int i = 0; i <= 32; i++) {
    (void)URLCTL_RemoveHnd(rec(i));
  }
  EXPECT_EQ(URLCTL_GetDefaultHnd(&got), HTTPS_ERR_NOT_FOUND);
  EXPECT_EQ(URLCTL_GetHndByUrl("http://h7.test/", &got), HTTPS_ERR_NOT_FOUND);
}

TEST_F(TlsTables, SessionTableHoldsItsSessionsAndReplacesEntryZeroWhenFull)
{
  // Starts from an empty table, since the test counts entries and relies on first.test landing in
  // entry 0.
  SSLSES_destroy();
  ASSERT_EQ(SSLSES_init(), HTTPS_OK);
  // Sessions 0 to 30 go to 31 hosts, 31 is the second one of host5 and fills the 32nd entry, and
  // 32 overflows the table.
  std::vector<SSL_SESSION *> sessions;
  for (int i = 0; i < 33; i++) {
    sessions.push_back(SSL_SESSION_new());
  }
  SSLSES_SetSession("https://first.test/", sessions[0]);
  for (int i = 1; i < 31; i++) {
    // Bare host names are taken as well as URLs, and either form finds what the other stored.
    SSLSES_SetSession(("host" + std::to_string(i)).c_str(), sessions[i]);
  }
  SSLSES_SetSession("https://host5:1/", sessions[31]);  // a second one of a host
  SSL_SESSION *got = nullptr;
  EXPECT_EQ(SSLSES_GetSession("host5", &got), HTTPS_OK);
  EXPECT_EQ(got, sessions[5]);  // the oldest
  // The table is full, so this replaces entry 0 and first.test is lost.
  SSLSES_SetSession("late.test", sessions[32]);
  EXPECT_EQ(SSLSES_GetSession("https://first.test/", &got), HTTPS_ERR_NOT_FOUND);
  EXPECT_EQ(SSLSES_GetSession("https://late.test/", &got), HTTPS_OK);
  EXPECT_EQ(got, sessions[32]);
  EXPECT_EQ(SSLSES_GetSession("ftp://x/", &got), HTTPS_ERR_NO_MEMORY);
  EXPECT_EQ(SSLSES_GetSession(nullptr, &got), HTTPS_ERR_BAD_ARG);

  // The table keeps its own references: the callers' go first.
  for (SSL_SESSION *s : sessions) {
    SSL_SESSION_free(s);
  }
  EXPECT_EQ(SSLSES_GetSession("host30", &got), HTTPS_OK);
  EXPECT_GT(SSL_SESSION_get_time(got), 0);  // freed here, the sanitizer would say
  SSLSES_destroy();
  ASSERT_EQ(SSLSES_init(), HTTPS_OK);
}

class TlsOptions : public TlsTables {
 protected:
  void SetUp() override
  {
    // The table must be initialised before the socket can be added to it.
    TlsTables::SetUp();
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair_), 0);
    ASSERT_EQ(SSLSOC_AddSocket(pair_[0]), HTTPS_OK);
  }
  void TearDown() override
  {
    // The end in the table is closed through the TLS layer, the peer, which was never added, by
    // plain close.
    EXPECT_EQ(HTTPS_Close(pair_[0]), 0);
    close(pair_[1]);
  }
  int pair_[2] = {-1, -1};
};

TEST_F(TlsOptions, LengthsOutside2To1024AreRefusedForEveryOption)
{
  const int32_t one = 1;
  // 1025 bytes, one above the longest accepted length.
  char big[1025] = {};
  EXPECT_EQ(HTTPS_SetSockOpt(pair_[0], SOL_SOCKET, SO_RCVBUF, &one, 1), -1);
  EXPECT_EQ(HTTPS_SetSockOpt(pair_[0], SOL_SOCKET, SO_RCVBUF, big, sizeof(big)), -1);
  EXPECT_EQ(HTTPS_SetSockOpt(pair_[0], HTTPS_SOCKOPT_LEVEL, HTTPS_OPT_PLAIN, &one, 1), -1);
  EXPECT_EQ(HTTPS_SetSockOpt(pair_[0], SOL_SOCKET, SO_RCVBUF, &one, sizeof(one)), 0);
}

TEST_F(TlsOptions, OptionsSetAndReadTheEntry)
{
  const std::string url = "https://Server.Test:8443/x";
  // The length counts the terminator: 26 characters and one more.
  ASSERT_EQ(HTTPS_SetSockOpt(pair_[0], HTTPS_SOCKOPT_LEVEL, HTTPS_OPT_URL, url.c_str(),
                             static_cast<socklen_t>(url.size() + 1)),
            0);
  char host[64] = {};
  socklen_t len = sizeof(host);
  ASSERT_EQ(HTTPS_GetSockOpt(pair_[0], HTTPS_SOCKOPT_LEVEL, HTTPS_OPT_URL, host, &len), 0);
  // The length that comes back is the host's 11 characters without a terminator, and the case is
  // kept.
  EXPECT_EQ(std::string(host, len), "Server.Test");
  // Four bytes cannot hold the 11 of the host: the read fails instead of cutting it.
  len = 4;
  EXPECT_EQ(HTTPS_GetSockOpt(pair_[0], HTTPS_SOCKOPT_LEVEL, HTTPS_OPT_URL, host, &len), -1);

  // All eight bytes differ, so a value cut to 32 bits or reordered would show.
  uint64_t user = 0x1122334455667788ull;
  ASSERT_EQ(HTTPS_SetSockOpt(pair_[0], HTTPS_SOCKOPT_LEVEL, HTTPS_OPT_USER_DATA, &user, 8), 0);
  uint64_t back = 0;
  len = sizeof(back);
  ASSERT_EQ(HTTPS_GetSockOpt(pair_[0], HTTPS_SOCKOPT_LEVEL, HTTPS_OPT_USER_DATA, &back, &len), 0);
  EXPECT_EQ(back, user);
  EXPECT_EQ(len, 8u);

  struct Flag {
    int32_t option;
    uint16_t bit;
  };
  // Flags set in one round stay set in the next, so the first read of each round also shows that
  // no option touches another's bit.
  for (const Flag f :
       {Flag{HTTPS_OPT_PLAIN, SSLSOC_PLAIN}, Flag{HTTPS_OPT_TUNNEL_TLS, SSLSOC_TUNNEL_TLS},
        Flag{HTTPS_OPT_ESTABLISHED, SSLSOC_ESTABLISHED}, Flag{HTTPS_OPT_FAILED, SSLSOC_FAILED}}) {
    SCOPED_TRACE(f.bit);
    // Neither 0 nor 1, so a read that stores nothing is noticed.
    int32_t value = 7;
    len = sizeof(value);
    ASSERT_EQ(HTTPS_GetSockOpt(pair_[0], HTTPS_SOCKOPT_LEVEL, f.option, &value, &len), 0);
    EXPECT_EQ(value, 0);
    // A value of 2 is accepted but does not switch the flag on.
    const int32_t two = 2;
    EXPECT_EQ(HTTPS_SetSockOpt(pair_[0], HTTPS_SOCKOPT_LEVEL, f.option, &two, sizeof(two)), 0);
    ASSERT_EQ(HTTPS_GetSockOpt(pair_[0], HTTPS_SOCKOPT_LEVEL, f.option, &value, &len), 0);
    EXPECT_EQ(value, 0);
    const int32_t one = 1;
    EXPECT_EQ(HTTPS_SetSockOpt(pair_[0], HTTPS_SOCKOPT_LEVEL, f.option, &one, sizeof(one)), 0);
    ASSERT_EQ(HTTPS_GetSockOpt(pair_[0], HTTPS_SOCKOPT_LEVEL, f.option, &value, &len), 0);
    EXPECT_EQ(value, 1);
    uint16_t flags = 0;
    ASSERT_EQ(SSLSOC_GetFlag(pair_[0], &flags), HTTPS_OK);
    EXPECT_NE(flags & f.bit, 0);
  }
  int32_t value = 0;
  len = sizeof(value);
  // The peer end is a valid socket but has no table entry.
  EXPECT_EQ(HTTPS_GetSockOpt(pair_[1], HTTPS_SOCKOPT_LEVEL, HTTPS_OPT_FAILED, &value, &len), -1);
}

TEST_F(TlsOptions, PlainModePassesBytesUntouchedUntilTlsIsSwitchedOnOverTheTunnel)
{
  const int32_t one = 1;
  ASSERT_EQ(HTTPS_SetSockOpt(pair_[0], HTTPS_SOCKOPT_LEVEL, HTTPS_OPT_PLAIN, &one, sizeof(one)), 0);
  const char reply[] = "HTTP/1.1 200 Connection established\r\n\r\n";
  ASSERT_EQ(write(pair_[1], reply, sizeof(reply) - 1), static_cast<ssize_t>(sizeof(reply) - 1));
  // Zero-filled, as the reply is sent without its terminator and compared as a string.
  char got[128] = {};
  int32_t tls_error = 0;
  EXPECT_EQ(HTTPS_Read(pair_[0], got, sizeof(got), 0, &tls_error),
            static_cast<int64_t>(sizeof(reply) - 1));
  EXPECT_STREQ(got, reply);
  EXPECT_EQ(HTTPS_Write(pair_[0], "CONNECT", 7, 0), 7);

  // TLS over the tunnel, but no connection object was prepared.
  ASSERT_EQ(
      HTTPS_SetSockOpt(pair_[0], HTTPS_SOCKOPT_LEVEL, HTTPS_OPT_TUNNEL_TLS, &one, sizeof(one)), 0);
  // Both calls fail rather than let bytes through unencrypted.
  EXPECT_EQ(HTTPS_Read(pair_[0], got, sizeof(got), 0, &tls_error), -1);
  EXPECT_EQ(HTTPS_Write(pair_[0], "x", 1, 0), -1);
}

}  // namespace
