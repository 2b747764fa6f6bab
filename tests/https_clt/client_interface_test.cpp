// The client interface without a peer: start and stop, the handle table, the checks of
// the setters and getters, and how credentials are held.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "client_harness.h"
#include "http_client.h"
#include "test_support.h"

namespace {

using client_test::ClientSuite;

// Handed to QBC_HTTP_ClientCreat as the callback; the sessions made here never connect, so it has
// nothing to do but satisfy the signature.
int32_t Ignore(HttpClientHandle, uint64_t, uint32_t)
{
  return 0;
}

// A failed creation is recorded, but the caller goes on with HTTP_CLIENT_HANDLE_INVALID, because
// an ASSERT cannot be used in a function that returns a value. The caller has to stop the handle,
// or its slot stays taken for the tests that follow in the same process.
HttpClientHandle Create()
{
  HttpClientHandle handle = HTTP_CLIENT_HANDLE_INVALID;
  EXPECT_EQ(QBC_HTTP_ClientCreat(&handle, Ignore, 0), 0u);
  return handle;
}

// The steps are joined with && and depend on their order: the first wrong result ends the chain
// and the child exits with 1. Two successful starts need two QBC_HTTP_ClientUnInit calls before
// HTTP_ClientUnInit answers 1. HTTP_ClientUnInit itself takes no start away, since it still
// answers 0 after having been called once and one start undone. A stop too many leaves the answer
// at 1.
TEST(ClientStart, NeedsTheTlsLayerAndIsCounted)
{
  corvane_test::UseThreadsafeDeathTests();
  // In a fresh process: the TLS layer, once started, stays started.
  EXPECT_EXIT(
      {
        const bool ok = QBC_HTTP_ClientInit(nullptr) == HTTP_ERR_TLS_NOT_STARTED &&
                        HTTP_ClientUnInit() == 1 && QBC_HTTPS_Init() == 0 &&
                        QBC_HTTP_ClientInit(nullptr) == 0 && QBC_HTTP_ClientInit(nullptr) == 0 &&
                        HTTP_ClientUnInit() == 0 &&
                        (QBC_HTTP_ClientUnInit(), HTTP_ClientUnInit() == 0) &&
                        (QBC_HTTP_ClientUnInit(), HTTP_ClientUnInit() == 1) &&
                        (QBC_HTTP_ClientUnInit(), HTTP_ClientUnInit() == 1);
        std::exit(ok ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

// A handle carries its slot in the upper 16 bits and a generation in the lower 16, so a handle
// kept after its session ended is told from the slot's next user.
TEST(ClientHandles, TableOf512WithGenerations)
{
  std::vector<HttpClientHandle> handles;
  for (int i = 0; i < 512; i++) {
    handles.push_back(Create());
  }
  HttpClientHandle extra = 0;
  EXPECT_EQ(QBC_HTTP_ClientCreat(&extra, Ignore, 0), HTTP_ERR_NO_HANDLE);
  const HttpClientHandle old = handles[7];
  EXPECT_EQ(QBC_HTTP_ClientStop(old), 1u);  // never connected: destroyed at once
  EXPECT_EQ(QBC_HTTP_ClientSetTimeout(old, 5), HTTP_ERR_BAD_HANDLE);
  // The other 511 slots are taken, so the new session can only land in the one just freed. That
  // makes the comparison with the old handle certain: same slot, other generation.
  handles[7] = Create();
  EXPECT_EQ(handles[7] >> 16, old >> 16);
  EXPECT_NE(handles[7] & 0xFFFF, old & 0xFFFF);
  EXPECT_EQ(QBC_HTTP_ClientSetTimeout(old, 5), HTTP_ERR_BAD_HANDLE);
  EXPECT_EQ(QBC_HTTP_ClientSetTimeout(handles[7], 5), 0u);
  // The vector now holds the replacement in place 7, so 512 live sessions are stopped and the
  // table is empty again for the next test.
  for (HttpClientHandle h : handles) {
    EXPECT_EQ(QBC_HTTP_ClientStop(h), 1u);
  }
  // 0x2000000 >> 16 is 512, one past the slots 0 to 511, so the lookup has to check the range
  // before it reads the table.
  EXPECT_EQ(HTTPINST_CheckHandle(0x2000000), 0);
  EXPECT_EQ(HTTPINST_GetArg(0x2000000), nullptr);
  EXPECT_EQ(QBC_HTTP_ClientSetTimeout(0x2000000, 5), HTTP_ERR_BAD_HANDLE);
  // The table is empty by now, so these two refusals come from the arguments and not from a lack
  // of slots.
  EXPECT_EQ(HTTPINST_CreateHandle(&extra, 4), HTTP_CLIENT_HANDLE_INVALID);
  EXPECT_EQ(HTTPINST_CreateHandle(nullptr, 1), HTTP_CLIENT_HANDLE_INVALID);
}

struct LineCase {
  const char *method;
  const char *url;
  const char *version;
  uint32_t result;
};

TEST(ClientRequest, RequestLineChecks)
{
  // The accepted rows show that the method is matched in exact case and that the scheme may be
  // left out. A refused row differs from a good one in a single value, so it is clear which check
  // turned it down.
  const LineCase cases[] = {
      {"GET", "http://h/p", "HTTP/1.1", 0},
      {"GETS", "h/p", "HTTP/0.9", 0},
      {"CONNECT", "https://h/", "HTTP/1.0", 0},
      {"get", "http://h/p", "HTTP/1.1", 0x22000002},
      {"PATCH", "http://h/p", "HTTP/1.1", 0x22000002},
      {"GET", "http://h/p", "HTTP/2.0", 0x22000002},
      {"GET", "", "HTTP/1.1", 0x22000002},
      {nullptr, "http://h/", "HTTP/1.1", 0x22000002},
      {"GET", nullptr, "HTTP/1.1", 0x22000002},
  };
  const HttpClientHandle h = Create();
  for (const LineCase &c : cases) {
    EXPECT_EQ(QBC_HTTP_ClientSetRequestLine(h, c.method, c.url, c.version), c.result)
        << (c.method ? c.method : "null") << " " << (c.url ? c.url : "null") << " " << c.version;
  }
  EXPECT_EQ(QBC_HTTP_ClientSetRequestLine(0x2000000, "GET", "h/", "HTTP/1.1"), 0x22000002u);
  // The colon of the port is looked for before the path only.
  ASSERT_EQ(QBC_HTTP_ClientSetRequestLine(h, "GET", "http://h/a:81/b", "HTTP/1.1"), 0u);
  // The pointer leads into the live session: the next request line changes what it shows, and it
  // must not be used after the stop below.
  const HttpClientSession *s = static_cast<HttpClientSession *>(HTTPINST_GetArg(h));
  EXPECT_STREQ(s->pszHost, "h");
  // The text ":81" stands after the first slash and belongs to the path, so the port stays at the
  // default for http.
  EXPECT_EQ(s->usUrlPort, 80);
  EXPECT_STREQ(s->pszPath, "/a:81/b");
  ASSERT_EQ(QBC_HTTP_ClientSetRequestLine(h, "GET", "https://[::1]:8443", "HTTP/1.1"), 0u);
  // The colons inside the brackets are part of the address; only the one after the closing bracket
  // starts the port. A URL without a path gets "/".
  EXPECT_EQ(s->usUrlPort, 8443);
  EXPECT_EQ(s->uiIpv6, 1u);
  EXPECT_EQ(s->stOwner.uiFlags & HTTP_OWNER_TLS, 1u);
  EXPECT_STREQ(s->pszPath, "/");
  EXPECT_EQ(QBC_HTTP_ClientStop(h), 1u);
}

TEST(ClientRequest, SettersRefuseBadValues)
{
  const HttpClientHandle h = Create();
  // The first two entries have a good host and fail on the kind; the last two have a kind that is
  // not refused for itself and fail on an empty and a null host.
  const HttpProxyAddr kinds[] = {{1, "p"}, {5, "p"}, {3, ""}, {3, nullptr}};
  for (const HttpProxyAddr &p : kinds) {
    EXPECT_EQ(QBC_HTTP_ClientSetProxy(h, &p, 3128), 0x22000002u) << p.uiKind;
  }
  const std::string longHost(4097, 'h');
  const HttpProxyAddr tooLong = {2, longHost.c_str()};
  EXPECT_EQ(QBC_HTTP_ClientSetProxy(h, &tooLong, 3128), 0x22000002u);
  const std::string name257(257, 'u');
  EXPECT_EQ(QBC_HTTP_ClientSetCredential(h, name257.c_str(), "p", 0), 0x22000002u);
  EXPECT_EQ(QBC_HTTP_ClientSetCredential(h, "u", "p", 2), 0x22000002u);
  EXPECT_EQ(QBC_HTTP_ClientSetCredential(h, "u", nullptr, 0), 0x22000002u);
  // A DSCP has six bits, so 63 is the largest value and 64 the first one refused.
  EXPECT_EQ(QBC_HTTP_ClientSetDSCP(h, 64), 0x22000002u);
  EXPECT_EQ(QBC_HTTP_ClientSetDSCP(h, 46), 0u);
  EXPECT_EQ(QBC_HTTP_ClientSetHeader(h, "", "v"), 0x22000002u);
  // Modifying never adds a header: it fails before the header is set, and again once all headers
  // are deleted.
  EXPECT_EQ(QBC_HTTP_ClientModiyHeader(h, "X-A", "v"), HTTP_ERR_NOT_FOUND);
  EXPECT_EQ(QBC_HTTP_ClientSetHeader(h, "X-A", "1"), 0u);
  EXPECT_EQ(QBC_HTTP_ClientModiyHeader(h, "x-a", "2"), HTTP_ERR_NOT_FOUND);  // exact case
  EXPECT_EQ(QBC_HTTP_ClientModiyHeader(h, "X-A", "2"), 0u);
  QBC_HTTP_ClientDelAllHeader(h);
  EXPECT_EQ(QBC_HTTP_ClientModiyHeader(h, "X-A", "3"), HTTP_ERR_NOT_FOUND);
  const HttpIpAddr badFamily = {2, {0}};
  EXPECT_EQ(QBC_HTTP_ClientSetLocalAddr(h, &badFamily), 0x22000002u);
  EXPECT_EQ(QBC_HTTP_ClientGetLocalAddr(h, nullptr), HTTP_ERR_BAD_HANDLE);
  EXPECT_EQ(QBC_HTTP_ClientGetTimeout(h, nullptr), HTTP_ERR_BAD_HANDLE);
  EXPECT_EQ(QBC_HTTP_ClientSetSslCtrlHandle(h, nullptr), HTTP_ERR_BAD_HANDLE);
  HttpDataBuffer empty = {nullptr, 10, 0};
  EXPECT_EQ(QBC_HTTP_ClientRegBuf(h, &empty), 0x22000002u);
  // Without a response.
  uint32_t status = 0;
  char value[16];
  uint8_t body[16];
  uint32_t length = 0;
  uint64_t total = 0;
  // The handle is good here, so the getters report that nothing was found; the same header call on
  // a handle outside the table gives 0x22000002 instead.
  EXPECT_EQ(QBC_HTTP_ClientGetStatusLine(h, nullptr, 0, &status, nullptr, 0), HTTP_ERR_NOT_FOUND);
  EXPECT_EQ(QBC_HTTP_ClientGetHeader(h, "Host", 0, value, sizeof(value)), HTTP_ERR_NOT_FOUND);
  EXPECT_EQ(QBC_HTTP_ClientGetBody(h, body, sizeof(body), &length), HTTP_ERR_NOT_FOUND);
  EXPECT_EQ(QBC_HTTP_ClientGetBodyLength(h, &total), HTTP_ERR_NOT_FOUND);
  EXPECT_EQ(QBC_HTTP_ClientGetHeader(0x2000000, "Host", 0, value, sizeof(value)), 0x22000002u);
  // Creating and setting up a session works without a started client; connecting is the first step
  // that needs one.
  EXPECT_EQ(QBC_HTTP_ClientConnectTo(h), HTTP_ERR_NOT_STARTED);
  char version[40];
  // The version text has 34 characters and needs a 35th byte for its end, so 34 is one too few.
  EXPECT_EQ(QBC_HTTP_ClientGetVersion(version, 34), 0x22000002u);
  EXPECT_EQ(QBC_HTTP_ClientGetVersion(version, 35), 0u);
  EXPECT_EQ(std::string(version).size(), 34u);
  EXPECT_EQ(QBC_HTTP_ClientStop(h), 1u);
}

struct Capacity {
  size_t password;
  uint32_t bytes;
};

TEST(ClientCredentials, PasswordsHeldProtected)
{
  const HttpClientHandle h = Create();
  const HttpClientSession *s = static_cast<HttpClientSession *>(HTTPINST_GetArg(h));
  // The sizes fit the text with its ending zero, padded by at least one byte to a multiple of 16:
  // 15 characters make 16 bytes and grow to 32, 16 make 17 and also reach 32, 31 make 32 and grow
  // to 48.
  for (const Capacity &c : {Capacity{15, 32}, Capacity{16, 32}, Capacity{31, 48}}) {
    const std::string password(c.password, 'p');
    ASSERT_EQ(QBC_HTTP_ClientSetCredential(h, "user", password.c_str(), 1), 0u);
    EXPECT_EQ(s->pstProxyCred->stPassword.uiLen, c.bytes) << c.password;
    // The length is given because the protected bytes may contain zeros, which would cut the
    // string short and hide a password further on.
    const std::string held(reinterpret_cast<const char *>(s->pstProxyCred->stPassword.pucCipher),
                           c.bytes);
    EXPECT_EQ(held.find(password), std::string::npos);
    // The clear text is a separate copy that the caller has to wipe after use.
    char *clear = CLIENT_DecryptPassword(s->pstProxyCred);
    ASSERT_NE(clear, nullptr);
    EXPECT_EQ(std::string(clear), password);
    CLIENT_WipeText(&clear);
  }
  EXPECT_EQ(s->pstServerCred, nullptr);
  EXPECT_EQ(QBC_HTTP_ClientStop(h), 1u);
}

TEST(ClientCredentials, StaleHandleReachesNoOtherSession)
{
  const HttpClientHandle old = Create();
  EXPECT_EQ(QBC_HTTP_ClientStop(old), 1u);
  const HttpClientHandle now = Create();
  // Without the same slot the rest would prove nothing, so the test ends here if the slot was not
  // reused.
  ASSERT_EQ(now >> 16, old >> 16);
  const HttpCredential cred = {"mallory", "pw", 0, 0, nullptr};
  EXPECT_EQ(QBC_HTTP_ClientSetCredentialEx(old, &cred), HTTP_ERR_BAD_HANDLE);
  EXPECT_EQ(static_cast<HttpClientSession *>(HTTPINST_GetArg(now))->pstServerCred, nullptr);
  EXPECT_EQ(QBC_HTTP_ClientSetCredentialEx(0, &cred), 0x22000002u);
  // The same credential is taken with the current handle, so the two refusals above were due to
  // the handle alone.
  EXPECT_EQ(QBC_HTTP_ClientSetCredentialEx(now, &cred), 0u);
  EXPECT_EQ(QBC_HTTP_ClientStop(now), 1u);
}

}  // namespace
