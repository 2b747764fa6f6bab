/* Small loads and stores shared by the NEON motion-compensation forms. */
#ifndef XJ264E_NEON_MC_UTIL_H
#define XJ264E_NEON_MC_UTIL_H

#include <arm_neon.h>
#include <string.h>

#include "xj264e_clip.h"

/* Four bytes from an address of any alignment into lane iLane (0 or 1). */
template <int iLane>
XJ264E_INLINE uint8x8_t XJ264E_Load4(uint8x8_t v, const uint8_t *p)
{
  uint32_t uiWord;
  memcpy(&uiWord, p, sizeof(uiWord));
  return vreinterpret_u8_u32(vset_lane_u32(uiWord, vreinterpret_u32_u8(v), iLane));
}

/* Two rows of four bytes in one vector, the first row in the low half. */
XJ264E_INLINE uint8x8_t XJ264E_Load4x2(const uint8_t *p, int32_t iStride)
{
  return XJ264E_Load4<1>(XJ264E_Load4<0>(vdup_n_u8(0), p), p + iStride);
}

/* Lane iLane of four bytes to an address aligned to 4. */
template <int iLane>
XJ264E_INLINE void XJ264E_Store4(uint8_t *p, uint8x8_t v)
{
  vst1_lane_u32(reinterpret_cast<uint32_t *>(p), vreinterpret_u32_u8(v), iLane);
}

/* The low two bytes to an address aligned to 2. */
XJ264E_INLINE void XJ264E_Store2(uint8_t *p, uint8x8_t v)
{
  vst1_lane_u16(reinterpret_cast<uint16_t *>(p), vreinterpret_u16_u8(v), 0);
}

#endif
