// Digest: the challenge's parameters, the response value against the RFC examples and
// python3's hashlib, and whole lines checked the way a server checks them.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <regex>
#include <string>

#include "http_author.h"
#include "packet_text.h"
#include "xpal_mem.h"

namespace {

using https_test::Receive;

// One digest computation: the inputs and, where a published example exists, its result. A null qop
// or algorithm means that the challenge did not carry the parameter, which is not the same as an
// empty one.
struct VectorCase {
  const char *name;
  const char *algorithm;  // null for none
  const char *qop;
  const char *user;
  const char *password;
  const char *realm;
  const char *nonce;
  const char *cnonce;
  const char *uri;
  const char *method;
  const char *body;
  const char *response;  // null: ask hashlib
};

// Fills only the fields that go into the hash and returns the value as a string, with the word
// "null" for a null result, so that tests can compare both outcomes in one way. The casts are
// needed because the fields are declared as pointers to writable text, though they point at
// literals here; nothing may write through them.
std::string Calculate(const VectorCase &c)
{
  HttpDigestResponse r = {};
  r.astField[HTTP_RESP_REALM].pszValue = const_cast<char *>(c.realm);
  r.astField[HTTP_RESP_NONCE].pszValue = const_cast<char *>(c.nonce);
  r.astField[HTTP_RESP_QOP].pszValue = const_cast<char *>(c.qop);
  r.astField[HTTP_RESP_URI].pszValue = const_cast<char *>(c.uri);
  r.astField[HTTP_RESP_CNONCE].pszValue = const_cast<char *>(c.cnonce);
  // The count goes with qop: without qop neither nc nor cnonce enters the hash.
  r.astField[HTTP_RESP_NC].pszValue = const_cast<char *>(c.qop ? "00000001" : nullptr);
  r.astField[HTTP_RESP_ALGORITHM].pszValue = const_cast<char *>(c.algorithm);
  // The result is allocated for the caller, so it is copied into a string before it is released.
  char *value = HTTPAuthor_Calculate(&r, c.user, c.password, c.method, c.body);
  std::string out = value == nullptr ? "null" : value;
  XPAL_MemTypeFreeD(value, 0, __LINE__, __FILE__);
  return out;
}

// RFC 7616's computation, in python3's hashlib.
std::string Hashlib(const std::map<std::string, std::string> &f, const std::string &password,
                    const std::string &method, const std::string &body)
{
  // The input is alternating lines of name and value, which the script pairs by taking the even
  // and the odd ones. No value may contain a line break, as that would shift all the pairs after
  // it.
  std::string input;
  for (const auto &kv : f) {
    input += kv.first + "\n" + kv.second + "\n";
  }
  input += "password\n" + password + "\nmethod\n" + method + "\nbody\n" + body + "\n";
  // With qop the result is H(a1:nonce:nc:cnonce:qop:a2), without it H(a1:nonce:a2). The -sess
  // algorithms hash a1 once more with both nonces, and auth-int adds the hash of the body to a2.
  // The last print leaves out the line end so that the output equals the bare hex value.
  const std::string script =
      "import hashlib,sys\n"
      "l=sys.stdin.read().split('\\n'); f=dict(zip(l[0::2],l[1::2]))\n"
      "alg=f.get('algorithm','MD5')\n"
      "h=lambda s: hashlib.new('sha256' if alg.startswith('SHA-256') else 'md5',"
      "s.encode()).hexdigest()\n"
      "a1=h(f['username']+':'+f['realm']+':'+f['password'])\n"
      "if alg.endswith('-sess'): a1=h(a1+':'+f['nonce']+':'+f['cnonce'])\n"
      "qop=f.get('qop')\n"
      "a2=h(f['method']+':'+f['uri']+(':'+h(f['body']) if qop=='auth-int' else ''))\n"
      "print(h(a1+':'+f['nonce']+':'+f['nc']+':'+f['cnonce']+':'+qop+':'+a2) if qop else "
      "h(a1+':'+f['nonce']+':'+a2), end='')\n";
  return https_test::Python(script, input);
}

class DigestVector : public testing::TestWithParam<VectorCase> {};

TEST_P(DigestVector, Response)
{
  const VectorCase &c = GetParam();
  // Rows with a published result need no python3, so they run even where the tool is absent.
  if (c.response != nullptr) {
    EXPECT_EQ(Calculate(c), c.response);
    return;
  }
  REQUIRE_TOOL("python3");
  // nc is passed even for the row without qop; the script reads it only when qop is there.
  std::map<std::string, std::string> f = {{"username", c.user}, {"realm", c.realm},
                                          {"nonce", c.nonce},   {"uri", c.uri},
                                          {"cnonce", c.cnonce}, {"nc", "00000001"}};
  // qop and algorithm are left out of the map rather than set to empty, so the script falls back
  // to MD5 and to the form without qop, as for a challenge that lacks them.
  if (c.qop != nullptr) {
    f["qop"] = c.qop;
  }
  if (c.algorithm != nullptr) {
    f["algorithm"] = c.algorithm;
  }
  EXPECT_EQ(Calculate(c), Hashlib(f, c.password, c.method, c.body));
}

// Shared by the MD5 and the SHA-256 example, which differ only in the algorithm and the result.
const char *kRfc7616Nonce = "7ypf/xlj9XXwfDPEoM4URrv/xwf94BcCAzFZH4GiTo0v";
const char *kRfc7616Cnonce = "f2/wE4q74E6zIJEtWaHKaf5wv/H5QzzpXusqGemxURZJ";

// The passwords of the two RFC examples differ in one letter: "Circle Of Life" for RFC 2617 and
// "Circle of Life" for RFC 7616. Making them alike would break a published result. The rows with a
// null response are computed by python3 and cover the forms without qop, with -sess and with
// auth-int.
INSTANTIATE_TEST_SUITE_P(
    Vectors, DigestVector,
    testing::Values(
        VectorCase{"Rfc2617", nullptr, "auth", "Mufasa", "Circle Of Life", "testrealm@host.com",
                   "dcd98b7102dd2f0e8b11d0f600bfb0c093", "0a4f113b", "/dir/index.html", "GET", "",
                   "6629fae49393a05397450978507c4ef1"},
        VectorCase{"Rfc7616Md5", "MD5", "auth", "Mufasa", "Circle of Life", "http-auth@example.org",
                   kRfc7616Nonce, kRfc7616Cnonce, "/dir/index.html", "GET", "",
                   "8ca523f5e9506fed4657c9700eebdbec"},
        VectorCase{"Rfc7616Sha256", "SHA-256", "auth", "Mufasa", "Circle of Life",
                   "http-auth@example.org", kRfc7616Nonce, kRfc7616Cnonce, "/dir/index.html", "GET",
                   "", "753927fa0e85d155564e2e272a28d1802ca10daf4496794697cf8db5856cb6c1"},
        VectorCase{"NoQop", nullptr, nullptr, "u", "p", "r", "n", "", "/a", "GET", "", nullptr},
        VectorCase{"Md5Sess", "MD5-sess", "auth", "u", "p", "r", "n", "c", "/a", "GET", "",
                   nullptr},
        VectorCase{"Sha256Sess", "SHA-256-sess", "auth", "u", "p", "r", "n", "c", "/a", "GET", "",
                   nullptr},
        VectorCase{"AuthInt", "MD5", "auth-int", "u", "p", "r", "n", "c", "/form", "POST",
                   "a=1&b=2", nullptr}),
    [](const testing::TestParamInfo<VectorCase> &info) { return info.param.name; });

// A null user and a null password are tried one at a time, each with the other one present, so
// both checks are needed to pass.
TEST(DigestVector, MissingCredentials)
{
  VectorCase c{"", nullptr, nullptr, nullptr, "p", "r", "n", "", "/", "GET", "", nullptr};
  EXPECT_EQ(Calculate(c), "null");
  c.user = "u";
  c.password = nullptr;
  EXPECT_EQ(Calculate(c), "null");
}

TEST(Hex, LowerCaseAndEnd)
{
  const uint8_t bytes[] = {0x00, 0x9f, 0xab, 0xff};
  char out[16];
  // The buffer is filled with 'x' so that a missing end mark shows up as trailing letters instead
  // of being hidden by zeros.
  std::memset(out, 'x', sizeof(out));
  httpCvtHex(bytes, out, 4, 8);
  EXPECT_STREQ(out, "009fabff");
  // The last argument counts hex digits: 4 stops after the bytes 00 and 9f although four bytes are
  // given. The end mark must be written at the new, shorter length, or the old "abff" would still
  // follow.
  httpCvtHex(bytes, out, 4, 4);
  EXPECT_STREQ(out, "009f");
}

// A parameter list and what the three rows should hold afterwards. An empty string means that the
// name was seen without a value, null that the row was not filled.
struct FieldCase {
  std::string params;
  uint32_t result;
  const char *realm;  // null: not set
  const char *nonce;
  const char *qop;
};

class ParseField : public testing::TestWithParam<FieldCase> {};

TEST_P(ParseField, Rows)
{
  const FieldCase &c = GetParam();
  // The rows start as null, so a name that is absent from the text can be told from one with an
  // empty value.
  HttpAuthField rows[] = {{"realm", nullptr}, {"nonce", nullptr}, {"qop", nullptr}};
  EXPECT_EQ(HTTPAuthor_ParseField(c.params.c_str(), rows, 3), c.result) << c.params;
  const char *expected[] = {c.realm, c.nonce, c.qop};
  for (int i = 0; i < 3; i++) {
    if (expected[i] == nullptr) {
      EXPECT_EQ(rows[i].pszValue, nullptr) << rows[i].pszName;
    } else {
      EXPECT_STREQ(rows[i].pszValue, expected[i]) << rows[i].pszName;
    }
    // The parser allocates the values it stores and the owner of the rows releases them.
    XPAL_MemTypeFreeD(rows[i].pszValue, 0, __LINE__, __FILE__);
  }
}

// These sit on both sides of the limits: a name of 63 characters and a value of 255 pass, one more
// of either is refused. The rows below keep kLong255.c_str(), so that string has to outlive the
// tests.
const std::string kName63(63, 'n');
const std::string kName64(64, 'n');
const std::string kLong255(255, 'v');
const std::string kValue255 = "realm=\"" + kLong255 + "\"";
const std::string kValue256 = "realm=\"" + std::string(256, 'v') + "\"";

// A repeated name keeps its last value, and text between a closing quote and the next comma is
// skipped. In a quoted value a backslash makes the next character literal, so a\"b\\c is stored as
// a"b\c. A name that is too long fails the whole call even though no row asks for it.
INSTANTIATE_TEST_SUITE_P(
    Params, ParseField,
    testing::Values(FieldCase{"realm=\"a b\", nonce=xyz, qop=\"auth,auth-int\"", 0, "a b", "xyz",
                              "auth,auth-int"},
                    FieldCase{"  realm = \"r\" ,nonce=\"n\"", 0, "r", "n", nullptr},
                    FieldCase{"realm=\"a\\\"b\\\\c\"", 0, "a\"b\\c", nullptr, nullptr},
                    FieldCase{"Realm=\"x\", realm=\"first\", realm=\"second\"", 0, "second",
                              nullptr, nullptr},
                    FieldCase{"realm, nonce=1", 0, "", "1", nullptr},
                    FieldCase{"realm=\"r\" junk, nonce=2", 0, "r", "2", nullptr},
                    FieldCase{"", 0, nullptr, nullptr, nullptr},
                    FieldCase{"realm=\"unclosed", 1, nullptr, nullptr, nullptr},
                    FieldCase{kName63 + "=1, realm=r", 0, "r", nullptr, nullptr},
                    FieldCase{kName64 + "=1", 1, nullptr, nullptr, nullptr},
                    FieldCase{kValue255, 0, kLong255.c_str(), nullptr, nullptr},
                    FieldCase{kValue256, 1, nullptr, nullptr, nullptr}));

TEST(ParseField, NullText)
{
  // Null is an error, while the empty text among the rows above is a valid list without
  // parameters.
  HttpAuthField rows[] = {{"realm", nullptr}};
  EXPECT_EQ(HTTPAuthor_ParseField(nullptr, rows, 1), 1u);
}

// The fields of a finished line, unquoted.
std::map<std::string, std::string> LineFields(const std::string &line)
{
  std::map<std::string, std::string> f;
  // Group 3 is the inside of a quoted value and group 2 the whole value: uri="/a" gives /a from
  // group 3, nc=00000001 comes from group 2. The quoted form is tried first, so a comma inside
  // quotes does not end the value.
  const std::regex field(R"re((\w+)=("([^"]*)"|[^,\r]*))re");
  for (std::sregex_iterator it(line.begin(), line.end(), field), end; it != end; ++it) {
    // Group 3 counts as matched even when the quotes are empty, so "" becomes an empty value and
    // not two quote characters.
    f[(*it)[1]] = (*it)[3].matched ? (*it)[3].str() : (*it)[2].str();
  }
  return f;
}

struct LineCase {
  const char *name;
  const char *challenge;
  const char *header;
  int64_t status;
  const char *qop;  // the one answered, null for none
  const char *body;
};

class DigestLine : public testing::TestWithParam<LineCase> {};

TEST_P(DigestLine, ServerCheckAgrees)
{
  REQUIRE_TOOL("python3");
  const LineCase &c = GetParam();
  Receive r("HTTP/1.1 " + std::to_string(c.status) + " X\r\n" + c.header + ": Digest " +
            c.challenge + "\r\n\r\n");
  ASSERT_EQ(r.Read(), HTTP_READ_HEAD);  // no length: the body runs to the close
  char *line = nullptr;
  ASSERT_EQ(HTTPAuthor_ClientAuthor(r.packet, 0, "Mufasa", "Circle of Life", "/dir/index.html",
                                    &line, "POST", c.body, 0, nullptr),
            HTTP_AUTH_LINE_READY);
  // The line belongs to the caller; it is copied first because the checks go on after the release.
  const std::string text = line;
  XPAL_MemTypeFreeD(line, 0, __LINE__, __FILE__);
  // The status decides which header answers: 407 comes from a proxy, 401 from the server itself.
  const std::string opening = c.status == 407 ? "Proxy-Authorization: Digest username=\"Mufasa\", "
                                              : "Authorization: Digest username=\"Mufasa\", ";
  EXPECT_EQ(text.substr(0, opening.size()), opening);
  ASSERT_EQ(text.substr(text.size() - 2), "\r\n");
  std::map<std::string, std::string> f = LineFields(text);
  EXPECT_EQ(f["uri"], "/dir/index.html");
  // count() is used because looking the names up with [] would insert them as empty entries, and
  // the map is handed to Hashlib below.
  if (c.qop == nullptr) {
    EXPECT_EQ(f.count("qop") + f.count("nc") + f.count("cnonce"), 0u) << text;
  } else {
    EXPECT_EQ(f["qop"], c.qop);
    EXPECT_EQ(f["nc"], "00000001");
    // The client makes up its own cnonce, so only its form can be checked; the hash is then
    // recomputed with the value found in the line.
    EXPECT_TRUE(std::regex_match(f["cnonce"], std::regex("[0-9a-z{]{32}"))) << f["cnonce"];
  }
  // The response is the value under test and opaque takes no part in the hash. What remains is
  // what a server would read from the line, so the check also covers the text of the fields.
  const std::string response = f["response"];
  f.erase("response");
  f.erase("opaque");
  EXPECT_EQ(response, Hashlib(f, "Circle of Life", "POST", c.body)) << text;
}

// An offer of both auth and auth-int is answered with auth; auth-int is used when it is the only
// one, and then the body counts.
INSTANTIATE_TEST_SUITE_P(
    Challenges, DigestLine,
    testing::Values(
        LineCase{"Rfc7616Challenge",
                 "realm=\"http-auth@example.org\", qop=\"auth, auth-int\", algorithm=SHA-256, "
                 "nonce=\"7ypf/xlj9XXwfDPEoM4URrv/xwf94BcCAzFZH4GiTo0v\", "
                 "opaque=\"FQhe/qaU925kfnzjCev0ciny7QMkPqMAFRtzCUYo5tdS\"",
                 "WWW-Authenticate", 401, "auth", ""},
        LineCase{"AuthIntOnly", "realm=\"r\", nonce=\"n\", qop=\"auth-int\"", "WWW-Authenticate",
                 401, "auth-int", "x=1"},
        LineCase{"Md5SessProxy", "realm=\"r\", nonce=\"n\", qop=auth, algorithm=MD5-sess",
                 "Proxy-Authenticate", 407, "auth", ""},
        LineCase{"NoQop", "realm=\"r\", nonce=\"n\"", "WWW-Authenticate", 401, nullptr, ""}),
    [](const testing::TestParamInfo<LineCase> &info) { return info.param.name; });

TEST(DigestLine, ShapeWithOpaqueAndAlgorithm)
{
  Receive r(
      "HTTP/1.1 401 X\r\nWWW-Authenticate: Digest realm=\"r\", nonce=\"n\", opaque=\"o\", "
      "algorithm=MD5, qop=\"auth-int\"\r\n\r\n");
  ASSERT_EQ(r.Read(), HTTP_READ_HEAD);
  char *line = nullptr;
  ASSERT_EQ(HTTPAuthor_ClientAuthor(r.packet, 0, "u", "p", "/a", &line, "GET", "", 0, nullptr),
            HTTP_AUTH_LINE_READY);
  // The pattern has to match the entire line, which fixes the order of the fields and the quoting:
  // qop and nc go bare, while the algorithm is quoted although the challenge sent it bare.
  const std::regex shape(
      "Authorization: Digest username=\"u\", realm=\"r\", qop=auth-int, algorithm=\"MD5\", "
      "uri=\"/a\", nonce=\"n\", opaque=\"o\", nc=00000001, cnonce=\"[0-9a-z{]{32}\", "
      "response=\"[0-9a-f]{32}\"\r\n");
  EXPECT_TRUE(std::regex_match(std::string(line), shape)) << line;
  XPAL_MemTypeFreeD(line, 0, __LINE__, __FILE__);
}

}  // namespace
