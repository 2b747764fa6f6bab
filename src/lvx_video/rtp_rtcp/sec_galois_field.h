// GF(256) of the SEC Reed-Solomon code: x^8 + x^4 + x^3 + x^2 + 1, generator 2.
#pragma once

#include <stdint.h>

namespace lvx_engine {

constexpr int kSecRsMaxCheckNum = 12;

struct SecGaloisField {
  int16_t log[256];      // log[0] is -1
  uint8_t antilog[512];  // antilog[i] = 2^(i mod 255), indexable by a sum of two logs
  // Generator polynomial (x + 2^1)...(x + 2^n) for even n, coefficients of
  // x^0 .. x^(n-1) as logarithms: row n / 2 - 1.
  int16_t generator[kSecRsMaxCheckNum / 2][kSecRsMaxCheckNum];

  static const SecGaloisField &Get();
};

}  // namespace lvx_engine
