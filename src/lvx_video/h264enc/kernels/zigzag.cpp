// Frame scans from the 4*u + v (8*u + v) coefficient layout into bitstream order.
#include "xj264e_dct.h"

namespace {

// Zig-zag scan of clause 8.5.6 in the 4*u + v layout.
const uint8_t s_auZigzag4x4[16] = {0, 4, 1, 2, 5, 8, 12, 9, 6, 3, 7, 10, 13, 14, 11, 15};

// Zig-zag scan of clause 8.5.7 in the 8*u + v layout.
const uint8_t s_auZigzag8x8[64] = {0,  8,  1,  2,  9,  16, 24, 17, 10, 3,  4,  11, 18, 25, 32, 40,
                                   33, 26, 19, 12, 5,  6,  13, 20, 27, 34, 41, 48, 56, 49, 42, 35,
                                   28, 21, 14, 7,  15, 22, 29, 36, 43, 50, 57, 58, 51, 44, 37, 30,
                                   23, 31, 38, 45, 52, 59, 60, 53, 46, 39, 47, 54, 61, 62, 55, 63};

}  // namespace

extern "C" {

void XJ264E_ZigzagScan4x4Frame(int16_t *__restrict pLevels, const int16_t *__restrict pCoef)
{
  for (int32_t k = 0; k < 16; k++) {
    pLevels[k] = pCoef[s_auZigzag4x4[k]];
  }
}

void XJ264E_ZigzagScan8x8Frame(int16_t *__restrict pLevels, const int16_t *__restrict pCoef)
{
  for (int32_t k = 0; k < 64; k++) {
    pLevels[k] = pCoef[s_auZigzag8x8[k]];
  }
}

void XJ264E_ZigzagScan4x4AcFrame(int16_t *__restrict pLevels, const int16_t *__restrict pCoef)
{
  for (int32_t k = 0; k < 15; k++) {
    pLevels[k] = pCoef[s_auZigzag4x4[k + 1]];
  }
}

void XJ264E_ZigzagScan2x2DcFrame(int16_t *__restrict pLevels, const int16_t *__restrict pDc)
{
  pLevels[0] = pDc[0];
  pLevels[1] = pDc[2];
  pLevels[2] = pDc[1];
  pLevels[3] = pDc[3];
}

}  // extern "C"
