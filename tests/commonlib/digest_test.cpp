// Digests one-shot, incremental and after a reset, against the openssl command line.
#include <gtest/gtest.h>

#include <string>

#include "keb_encrypt.h"
#include "scratch.h"
#include "test_support.h"

namespace {

using commonlib_test::Bytes;

// Checks three digests against the openssl command line, computed in one call and in pieces, and
// then the ways the calls fail. These functions return 1 for success and 0 for failure. A context
// goes from digestInit through the updates to digestFinal, which frees it and sets the caller's
// pointer to null even when it fails; digestFree ends a context that is never finished.
struct Algorithm {
  CryptAlgId id;
  const char *name;  // for openssl dgst
  int size;
};

const Algorithm kAlgorithms[] = {
    {KEB_DIGEST_SHA256, "sha256", 32}, {KEB_DIGEST_SM3, "sm3", 32}, {KEB_DIGEST_MD5, "md5", 16}};
// All three digests use 64-byte blocks and append at least 9 bytes, a marker byte and an 8-byte
// length. So 55 bytes still fit in one block, 55 + 9 = 64, and 56 need a second.
const size_t kLengths[] = {0, 1, 55, 56, 64, 1 << 20};

std::string OpensslDigest(const char *name, const Bytes &data)
{
  commonlib_test::ScratchDir dir;
  commonlib_test::WriteFile(dir.File("in"), data);
  std::string out =
      corvane_test::Shell(std::string("openssl dgst -") + name + " -r '" + dir.File("in") + "'");
  // With -r the digest comes first, followed by a space and the file name.
  return out.substr(0, out.find(' '));
}

std::string OneShot(CryptAlgId id, const Bytes &data)
{
  uint8_t out[64];
  uint32_t len = 0;
  EXPECT_EQ(KEB_CRYPT_digest(id, data.data(), static_cast<uint32_t>(data.size()), out, &len), 1u);
  return commonlib_test::Hex(out, len);
}

// In pieces of 7 bytes, after a reset that must forget an earlier update.
std::string Incremental(CryptAlgId id, const Bytes &data)
{
  void *ctx = nullptr;
  EXPECT_EQ(KEB_CRYPT_digestInit(&ctx, id), 1u);
  EXPECT_EQ(KEB_CRYPT_digestUpdate(ctx, "stale", 5), 1u);
  EXPECT_EQ(KEB_CRYPT_digestReset(ctx), 1u);
  // Seven does not divide 64, so pieces straddle the block edges and the context has to buffer.
  // For empty data the loop does not run, and the result is that of a context just reset.
  for (size_t at = 0; at < data.size(); at += 7) {
    const size_t piece = std::min<size_t>(7, data.size() - at);
    EXPECT_EQ(KEB_CRYPT_digestUpdate(ctx, data.data() + at, static_cast<uint32_t>(piece)), 1u);
  }
  uint8_t out[64];
  uint32_t len = 0;
  EXPECT_EQ(KEB_CRYPT_digestFinal(&ctx, out, &len, sizeof(out)), 1u);
  EXPECT_EQ(ctx, nullptr);
  return commonlib_test::Hex(out, len);
}

TEST(Digest, EqualsOpensslOneShotIncrementalAndAfterReset)
{
  REQUIRE_TOOL("openssl");
  for (const Algorithm &alg : kAlgorithms) {
    EXPECT_EQ(KEB_CRYPT_MD_size(alg.id), alg.size);
    for (size_t len : kLengths) {
      const Bytes data = commonlib_test::Pattern(len, static_cast<uint32_t>(len));
      const std::string expected = OpensslDigest(alg.name, data);
      EXPECT_EQ(OneShot(alg.id, data), expected) << alg.name << " " << len;
      EXPECT_EQ(Incremental(alg.id, data), expected) << alg.name << " " << len;
    }
  }
}

TEST(Digest, OnlyTheLow16BitsOfTheIdCount)
{
  // 0x10000 sets the first bit above the 16 that count, so both ids select SHA-256.
  EXPECT_EQ(OneShot(0x10000u | KEB_DIGEST_SHA256, Bytes{1, 2}),
            OneShot(KEB_DIGEST_SHA256, Bytes{1, 2}));
}

TEST(Digest, UnknownIdsAndBadArgumentsFail)
{
  uint8_t out[64];
  uint32_t len = 99;
  void *ctx = reinterpret_cast<void *>(0x1);
  for (CryptAlgId id : {0u, 4u, 0xFFFFu}) {
    EXPECT_EQ(KEB_CRYPT_digest(id, "a", 1, out, &len), 0u) << id;
    EXPECT_EQ(KEB_CRYPT_MD_size(id), -1) << id;
    EXPECT_EQ(get_evp_md_by_id(id), nullptr) << id;
    EXPECT_EQ(KEB_CRYPT_digestInit(&ctx, id), 0u) << id;
    EXPECT_EQ(ctx, reinterpret_cast<void *>(0x1)) << "the variable is left alone";
  }
  // The failed one-shot calls above must not have touched the length.
  EXPECT_EQ(len, 99u);
  EXPECT_EQ(KEB_CRYPT_digest(KEB_DIGEST_SHA256, nullptr, 1, out, &len), 0u);
  EXPECT_EQ(KEB_CRYPT_digest(KEB_DIGEST_SHA256, "a", 1, nullptr, &len), 0u);
  EXPECT_EQ(KEB_CRYPT_digestInit(nullptr, KEB_DIGEST_SHA256), 0u);
  EXPECT_EQ(KEB_CRYPT_digestUpdate(nullptr, "a", 1), 0u);
  EXPECT_EQ(KEB_CRYPT_digestReset(nullptr), 0u);
  void *none = nullptr;
  EXPECT_EQ(KEB_CRYPT_digestFinal(&none, out, &len, sizeof(out)), 0u);
}

TEST(Digest, FinalFreesTheContextEvenWhenItFails)
{
  void *ctx = nullptr;
  ASSERT_EQ(KEB_CRYPT_digestInit(&ctx, KEB_DIGEST_SM3), 1u);
  uint32_t len = 0;
  // The null output buffer forces the failure. The context is gone all the same, so a caller must
  // not retry with it.
  EXPECT_EQ(KEB_CRYPT_digestFinal(&ctx, nullptr, &len, 0), 0u);
  EXPECT_EQ(ctx, nullptr);
  ASSERT_EQ(KEB_CRYPT_digestInit(&ctx, KEB_DIGEST_SHA256), 1u);
  KEB_CRYPT_digestFree(&ctx);  // under ASan: nothing leaks
}

}  // namespace
