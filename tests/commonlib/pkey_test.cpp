// RSA private-key files: keys made by openssl genrsa, re-encoded keys read back by openssl.
#include <gtest/gtest.h>
#include <openssl/err.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "keb_encrypt.h"
#include "scratch.h"
#include "test_support.h"

namespace {

// Checks the calls that inspect an RSA key file, try a password on it and write it out again
// encrypted, with the openssl command line as maker and judge of the keys. One plain and one
// encrypted key are made once for the suite in a shared scratch directory; the tests only read
// these and write under other names. The calls return 0 when they could do their work and 1 when
// not, and the two checks give their answer through a flag, so a wrong password is result 0 with
// flag 0.
const char kPassword[] = "corvane-key-pass";

// The log callback receives only the text, so its lines are gathered in a global, which a test has
// to clear before it counts them.
std::vector<std::string> g_log;

void CollectLog(const char *text)
{
  g_log.push_back(text);
}

class PkeyFile : public ::testing::Test {
 protected:
  // Runs once because making 2048-bit RSA keys is slow. Without openssl the directory stays
  // without keys, and the tool check in SetUp answers for that before each test.
  static void SetUpTestSuite()
  {
    dir_ = new commonlib_test::ScratchDir;
    if (!corvane_test::ToolOnPath("openssl")) {
      return;
    }
    // -traditional asks for the older PEM form, in which an encrypted key names its cipher in a
    // DEK-Info header; PKCS#8 has no such header.
    corvane_test::Shell("openssl genrsa -traditional -out '" + Plain() + "' 2048 2>/dev/null");
    corvane_test::Shell("openssl genrsa -traditional -aes128 -passout pass:" +
                        std::string(kPassword) + " -out '" + Encrypted() + "' 2048 2>/dev/null");
    commonlib_test::WriteFile(dir_->File("other.pem"), {'n', 'o', ' ', 'k', 'e', 'y', '\n'});
  }
  static void TearDownTestSuite()
  {
    delete dir_;
    dir_ = nullptr;
  }
  void SetUp() override
  {
    REQUIRE_TOOL("openssl");
  }
  static std::string Plain()
  {
    return dir_->File("plain.pem");
  }
  static std::string Encrypted()
  {
    return dir_->File("encrypted.pem");
  }
  static std::string File(const char *name)
  {
    return dir_->File(name);
  }

