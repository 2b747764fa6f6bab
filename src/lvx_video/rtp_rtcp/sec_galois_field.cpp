// Builds the field tables and generator rows once, from the field's definition.
#include "sec_galois_field.h"

namespace lvx_engine {

namespace {
constexpr unsigned kFieldPolynomial = 0x11D;

uint8_t Multiply(const SecGaloisField &gf, uint8_t a, uint8_t b)
{
  if (a == 0 || b == 0) {
    return 0;
  }
  // Each log is at most 254, so the sum is at most 508 and stays inside the doubled table without
  // a modulo.
  return gf.antilog[gf.log[a] + gf.log[b]];
}

SecGaloisField Build()
{
  SecGaloisField gf{};
  unsigned x = 1;
  for (int i = 0; i < 255; ++i) {
    gf.antilog[i] = static_cast<uint8_t>(x);
    gf.log[x] = static_cast<int16_t>(i);
    x <<= 1;
    if (x & 0x100) {
      x ^= kFieldPolynomial;
    }
  }
  // Zero is no power of 2, so its log is a marker that must be tested before it is used in a sum.
  gf.log[0] = -1;
  for (int i = 255; i < 512; ++i) {
    gf.antilog[i] = gf.antilog[i % 255];
  }
  for (int row = 0; row < kSecRsMaxCheckNum / 2; ++row) {
    const int n = 2 * (row + 1);
    uint8_t poly[kSecRsMaxCheckNum + 1] = {1};  // coefficient of x^i at i
    for (int root = 1; root <= n; ++root) {
      const uint8_t r = gf.antilog[root];
      // Going downwards keeps poly[i - 1] at its old value while (x + r) is multiplied in. For n =
      // 2 the result is x^2 + 6x + 8.
      for (int i = root; i > 0; --i) {
        poly[i] = static_cast<uint8_t>(poly[i - 1] ^ Multiply(gf, poly[i], r));
      }
      poly[0] = Multiply(gf, poly[0], r);
    }
    for (int i = 0; i < n; ++i) {
      gf.generator[row][i] = gf.log[poly[i]];
    }
  }
  return gf;
}
}  // namespace

const SecGaloisField &SecGaloisField::Get()
{
  static const SecGaloisField field = Build();
  return field;
}

}  // namespace lvx_engine
