// Control records: defaults, setters, building the context, binding, the cipher rows and
// the small calls of the configuration interface.
#include <gtest/gtest.h>
#include <openssl/err.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>

#include "scratch_dir.h"
#include "test_support.h"
#include "tls_records.h"

namespace {

using tls_test::NewRecord;
using tls_test::Record;
using tls_test::TestPki;

// Takes control records through their life: created with defaults, changed by setters, made final
// into an SSL_CTX, then bound to a URL or as the default. Order matters, since setters refuse a
// final record and binding refuses one that is not final. Files named in a setter are opened only
// when the record is made final, so load errors appear there. Binding also needs QBC_HTTPS_Init,
// which this first test checks in a child process that exits with 0 only if both binding calls
// report HTTPS_ERR_NOT_INIT.
TEST(TlsConfigBeforeInit, BindingNeedsTheLayerStarted)
{
  corvane_test::UseThreadsafeDeathTests();
  EXPECT_EXIT(
      {
        HttpsCtlPara *para = nullptr;
        const bool ok = QBC_HTTPS_CreateCtlPara(&para) == HTTPS_OK &&
                        QBC_HTTPS_SetDefaultCtlPara(para) == HTTPS_ERR_NOT_INIT &&
                        QBC_HTTPS_SetCtlParaToUrl("https://h/", para) == HTTPS_ERR_NOT_INIT;
        QBC_HTTPS_DestroyCtlPara(para);
        exit(ok ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

// Starts the layer before each test. Repeated calls to QBC_HTTPS_Init succeed, so the tests may
// run in one process and in any number.
class TlsConfig : public ::testing::Test {
 protected:
  void SetUp() override
  {
    ASSERT_EQ(QBC_HTTPS_Init(), HTTPS_OK);
  }
};

TEST_F(TlsConfig, NewRecordVerifiesOverTls12)
{
  Record r = NewRecord();
  EXPECT_EQ(r->iFinal, 0);
  EXPECT_EQ(r->usVersionFlags, HTTPS_TLS_1_2);
  EXPECT_EQ(r->uiVerifyMode, HTTPS_VERIFY_PEER);
  EXPECT_EQ(QBC_HTTPS_CreateCtlPara(nullptr), HTTPS_ERR_BAD_ARG);
}

// The known bits are 0x04, 0x08 and 0x10. Other bits are dropped, and the call fails only if
// nothing is left: 0x10004 is stored as 0x04, while 0x10000 is refused. A refused call leaves the
// default 0x10 in place.
TEST_F(TlsConfig, VersionFlagsKeepOnlyTheKnownBits)
{
  struct Case {
    uint32_t flags;
    uint32_t result;
    uint16_t stored;
  };
  for (const Case &c : {Case{0x02, HTTPS_ERR_BAD_ARG, 0x10}, Case{0x20, HTTPS_ERR_BAD_ARG, 0x10},
                        Case{0x10000, HTTPS_ERR_BAD_ARG, 0x10}, Case{0x14, HTTPS_OK, 0x14},
                        Case{0x10004, HTTPS_OK, 0x04}, Case{0x1C, HTTPS_OK, 0x1C}}) {
    SCOPED_TRACE(c.flags);
    Record r = NewRecord();
    EXPECT_EQ(QBC_HTTPS_SetSslVersion(r.get(), c.flags), c.result);
    EXPECT_EQ(r->usVersionFlags, c.stored);
  }
}

// Both limits are inclusive. The value is held in a global and not in a record, so the last one
// set, 3 seconds, stays in force after this test.
TEST_F(TlsConfig, HandshakeTimeOutIs3To60Seconds)
{
  for (uint32_t s : {0u, 2u, 61u}) {
    EXPECT_EQ(QBC_HTTPS_SetSslShakeHandTimeOut(s), HTTPS_ERR_BAD_ARG) << s;
  }
  EXPECT_EQ(QBC_HTTPS_SetSslShakeHandTimeOut(60), HTTPS_OK);
  EXPECT_EQ(g_ulSSL_ShakeHand_Timeout, 60u);
  EXPECT_EQ(QBC_HTTPS_SetSslShakeHandTimeOut(3), HTTPS_OK);
  EXPECT_EQ(g_ulSSL_ShakeHand_Timeout, 3u);
}

using Setter = std::function<uint32_t(HttpsCtlPara *)>;

// One valid call for each setter by name, with only the record left open, so that the same checks
// can run over all of them. The paths name no real files: a setter just stores them.
std::map<std::string, Setter> Setters()
{
  // Static, because the lambdas use these arrays after this function has returned.
  static const HttpsCaFile files[1] = {};
  static const TlsCipherId ids[1] = {0x0300C02Fu};
  return {
      {"version", [](HttpsCtlPara *p) { return QBC_HTTPS_SetSslVersion(p, 0x10); }},
      {"certificate", [](HttpsCtlPara *p) { return QBC_HTTPS_SetCertificateChainFile(p, "c", 1); }},
      {"key", [](HttpsCtlPara *p) { return QBC_HTTPS_SetPrivateKeyFile(p, "k", 1, "pw"); }},
      {"ca", [](HttpsCtlPara *p) { return QBC_HTTPS_SetTrustCaFile(p, "ca", 2); }},
      {"ca list", [](HttpsCtlPara *p) { return QBC_HTTPS_SetTrustCaFileList(p, files, 1); }},
      {"verify mode", [](HttpsCtlPara *p) { return QBC_HTTPS_SetVerifyMode(p, 0); }},
      {"ciphers", [](HttpsCtlPara *p) { return QBC_HTTPS_SetCipherList(p, ids, 1, nullptr); }},
      {"check",
       [](HttpsCtlPara *p) { return QBC_HTTPS_SetVerify(p, [](X509 *, void *) { return 0; }); }},
      {"verify callback",
       [](HttpsCtlPara *p) {
         return QBC_HTTPS_SetVerifyCallBackEx(p, [](int ok, X509_STORE_CTX *) { return ok; });
       }},
  };
}

TEST_F(TlsConfig, SettersRefuseANullAndAFinalRecord)
{
  Record final_record = tls_test::Final(NewRecord());
  // Making a record final works once; a second call is refused like any setter.
  EXPECT_EQ(QBC_HTTPS_FinalCtlPara(final_record.get()), HTTPS_ERR_FINAL);
  EXPECT_EQ(QBC_HTTPS_FinalCtlPara(nullptr), HTTPS_ERR_BAD_ARG);
  for (const auto &[name, set] : Setters()) {
    SCOPED_TRACE(name);
    EXPECT_EQ(set(nullptr), HTTPS_ERR_BAD_ARG);
    // The arguments are valid, so the refusal can only come from the record's state.
    EXPECT_EQ(set(final_record.get()), HTTPS_ERR_FINAL);
    // A new record for each setter keeps one setter's effect from reaching the next check.
    Record r = NewRecord();
    EXPECT_EQ(set(r.get()), HTTPS_OK);
  }
}

TEST_F(TlsConfig, SettersRefuseBadArguments)
{
  Record r = NewRecord();
  const HttpsCaFile files[1] = {};
  // Certificate and key files take type 1 but not 2, whereas a trusted CA file takes both, and 3
  // is the first value refused there.
  EXPECT_EQ(QBC_HTTPS_SetCertificateChainFile(r.get(), "c", 2), HTTPS_ERR_BAD_ARG);
  EXPECT_EQ(QBC_HTTPS_SetCertificateChainFile(r.get(), nullptr, 1), HTTPS_ERR_BAD_ARG);
  EXPECT_EQ(QBC_HTTPS_SetPrivateKeyFile(r.get(), "k", 2, nullptr), HTTPS_ERR_BAD_ARG);
  EXPECT_EQ(QBC_HTTPS_SetTrustCaFile(r.get(), "ca", 3), HTTPS_ERR_BAD_ARG);
  EXPECT_EQ(QBC_HTTPS_SetTrustCaFileList(r.get(), files, 0), HTTPS_ERR_BAD_ARG);
  EXPECT_EQ(QBC_HTTPS_SetVerifyMode(r.get(), 2), HTTPS_ERR_BAD_ARG);
  // No ids: nothing changes.
  EXPECT_EQ(QBC_HTTPS_SetCipherList(r.get(), nullptr, 0, "dh.pem"), HTTPS_OK);
  EXPECT_EQ(r->puiCipherIds, nullptr);
  // The DH parameter file is given along with the ciphers, so without ids it is not stored either,
  // although the call succeeds.
  EXPECT_EQ(r->pszDhParamFile, nullptr);
}

// Checks that the stored form does not contain the clear text, that it decrypts to the original,
// and that a null password changes the key path alone.
TEST_F(TlsConfig, KeyPasswordIsHeldProtectedAndKeptWhenNoneIsGiven)
{
  const std::string password = "clear-text-password";
  Record r = NewRecord();
  ASSERT_EQ(QBC_HTTPS_SetPrivateKeyFile(r.get(), "k", 1, password.c_str()), HTTPS_OK);
  ASSERT_NE(r->stKeyPassword.pucCipher, nullptr);
  const std::string held(reinterpret_cast<const char *>(r->stKeyPassword.pucCipher),
                         r->stKeyPassword.uiLen);
  // The search covers the whole stored length, so the password must not appear at any offset.
  EXPECT_EQ(held.find(password), std::string::npos);
  char clear[64] = {};
  uint32_t len = 0;
  ASSERT_EQ(KEB_CommonDecryptEx(&r->stKeyPassword, clear, &len), 0u);
  // Built from the returned length, so the comparison does not depend on a terminating NUL.
  EXPECT_EQ(std::string(clear, len), password);
  ASSERT_EQ(QBC_HTTPS_SetPrivateKeyFile(r.get(), "k2", 1, nullptr), HTTPS_OK);
  EXPECT_STREQ(r->pszKeyFile, "k2");
  // The password given with the first path is still there after the path has changed to "k2".
  ASSERT_EQ(KEB_CommonDecryptEx(&r->stKeyPassword, clear, &len), 0u);
  EXPECT_EQ(std::string(clear, len), password);
}

// set prepares a new record and ignores what the setters return, so result is the outcome of
// QBC_HTTPS_FinalCtlPara alone.
struct FinalCase {
  const char *name;
  std::function<void(HttpsCtlPara *)> set;
  uint32_t result;
};

// Each error code names the step that failed: CA file, certificate, key or cipher list. The
// table's lambdas capture the paths by reference, which works because they run inside this
// function.
TEST_F(TlsConfig, FinalBuildsTheContextOrNamesWhatFailed)
{
  ASSERT_TRUE(TestPki().ok());
  const std::string ca = TestPki().File("ca.pem");
  const std::string ca_der = TestPki().File("ca.der");
  const std::string cert = TestPki().File("client.pem");
  const std::string key = TestPki().File("client.key");
  const TlsCipherId unknown[] = {0x0300FFFFu};
  const FinalCase cases[] = {
      {"defaults", [](HttpsCtlPara *) {}, HTTPS_OK},
      {"PEM CA", [&](HttpsCtlPara *p) { QBC_HTTPS_SetTrustCaFile(p, ca.c_str(), 1); }, HTTPS_OK},
      {"DER CA", [&](HttpsCtlPara *p) { QBC_HTTPS_SetTrustCaFile(p, ca_der.c_str(), 2); },
       HTTPS_OK},
      {"PEM read as DER", [&](HttpsCtlPara *p) { QBC_HTTPS_SetTrustCaFile(p, ca.c_str(), 2); },
       HTTPS_ERR_CA_FILE},
      {"missing CA", [](HttpsCtlPara *p) { QBC_HTTPS_SetTrustCaFile(p, "/nonexistent", 1); },
       HTTPS_ERR_CA_FILE},
      {"CA list",
       [&](HttpsCtlPara *p) {
         // The array is gone by the time the record is made final, so the setter has to copy the
         // entries. Only one is announced, so the missing second file must not be touched.
         HttpsCaFile files[2] = {};
         strcpy(files[0].szPath, ca_der.c_str());
         files[0].uiType = 2;
         strcpy(files[1].szPath, "/nonexistent");
         files[1].uiType = 1;
         QBC_HTTPS_SetTrustCaFileList(p, files, 1);
       },
       HTTPS_OK},
      {"CA list with a missing file",
       [&](HttpsCtlPara *p) {
         // With both entries announced, one unreadable file fails the whole list, even though the
         // first is good.
         HttpsCaFile files[2] = {};
         strcpy(files[0].szPath, ca.c_str());
         files[0].uiType = 1;
         strcpy(files[1].szPath, "/nonexistent");
         files[1].uiType = 1;
         QBC_HTTPS_SetTrustCaFileList(p, files, 2);
       },
       HTTPS_ERR_CA_FILE},
      {"missing certificate",
       [](HttpsCtlPara *p) { QBC_HTTPS_SetCertificateChainFile(p, "/nonexistent", 1); },
       HTTPS_ERR_CERT_FILE},
      {"key with its password",
       [&](HttpsCtlPara *p) {
         // client.key is encrypted, so making the record final has to decrypt the stored password
         // and hand it to OpenSSL.
         QBC_HTTPS_SetCertificateChainFile(p, cert.c_str(), 1);
         QBC_HTTPS_SetPrivateKeyFile(p, key.c_str(), 1, tls_test::kKeyPassword);
       },
       HTTPS_OK},
      {"key with a wrong password",
       [&](HttpsCtlPara *p) {
         QBC_HTTPS_SetCertificateChainFile(p, cert.c_str(), 1);
         // The setter accepts a wrong password; it is noticed only when the key is loaded.
         QBC_HTTPS_SetPrivateKeyFile(p, key.c_str(), 1, "wrong");
       },
       HTTPS_ERR_KEY_FILE},
      {"unknown ciphers only",
       [&](HttpsCtlPara *p) { QBC_HTTPS_SetCipherList(p, unknown, 1, nullptr); },
       HTTPS_ERR_CIPHER_LIST},
  };
  for (const FinalCase &c : cases) {
    SCOPED_TRACE(c.name);
    Record r = NewRecord();
    c.set(r.get());
    EXPECT_EQ(QBC_HTTPS_FinalCtlPara(r.get()), c.result);
    // A failed attempt leaves the record open and without a context, never half built.
    EXPECT_EQ(r->iFinal, c.result == HTTPS_OK ? 1 : 0);
    EXPECT_EQ(r->pstCtx != nullptr, c.result == HTTPS_OK);
    if (r->pstCtx != nullptr) {
      // The password served the key load and is not left with the context.
      EXPECT_EQ(SSL_CTX_get_default_passwd_cb_userdata(r->pstCtx), nullptr);
      EXPECT_EQ(SSL_CTX_get_verify_mode(r->pstCtx), SSL_VERIFY_PEER);
      EXPECT_EQ(SSL_CTX_get_verify_depth(r->pstCtx), 10);
    }
  }
}

// openssl's rows: "0xC0,0x2F - NAME TLSv1.2 Kx=ECDH ..." by name.
std::map<std::string, std::pair<uint32_t, std::string>> OpensslCiphers()
{
  std::map<std::string, std::pair<uint32_t, std::string>> rows;
  std::istringstream in(
      corvane_test::Shell("openssl ciphers -V 'ALL:COMPLEMENTOFALL:@SECLEVEL=0'"));
  std::string code, dash, name, version, kx;
  // Takes the first five columns; the dash is read only to step over it. getline then drops the
  // rest of the row, so the next pass starts at a new code.
  while (in >> code >> dash >> name >> version >> kx) {
    std::string rest;
    std::getline(in, rest);
    // In "0xC0,0x2F" the hex digits sit at offsets 2 and 7, which gives 0xC0 << 8 | 0x2F = 0xC02F.
    const uint32_t id = (std::stoul(code.substr(2, 2), nullptr, 16) << 8) |
                        std::stoul(code.substr(7, 2), nullptr, 16);
    // The prefix 0x03000000 gives the form OpenSSL uses for cipher ids and gstHttpsCiphers for
    // uiId: 0xC02F becomes 0x0300C02F.
    rows[name] = {0x03000000u | id, kx};
  }
  return rows;
}

TEST_F(TlsConfig, CipherRowsCarryOpensslsCodes)
{
  REQUIRE_TOOL("openssl");
  const auto rows = OpensslCiphers();
  ASSERT_GT(rows.size(), 20u);
  int known = 0;
  for (const HttpsCipher &row : gstHttpsCiphers) {
    SCOPED_TRACE(row.pszName);
    // Compares pointers, not text: the lookup has to return the row's own string.
    EXPECT_EQ(HTTP_GetCipherTextById(row.uiId), row.pszName);
    const auto it = rows.find(row.pszName);
    if (it != rows.end()) {  // OpenSSL 3 has dropped the export and RC4 rows
      EXPECT_EQ(it->second.first, row.uiId);
      known++;
    }
  }
  // Rows unknown to the installed openssl are passed over, so a minimum number of matches keeps
  // the loop from succeeding without having compared anything.
  EXPECT_GE(known, 25);
  EXPECT_EQ(HTTP_GetCipherTextById(0x0300C031u), nullptr);
  EXPECT_STREQ(gstHttpsCiphers[0].pszName, "ECDHE-RSA-AES256-GCM-SHA384");
  EXPECT_STREQ(gstHttpsCiphers[HTTPS_CIPHER_ROWS - 1].pszName, "DHE-DSS-AES256-GCM-SHA384");
}

// Reads the suites from a context built with defaults and looks up each one's key exchange in
// openssl's table. Only ephemeral exchanges may appear, shown there as Kx=ECDH or Kx=DH.
TEST_F(TlsConfig, DefaultSuitesAreForwardSecret)
{
  REQUIRE_TOOL("openssl");
  const auto rows = OpensslCiphers();
  Record r = tls_test::Final(NewRecord());
  STACK_OF(SSL_CIPHER) *ciphers = SSL_CTX_get_ciphers(r->pstCtx);
  int tls12 = 0;
  for (int i = 0; i < sk_SSL_CIPHER_num(ciphers); i++) {
    const SSL_CIPHER *cipher = sk_SSL_CIPHER_value(ciphers, i);
    if (std::string(SSL_CIPHER_get_version(cipher)) == "TLSv1.3") {
      continue;  // never negotiated: TLS 1.3 is off
    }
    tls12++;
    const auto it = rows.find(SSL_CIPHER_get_name(cipher));
    // Must stop the test here, since the next line dereferences the iterator.
    ASSERT_NE(it, rows.end()) << SSL_CIPHER_get_name(cipher);
    EXPECT_TRUE(it->second.second == "Kx=ECDH" || it->second.second == "Kx=DH")
        << SSL_CIPHER_get_name(cipher) << " " << it->second.second;
  }
  EXPECT_EQ(tls12, 8);
  // Backs the skip above: TLS 1.3 suites may be listed, but the protocol itself is switched off.
  EXPECT_NE(SSL_CTX_get_options(r->pstCtx) & SSL_OP_NO_TLSv1_3, 0u);
}

// Even numbers get ".PEM" and odd ones ".pem", which makes 13 and 12 files. Neither group alone
// reaches 20, so a full list shows that both spellings are taken. The contents are not
// certificates, as the files are only listed here and not loaded.
TEST_F(TlsConfig, CaListFromADirectoryTakesUpTo20PemFiles)
{
  corvane_test::ScratchDir many;
  for (int i = 0; i < 25; i++) {
    std::ofstream(many.File("ca" + std::to_string(i) + (i % 2 ? ".pem" : ".PEM"))) << "x";
  }
  std::ofstream(many.File("notes.txt")) << "x";
  std::ofstream(many.File("pem")) << "x";
  Record r = NewRecord();
  ASSERT_EQ(QBC_HTTPS_SetTrustCaFileListInDir(r.get(), many.path().c_str()), HTTPS_OK);
  ASSERT_EQ(r->uiCaCount, 20u);
  for (uint32_t i = 0; i < r->uiCaCount; i++) {
    const std::string path = r->pstCaList[i].szPath;
    // rfind with position 0 tests for a prefix: entries hold the full path, not the bare file
    // name.
    EXPECT_EQ(path.rfind(many.path() + "/", 0), 0u) << path;
    EXPECT_EQ(r->pstCaList[i].uiType, HTTPS_FILE_PEM);
  }

  corvane_test::ScratchDir none;
  std::ofstream(none.File("readme.txt")) << "x";
  EXPECT_EQ(QBC_HTTPS_SetTrustCaFileListInDir(r.get(), none.path().c_str()),
            HTTPS_ERR_NO_CA_IN_DIR);
  EXPECT_EQ(QBC_HTTPS_SetTrustCaFileListInDir(r.get(), "/nonexistent/dir"), HTTPS_ERR_DIR);
  EXPECT_EQ(QBC_HTTPS_SetTrustCaFileListInDir(nullptr, many.path().c_str()), HTTPS_ERR_BAD_ARG);
  Record final_record = tls_test::Final(NewRecord());
  // On a final record this call answers HTTPS_ERR_NO_CA_IN_DIR, not the HTTPS_ERR_FINAL of the
  // other setters, although the directory does hold PEM files.
  EXPECT_EQ(QBC_HTTPS_SetTrustCaFileListInDir(final_record.get(), many.path().c_str()),
            HTTPS_ERR_NO_CA_IN_DIR);
}

// Binds one final record both to a URL and as the default, then destroys it. The lookups
// afterwards must find nothing, otherwise they would hand out a pointer to a destroyed record.
TEST_F(TlsConfig, BindingTakesFinalRecordsOnly)
{
  Record open_record = NewRecord();
  EXPECT_EQ(QBC_HTTPS_SetDefaultCtlPara(open_record.get()), HTTPS_ERR_NOT_FINAL);
  EXPECT_EQ(QBC_HTTPS_SetCtlParaToUrl("https://b.test/", open_record.get()), HTTPS_ERR_NOT_FINAL);

  Record r = tls_test::Final(NewRecord());
  ASSERT_EQ(QBC_HTTPS_SetCtlParaToUrl("https://b.test:8443/x", r.get()), HTTPS_OK);
  // The record keeps the URL as given, with port and path.
  EXPECT_STREQ(r->pszUrl, "https://b.test:8443/x");
  ASSERT_EQ(QBC_HTTPS_SetDefaultCtlPara(r.get()), HTTPS_OK);
  HttpsCtlPara *got = nullptr;
  EXPECT_EQ(URLCTL_GetHndByUrl("https://b.test/", &got), HTTPS_OK);
  EXPECT_EQ(got, r.get());
  // Destroying the record takes its bindings, the default included.
  r.reset();
  EXPECT_EQ(URLCTL_GetHndByUrl("https://b.test/", &got), HTTPS_ERR_NOT_FOUND);
  EXPECT_EQ(URLCTL_GetDefaultHnd(&got), HTTPS_ERR_NOT_FOUND);
}

TEST_F(TlsConfig, SmallCalls)
{
  char banner[64] = {};
  EXPECT_EQ(QBC_HTTPS_GetVersion(banner, 35), HTTPS_ERR_BAD_ARG);
  EXPECT_EQ(QBC_HTTPS_GetVersion(nullptr, 64), HTTPS_ERR_BAD_ARG);
  // The banner has 35 characters, so 36 bytes with the NUL is the smallest size accepted.
  ASSERT_EQ(QBC_HTTPS_GetVersion(banner, 36), HTTPS_OK);
  EXPECT_EQ(strlen(banner), 35u);

  QBC_HTTPS_DebugSwitchSet(0);
  for (uint32_t level : {1u, 2u, 5u, 6u}) {
    QBC_HTTPS_DebugSwitchSet(level);
  }
  // Levels add up as bits, 1 << level. Of the four set, only 2 and 5 leave a bit, giving 0x24; 1
  // and 6 change nothing, and 0 clears them all.
  EXPECT_EQ(g_ulHTTPSClientDebugSwitch, (1u << 2) | (1u << 5));
  QBC_HTTPS_DebugSwitchSet(0);
  EXPECT_EQ(g_ulHTTPSClientDebugSwitch, 0u);

  // Errors left in this thread's queue by earlier tests would otherwise be returned first.
  ERR_clear_error();
  EXPECT_EQ(QBC_HTTPS_SslLibGetLastError(), 0u);
  ERR_raise(ERR_LIB_SSL, SSL_R_BAD_LENGTH);
  ERR_raise(ERR_LIB_X509, X509_R_CERT_ALREADY_IN_HASH_TABLE);
  // Each call removes the oldest entry, so the errors come back in the order they were raised.
  EXPECT_EQ(ERR_GET_REASON(QBC_HTTPS_SslLibGetLastError()), SSL_R_BAD_LENGTH);
  EXPECT_EQ(ERR_GET_REASON(QBC_HTTPS_SslLibGetLastError()), X509_R_CERT_ALREADY_IN_HASH_TABLE);

  EXPECT_EQ(QBC_HTTPS_Init(), HTTPS_OK);  // counted only
  // Undoes the extra QBC_HTTPS_Init just above, so the start made in SetUp still counts.
  EXPECT_EQ(QBC_HTTPS_Uninit(), HTTPS_OK);
  EXPECT_EQ(QBC_HTTPS_GetFieldFromCertStore(nullptr), HTTPS_ERR_BAD_ARG);
  EXPECT_EQ(QBC_HTTPS_EncodeCerfile(nullptr), HTTPS_OK);
  // These two return nothing; the check is that a null record is tolerated.
  QBC_HTTPS_setCAKeyUsageMandatoryCheck(nullptr, 1);
  QBC_HTTPS_DestroyCtlPara(nullptr);
}

}  // namespace
