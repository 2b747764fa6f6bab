// Whether and how a response is answered: the decision by status and attempts, the choice
// of challenge, and the Basic line.
#include <gtest/gtest.h>

#include <string>

#include "http_author.h"
#include "packet_text.h"
#include "xpal_mem.h"
#include "xpal_string.h"

namespace {

using https_test::Receive;

struct Answer {
  HttpAuthResult result;
  std::string line;  // "none" when nothing was stored
};

struct Call {
  std::string head;
  uint32_t attempts = 0;
  const char *user = "u";
  const char *password = "p";
  uint32_t credType = 0;
  const char *preset = nullptr;
  const char *path = "/dir/index.html";
};

Answer Authorize(const Call &call)
{
  Receive r(call.head);
  EXPECT_NE(r.Read(), HTTP_READ_MALFORMED) << call.head;
  char *line = nullptr;
  Answer a;
  a.result = HTTPAuthor_ClientAuthor(r.packet, call.attempts, call.user, call.password, call.path,
                                     &line, "GET", "", call.credType, call.preset);
  a.line = line == nullptr ? "none" : line;
  XPAL_MemTypeFreeD(line, 0, __LINE__, __FILE__);
  return a;
}

std::string Head(int status, const std::string &headers)
{
  return "HTTP/1.1 " + std::to_string(status) + " X\r\n" + headers + "Content-Length: 0\r\n\r\n";
}

const std::string kBasic = "WWW-Authenticate: Basic realm=\"r\"\r\n";
const std::string kDigest = "WWW-Authenticate: Digest realm=\"r\", nonce=\"n\", qop=\"auth\"\r\n";

struct DecisionCase {
  const char *name;
  Call call;
  HttpAuthResult result;
  const char *linePrefix;  // "none" for no line
};

class Decision : public testing::TestWithParam<DecisionCase> {};

TEST_P(Decision, ResultAndLine)
{
  const DecisionCase &c = GetParam();
  const Answer a = Authorize(c.call);
  EXPECT_EQ(a.result, c.result);
  EXPECT_EQ(a.line.substr(0, std::string(c.linePrefix).size()), c.linePrefix) << a.line;
}

Call With(const std::string &head, uint32_t attempts = 0)
{
  Call c;
  c.head = head;
  c.attempts = attempts;
  return c;
}

Call Without(const std::string &head, bool user)
{
  Call c = With(head);
  (user ? c.user : c.password) = nullptr;
  return c;
}

Call Preset(const std::string &head, const char *preset)
{
  Call c = With(head);
  c.credType = HTTP_AUTH_CRED_PRESET;
  c.preset = preset;
  return c;
}

Call User(const std::string &head, const char *user)
{
  Call c = With(head);
  c.user = user;
  return c;
}

Call NoPath(const std::string &head)
{
  Call c = With(head);
  c.path = nullptr;
  return c;
}

const std::string kProxyBasic = "Proxy-Authenticate: Basic realm=\"proxy\"\r\n";

INSTANTIATE_TEST_SUITE_P(
    Statuses, Decision,
    testing::Values(
        DecisionCase{"Redirect302BeforeHeaders", With(Head(302, kBasic)), 916, "none"},
        DecisionCase{"Redirect301", With(Head(301, "")), 916, "none"},
        DecisionCase{"Redirect303", With(Head(303, "")), 916, "none"},
        DecisionCase{"Redirect307", With(Head(307, "")), 916, "none"},
        DecisionCase{"Basic401", With(Head(401, kBasic)), 912, "Authorization: Basic dTpw\r\n"},
        DecisionCase{"Second401", With(Head(401, kBasic), 1), 903, "none"},
        DecisionCase{"DigestAfterBasic", With(Head(401, kBasic + kDigest)), 912,
                     "Authorization: Digest username=\"u\", realm=\"r\", qop=\"auth\""},
        DecisionCase{"DigestBeforeBasic", With(Head(401, kDigest + kBasic)), 912,
                     "Authorization: Digest "},
        DecisionCase{"UnknownSchemePassedOver",
                     With(Head(401, kDigest + "WWW-Authenticate: Negotiate abc\r\n")), 912,
                     "Authorization: Digest "},
        DecisionCase{"DigestWithoutNonce",
                     With(Head(401, "WWW-Authenticate: Digest realm=\"r\"\r\n")), 908, "none"},
        DecisionCase{"DigestSha512",
                     With(Head(401,
                               "WWW-Authenticate: Digest realm=\"r\", nonce=\"n\", "
                               "algorithm=SHA-512\r\n")),
                     908, "none"},
        DecisionCase{"DigestUnknownQop",
                     With(Head(401,
                               "WWW-Authenticate: Digest realm=\"r\", nonce=\"n\", "
                               "qop=\"authx\"\r\n")),
                     908, "none"},
        DecisionCase{"DigestWithoutPath", NoPath(Head(401, kDigest)), 0, "none"},
        DecisionCase{"BasicUnquotedRealm", With(Head(401, "WWW-Authenticate: Basic realm=r\r\n")),
                     908, "none"},
        DecisionCase{"BasicNoRealm", With(Head(401, "WWW-Authenticate: Basic x=\"r\"\r\n")), 908,
                     "none"},
        DecisionCase{"BasicBareRealm", With(Head(401, "WWW-Authenticate: Basic realm\r\n")), 912,
                     "Authorization: Basic "},
        DecisionCase{"SchemeWithoutBlank", With(Head(401, "WWW-Authenticate: Basic\r\n")), 903,
                     "none"},
        DecisionCase{"ColonInUser", User(Head(401, kBasic), "a:b"), 915, "none"},
        DecisionCase{"NoUser401", Without(Head(401, kBasic), true), 903, "none"},
        DecisionCase{"NoChallenge401", With(Head(401, "")), 903, "none"},
        DecisionCase{"NoChallenge206", With(Head(206, "")), 902, "none"},
        DecisionCase{"Basic206SecondTry", With(Head(206, kBasic), 1), 912, "Authorization: Basic"},
        DecisionCase{"ThirdTry206", With(Head(206, kBasic), 2), 902, "none"},
        DecisionCase{"Other4xx", With(Head(403, kBasic)), 902, "none"},
        DecisionCase{"Ok200", With(Head(200, kBasic)), 902, "none"},
        DecisionCase{"ProxyBasic", With(Head(407, kProxyBasic), 1), 912,
                     "Proxy-Authorization: Basic dTpw\r\n"},
        DecisionCase{"ProxyThirdTry", With(Head(407, kProxyBasic), 2), 903, "none"},
        DecisionCase{"ProxyNoPassword", Without(Head(407, kProxyBasic), false), 903, "none"},
        DecisionCase{"ProxyServerChallengeOnly", With(Head(407, kBasic)), 902, "none"},
        DecisionCase{"ProxyNoHeaders", With("HTTP/1.1 407 X\r\n\r\n"), 902, "none"},
        DecisionCase{"PresetSentAsItIs", Preset(Head(401, kBasic), "Authorization: T k\r\n"), 912,
                     "Authorization: T k\r\n"},
        DecisionCase{"PresetMissing", Preset(Head(401, kBasic), nullptr), 903, "none"}),
    [](const testing::TestParamInfo<DecisionCase> &info) { return info.param.name; });

TEST(Decision, NullPacketAndLine)
{
  EXPECT_EQ(HTTPAuthor_ClientAuthor(nullptr, 0, "u", "p", "/", nullptr, "GET", "", 0, nullptr),
            HTTP_AUTH_NONE);
  Receive r(Head(401, kBasic));
  ASSERT_EQ(r.Read(), HTTP_READ_COMPLETE);
  EXPECT_EQ(HTTPAuthor_ClientAuthor(r.packet, 0, "u", "p", "/", nullptr, "GET", "", 0, nullptr),
            HTTP_AUTH_REFUSED);
}

TEST(Decision, NewLineReplacesTheStoredOne)
{
  Receive r(Head(401, kBasic));
  ASSERT_EQ(r.Read(), HTTP_READ_COMPLETE);
  char *line = XPAL_StrDupEx("Authorization: Basic old\r\n", __LINE__, __FILE__);
  EXPECT_EQ(HTTPAuthor_ClientAuthor(r.packet, 0, "Aladdin", "open sesame", "/", &line, "GET", "", 0,
                                    nullptr),
            HTTP_AUTH_LINE_READY);
  // RFC 7617's example credentials.
  EXPECT_STREQ(line, "Authorization: Basic QWxhZGRpbjpvcGVuIHNlc2FtZQ==\r\n");
  XPAL_MemTypeFreeD(line, 0, __LINE__, __FILE__);
}

TEST(Decision, BasicAgreesWithPythonBase64)
{
  REQUIRE_TOOL("python3");
  const std::string user = "us\xc3\xa9r";
  const std::string password = std::string(300, 'x') + "!@#";
  Call c = With(Head(401, kBasic));
  c.user = user.c_str();
  c.password = password.c_str();
  const Answer a = Authorize(c);
  ASSERT_EQ(a.result, HTTP_AUTH_LINE_READY);
  const std::string script =
      "import base64,sys\n"
      "print('Authorization: Basic ' + base64.b64encode(sys.stdin.buffer.read()).decode(), "
      "end='\\r\\n')\n";
  EXPECT_EQ(a.line, https_test::Python(script, user + ":" + password));
}

}  // namespace
