// URLs split into host, port and path; python3's urllib.parse as the reference where the
// two agree.
#include <gtest/gtest.h>

#include <string>

#include "packet_text.h"
#include "xpal_mem.h"

namespace {

// Checks how HTTP_ParseUri splits a URL, with every result carried in one comparable value. Parse
// makes the call, copies the returned strings and frees them, so the tests compare plain values
// and own no memory. A table of cases fixes the expected parts, a second test covers null
// arguments, and a third compares the same split with what python3 prints for a list of URLs.
struct Uri {
  uint32_t result;
  std::string host;  // "null" for none
  uint32_t port;
  std::string path;  // "null" for none
  uint32_t ipv6;
};

Uri Parse(const char *url)
{
  char *host = nullptr;
  char *path = nullptr;
  // The 9 is neither 0 nor 1, so an IPv6 flag the parser failed to write would not match any
  // expected value.
  Uri u{0, "", 0, "", 9};
  u.result = HTTP_ParseUri(url, &host, &u.port, &path, &u.ipv6);
  // A missing part becomes the text "null", which keeps it apart from an empty one.
  u.host = host == nullptr ? "null" : host;
  u.path = path == nullptr ? "null" : path;
  // The strings belong to the caller. A refused URL leaves the host null, and it is passed to the
  // free all the same.
  XPAL_MemTypeFreeD(host, 0, __LINE__, __FILE__);
  XPAL_MemTypeFreeD(path, 0, __LINE__, __FILE__);
  return u;
}

struct UriCase {
  const char *url;
  Uri expected;
};

class UriSplit : public testing::TestWithParam<UriCase> {};

TEST_P(UriSplit, HostPortPath)
{
  const Uri u = Parse(GetParam().url);
  const Uri &e = GetParam().expected;
  EXPECT_EQ(u.result, e.result);
  // Checked for refused URLs too, which must hand out no host. Port, path and flag are compared
  // only on success, so their values in the refused rows have no effect.
  EXPECT_EQ(u.host, e.host);
  if (e.result == HTTP_OK) {
    EXPECT_EQ(u.port, e.port);
    EXPECT_EQ(u.path, e.path);
    EXPECT_EQ(u.ipv6, e.ipv6);
  }
}

// The scheme matches in any case and sets the default port, 443 for https and 80 for http or no
// scheme at all. Brackets are dropped from an IPv6 host and reported through the flag.
INSTANTIATE_TEST_SUITE_P(
    Urls, UriSplit,
    testing::Values(UriCase{"http://[::1]:8080/a", {0, "::1", 8080, "/a", 1}},
                    UriCase{"https://example.com", {0, "example.com", 443, "null", 0}},
                    UriCase{"HTTPS://h/x", {0, "h", 443, "/x", 0}},
                    UriCase{"Http://h:81", {0, "h", 81, "null", 0}},
                    UriCase{"h.example/p?q=1", {0, "h.example", 80, "/p?q=1", 0}},
                    UriCase{"http://[fe80::1]/", {0, "fe80::1", 80, "/", 1}},
                    // A colon in the path is no port separator.
                    UriCase{"http://h/a:b", {0, "h", 80, "/a:b", 0}},
                    UriCase{"http://[::1]/a:9", {0, "::1", 80, "/a:9", 1}},
                    UriCase{"ftp://h/x", {HTTP_ERR_BAD_ARG, "null", 0, "", 0}},
                    UriCase{"http://[::1/x", {HTTP_ERR_BAD_ARG, "null", 0, "", 0}}));

TEST(UriSplit, NullArguments)
{
  char *host = nullptr;
  char *path = nullptr;
  uint32_t port = 0;
  EXPECT_EQ(HTTP_ParseUri(nullptr, &host, &port, &path, nullptr), HTTP_ERR_BAD_ARG);
  EXPECT_EQ(HTTP_ParseUri("http://h", nullptr, &port, &path, nullptr), HTTP_ERR_BAD_ARG);
  // The IPv6 flag is optional, unlike the host pointer refused above.
  EXPECT_EQ(HTTP_ParseUri("http://h/p", &host, &port, &path, nullptr), HTTP_OK);
  EXPECT_STREQ(host, "h");
  XPAL_MemTypeFreeD(host, 0, __LINE__, __FILE__);
  XPAL_MemTypeFreeD(path, 0, __LINE__, __FILE__);
}

TEST(UriSplit, AgreesWithUrllib)
{
  REQUIRE_TOOL("python3");
  const char *urls[] = {"http://example.com:8080/a/b?c=d#f", "https://[2001:db8::7]:8443/x",
                        "http://example.com", "https://h.example/a:b/c", "http://h:1/",
                        // A query or fragment ends the authority as a path does.
                        "http://h:8080?x=1", "http://h?x=1:2", "https://[::1]:8443#top",
                        "http://h:81#f?g"};
  std::string ours;
  std::string input;
  for (const char *url : urls) {
    const Uri u = Parse(url);
    // A missing path is written as nothing, which leaves the space after the port, just as
    // Python's print does for an empty last value.
    ours += u.host + " " + std::to_string(u.port) + " " + (u.path == "null" ? "" : u.path) + "\n";
    input += std::string(url) + "\n";
  }
  const std::string script =
      "import sys, urllib.parse as p\n"
      "for line in sys.stdin.read().split():\n"
      "  u = p.urlsplit(line)\n"
      "  rest = line[len(u.scheme) + 3 + len(u.netloc):]\n"
      "  rest = '/' + rest if rest and rest[0] != '/' else rest\n"
      "  print(u.hostname, u.port or (443 if u.scheme == 'https' else 80), rest)\n";
  EXPECT_EQ(ours, https_test::Python(script, input));
}

}  // namespace
