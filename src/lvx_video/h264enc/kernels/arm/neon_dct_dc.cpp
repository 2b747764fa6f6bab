// NEON DC transforms: the luma DC Hadamards, the DC-only reconstructions and the
// chroma DC of an 8x8 residual.
#include "xj264e_clip.h"
#include "xj264e_neon_dct.h"
#include "xj264e_neon_dct_util.h"
#include "xj264e_neon_transpose.h"

namespace {

using namespace xj264e_neon;

// The 1-D Hadamard of clause 8.5.10 on four vectors, outputs in the portable order.
XJ264E_INLINE void Hadamard4(int16x4_t *r)
{
  const int16x4_t s01 = vadd_s16(r[0], r[1]);
  const int16x4_t d01 = vsub_s16(r[0], r[1]);
  const int16x4_t s23 = vadd_s16(r[2], r[3]);
  const int16x4_t d23 = vsub_s16(r[2], r[3]);
  r[0] = vadd_s16(s01, s23);
  r[1] = vsub_s16(s01, s23);
  r[2] = vsub_s16(d01, d23);
  r[3] = vadd_s16(d01, d23);
}

// The same pass with the final (x + 1) >> 1 folded into halving adds, so the
// 8-term sums never have to fit in a lane.
XJ264E_INLINE void Hadamard4Halved(int16x4_t *r)
{
  const int16x4_t one = vdup_n_s16(1);
  const int16x4_t s01 = vadd_s16(r[0], r[1]);
  const int16x4_t d01 = vsub_s16(r[0], r[1]);
  const int16x4_t s23 = vadd_s16(r[2], r[3]);
  const int16x4_t d23 = vsub_s16(r[2], r[3]);
  r[0] = vrhadd_s16(s01, s23);
  r[1] = vhsub_s16(vadd_s16(s01, one), s23);
  r[2] = vhsub_s16(vadd_s16(d01, one), d23);
  r[3] = vrhadd_s16(d01, d23);
}

// Four DC deltas (d + 32) >> 6, each spread over the four columns of its block.
XJ264E_INLINE int16x8_t SpreadDc(int16x4_t deltas, int iFirst)
{
  const int16x4x2_t pairs = vzip_s16(deltas, deltas);  // d0 d0 d1 d1 | d2 d2 d3 d3
  const int16x4_t half = iFirst == 0 ? pairs.val[0] : pairs.val[1];
  const int16x4x2_t quads = vzip_s16(half, half);
  return vcombine_s16(quads.val[0], quads.val[1]);
}

XJ264E_INLINE void AddRows(uint8_t *pDec, int16x8_t delta)
{
  for (int y = 0; y < 4; y++) {
    uint8_t *pRow = pDec + y * XJ264E_FDEC_STRIDE;
    vst1_u8(pRow, AddClip(delta, vld1_u8(pRow)));
  }
}

}  // namespace

extern "C" {

void XJ264E_Dct4x4Dc_neon(int16_t *pDc)
{
  int16x4_t r[4] = {vld1_s16(pDc), vld1_s16(pDc + 4), vld1_s16(pDc + 8), vld1_s16(pDc + 12)};
  Hadamard4(r);  // over the block rows: r[v] over the block columns
  XJ264E_Transpose4x4S16(&r[0], &r[1], &r[2], &r[3]);
  Hadamard4Halved(r);  // over the block columns: r[u] over v
  vst1q_s16(pDc, vcombine_s16(r[0], r[1]));
  vst1q_s16(pDc + 8, vcombine_s16(r[2], r[3]));
}

// Sums and differences only: the 16-bit lanes wrap exactly as the stored results do.
void XJ264E_IDct4x4Dc_neon(int16_t *pDc)
{
  int16x4_t r[4] = {vld1_s16(pDc), vld1_s16(pDc + 4), vld1_s16(pDc + 8), vld1_s16(pDc + 12)};
  Hadamard4(r);  // over u: r[x] over v
  XJ264E_Transpose4x4S16(&r[0], &r[1], &r[2], &r[3]);
  Hadamard4(r);  // over v: r[y] over x
  vst1q_s16(pDc, vcombine_s16(r[0], r[1]));
  vst1q_s16(pDc + 8, vcombine_s16(r[2], r[3]));
}

void XJ264E_add16x16_idct_dc_neon(uint8_t *pDec, const int16_t *pDc)
{
  for (int by = 0; by < 4; by++) {
    const int16x4_t deltas = vrshr_n_s16(vld1_s16(pDc + 4 * by), 6);
    const int16x8_t left = SpreadDc(deltas, 0);
    const int16x8_t right = SpreadDc(deltas, 1);
    for (int y = 0; y < 4; y++) {
      uint8_t *pRow = pDec + (4 * by + y) * XJ264E_FDEC_STRIDE;
      const uint8x16_t pred = vld1q_u8(pRow);
      vst1q_u8(pRow,
               vcombine_u8(AddClip(left, vget_low_u8(pred)), AddClip(right, vget_high_u8(pred))));
    }
  }
}

void XJ264E_add8x8_idct_dc_neon(uint8_t *pDec, const int16_t *pDc)
{
  const int16x4_t deltas = vrshr_n_s16(vld1_s16(pDc), 6);
  AddRows(pDec, SpreadDc(deltas, 0));
  AddRows(pDec + 4 * XJ264E_FDEC_STRIDE, SpreadDc(deltas, 1));
}

void XJ264E_Sub8x8DctDc_neon(int16_t *pDc, const uint8_t *pEnc, const uint8_t *pDec)
{
  int16x8_t sums[2];  // per column, over the top and the bottom four rows
  for (int half = 0; half < 2; half++) {
    int16x8_t acc = vdupq_n_s16(0);
    for (int y = 4 * half; y < 4 * half + 4; y++) {
      acc = vreinterpretq_s16_u16(
          vaddq_u16(vreinterpretq_u16_s16(acc), vsubl_u8(vld1_u8(pEnc + y * XJ264E_FENC_STRIDE),
                                                         vld1_u8(pDec + y * XJ264E_FDEC_STRIDE))));
    }
    sums[half] = acc;
  }
  const int16x4_t top = vpadd_s16(vget_low_s16(sums[0]), vget_high_s16(sums[0]));
  const int16x4_t bottom = vpadd_s16(vget_low_s16(sums[1]), vget_high_s16(sums[1]));
  const int16x4_t s = vpadd_s16(top, bottom);  // s0 s1 s2 s3 in block order
  // The 2x2 Hadamard: first s0 +- s1 and s2 +- s3, then the sums and differences of those.
  const int16x4x2_t cols = vuzp_s16(s, s);  // s0 s2 .. | s1 s3 ..
  const int16x4_t sum = vadd_s16(cols.val[0], cols.val[1]);
  const int16x4_t dif = vsub_s16(cols.val[0], cols.val[1]);
  const int16x4x2_t pairs = vtrn_s16(sum, dif);  // A C .. | B D ..
  const int16x4x2_t out =
      vzip_s16(vadd_s16(pairs.val[0], pairs.val[1]), vsub_s16(pairs.val[0], pairs.val[1]));
  vst1_s16(pDc, out.val[0]);
}

}  // extern "C"
