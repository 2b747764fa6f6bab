// NEON Intra_8x8 predictors on the filtered edge array (left of row y at 14 - y, the
// corner at 15, the top row at 16). The directional modes filter a run of the
// array once and store shifted windows of it row by row.
#include "xj264e_neon_predict.h"
#include "xj264e_neon_predict_core.h"

namespace {

const int32_t S = XJ264E_NEON_FDEC;

// Lane i: the three-tap value centred on edge[7 + i].
XJ264E_INLINE uint8x16_t Diagonal(const uint8_t *pEdge)
{
  return XJ264E_F3q(vld1q_u8(pEdge + 6), vld1q_u8(pEdge + 7), vld1q_u8(pEdge + 8));
}

// The top samples 0..15 and the same run moved down by one and by two lanes, the
// last sample repeated (edge[32] is not read).
struct TopRun {
  uint8x16_t t0, t1, t2;
};

XJ264E_INLINE TopRun LoadTopRun(const uint8_t *pEdge)
{
  const uint8x16_t t = vld1q_u8((const uint8_t *)__builtin_assume_aligned(pEdge, 16) + 16);
  const uint8x16_t last = vdupq_lane_u8(vget_high_u8(t), 7);
  return {t, vextq_u8(t, last, 1), vextq_u8(t, last, 2)};
}

// Row y of a mode whose rows start k lanes further along: windows of 8 lanes.
template <int32_t K>
XJ264E_INLINE void StoreWindow(uint8_t *pRow, uint8x16_t v)
{
  XJ264E_StoreRow8(pRow, vget_low_u8(vextq_u8(v, v, K)));
}

}  // namespace

