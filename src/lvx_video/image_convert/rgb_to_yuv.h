// The integer colour formulas of the RGB converters, the pixel layouts they
// read, and the pixel-at-a-time row pair that serves the row ends and the
// layouts without a block kernel.
#pragma once

#include <stdint.h>

namespace lvx_engine {

inline uint8_t RgbToY(int r, int g, int b)
{
  return static_cast<uint8_t>(((66 * r + 129 * g + 25 * b + 128) >> 8) + 16);
}
inline int RgbToU(int r, int g, int b)
{
  return ((112 * b - 38 * r - 74 * g + 128) >> 8) + 128;
}
inline int RgbToV(int r, int g, int b)
{
  return ((112 * r - 94 * g - 18 * b + 128) >> 8) + 128;
}

// One pixel of 24-bit B, G, R.
struct Bgr {
  int b, g, r;
  explicit Bgr(const uint8_t *p) : b(p[0]), g(p[1]), r(p[2]) {}
};

// 16-bit 5:6:5, widened without replicating the top bits.
struct Rgb565 {
  int b, g, r;
  explicit Rgb565(const uint8_t *p)
  {
    unsigned word = p[0] | (p[1] << 8);
    r = (word >> 11) << 3;
    g = ((word >> 5) & 0x3F) << 2;
    b = (word & 0x1F) << 3;
  }
};

// 32-bit A, R, G, B.
struct Argb {
  int b, g, r;
  explicit Argb(const uint8_t *p) : b(p[3]), g(p[2]), r(p[1]) {}
};

// How a 2 x 2 block gets its U and V: from its top-left pixel, or as the
// average of each pixel's own 8-bit chroma.
enum BlockChroma { kTopLeft, kAveraged };

// One row pair of 2 x 2 blocks, pixel by pixel; every pixel has its own Y. An
// odd last column is not converted.
template <typename Pixel, int kBytes, BlockChroma kChroma>
void BlockRow(const uint8_t *s0, const uint8_t *s1, uint8_t *y0, uint8_t *y1, uint8_t *u,
              uint8_t *v, unsigned width)
{
  for (unsigned col = 0; col + 1 < width; col += 2) {
    Pixel a(s0 + col * kBytes), b(s0 + (col + 1) * kBytes);
    Pixel c(s1 + col * kBytes), d(s1 + (col + 1) * kBytes);
    y0[col] = RgbToY(a.r, a.g, a.b);
    y0[col + 1] = RgbToY(b.r, b.g, b.b);
    y1[col] = RgbToY(c.r, c.g, c.b);
    y1[col + 1] = RgbToY(d.r, d.g, d.b);
    if (kChroma == kTopLeft) {
      u[col / 2] = static_cast<uint8_t>(RgbToU(a.r, a.g, a.b));
      v[col / 2] = static_cast<uint8_t>(RgbToV(a.r, a.g, a.b));
    } else {
      const int uSum = RgbToU(a.r, a.g, a.b) + RgbToU(b.r, b.g, b.b) + RgbToU(c.r, c.g, c.b) +
                       RgbToU(d.r, d.g, d.b);
      const int vSum = RgbToV(a.r, a.g, a.b) + RgbToV(b.r, b.g, b.b) + RgbToV(c.r, c.g, c.b) +
                       RgbToV(d.r, d.g, d.b);
      u[col / 2] = static_cast<uint8_t>(uSum >> 2);
      v[col / 2] = static_cast<uint8_t>(vSum >> 2);
    }
  }
}

}  // namespace lvx_engine
