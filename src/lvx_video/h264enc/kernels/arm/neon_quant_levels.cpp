// NEON level kernels: the decimation score and the last non-zero level, both from a
// bit mask of the non-zero positions of a block.
#include <arm_neon.h>

#include "xj264e_clip.h"
#include "xj264e_neon_quant.h"
#include "xj264e_quant.h"

namespace {

// Bit i set iff byte lane i of a 0x00/0xFF lane mask is set.
XJ264E_INLINE uint32_t LaneBits(uint8x16_t lanes)
{
  static const uint8_t s_auBit[16] = {1, 2, 4, 8, 16, 32, 64, 128, 1, 2, 4, 8, 16, 32, 64, 128};
  const uint64x2_t sums = vpaddlq_u32(vpaddlq_u16(vpaddlq_u8(vandq_u8(lanes, vld1q_u8(s_auBit)))));
  return static_cast<uint32_t>(vgetq_lane_u64(sums, 0) | (vgetq_lane_u64(sums, 1) << 8));
}

// The 16 levels at pLevels saturated to 8 bits; saturation keeps zero and non-zero
// apart and every magnitude above 1 above 1.
XJ264E_INLINE int8x16_t Narrow16(const int16_t *pLevels)
{
  return vcombine_s8(vqmovn_s16(vld1q_s16(pLevels)), vqmovn_s16(vld1q_s16(pLevels + 8)));
}

XJ264E_INLINE uint8x16_t NonZero(int8x16_t levels)
{
  return vtstq_s8(levels, levels);
}

XJ264E_INLINE uint8x16_t AboveOne(int8x16_t levels)
{
  return vcgtq_s8(vqabsq_s8(levels), vdupq_n_s8(1));
}

XJ264E_INLINE bool AnyLane(uint8x16_t lanes)
{
  const uint64x2_t v = vreinterpretq_u64_u8(lanes);
  return (vgetq_lane_u64(v, 0) | vgetq_lane_u64(v, 1)) != 0;
}

// Each set bit adds the weight of the run of clear bits below it.
XJ264E_INLINE int CountTrailingZeros(uint32_t uiMask)
{
  return __builtin_ctz(uiMask);  // bit reverse, then count leading zeros
}

XJ264E_INLINE int CountTrailingZeros(uint64_t ullMask)
{
  return __builtin_ctzll(ullMask);
}

template <typename Mask>
int32_t ScoreOfMask(Mask mask, const uint8_t *pWeights)
{
  int32_t iScore = 0;
  while (mask != 0) {
    const int iRun = CountTrailingZeros(mask);
    iScore += pWeights[iRun];
    mask = (mask >> iRun) >> 1;
  }
  return iScore;
}

XJ264E_INLINE int32_t DecimateScore16Mask(const int16_t *pLevels, int iDrop)
{
  const int8x16_t levels = Narrow16(pLevels);
  if (AnyLane(AboveOne(levels))) {
    return 9;
  }
  return ScoreOfMask(LaneBits(NonZero(levels)) >> iDrop, XJ264E_decimate_table4);
}

// Index of the highest set bit; 0 for an empty mask.
XJ264E_INLINE int32_t HighestBit(uint64_t ullMask)
{
  return 63 - __builtin_clzll(ullMask | 1);
}

XJ264E_INLINE uint8x16_t NonZero16(const int16_t *pLo, const int16_t *pHi)
{
  const int16x8_t lo = vld1q_s16(pLo);
  const int16x8_t hi = vld1q_s16(pHi);
  return vcombine_u8(vmovn_u16(vtstq_s16(lo, lo)), vmovn_u16(vtstq_s16(hi, hi)));
}

}  // namespace

extern "C" {

int32_t DecimateScore15_neon(const int16_t *pLevels)
{
  return DecimateScore16Mask(pLevels, 1);
}

int32_t DecimateScore16_neon(const int16_t *pLevels)
{
  return DecimateScore16Mask(pLevels, 0);
}

int32_t DecimateScore64_neon(const int16_t *pLevels)
{
  int8x16_t levels[4];
  uint8x16_t above = vdupq_n_u8(0);
  for (int i = 0; i < 4; i++) {
    levels[i] = Narrow16(pLevels + 16 * i);
    above = vorrq_u8(above, AboveOne(levels[i]));
  }
  if (AnyLane(above)) {
    return 9;
  }
  uint64_t ullMask = 0;
  for (int i = 0; i < 4; i++) {
    ullMask |= static_cast<uint64_t>(LaneBits(NonZero(levels[i]))) << (16 * i);
  }
  return ScoreOfMask(ullMask, XJ264E_decimate_table8);
}

// One byte per level in the low 32 bits.
int32_t XJ264E_coeff_last4_neon(const int16_t *pLevels)
{
  const int16x4_t levels = vld1_s16(pLevels);
  const uint8x8_t lanes = vmovn_u16(vcombine_u16(vtst_s16(levels, levels), vdup_n_u16(0)));
  return HighestBit(vget_lane_u32(vreinterpret_u32_u8(lanes), 0)) >> 3;
}

// Levels 0-7 and 7-14: the second load overlaps by one and stays inside the block.
int32_t XJ264E_coeff_last15_neon(const int16_t *pLevels)
{
  const int32_t iLane = HighestBit(LaneBits(NonZero16(pLevels, pLevels + 7)));
  return iLane - (iLane >> 3);
}

int32_t XJ264E_coeff_last16_neon(const int16_t *pLevels)
{
  return HighestBit(LaneBits(NonZero16(pLevels, pLevels + 8)));
}

int32_t XJ264E_coeff_last64_neon(const int16_t *pLevels)
{
  uint64_t ullMask = 0;
  for (int i = 0; i < 4; i++) {
    const int16_t *p = pLevels + 16 * i;
    ullMask |= static_cast<uint64_t>(LaneBits(NonZero16(p, p + 8))) << (16 * i);
  }
  return HighestBit(ullMask);
}

}  // extern "C"