extern "C" {

void XJ264E_predict_8x8_v_neon(uint8_t *pDst, const uint8_t *pEdge)
{
  XJ264E_PredV8x8(pDst, pEdge);
}

void XJ264E_predict_8x8_h_neon(uint8_t *pDst, const uint8_t *pEdge)
{
  XJ264E_PredH8x8(pDst, pEdge);
}

void XJ264E_predict_8x8_dc_neon(uint8_t *pDst, const uint8_t *pEdge)
{
  XJ264E_PredDC8x8(pDst, pEdge);
}

// Sample (x, y) is lane x + y of the filtered top run.
void XJ264E_predict_8x8_ddl_neon(uint8_t *pDst, const uint8_t *pEdge)
{
  const TopRun r = LoadTopRun(pEdge);
  const uint8x16_t f = XJ264E_F3q(r.t0, r.t1, r.t2);
  StoreWindow<0>(pDst, f);
  StoreWindow<1>(pDst + S, f);
  StoreWindow<2>(pDst + 2 * S, f);
  StoreWindow<3>(pDst + 3 * S, f);
  StoreWindow<4>(pDst + 4 * S, f);
  StoreWindow<5>(pDst + 5 * S, f);
  StoreWindow<6>(pDst + 6 * S, f);
  StoreWindow<7>(pDst + 7 * S, f);
}

// Sample (x, y) is the value centred on edge[15 + x - y]: lane 8 + x - y.
void XJ264E_predict_8x8_ddr_neon(uint8_t *pDst, const uint8_t *pEdge)
{
  const uint8x16_t f = Diagonal(pEdge);
  StoreWindow<8>(pDst, f);
  StoreWindow<7>(pDst + S, f);
  StoreWindow<6>(pDst + 2 * S, f);
  StoreWindow<5>(pDst + 3 * S, f);
  StoreWindow<4>(pDst + 4 * S, f);
  StoreWindow<3>(pDst + 5 * S, f);
  StoreWindow<2>(pDst + 6 * S, f);
  StoreWindow<1>(pDst + 7 * S, f);
}

// Rows 2m and 2m + 1 start m lanes back in two runs: lanes 8-15 hold the two-tap
// top values (even rows) or the three-tap values centred on edge[15..22] (odd
// rows), and lanes 5-7 the three-tap values of the left column that the rows pick
// up as they move right: centred on edge[10], [12], [14] (even) and [9], [11], [13] (odd).
void XJ264E_predict_8x8_vr_neon(uint8_t *pDst, const uint8_t *pEdge)
{
  const uint8x16_t f = Diagonal(pEdge);
  const uint8x8x2_t left = vuzp_u8(vget_low_u8(f), vget_low_u8(f));  // lanes 0, 2, .. | 1, 3, ..
  const uint8x8_t twoTap = vrhadd_u8(vld1_u8(pEdge + 15), vld1_u8(pEdge + 16));
  const uint8x16_t even = vcombine_u8(vext_u8(left.val[1], left.val[1], 4), twoTap);
  const uint8x16_t odd = vcombine_u8(vext_u8(left.val[0], left.val[0], 4), vget_high_u8(f));
  StoreWindow<8>(pDst, even);
  StoreWindow<8>(pDst + S, odd);
  StoreWindow<7>(pDst + 2 * S, even);
  StoreWindow<7>(pDst + 3 * S, odd);
  StoreWindow<6>(pDst + 4 * S, even);
  StoreWindow<6>(pDst + 5 * S, odd);
  StoreWindow<5>(pDst + 6 * S, even);
  StoreWindow<5>(pDst + 7 * S, odd);
}

// A run of pairs (two-tap of the left column, three-tap centred on edge[8..15]),
// bottom row first, followed by the three-tap values centred on edge[16..21]; row
// y starts 2 y bytes before the end of the pairs.
void XJ264E_predict_8x8_hd_neon(uint8_t *pDst, const uint8_t *pEdge)
{
  const uint8x16_t f = Diagonal(pEdge);
  const uint8x8_t twoTap = vrhadd_u8(vld1_u8(pEdge + 7), vld1_u8(pEdge + 8));
  const uint8x8x2_t pairs = vzip_u8(twoTap, vget_low_u8(vextq_u8(f, f, 1)));
  const uint8x8_t tail = vget_low_u8(vextq_u8(f, f, 9));
  const uint8x16_t lo = vcombine_u8(pairs.val[0], pairs.val[1]);
  const uint8x16_t hi = vcombine_u8(pairs.val[1], tail);
  StoreWindow<6>(pDst, hi);
  StoreWindow<4>(pDst + S, hi);
  StoreWindow<2>(pDst + 2 * S, hi);
  StoreWindow<0>(pDst + 3 * S, hi);
  StoreWindow<6>(pDst + 4 * S, lo);
  StoreWindow<4>(pDst + 5 * S, lo);
  StoreWindow<2>(pDst + 6 * S, lo);
  StoreWindow<0>(pDst + 7 * S, lo);
}

// Rows 2m and 2m + 1: the two-tap and the three-tap top runs from lane m.
void XJ264E_predict_8x8_vl_neon(uint8_t *pDst, const uint8_t *pEdge)
{
  const TopRun r = LoadTopRun(pEdge);
  const uint8x16_t twoTap = vrhaddq_u8(r.t0, r.t1);
  const uint8x16_t threeTap = XJ264E_F3q(r.t0, r.t1, r.t2);
  StoreWindow<0>(pDst, twoTap);
  StoreWindow<0>(pDst + S, threeTap);
  StoreWindow<1>(pDst + 2 * S, twoTap);
  StoreWindow<1>(pDst + 3 * S, threeTap);
  StoreWindow<2>(pDst + 4 * S, twoTap);
  StoreWindow<2>(pDst + 5 * S, threeTap);
  StoreWindow<3>(pDst + 6 * S, twoTap);
  StoreWindow<3>(pDst + 7 * S, threeTap);
}

// Pairs (two-tap, three-tap) down the left column with the last sample repeated,
// then the last sample alone: row y starts at byte 2 y.
void XJ264E_predict_8x8_hu_neon(uint8_t *pDst, const uint8_t *pEdge)
{
  const uint8x8_t l = XJ264E_EdgeLeft8(pEdge);
  const uint8x8_t last = vdup_lane_u8(l, 7);
  const uint8x8_t l1 = vext_u8(l, last, 1), l2 = vext_u8(l, last, 2);
  const uint8x8x2_t pairs = vzip_u8(vrhadd_u8(l, l1), XJ264E_F3(l, l1, l2));
  const uint8x16_t lo = vcombine_u8(pairs.val[0], pairs.val[1]);
  const uint8x16_t hi = vcombine_u8(pairs.val[1], last);
  StoreWindow<0>(pDst, lo);
  StoreWindow<2>(pDst + S, lo);
  StoreWindow<4>(pDst + 2 * S, lo);
  StoreWindow<6>(pDst + 3 * S, lo);
  StoreWindow<0>(pDst + 4 * S, hi);
  StoreWindow<2>(pDst + 5 * S, hi);
  StoreWindow<4>(pDst + 6 * S, hi);
  StoreWindow<6>(pDst + 7 * S, hi);
}

}  // extern "C"
