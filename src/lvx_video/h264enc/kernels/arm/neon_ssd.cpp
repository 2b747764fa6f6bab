// SSD of every partition size: squares of the absolute differences, added in
// 32-bit lanes.
#include "xj264e_neon_pixel.h"
#include "xj264e_neon_rows.h"

namespace {

// Sums squared pixel differences: Ssd loads matching rows of two blocks, and the SquaresAdd
// overload that fits the loaded vector adds their squares to four 32-bit lanes, which are summed
// at the end. Taking the absolute difference first keeps it in 8 unsigned bits, and squaring makes
// the lost sign irrelevant.
XJ264E_INLINE uint32x4_t SquaresAdd(uint32x4_t acc, uint8x8_t a, uint8x8_t b)
{
  const uint8x8_t d = vabd_u8(a, b);
  // A square is at most 255 * 255 = 65025 and fits 16 bits, but two of them may not, so the
  // pairwise add widens to 32 bits.
  return vpadalq_u16(acc, vmull_u8(d, d));
}

XJ264E_INLINE uint32x4_t SquaresAdd(uint32x4_t acc, uint8x16_t a, uint8x16_t b)
{
  const uint8x16_t d = vabdq_u8(a, b);
  // The widening multiply takes eight lanes at a time, so each half is squared and added
  // separately.
  acc = vpadalq_u16(acc, vmull_u8(vget_low_u8(d), vget_low_u8(d)));
  return vpadalq_u16(acc, XJ264E_MullHigh(d, d));
}

// Both blocks have their row starts aligned to the width.
template <int32_t W, int32_t H>
XJ264E_INLINE int32_t Ssd(const uint8_t *pPix1, int32_t iStride1, const uint8_t *pPix2,
                          int32_t iStride2)
{
  typedef XJ264E_Rows<W> R;
  uint32x4_t acc = vdupq_n_u32(0);
  for (int32_t y = 0; y < H; y += R::kRows) {
    acc = SquaresAdd(acc, R::template Load<true>(pPix1 + y * iStride1, iStride1),
                     R::template Load<true>(pPix2 + y * iStride2, iStride2));
  }
  // The largest total, 256 * 65025 = 16646400 for 16x16, stays positive as int32_t.
  return (int32_t)XJ264E_SumU32(acc);
}

}  // namespace

extern "C" {

#define XJ264E_DEFINE_SSD(size, w, h)                                                            \
  int32_t XJ264E_SSD_##size##_neon(const uint8_t *pPix1, int32_t iStride1, const uint8_t *pPix2, \
                                   int32_t iStride2)                                             \
  {                                                                                              \
    return Ssd<w, h>(pPix1, iStride1, pPix2, iStride2);                                          \
  }

XJ264E_DEFINE_SSD(16x16, 16, 16)
XJ264E_DEFINE_SSD(16x8, 16, 8)
XJ264E_DEFINE_SSD(8x16, 8, 16)
XJ264E_DEFINE_SSD(8x8, 8, 8)
XJ264E_DEFINE_SSD(8x4, 8, 4)
XJ264E_DEFINE_SSD(4x8, 4, 8)
XJ264E_DEFINE_SSD(4x4, 4, 4)

}  // extern "C"
