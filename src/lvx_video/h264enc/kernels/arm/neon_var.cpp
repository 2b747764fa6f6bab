// Sums and squares of a block, and the variance of the chroma differences to the
// prediction.
#include "xj264e_neon_pixel.h"
#include "xj264e_neon_rows.h"

namespace {

struct SumSquares {
  uint16x8_t sum;      // at most 16 rows x 2 x 255 per lane
  uint32x4_t squares;  // each square fits 16 bits; pairs are widened as they are added
};

XJ264E_INLINE void AddRow(SumSquares *acc, uint8x8_t v)
{
  acc->sum = vaddw_u8(acc->sum, v);
  acc->squares = vpadalq_u16(acc->squares, vmull_u8(v, v));
}

XJ264E_INLINE void AddRow(SumSquares *acc, uint8x16_t v)
{
  AddRow(acc, vget_low_u8(v));
  acc->sum = XJ264E_AddwHigh(acc->sum, v);
  acc->squares = vpadalq_u16(acc->squares, XJ264E_MullHigh(v, v));
}

// The block's row starts are aligned to its width.
template <int32_t W>
XJ264E_INLINE uint64_t Var(const uint8_t *pPix, int32_t iStride)
{
  SumSquares acc = {vdupq_n_u16(0), vdupq_n_u32(0)};
  for (int32_t y = 0; y < W; y++) {
    AddRow(&acc, XJ264E_Rows<W>::template Load<true>(pPix + y * iStride, iStride));
  }
  return XJ264E_SumU16(acc.sum) | ((uint64_t)XJ264E_SumU32(acc.squares) << 32);
}

// 64 times the variance with the fraction of s * s / 64 dropped; s * s is at most
// 16320 squared, so the unsigned shift equals the portable one.
XJ264E_INLINE int32_t Variance(int32_t iSum, int32_t iSsd)
{
  return iSsd - (int32_t)(((uint32_t)iSum * (uint32_t)iSum) >> 6);
}

}  // namespace

extern "C" {

uint64_t XJ264E_pixel_var_16x16_neon(const uint8_t *pPix, int32_t iStride)
{
  return Var<16>(pPix, iStride);
}

uint64_t XJ264E_pixel_var_8x8_neon(const uint8_t *pPix, int32_t iStride)
{
  return Var<8>(pPix, iStride);
}

// Block A: encode columns 0-7 against decode columns 0-7; block B: encode columns
// 8-15 against decode columns 16-23.
int32_t XJ264E_pixel_var2_8x8_neon(const uint8_t *pEnc, const uint8_t *pDec, int32_t *piSsd)
{
  int16x8_t sumA = vdupq_n_s16(0), sumB = vdupq_n_s16(0);
  int32x4_t sqA = vdupq_n_s32(0), sqB = vdupq_n_s32(0);
  for (int32_t y = 0; y < 8; y++) {
    const uint8x16_t e = XJ264E_Rows<16>::Load<true>(pEnc + y * XJ264E_FENC_STRIDE, 0);
    const uint8_t *d = pDec + y * XJ264E_FDEC_STRIDE;
    const int16x8_t a =
        vreinterpretq_s16_u16(vsubl_u8(vget_low_u8(e), XJ264E_Rows<8>::Load<true>(d, 0)));
    const int16x8_t b =
        vreinterpretq_s16_u16(vsubl_u8(vget_high_u8(e), XJ264E_Rows<8>::Load<true>(d + 16, 0)));
    sumA = vaddq_s16(sumA, a);
    sumB = vaddq_s16(sumB, b);
    sqA = vmlal_s16(sqA, vget_low_s16(a), vget_low_s16(a));
    sqA = vmlal_s16(sqA, vget_high_s16(a), vget_high_s16(a));
    sqB = vmlal_s16(sqB, vget_low_s16(b), vget_low_s16(b));
    sqB = vmlal_s16(sqB, vget_high_s16(b), vget_high_s16(b));
  }
  const int32_t iSsdA = (int32_t)XJ264E_SumU32(vreinterpretq_u32_s32(sqA));
  const int32_t iSsdB = (int32_t)XJ264E_SumU32(vreinterpretq_u32_s32(sqB));
  piSsd[0] = iSsdA;
  piSsd[1] = iSsdB;
  return Variance(XJ264E_SumS16(sumA), iSsdA) + Variance(XJ264E_SumS16(sumB), iSsdB);
}

}  // extern "C"
