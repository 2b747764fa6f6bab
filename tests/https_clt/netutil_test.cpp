// Host addresses from literals, the resolver hook and the system's resolver.
#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <cstring>

#include "http_parse.h"

namespace {

// Checks how a host text becomes an address: a literal is parsed directly, a name goes to the hook
// if there is one and otherwise to the system's resolver. Get wraps one lookup and returns its
// result, address and literal flag together. Hook counts its calls here, and the tests that read
// the count reset it first, so it tells whether a lookup got as far as the hook.
int g_hookCalls = 0;

// Returns 0 with an IPv4 address for the one name it knows; its non-zero answer must reach the
// caller as HTTP_ERR_RESOLVE.
int32_t Hook(const char *host, HttpIpAddr *addr)
{
  g_hookCalls++;
  if (std::strcmp(host, "known.test") != 0) {
    return 1;
  }
  addr->uiFamily = 0;
  const uint8_t bytes[4] = {10, 1, 2, 3};
  std::memcpy(addr->aucAddr, bytes, 4);
  return 0;
}

struct Lookup {
  uint32_t result;
  HttpIpAddr addr;
  uint32_t literal;
};

Lookup Get(HttpGetHostByNameFunc hook, const char *host, uint32_t ipv6)
{
  Lookup l{};
  // Neither 0 nor 1, so a successful lookup that left the flag unwritten would show.
  l.literal = 9;
  l.result = NetUtil_GetIPByChar(hook, host, ipv6, &l.addr, &l.literal);
  return l;
}

TEST(HostAddress, Literals)
{
  g_hookCalls = 0;
  const Lookup v4 = Get(Hook, "192.168.1.20", 0);
  EXPECT_EQ(v4.result, HTTP_OK);
  EXPECT_EQ(v4.literal, 1u);
  EXPECT_EQ(v4.addr.uiFamily, 0u);
  uint8_t want4[4];
  inet_pton(AF_INET, "192.168.1.20", want4);
  EXPECT_EQ(std::memcmp(v4.addr.aucAddr, want4, 4), 0);

  const Lookup v6 = Get(Hook, "2001:db8::7", 1);
  EXPECT_EQ(v6.result, HTTP_OK);
  EXPECT_EQ(v6.addr.uiFamily, 1u);
  uint8_t want6[16];
  inet_pton(AF_INET6, "2001:db8::7", want6);
  EXPECT_EQ(std::memcmp(v6.addr.aucAddr, want6, 16), 0);
  // Still zero after both lookups: a literal is not passed to the hook.
  EXPECT_EQ(g_hookCalls, 0);

  // A literal of the other family than the one asked for is refused, not zeroed.
  EXPECT_EQ(Get(Hook, "2001:db8::7", 0).result, HTTP_ERR_BAD_ARG);
  EXPECT_EQ(Get(Hook, "10.0.0.1", 1).result, HTTP_ERR_BAD_ARG);
  EXPECT_EQ(Get(Hook, nullptr, 0).result, HTTP_ERR_BAD_ARG);

  EXPECT_EQ(HTTP_IsHostName("10.0.0.1"), 0);
  EXPECT_EQ(HTTP_IsHostName("::1"), 0);
  EXPECT_EQ(HTTP_IsHostName("example.com"), 1);
}

TEST(HostAddress, HookDecidesForNames)
{
  g_hookCalls = 0;
  const Lookup known = Get(Hook, "known.test", 0);
  EXPECT_EQ(known.result, HTTP_OK);
  EXPECT_EQ(known.literal, 0u);
  EXPECT_EQ(known.addr.aucAddr[0], 10);
  EXPECT_EQ(Get(Hook, "unknown.test", 0).result, HTTP_ERR_RESOLVE);
  // One call for each name; a refusal by the hook is not retried.
  EXPECT_EQ(g_hookCalls, 2);
}

TEST(HostAddress, SystemResolver)
{
  const Lookup local = Get(nullptr, "localhost", 0);
  ASSERT_EQ(local.result, HTTP_OK);
  EXPECT_EQ(local.literal, 0u);
  // Either family is accepted for localhost: 127 in the first byte, or the 1 that ends ::1 in the
  // last.
  if (local.addr.uiFamily == 0) {
    EXPECT_EQ(local.addr.aucAddr[0], 127);
  } else {
    EXPECT_EQ(local.addr.aucAddr[15], 1);
  }
  // The .invalid domain is reserved, so no resolver should know a name in it.
  EXPECT_EQ(Get(nullptr, "no-such-host.invalid", 0).result, HTTP_ERR_RESOLVE);
}

}  // namespace
