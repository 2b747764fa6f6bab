// RGB565 row pair to I420, 16 pixels of both rows per step. The components
// come straight from the word's two bytes; the sums stay in 16 bits (the
// chroma ones with the +128 offset folded in, so they never leave 0..65535).
#include <arm_neon.h>

#include "row_kernels_neon.h"

namespace lvx_engine {

namespace {

// The helpers are inlined so that the pixels stay in registers.

struct Rgb {
  uint8x8_t r, g, b;
};

// Eight pixels from their low and high bytes, widened without replication.
__attribute__((always_inline)) inline Rgb Unpack565(uint8x8_t low, uint8x8_t high)
{
  Rgb p;
  p.r = vand_u8(high, vdup_n_u8(0xF8));
  p.g = vand_u8(vorr_u8(vshl_n_u8(high, 5), vshr_n_u8(low, 3)), vdup_n_u8(0xFC));
  p.b = vshl_n_u8(low, 3);
  return p;
}

// ((66 R + 129 G + 25 B + 128) >> 8) + 16
__attribute__((always_inline)) inline uint8x8_t Luma(const Rgb &p)
{
  uint16x8_t sum = vmull_u8(p.r, vdup_n_u8(66));
  sum = vmlal_u8(sum, p.g, vdup_n_u8(129));
  sum = vmlal_u8(sum, p.b, vdup_n_u8(25));
  return vqadd_u8(vrshrn_n_u16(sum, 8), vdup_n_u8(16));
}

// ((112 B - 38 R - 74 G + 128) >> 8) + 128
__attribute__((always_inline)) inline uint8x8_t ChromaU(const Rgb &p)
{
  uint16x8_t sum = vmull_u8(p.b, vdup_n_u8(112));
  sum = vmlsl_u8(sum, p.r, vdup_n_u8(38));
  sum = vmlsl_u8(sum, p.g, vdup_n_u8(74));
  return vshrn_n_u16(vaddq_u16(sum, vdupq_n_u16(0x8080)), 8);
}

// ((112 R - 94 G - 18 B + 128) >> 8) + 128
__attribute__((always_inline)) inline uint8x8_t ChromaV(const Rgb &p)
{
  uint16x8_t sum = vmull_u8(p.r, vdup_n_u8(112));
  sum = vmlsl_u8(sum, p.g, vdup_n_u8(94));
  sum = vmlsl_u8(sum, p.b, vdup_n_u8(18));
  return vshrn_n_u16(vaddq_u16(sum, vdupq_n_u16(0x8080)), 8);
}

// Luma of 16 pixels; returns the even (left) pixels for the chroma.
__attribute__((always_inline)) inline Rgb LumaRow16(const uint8_t *src, uint8_t *y)
{
  // Bytes 0, 1 of the even pixels, then bytes 0, 1 of the odd ones.
  uint8x8x4_t bytes = vld4_u8(src);
  Rgb even = Unpack565(bytes.val[0], bytes.val[1]);
  Rgb odd = Unpack565(bytes.val[2], bytes.val[3]);
  uint8x8x2_t out;
  out.val[0] = Luma(even);
  out.val[1] = Luma(odd);
  vst2_u8(y, out);
  return even;
}

}  // namespace

void Rgb565RowPairToI420_NEON(const uint8_t *row0, const uint8_t *row1, uint8_t *y0, uint8_t *y1,
                              uint8_t *u, uint8_t *v, unsigned width)
{
  unsigned col = 0;
  for (; col + 16 <= width; col += 16) {
    Rgb topLeft = LumaRow16(row0 + 2 * col, y0 + col);
    LumaRow16(row1 + 2 * col, y1 + col);
    vst1_u8(u + col / 2, ChromaU(topLeft));
    vst1_u8(v + col / 2, ChromaV(topLeft));
  }
  Rgb565RowPairToI420_C(row0 + 2 * col, row1 + 2 * col, y0 + col, y1 + col, u + col / 2,
                        v + col / 2, width - col);
}

}  // namespace lvx_engine
