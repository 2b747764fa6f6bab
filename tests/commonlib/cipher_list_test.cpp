// The cipher-suite table against openssl's own names, and cipher lists on a real context.
#include <gtest/gtest.h>
#include <openssl/ssl.h>

#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "keb_encrypt.h"
#include "scratch.h"
#include "test_support.h"

namespace {

// Checks the library's table of cipher-suite names against openssl's list, and the call that turns
// suite ids into the cipher list of an SSL context. An id is the two-byte IANA code under the
// marker 0x03000000, so 0xC030 becomes 0x0300C030, and a code without the marker counts as
// unknown. The table test walks all 65536 codes, while the fixture gives each list test a new
// client context and reads the suites back from OpenSSL.
const TlsCipherId kSuite = 0x03000000u;

// Every suite openssl knows, by name, with its IANA code.
std::map<std::string, uint32_t> OpensslSuites()
{
  std::map<std::string, uint32_t> suites;
  // ALL leaves out the suites without encryption; COMPLEMENTOFALL adds them, and security level 0
  // keeps weak ones from being filtered away.
  std::istringstream lines(
      corvane_test::Shell("openssl ciphers -V 'ALL:COMPLEMENTOFALL:@SECLEVEL=0'"));
  std::string line;
  while (std::getline(lines, line)) {
    unsigned high = 0, low = 0;
    char name[128];
    // A row starting "0xC0,0x30 - " gives high 0xC0 and low 0x30, stored as 0xC030. The width of
    // 127 leaves room for the terminator in name.
    if (std::sscanf(line.c_str(), " 0x%x,0x%x - %127s", &high, &low, name) == 3) {
      suites[name] = high << 8 | low;
    }
  }
  return suites;
}

TEST(CipherTable, RowsOpensslKnowsCarryItsCode)
{
  REQUIRE_TOOL("openssl");
  const std::map<std::string, uint32_t> known = OpensslSuites();
  ASSERT_FALSE(known.empty());
  int rows = 0;
  std::vector<std::string> unknown;
  for (uint32_t code = 0; code <= 0xFFFF; code++) {
    const char *name = KEB_CPYPT_GetCypherNameById(kSuite | code);
    if (name == nullptr) {
      continue;
    }
    rows++;
    const auto it = known.find(name);
    if (it == known.end()) {
      // A name the local openssl lacks is only listed, since builds differ in the suites they
      // include; a known name with another code fails.
      unknown.push_back(name);
    } else {
      EXPECT_EQ(it->second, code) << name;
    }
  }
  EXPECT_EQ(rows, 109);
  std::string list;
  for (const std::string &name : unknown) {
    list += " " + name;
  }
  std::printf("rows openssl does not know (%zu):%s\n", unknown.size(), list.c_str());
  EXPECT_EQ(KEB_CPYPT_GetCypherNameById(0x0300C030u), std::string("ECDHE-RSA-AES256-GCM-SHA384"));
  EXPECT_EQ(KEB_CPYPT_GetCypherNameById(0xC030u), nullptr) << "without the suite marker";
}

class CipherList : public ::testing::Test {
 protected:
  void SetUp() override
  {
    ctx_ = SSL_CTX_new(TLS_client_method());
    ASSERT_NE(ctx_, nullptr);
  }
  void TearDown() override
  {
    SSL_CTX_free(ctx_);
  }
  // The TLS 1.2 and older suites of the context, in order.
  std::vector<std::string> Suites() const
  {
    std::vector<std::string> names;
    STACK_OF(SSL_CIPHER) *list = SSL_CTX_get_ciphers(ctx_);
    for (int i = 0; i < sk_SSL_CIPHER_num(list); i++) {
      const SSL_CIPHER *cipher = sk_SSL_CIPHER_value(list, i);
      // OpenSSL configures the TLS 1.3 suites separately, so they would turn up here whatever list
      // was set.
      if (SSL_CIPHER_get_protocol_id(cipher) >> 8 != 0x13) {
        names.push_back(SSL_CIPHER_get_name(cipher));
      }
    }
    return names;
  }
  SSL_CTX *ctx_ = nullptr;
};

TEST_F(CipherList, KnownIdsInOrderUnknownOnesLeftOut)
{
  const TlsCipherId ids[] = {kSuite | 0xC030, kSuite | 0x1234, kSuite | 0x002F};
  EXPECT_EQ(keb_set_tls_cipher_list(ctx_, 3, ids, nullptr), 0u);
  EXPECT_EQ(Suites(), (std::vector<std::string>{"ECDHE-RSA-AES256-GCM-SHA384", "AES128-SHA"}));
}

TEST_F(CipherList, NoKnownIdFails)
{
  // Neither id is usable, the first for want of a row and the second for want of the marker, and
  // the context must keep the list it had.
  const std::vector<std::string> before = Suites();
  const TlsCipherId ids[] = {kSuite | 0x1234, 0xC030};
  EXPECT_EQ(keb_set_tls_cipher_list(ctx_, 2, ids, nullptr), 1u);
  EXPECT_EQ(Suites(), before);
}

TEST_F(CipherList, NothingToDoIsNoFailure)
{
  const TlsCipherId ids[] = {kSuite | 0xC030};
  EXPECT_EQ(keb_set_tls_cipher_list(nullptr, 1, ids, nullptr), 0u);
  EXPECT_EQ(keb_set_tls_cipher_list(ctx_, 0, ids, nullptr), 0u);
  EXPECT_EQ(keb_set_tls_cipher_list(ctx_, 1, nullptr, nullptr), 0u);
}

TEST_F(CipherList, DhParametersFromAFileOrNone)
{
  REQUIRE_TOOL("openssl");
  commonlib_test::ScratchDir dir;
  const std::string params = dir.File("dh.pem");
  bool ok = false;
  corvane_test::Shell(
      "openssl genpkey -genparam -algorithm DH -pkeyopt group:ffdhe2048 -out '" + params + "'",
      &ok);
  ASSERT_TRUE(ok);
  const TlsCipherId ids[] = {kSuite | 0x009F};
  EXPECT_EQ(keb_set_tls_cipher_list(ctx_, 1, ids, params.c_str()), 0u);
  // A parameter file that cannot be opened does not fail the call, and the suite is still set.
  EXPECT_EQ(keb_set_tls_cipher_list(ctx_, 1, ids, dir.File("missing").c_str()), 0u);
  EXPECT_EQ(Suites(), (std::vector<std::string>{"DHE-RSA-AES256-GCM-SHA384"}));
}

}  // namespace
