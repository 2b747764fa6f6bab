// The STND XOR combination matrices of SEC mode 4.
#pragma once

#include <stdint.h>

namespace lvx_engine {

constexpr int kSecStndMatrixCount = 13;
constexpr int kSecStndMaxMedia = 34;
constexpr int kSecStndMaxParity = 7;

struct SecStndMatrix {
  uint8_t maxMedia;
  uint8_t numParity;
  // Bit j of row i: media packet j is XORed into parity packet i.
  uint64_t rows[kSecStndMaxParity];
};

extern const SecStndMatrix kSecStndMatrices[kSecStndMatrixCount];

// The check mask with the c lowest bits set for c = 1..12, 0 beyond.
uint16_t SecStndCheckMask(uint32_t c);

}  // namespace lvx_engine
