// NEON byte copy and clear over 16-byte-aligned buffers, in 64- and 128-byte passes.
#include "xj264e_neon_mc.h"
#include "xj264e_neon_mc_util.h"

namespace {

XJ264E_INLINE void Copy16(uint8_t *pDst, const uint8_t *pSrc, int32_t iBlocks)
{
#pragma GCC unroll 8
  for (int32_t i = 0; i < iBlocks; i++) {
    vst1q_u8(pDst + 16 * i, vld1q_u8(pSrc + 16 * i));
  }
}

}  // namespace

extern "C" {

// The 16- and 32-byte heads let any multiple of 16 come out exact.
void XJ264E_Memcpy_neon(void *pDst, const void *pSrc, int32_t iBytes)
{
  uint8_t *pD = static_cast<uint8_t *>(pDst);
  const uint8_t *pS = static_cast<const uint8_t *>(pSrc);
  if (iBytes <= 0) {
    return;
  }
  for (int32_t iHead = 16; iHead <= 32; iHead *= 2) {
    if ((iBytes & iHead) != 0) {
      Copy16(pD, pS, iHead / 16);
      pD += iHead;
      pS += iHead;
    }
  }
  for (int32_t i = iBytes >> 6; i > 0; i--) {
    Copy16(pD, pS, 4);
    pD += 64;
    pS += 64;
  }
}

void XJ264E_Memzero_neon(void *pDst, int32_t iBytes)
{
  uint8_t *pD = static_cast<uint8_t *>(pDst);
  uint8x16_t vZero = vdupq_n_u8(0);
  // An opaque zero keeps the compiler from turning the stores into a memset call.
  __asm__("" : "+w"(vZero));
  for (; iBytes >= 128; iBytes -= 128) {
#pragma GCC unroll 8
    for (int32_t i = 0; i < 8; i++) {
      vst1q_u8(pD + 16 * i, vZero);
    }
    pD += 128;
  }
}

}  // extern "C"
