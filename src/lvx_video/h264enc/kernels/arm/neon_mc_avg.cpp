// NEON weighted averages of two predictions. One loop per weight range keeps every
// product and sum inside a signed 16-bit lane for weights -64 .. 128.
#include "xj264e_neon_mc.h"
#include "xj264e_neon_mc_util.h"

namespace {

// Computes (src1 * w + src2 * (64 - w) + 32) >> 6 per pixel, clamped to 0 .. 255. Each exported
// function packs its pointers and strides into Blocks and calls WeightedAverage, which maps the
// weight to one Kind and runs Loop; Loop walks the rows through Row or RowPair4, and both end in
// Weigh. Width and kind are template parameters, so the weight is tested once per block and not
// per row.
enum Kind {
  HALF,   // weight 32: rounding halving add
  BLEND,  // 0 .. 64: src1 * w + src2 * (64 - w)
  OVER,   // above 64: src1 * w - src2 * (w - 64)
  UNDER   // below 0: src2 * (64 - w) - src1 * (-w)
};

// Magnitudes of the two weights of the loop's range.
struct Weights {
  uint8x8_t w1, w2;
};

// The sum is reread as signed because OVER and UNDER can go below zero: at weight -64 with src1
// 255 and src2 0 it is -16320, which the narrowing saturates to 0. The largest sum, 255 * 128 =
// 32640, still fits.
XJ264E_INLINE uint8x8_t Round6(uint16x8_t vSum)
{
  return vqrshrun_n_s16(vreinterpretq_s16_u16(vSum), 6);
}

template <Kind K>
XJ264E_INLINE uint8x8_t Weigh(uint8x8_t a, uint8x8_t b, const Weights &w)
{
  if constexpr (K == HALF) {
    // Equals the general formula at weight 32, since (32a + 32b + 32) >> 6 is (a + b + 1) >> 1; w
    // is not read.
    return vrhadd_u8(a, b);
  } else if constexpr (K == BLEND) {
    return Round6(vmlal_u8(vmull_u8(a, w.w1), b, w.w2));
  } else if constexpr (K == OVER) {
    // Weight 96 has magnitudes 96 and 32: samples 200 and 100 give 19200 - 3200 = 16000, which
    // rounds to 250.
    return Round6(vmlsl_u8(vmull_u8(a, w.w1), b, w.w2));
  } else {
    return Round6(vmlsl_u8(vmull_u8(b, w.w2), a, w.w1));
  }
}

template <Kind K>
XJ264E_INLINE uint8x16_t Weigh(uint8x16_t a, uint8x16_t b, const Weights &w)
{
  if constexpr (K == HALF) {
    return vrhaddq_u8(a, b);
  } else {
    // Products need 16-bit lanes, so the 16 bytes are weighed as two halves and rejoined.
    return vcombine_u8(Weigh<K>(vget_low_u8(a), vget_low_u8(b), w),
                       Weigh<K>(vget_high_u8(a), vget_high_u8(b), w));
  }
}

struct Blocks {
  uint8_t *pDst;
  int32_t iDstStride;
  const uint8_t *pSrc1;
  int32_t iSrc1Stride;
  const uint8_t *pSrc2;
  int32_t iSrc2Stride;
};

// One row of the given width.
template <int W, Kind K>
XJ264E_INLINE void Row(const Blocks &b, int32_t y, const Weights &w)
{
  uint8_t *d = b.pDst + y * b.iDstStride;
  const uint8_t *s1 = b.pSrc1 + y * b.iSrc1Stride;
  const uint8_t *s2 = b.pSrc2 + y * b.iSrc2Stride;
  if constexpr (W == 16) {
    vst1q_u8(d, Weigh<K>(vld1q_u8(s1), vld1q_u8(s2), w));
  } else {
    vst1_u8(d, Weigh<K>(vld1_u8(s1), vld1_u8(s2), w));
  }
}

// Width 4 does two rows in one vector.
template <Kind K>
XJ264E_INLINE void RowPair4(const Blocks &b, int32_t y, const Weights &w)
{
  uint8_t *d = b.pDst + y * b.iDstStride;
  const uint8x8_t v = Weigh<K>(XJ264E_Load4x2(b.pSrc1 + y * b.iSrc1Stride, b.iSrc1Stride),
                               XJ264E_Load4x2(b.pSrc2 + y * b.iSrc2Stride, b.iSrc2Stride), w);
  XJ264E_Store4<0>(d, v);
  XJ264E_Store4<1>(d + b.iDstStride, v);
}

// Rows per pass: 2 for width 4 and 16 (4 for 16 at weight 32), 4 for width 8.
template <int W, Kind K>
constexpr int32_t RowsPerPass()
{
  return W == 8 || (W == 16 && K == HALF) ? 4 : 2;
}

template <int W, Kind K>
XJ264E_INLINE void Loop(const Blocks &b, int32_t iHeight, const Weights &w)
{
  constexpr int32_t kRows = RowsPerPass<W, K>();
  // The height must be a multiple of kRows, or the last pass would write rows below the block; the
  // sizes defined at the end all satisfy this.
  for (int32_t y = 0; y < iHeight; y += kRows) {
    if constexpr (W == 4) {
      RowPair4<K>(b, y, w);
    } else {
#pragma GCC unroll 8
      for (int32_t r = 0; r < kRows; r++) {
        Row<W, K>(b, y + r, w);
      }
    }
  }
}

template <int W, int H>
XJ264E_INLINE void WeightedAverage(const Blocks &b, int32_t iWeight)
{
  // Must be tested before the 0 .. 64 range, which also contains 32.
  if (iWeight == 32) {
    Loop<W, HALF>(b, H, Weights{});
  } else if (iWeight >= 0 && iWeight <= 64) {
    Loop<W, BLEND>(b, H, Weights{vdup_n_u8((uint8_t)iWeight), vdup_n_u8((uint8_t)(64 - iWeight))});
  } else if (iWeight > 64) {
    Loop<W, OVER>(b, H, Weights{vdup_n_u8((uint8_t)iWeight), vdup_n_u8((uint8_t)(iWeight - 64))});
  } else {
    // Weight -16 gives magnitudes 16 and 80, subtracted in Weigh with src2 as the positive term.
    Loop<W, UNDER>(b, H, Weights{vdup_n_u8((uint8_t)-iWeight), vdup_n_u8((uint8_t)(64 - iWeight))});
  }
}

}  // namespace

extern "C" {

#define XJ264E_DEFINE_WAVG_NEON(width, height)                                                     \
  void PixelWAvg##width##x##height##_neon(uint8_t *pDst, int32_t iDstStride, const uint8_t *pSrc1, \
                                          int32_t iSrc1Stride, const uint8_t *pSrc2,               \
                                          int32_t iSrc2Stride, int32_t iWeight)                    \
  {                                                                                                \
    WeightedAverage<width, height>(                                                                \
        Blocks{pDst, iDstStride, pSrc1, iSrc1Stride, pSrc2, iSrc2Stride}, iWeight);                \
  }

XJ264E_DEFINE_WAVG_NEON(16, 16)
XJ264E_DEFINE_WAVG_NEON(16, 8)
XJ264E_DEFINE_WAVG_NEON(8, 16)
XJ264E_DEFINE_WAVG_NEON(8, 8)
XJ264E_DEFINE_WAVG_NEON(8, 4)
XJ264E_DEFINE_WAVG_NEON(4, 8)
XJ264E_DEFINE_WAVG_NEON(4, 4)
XJ264E_DEFINE_WAVG_NEON(4, 2)

}  // extern "C"
