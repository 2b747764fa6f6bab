// Protected values and random bytes: capacities, a fresh key and IV for every encryption,
// generator failures, and nothing secret in the log.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "keb_encrypt.h"
#include "random_seam.h"
#include "scratch.h"

namespace {

// Checks the calls that protect a short text by encrypting it under a newly drawn key and IV,
// which are kept beside the ciphertext in a CommonEncryptRecord. The record's uiLen works both
// ways: it holds the room in the buffer before encryption and the ciphertext's length after it, or
// 0 when the room or the generator fails. The fixture gathers log lines in g_log, and FailRandom
// makes the generator fail on demand. TearDown undoes both, so neither carries over into the next
// test.
std::vector<std::string> g_log;

void CollectLog(const char *text)
{
  g_log.push_back(text);
}

class Protected : public ::testing::Test {
 protected:
  void SetUp() override
  {
    g_log.clear();
    QBC_ENCRYPT_RegisterLogFunc(CollectLog);
  }
  void TearDown() override
  {
    commonlib_test::FailRandom(false);
    QBC_ENCRYPT_RegisterLogFunc(nullptr);
  }
};

// Owns the buffer that the inner record only points to, so it has to outlive every use of that
// record. A capacity of 0 still allocates one byte, which keeps the pointer from being null.
struct Record {
  explicit Record(uint32_t capacity) : cipher(capacity ? capacity : 1)
  {
    record.pucCipher = cipher.data();
    record.uiLen = capacity;
  }
  std::vector<uint8_t> cipher;
  CommonEncryptRecord record = {};
};

struct CapacityCase {
  std::string text;
  uint32_t capacity;
  uint32_t result;
  uint32_t length;
};

TEST_F(Protected, CapacityOfTheCiphertext)
{
  // The text is encrypted with its zero byte and then padded. Fourteen characters make 15 bytes
  // and fit in 16; fifteen make 16 and need a second block, so 32 is enough and 31 is refused. An
  // empty text succeeds and stores no ciphertext at all.
  const CapacityCase cases[] = {
      {"a", 16, 0, 16},
      {std::string(14, 'x'), 16, 0, 16},
      {std::string(15, 'x'), 32, 0, 32},
      {std::string(15, 'x'), 31, 1, 0},
      {std::string(31, 'x'), 48, 0, 48},
      {std::string(31, 'x'), 47, 1, 0},
      {"", 16, 0, 0},
  };
  for (const CapacityCase &c : cases) {
    Record r(c.capacity);
    EXPECT_EQ(KEB_CommonEncryptEx(c.text.c_str(), static_cast<uint32_t>(c.text.size()), &r.record,
                                  c.capacity),
              c.result)
        << c.text.size() << " in " << c.capacity;
    EXPECT_EQ(r.record.uiLen, c.length) << c.text.size() << " in " << c.capacity;
  }
}

TEST_F(Protected, EveryEncryptionDrawsANewKeyAndIvAndDecryptsBack)
{
  const std::string password = "s3cret-passw0rd";
  Record first(32);
  Record second(32);
  ASSERT_EQ(KEB_CommonEncryptEx(password.c_str(), 15, &first.record, 32), 0u);
  ASSERT_EQ(KEB_CommonEncryptEx(password.c_str(), 15, &second.record, 32), 0u);
  // The same text under the same key and IV would give the same ciphertext, so all three have to
  // differ between the records.
  EXPECT_NE(0, std::memcmp(first.record.aucKey, second.record.aucKey, 32));
  EXPECT_NE(0, std::memcmp(first.record.aucIv, second.record.aucIv, 16));
  EXPECT_NE(first.cipher, second.cipher);
  for (Record *r : {&first, &second}) {
    // The ciphertext's length, 32 here, is room enough for the 15 characters and their zero byte.
    std::vector<char> out(r->record.uiLen);
    uint32_t len = 0;
    ASSERT_EQ(KEB_CommonDecryptEx(&r->record, out.data(), &len), 0u);
    EXPECT_EQ(len, password.size());
    EXPECT_EQ(std::string(out.data()), password);
  }
}

TEST_F(Protected, EmptyRecordDecryptsToAnEmptyText)
{
  Record r(16);
  ASSERT_EQ(KEB_CommonEncryptEx("", 0, &r.record, 16), 0u);
  // The record's length is 0, so there is nothing to decrypt, yet the call must still write the
  // terminator and set the length.
  char out[4] = {'x', 'x', 'x', 'x'};
  uint32_t len = 7;
  EXPECT_EQ(KEB_CommonDecryptEx(&r.record, out, &len), 0u);
  EXPECT_EQ(len, 0u);
  EXPECT_EQ(out[0], '\0');
}

TEST_F(Protected, BadArgumentsFail)
{
  Record r(32);
  uint8_t key[32], iv[16], out[32];
  uint32_t len = 32;
  char text[32];
  EXPECT_EQ(KEB_CommonEncryptEx(nullptr, 1, &r.record, 32), 1u);
  EXPECT_EQ(KEB_CommonEncryptEx("a", 1, nullptr, 32), 1u);
  EXPECT_EQ(KEB_CommonEncryptEx("a", 1, &r.record, 0), 1u) << "no capacity";
  // The room is stated twice, in the record and as an argument, and a 0 in the record is refused
  // even when the argument says 32.
  r.record.uiLen = 0;
  EXPECT_EQ(KEB_CommonEncryptEx("a", 1, &r.record, 32), 1u) << "no room";
  CommonEncryptRecord empty = {};
  EXPECT_EQ(KEB_CommonEncryptEx("a", 1, &empty, 32), 1u) << "no ciphertext buffer";
  EXPECT_EQ(KEB_CommonDecryptEx(&empty, text, &len), 1u);
  EXPECT_EQ(KEB_CommonDecryptEx(nullptr, text, &len), 1u);
  // The cipher reads a whole key and IV: shorter ones are refused rather than overread.
  EXPECT_EQ(KEB_CommonEncrypt("a", 1, key, 16, iv, 16, out, &len, 32), 1u);
  EXPECT_EQ(len, 0u);
  // The failed call set the length to 0, so the room has to be stated again, or the next call
  // could fail for that reason instead of the short IV.
  len = 32;
  EXPECT_EQ(KEB_CommonEncrypt("a", 1, key, 32, iv, 0, out, &len, 32), 1u);
  EXPECT_EQ(KEB_CommonDecrypt(out, 16, nullptr, 32, iv, 16, text, &len), 1u);
}

TEST_F(Protected, AGeneratorFailureFailsTheCall)
{
  commonlib_test::FailRandom(true);
  uint8_t buf[8] = {};
  EXPECT_EQ(KEB_CPYPT_RealRandom(buf, sizeof(buf)), 1u);
  Record r(32);
  EXPECT_EQ(KEB_CommonEncryptEx("password", 8, &r.record, 32), 1u);
  EXPECT_EQ(r.record.uiLen, 0u);
  ASSERT_FALSE(g_log.empty());
  EXPECT_EQ(g_log[0], "Error generating DRBG bits, ulRet = 0\n");
}

TEST_F(Protected, RandomBytes)
{
  uint8_t a[32] = {};
  uint8_t b[32] = {};
  EXPECT_EQ(KEB_CPYPT_RealRandom(a, sizeof(a)), 0u);
  EXPECT_EQ(KEB_CPYPT_RealRandom(b, sizeof(b)), 0u);
  EXPECT_NE(0, std::memcmp(a, b, sizeof(a)));
  uint8_t untouched[4] = {9, 9, 9, 9};
  // A request for no bytes is an error and not a quiet success, and it leaves the buffer alone.
  EXPECT_EQ(KEB_CPYPT_RealRandom(untouched, 0), 1u);
  EXPECT_EQ(untouched[0], 9);
  EXPECT_EQ(KEB_CPYPT_RealRandom(nullptr, 4), 1u);
  KEB_CPYPT_Cleanup();
  EXPECT_EQ(g_bRandInited, 0);
}

// Every line the helpers log while they protect, fail and convert: none holds the text,
// the key or the IV in any form.
TEST_F(Protected, NothingSecretReachesTheLog)
{
  const std::string password = "hunter2-hunter2";
  Record r(32);
  ASSERT_EQ(KEB_CommonEncryptEx(password.c_str(), 15, &r.record, 32), 0u);
  // Fifteen characters need 32 bytes, so 16 provokes the capacity failure and whatever it logs.
  Record tooSmall(16);
  EXPECT_EQ(KEB_CommonEncryptEx(password.c_str(), 15, &tooSmall.record, 16), 1u);
  char hex[8];
  keb_cvt_hex(r.record.aucKey, 32, hex, sizeof(hex));  // does not fit: logged
  commonlib_test::FailRandom(true);
  EXPECT_EQ(KEB_CommonEncryptEx(password.c_str(), 15, &r.record, 32), 1u);
  ASSERT_FALSE(g_log.empty());
  const std::string key = commonlib_test::Hex(r.record.aucKey, 32);
  const std::string iv = commonlib_test::Hex(r.record.aucIv, 16);
  for (const std::string &line : g_log) {
    EXPECT_EQ(line.find(password), std::string::npos) << line;
    // Searching for the first 8 digits only, four bytes, also catches a line that printed the key
    // in part.
    EXPECT_EQ(line.find(key.substr(0, 8)), std::string::npos) << line;
    EXPECT_EQ(line.find(iv.substr(0, 8)), std::string::npos) << line;
  }
}

TEST_F(Protected, LogLinesThatDoNotFitAreReported)
{
  // The text is too long for the log's buffer. The listener then gets two lines, the report of the
  // overflow and an empty one in place of the text.
  encrypt_log("%s", std::string(600, 'x').c_str());
  ASSERT_EQ(g_log.size(), 2u);
  EXPECT_EQ(g_log[0], "encryptLogPrint vsprintf_s return err!");
  EXPECT_EQ(g_log[1], "");
  QBC_ENCRYPT_RegisterLogFunc(nullptr);
  // With no listener registered the line is dropped, so the count stays at 2.
  encrypt_log("nobody listens");
  EXPECT_EQ(g_log.size(), 2u);
}

}  // namespace
