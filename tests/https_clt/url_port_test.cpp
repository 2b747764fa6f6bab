// Ports of URLs: 1 to 65535 in decimal digits, or the URL is refused, by the URL splitter,
// the TLS tables' host split and the request-line setter alike; python3's urllib refuses
// the same ones.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "client_harness.h"
#include "https_tls.h"
#include "packet_text.h"
#include "test_support.h"
#include "xpal_mem.h"

namespace {

struct PortCase {
  const char *url;
  uint32_t port;  // 0: refused
};

const PortCase kPorts[] = {
    {"http://h:1/", 1},
    {"http://h:65535/p", 65535},
    {"http://h:080", 80},
    {"https://[::1]:8443/x", 8443},
    {"http://h:-1/", 0},
    {"http://h:99999/", 0},
    {"http://h:65536", 0},
    {"http://h:4294967377/", 0},  // 2^32 + 81
    {"http://h:0/", 0},
    {"http://h:/", 0},
    {"http://h:8o/", 0},
    {"http://h: 80/", 0},
    {"http://h:+80/", 0},
    {"http://[::1]:-5/x", 0},
    // The port ends at a query or a fragment as at a path.
    {"http://h:8080?x=1", 8080},
    {"http://h:8080#f", 8080},
    {"http://[::1]:8443?q", 8443},
    {"http://h:8o?x", 0},
    {"http://h:99999#f", 0},
    {"http://h:?x", 0},
};

class UrlPort : public client_test::ClientSuite {};

TEST_F(UrlPort, ParserTlsSplitAndRequestLineAgree)
{
  HttpClientHandle handle = 0;
  ASSERT_EQ(QBC_HTTP_ClientCreat(
                &handle, [](HttpClientHandle, uint64_t, uint32_t) { return 0; }, 0),
            0u);
  for (const PortCase &c : kPorts) {
    char *host = nullptr;
    char *path = nullptr;
    uint32_t port = 0;
    const uint32_t result = HTTP_ParseUri(c.url, &host, &port, &path, nullptr);
    EXPECT_EQ(result, c.port != 0 ? HTTP_OK : HTTP_ERR_BAD_ARG) << c.url;
    if (c.port != 0) {
      EXPECT_EQ(port, c.port) << c.url;
    } else {
      EXPECT_EQ(host, nullptr) << c.url;
    }
    XPAL_MemTypeFreeD(host, 0, __LINE__, __FILE__);
    XPAL_MemTypeFreeD(path, 0, __LINE__, __FILE__);

    char *tlsHost = nullptr;
    uint16_t tlsPort = 0;
    const uint32_t tlsResult = HTTPS_SplitUrl(c.url, &tlsHost, &tlsPort);
    EXPECT_EQ(tlsResult == HTTPS_OK, c.port != 0) << c.url;
    if (tlsResult == HTTPS_OK) {
      EXPECT_EQ(tlsPort, c.port) << c.url;
      HTTPS_FreeText(tlsHost);
    }

    EXPECT_EQ(QBC_HTTP_ClientSetRequestLine(handle, "GET", c.url, "HTTP/1.1"),
              c.port != 0 ? HTTP_OK : HTTP_ERR_BAD_ARG)
        << c.url;
  }
  EXPECT_EQ(QBC_HTTP_ClientStop(handle), 1u);
}

// urllib's port check is the reference, but for ports 0 and empty, which it takes (an
// empty one as the default) and we refuse: neither can be connected to as written.
TEST(UrlPortReference, RefusedWhereUrllibRefuses)
{
  REQUIRE_TOOL("python3");
  std::string ours;
  std::string input;
  for (const PortCase &c : kPorts) {
    const std::string url = c.url;
    if (url.find(":0/") != std::string::npos || url.find(":/") != std::string::npos ||
        url.find(":?") != std::string::npos) {
      continue;
    }
    ours += std::to_string(c.port) + "\n";
    input += url + "\n";
  }
  const std::string script =
      "import sys, urllib.parse as p\n"
      "for line in sys.stdin.read().split('\\n')[:-1]:\n"
      "  try: print(p.urlsplit(line).port)\n"
      "  except ValueError: print(0)\n";
  EXPECT_EQ(ours, https_test::Python(script, input));
}

// A Location whose port is followed by a query at once was refused, the redirect failed.
TEST_F(UrlPort, RedirectToAPortFollowedByAQuery)
{
  REQUIRE_TOOL("python3");
  client_test::Peer peer;
  ASSERT_NE(peer.origin(), 0);
  client_test::Session s(4096);
  const std::string to = "http://127.0.0.1:" + std::to_string(peer.second()) + "?x=1";
  ASSERT_TRUE(s.Open(peer.Url("/redirect/302/0?to=" + to)));
  ASSERT_EQ(s.Send(), 0u);
  ASSERT_TRUE(s.WaitFor(HTTP_CLIENT_EVENT_COMPLETE, 2)) << ::testing::PrintToString(s.Events());
  const std::vector<client_test::Head> heads = peer.HeadsAt(peer.second());
  ASSERT_EQ(heads.size(), 1u);
  EXPECT_EQ(heads[0].RequestLine(), "GET /?x=1 HTTP/1.1");
  EXPECT_EQ(s.CountOf(HTTP_CLIENT_EVENT_FAILED), 0);
}

}  // namespace
