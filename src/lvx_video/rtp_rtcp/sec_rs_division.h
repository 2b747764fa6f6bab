// One step of the Reed-Solomon shift-register division, run over many byte
// columns at once: byte by byte anywhere, 16 columns at a time where the
// processor can look bytes up in a vector register.
#pragma once

#include <stdint.h>

#include "sec_galois_field.h"

namespace lvx_engine {

// The generator coefficients as the parity columns use them: row i multiplies
// the feedback into column i (the coefficient of x^(n-1-i)).
struct SecRsCoefficients {
  int count;  // n parity columns
  // x times the coefficient, for every x.
  uint8_t products[kSecRsMaxCheckNum][256];
  // The same split by nibble: x < 16, and 16 * x.
  alignas(16) uint8_t low[kSecRsMaxCheckNum][16];
  alignas(16) uint8_t high[kSecRsMaxCheckNum][16];
};

// Rows for the n generator coefficients of x^0 .. x^(n-1), given as logarithms.
void SecRsSetCoefficients(SecRsCoefficients &coefficients, const SecGaloisField &gf,
                          const int16_t *generator, int n);

// For each of count columns j: f = columns[0][j] ^ symbols[j] (null symbols
// stand for zeros), then columns[i][j] = f * row i ^ columns[i + 1][j], the
// last column f * row n-1 alone.
void SecRsDivide(const SecRsCoefficients &coefficients, const uint8_t *symbols, uint32_t count,
                 uint8_t *const columns[]);

// The byte-by-byte form that SecRsDivide falls back on.
void SecRsDividePortable(const SecRsCoefficients &coefficients, const uint8_t *symbols,
                         uint32_t count, uint8_t *const columns[]);

}  // namespace lvx_engine
