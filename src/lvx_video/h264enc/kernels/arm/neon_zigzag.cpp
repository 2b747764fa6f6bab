// NEON frame scans: byte table lookups over the 32 bytes of a 4x4 block.
#include <arm_neon.h>

#include "xj264e_clip.h"
#include "xj264e_neon_dct.h"

namespace {

// Byte pairs of the 4x4 zig-zag order 0, 4, 1, 2, 5, 8, 12, 9, 6, 3, 7, 10, 13, 14, 11, 15.
const uint8_t s_auScan4x4[32] = {0,  1,  8, 9, 2,  3,  4,  5,  10, 11, 16, 17, 24, 25, 18, 19,
                                 12, 13, 6, 7, 14, 15, 20, 21, 26, 27, 28, 29, 22, 23, 30, 31};

// The same order without the DC, then coefficient 0 again as a 16th level.
const uint8_t s_auScan4x4Ac[32] = {8, 9, 2,  3,  4,  5,  10, 11, 16, 17, 24, 25, 18, 19, 12, 13,
                                   6, 7, 14, 15, 20, 21, 26, 27, 28, 29, 22, 23, 30, 31, 0,  1};

// Chroma DC order 0, 2, 1, 3.
const uint8_t s_auScan2x2[8] = {0, 1, 4, 5, 2, 3, 6, 7};

XJ264E_INLINE void Scan16(int16_t *pLevels, const int16_t *pCoef, const uint8_t *pOrder)
{
  const uint8_t *pBytes = reinterpret_cast<const uint8_t *>(pCoef);
  const uint8x16_t lo = vld1q_u8(pBytes);
  const uint8x16_t hi = vld1q_u8(pBytes + 16);
  uint8x8x4_t table;
  table.val[0] = vget_low_u8(lo);
  table.val[1] = vget_high_u8(lo);
  table.val[2] = vget_low_u8(hi);
  table.val[3] = vget_high_u8(hi);
  uint8_t *pOut = reinterpret_cast<uint8_t *>(pLevels);
  for (int i = 0; i < 4; i++) {
    vst1_u8(pOut + 8 * i, vtbl4_u8(table, vld1_u8(pOrder + 8 * i)));
  }
}

}  // namespace

extern "C" {

void XJ264E_ZigzagScan4x4Frame_neon(int16_t *pLevels, const int16_t *pCoef)
{
  Scan16(pLevels, pCoef, s_auScan4x4);
}

void xjenc_zigzag_scan_4x4_ac_frame_neon(int16_t *pLevels, const int16_t *pCoef)
{
  Scan16(pLevels, pCoef, s_auScan4x4Ac);
}

void xjenc_zigzag_scan_2x2_dc_frame_neon(int16_t *pLevels, const int16_t *pDc)
{
  const uint8x8_t dc = vreinterpret_u8_s16(vld1_s16(pDc));
  vst1_s16(pLevels, vreinterpret_s16_u8(vtbl1_u8(dc, vld1_u8(s_auScan2x2))));
}

}  // extern "C"
