// AES-CBC in binary and text forms against openssl enc, both ways.
#include <gtest/gtest.h>

#include <string>

#include "keb_encrypt.h"
#include "scratch.h"
#include "test_support.h"

namespace {

using commonlib_test::Bytes;

// Compares the library's AES-CBC calls with openssl enc in both directions, at lengths chosen
// around the 16-byte block. The four calls, binary and text, encrypting and decrypting, share the
// signature CipherCall, so Apply and the argument test can take them as a parameter. OpensslEnc
// does the same work through files with the same fixed key and IV, and the results must agree byte
// for byte. The text form differs in that a zero byte is encrypted with the text but left out of
// the length reported on decryption.
struct Cipher {
  CryptAlgId id;
  const char *name;  // for openssl enc
  uint32_t keyLen;
};

const Cipher kCiphers[] = {{KEB_CIPHER_AES_256_CBC, "aes-256-cbc", 32},
                           {KEB_CIPHER_AES_128_CBC, "aes-128-cbc", 16}};
const size_t kLengths[] = {0, 1, 15, 16, 17, 1000};
// Long enough for both ciphers: AES-128 reads the first 16 bytes, and OpensslEnc passes keyLen
// bytes to match.
const Bytes kKey = commonlib_test::Pattern(32, 7);
const Bytes kIv = commonlib_test::Pattern(16, 8);

Bytes OpensslEnc(const Cipher &cipher, const Bytes &in, bool decrypt)
{
  commonlib_test::ScratchDir dir;
  commonlib_test::WriteFile(dir.File("in"), in);
  // With the key and IV given as hex, openssl derives nothing from a password and writes no salt
  // header, so the file holds bare ciphertext.
  const std::string command = std::string("openssl enc -") + cipher.name + (decrypt ? " -d" : "") +
                              " -K " + commonlib_test::Hex(kKey.data(), cipher.keyLen) + " -iv " +
                              commonlib_test::Hex(kIv.data(), 16) + " -in '" + dir.File("in") +
                              "' -out '" + dir.File("out") + "'";
  bool ok = false;
  corvane_test::Shell(command, &ok);
  EXPECT_TRUE(ok) << command;
  return commonlib_test::ReadFile(dir.File("out"));
}

using CipherCall = uint32_t (*)(CryptAlgId, const uint8_t *, uint32_t, const uint8_t *, uint32_t,
                                const uint8_t *, uint32_t, uint8_t *, uint32_t *);

// Passes 0 for the key and IV lengths, so a call that succeeds cannot be taking its sizes from
// them. A caller that hands in result judges the return value itself; otherwise anything but 0
// fails the test. A failed call yields an empty vector.
Bytes Apply(CipherCall call, CryptAlgId id, const Bytes &in, uint32_t *result = nullptr)
{
  // Padding adds at most 16 bytes and the text form one more for its zero byte, so 32 spare bytes
  // are enough.
  Bytes out(in.size() + 32, 0xEE);
  uint32_t len = 0;
  const uint8_t none = 0;
  // data() of an empty vector may be null, which these calls could take for a bad argument, so a
  // length of 0 goes in with the address of a real byte.
  const uint32_t ret = call(id, kKey.data(), 0, kIv.data(), 0, in.empty() ? &none : in.data(),
                            static_cast<uint32_t>(in.size()), out.data(), &len);
  if (result != nullptr) {
    *result = ret;
  } else {
    EXPECT_EQ(ret, 0u);
  }
  out.resize(ret == 0 ? len : 0);
  return out;
}

TEST(Cipher, BinaryFormEqualsOpensslBothWays)
{
  REQUIRE_TOOL("openssl");
  for (const Cipher &cipher : kCiphers) {
    for (size_t len : kLengths) {
      const Bytes plain = commonlib_test::Pattern(len, static_cast<uint32_t>(len) + 1);
      const Bytes ours = Apply(KEB_CPYPT_EncryptForBinary, cipher.id, plain);
      // Padding is at least one byte, so a full last block brings another one: 15 bytes give 16,
      // 16 give 32.
      EXPECT_EQ(ours.size(), (len / 16 + 1) * 16);
      EXPECT_EQ(ours, OpensslEnc(cipher, plain, false)) << cipher.name << " " << len;
      EXPECT_EQ(OpensslEnc(cipher, ours, true), plain) << cipher.name << " " << len;
      EXPECT_EQ(Apply(KEB_CPYPT_DecryptForBinary, cipher.id, OpensslEnc(cipher, plain, false)),
                plain);
    }
  }
}

// The text form carries the terminating zero byte and reports the length without it.
TEST(Cipher, TextFormEncryptsTheZeroByteAndReportsTheTextLength)
{
  REQUIRE_TOOL("openssl");
  for (const Cipher &cipher : kCiphers) {
    for (const std::string text :
         {"abc", "", "fifteen chars!!", "a longer text of forty-one characters"}) {
      Bytes withZero(text.begin(), text.end());
      withZero.push_back(0);
      Bytes ours(text.size() + 32);
      uint32_t oursLen = 0;
      ASSERT_EQ(KEB_CPYPT_Encrypt(cipher.id, kKey.data(), 0, kIv.data(), 0,
                                  reinterpret_cast<const uint8_t *>(text.c_str()),
                                  static_cast<uint32_t>(text.size()), ours.data(), &oursLen),
                0u);
      ours.resize(oursLen);
      // The zero byte can tip the text into another block: fifteen characters become 16 bytes and
      // then 32 of ciphertext, where the binary form would give 16.
      EXPECT_EQ(ours.size(), ((text.size() + 1) / 16 + 1) * 16) << text;
      EXPECT_EQ(ours, OpensslEnc(cipher, withZero, false)) << text;

      // The 0xEE filling means the string read back below ends only at a zero byte that the
      // decryption wrote.
      Bytes out(ours.size() + 16, 0xEE);
      uint32_t len = 0;
      ASSERT_EQ(KEB_CPYPT_Decrypt(cipher.id, kKey.data(), 0, kIv.data(), 0, ours.data(),
                                  static_cast<uint32_t>(ours.size()), out.data(), &len),
                0u);
      EXPECT_EQ(len, text.size());
      EXPECT_EQ(std::string(reinterpret_cast<char *>(out.data())), text);
    }
  }
}

// What openssl encrypted without a zero byte at the end is no text of ours, and an empty
// plaintext would give a length of -1.
TEST(Cipher, TextDecryptRefusesPlaintextWithoutItsZeroByte)
{
  REQUIRE_TOOL("openssl");
  const Cipher &cipher = kCiphers[0];
  for (const Bytes &plain : {Bytes{}, Bytes{'a', 'b', 'c'}}) {
    uint32_t ret = 0;
    const Bytes ours = OpensslEnc(cipher, plain, false);
    Apply(KEB_CPYPT_Decrypt, cipher.id, ours, &ret);
    EXPECT_EQ(ret, 1u) << plain.size();
    // The binary form accepts the same ciphertext, so the refusal above is due to the missing zero
    // byte and not to the key or padding.
    EXPECT_EQ(Apply(KEB_CPYPT_DecryptForBinary, cipher.id, ours), plain);
  }
}

TEST(Cipher, SizesOfTheIds)
{
  EXPECT_EQ(KEB_CRYPT_GetkeyLen(KEB_CIPHER_AES_256_CBC), 32u);
  EXPECT_EQ(KEB_CRYPT_GetkeyLen(KEB_CIPHER_AES_128_CBC), 16u);
  for (CryptAlgId id : {KEB_CIPHER_AES_256_CBC, KEB_CIPHER_AES_128_CBC}) {
    EXPECT_EQ(KEB_CRYPT_GetivLen(id), 16u);
    EXPECT_EQ(KEB_CRYPT_GetblockSize(id), 16u);
  }
  for (CryptAlgId id : {1u, 3u, 0xFFFFu}) {
    EXPECT_EQ(KEB_CRYPT_GetkeyLen(id), 0u);
    EXPECT_EQ(KEB_CRYPT_GetivLen(id), 0u);
    EXPECT_EQ(KEB_CRYPT_GetblockSize(id), 0u);
    EXPECT_EQ(get_evp_cipher_by_id(id), nullptr);
  }
}

TEST(Cipher, BadArgumentsFail)
{
  uint8_t out[64];
  uint32_t len = 0;
  const uint8_t in[4] = {1, 2, 3, 4};
  const uint8_t *k = kKey.data();
  const uint8_t *v = kIv.data();
  for (CipherCall call : {KEB_CPYPT_EncryptForBinary, KEB_CPYPT_Encrypt, KEB_CPYPT_DecryptForBinary,
                          KEB_CPYPT_Decrypt}) {
    EXPECT_EQ(call(1, k, 32, v, 16, in, 4, out, &len), 1u) << "unknown id";
    EXPECT_EQ(call(0, nullptr, 32, v, 16, in, 4, out, &len), 1u);
    EXPECT_EQ(call(0, k, 32, nullptr, 16, in, 4, out, &len), 1u);
    EXPECT_EQ(call(0, k, 32, v, 16, nullptr, 4, out, &len), 1u);
    EXPECT_EQ(call(0, k, 32, v, 16, in, 4, nullptr, &len), 1u);
    EXPECT_EQ(call(0, k, 32, v, 16, in, 4, out, nullptr), 1u);
  }
  // CBC ciphertext comes in multiples of 16 bytes, so 4 is refused although the id and the
  // pointers are good.
  EXPECT_EQ(KEB_CPYPT_DecryptForBinary(0, k, 32, v, 16, in, 4, out, &len), 1u)
      << "not a whole block";
}

}  // namespace