 private:
  // Set only between SetUpTestSuite and TearDownTestSuite, so the path helpers cannot be used
  // outside a running suite.
  static commonlib_test::ScratchDir *dir_;
};

commonlib_test::ScratchDir *PkeyFile::dir_ = nullptr;

struct PlainCase {
  std::string path;
  uint32_t result;
  uint32_t isPlain;
};

TEST_F(PkeyFile, PlaintextCheck)
{
  // The missing file expects 7, the value flag has before the call, because a failed check leaves
  // it alone. A file without a key is no failure and merely counts as not plain.
  const PlainCase cases[] = {
      {Plain(), 0, 1}, {Encrypted(), 0, 0}, {File("other.pem"), 0, 0}, {File("missing"), 1, 7}};
  for (const PlainCase &c : cases) {
    uint32_t flag = 7;
    EXPECT_EQ(KEB_Pkey_Plaintext_Check(c.path.c_str(), &flag), c.result) << c.path;
    EXPECT_EQ(flag, c.isPlain) << c.path;
  }
  uint32_t flag = 0;
  EXPECT_EQ(KEB_Pkey_Plaintext_Check(nullptr, &flag), 1u);
  // OpenSSL's error queue outlives the call that filled it, so a leftover entry could be blamed on
  // a later, unrelated operation.
  EXPECT_EQ(ERR_peek_error(), 0u) << "the checks leave no OpenSSL error behind";
}

TEST_F(PkeyFile, PasswordCheck)
{
  uint32_t flag = 7;
  EXPECT_EQ(KEB_Pkey_Ciphertext_Passwd_Check(Encrypted().c_str(), kPassword, 0, &flag), 0u);
  EXPECT_EQ(flag, 1u);
  EXPECT_EQ(KEB_Pkey_Ciphertext_Passwd_Check(Encrypted().c_str(), "wrong", 0, &flag), 0u);
  EXPECT_EQ(flag, 0u);
  // A key without encryption has no password to check, so this is a failure and not a flag of 0.
  EXPECT_EQ(KEB_Pkey_Ciphertext_Passwd_Check(Plain().c_str(), kPassword, 0, &flag), 1u);
  EXPECT_EQ(KEB_Pkey_Ciphertext_Passwd_Check(File("missing").c_str(), kPassword, 0, &flag), 1u);
  EXPECT_EQ(KEB_Pkey_Ciphertext_Passwd_Check(Encrypted().c_str(), nullptr, 0, &flag), 1u);
}

struct EncodeCase {
  CryptAlgId id;
  const char *dekInfo;
};

TEST_F(PkeyFile, ReencodedKeysReadBackWithTheirPassword)
{
  const EncodeCase cases[] = {{KEB_CIPHER_AES_256_CBC, "DEK-Info: AES-256-CBC"},
                              {KEB_CIPHER_AES_128_CBC, "DEK-Info: AES-128-CBC"}};
  for (const EncodeCase &c : cases) {
    const std::string out = File("out.pem");
    // sizeof counts the terminating zero, so 17 - 1 = 16 characters are passed as the password.
    ASSERT_EQ(KEB_Pkey_Plaintext_Encode(Plain().c_str(), kPassword, sizeof(kPassword) - 1, c.id,
                                        out.c_str()),
              0u);
    const commonlib_test::Bytes pem = commonlib_test::ReadFile(out);
    EXPECT_NE(std::string(pem.begin(), pem.end()).find(c.dekInfo), std::string::npos);
    bool ok = false;
    const std::string check = corvane_test::Shell(
        "openssl rsa -check -noout -in '" + out + "' -passin pass:" + kPassword + " 2>&1", &ok);
    EXPECT_TRUE(ok) << check;
    EXPECT_NE(check.find("RSA key ok"), std::string::npos) << check;
    // The wrong password has to fail here, because a key written without encryption would have
    // passed the check above with any password.
    corvane_test::Shell("openssl rsa -noout -in '" + out + "' -passin pass:wrong 2>/dev/null", &ok);
    EXPECT_FALSE(ok);
    uint32_t flag = 0;
    EXPECT_EQ(KEB_Pkey_Ciphertext_Passwd_Check(out.c_str(), kPassword, 0, &flag), 0u);
    EXPECT_EQ(flag, 1u);
  }
}

// Any other cipher id would write the key unencrypted although a password was given.
TEST_F(PkeyFile, EncodeRefusesWhatItCannotEncrypt)
{
  const std::string out = File("refused.pem");
  for (CryptAlgId id : {1u, 3u, 99u}) {
    EXPECT_EQ(KEB_Pkey_Plaintext_Encode(Plain().c_str(), kPassword, 4, id, out.c_str()), 1u);
    EXPECT_NE(access(out.c_str(), F_OK), 0) << "no file for id " << id;
  }
  // The password argument is for the output, so the input has to be a plain key.
  EXPECT_EQ(KEB_Pkey_Plaintext_Encode(Encrypted().c_str(), kPassword, 4, 0, out.c_str()), 1u);
  EXPECT_EQ(KEB_Pkey_Plaintext_Encode(Plain().c_str(), kPassword, 4, 0, "/nonexistent/dir/k.pem"),
            1u);
  EXPECT_EQ(KEB_Pkey_Plaintext_Encode(nullptr, kPassword, 4, 0, out.c_str()), 1u);
  EXPECT_EQ(KEB_Pkey_Plaintext_Encode(Plain().c_str(), nullptr, 4, 0, out.c_str()), 1u);
}

// The re-encoded key is for its owner alone, whatever the umask and whatever mode a file
// of that name had before.
TEST_F(PkeyFile, ReencodedKeyFileIsOwnerOnly)
{
  struct ModeCase {
    const char *name;
    int before;  // -1: no file yet
  };
  // Opening an existing file keeps its mode, so asking for 0600 at creation would cover only the
  // first case.
  const ModeCase cases[] = {{"new.pem", -1}, {"was-0644.pem", 0644}, {"was-0666.pem", 0666}};
  // With a umask of 0 no bits are masked off, so owner-only access must come from the call itself.
  // The umask belongs to the whole process and is put back after the loop.
  const mode_t umaskBefore = umask(0);
  for (const ModeCase &c : cases) {
    const std::string out = File(c.name);
    if (c.before >= 0) {
      commonlib_test::WriteFile(out, {'o', 'l', 'd', '\n'});
      ASSERT_EQ(chmod(out.c_str(), static_cast<mode_t>(c.before)), 0);
    }
    EXPECT_EQ(KEB_Pkey_Plaintext_Encode(Plain().c_str(), kPassword, sizeof(kPassword) - 1,
                                        KEB_CIPHER_AES_256_CBC, out.c_str()),
              0u)
        << c.name;
    struct stat st {};
    ASSERT_EQ(stat(out.c_str(), &st), 0) << c.name;
    EXPECT_EQ(st.st_mode & 0777, 0600u) << c.name;
    bool ok = false;
    corvane_test::Shell(
        "openssl rsa -check -noout -in '" + out + "' -passin pass:" + kPassword + " 2>&1", &ok);
    EXPECT_TRUE(ok) << c.name;
  }
  umask(umaskBefore);
}

// Nothing about the password reaches the log, its length included.
TEST_F(PkeyFile, FailureLinesSayNothingOfThePassword)
{
  g_log.clear();
  QBC_ENCRYPT_RegisterLogFunc(CollectLog);
  const std::string out = File("refused-log.pem");
  // The length 13 and the id 99 share no digit, so a 13 in the line would give the length away.
  EXPECT_EQ(KEB_Pkey_Plaintext_Encode(Plain().c_str(), kPassword, 13, 99u, out.c_str()), 1u);
  // Unregistered before the assertions, so that one that ends the test early cannot leave the
  // callback in place.
  QBC_ENCRYPT_RegisterLogFunc(nullptr);
  ASSERT_EQ(g_log.size(), 1u);
  EXPECT_EQ(g_log[0], "Error PEM_encode failed enAlgId:99");
  EXPECT_EQ(g_log[0].find("13"), std::string::npos);
}

}  // namespace
