// Hex text of bytes and back.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "keb_encrypt.h"

namespace {

// Checks the conversion of bytes to lower-case hex and back, where decoding takes either letter
// case and the destination's length decides how many bytes are written.
TEST(Hex, BytesBecomeLowerCasePairs)
{
  const uint8_t data[] = {0x00, 0x0A, 0xFF, 0x7b};
  char text[9];
  keb_cvt_hex(data, sizeof(data), text, sizeof(text));
  EXPECT_STREQ(text, "000aff7b");
}

struct BinCase {
  const char *hex;
  uint32_t destLen;
  std::vector<uint8_t> bytes;
};

TEST(Hex, PairsBecomeBytesAndMissingPairsZero)
{
  // "0A1" splits into 0A and a lone 1, read as 0x01; with room for four bytes, the two without
  // digits become 0.
  const BinCase cases[] = {
      {"0A1", 2, {0x0A, 0x01}},
      {"0A1", 4, {0x0A, 0x01, 0x00, 0x00}},
      {"deadBEEF", 4, {0xDE, 0xAD, 0xBE, 0xEF}},
      {"deadbeef", 2, {0xDE, 0xAD}},
      {"zz01", 2, {0x00, 0x01}},  // a pair that is no hex leaves its byte 0
  };
  for (const BinCase &c : cases) {
    // Filled with 0x55 so that a zero in the result must have been written by the call.
    std::vector<uint8_t> out(c.destLen, 0x55);
    keb_cvt_bin(c.hex, static_cast<uint32_t>(std::strlen(c.hex)), out.data(), c.destLen);
    EXPECT_EQ(out, c.bytes) << c.hex << " into " << c.destLen;
  }
}

TEST(Hex, RoundTrip)
{
  uint8_t key[32];
  for (int i = 0; i < 32; i++) {
    key[i] = static_cast<uint8_t>(i * 37 + 11);
  }
  char text[65];
  keb_cvt_hex(key, 32, text, sizeof(text));
  uint8_t back[32];
  keb_cvt_bin(text, 64, back, 32);
  EXPECT_EQ(0, std::memcmp(key, back, 32));
}

}  // namespace
