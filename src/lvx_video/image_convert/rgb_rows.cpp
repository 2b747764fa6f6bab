// Block forms of the RGB row pairs: 64 pixels at a time are split into planes
// of samples, so that each formula runs as one straight loop over the block
// that the compiler turns into vector code. Every sum of the formulas fits 16
// bits: luma at most 56228 unsigned, chroma within +-28688 signed.
#include "rgb_to_yuv.h"
#include "row_kernels.h"

namespace lvx_engine {

namespace {

const unsigned kBlock = 64;

struct Channels {
  uint8_t r[kBlock], g[kBlock], b[kBlock];
};

// The chroma formulas without their +128, one value per pixel.
struct PixelChroma {
  int16_t u[kBlock], v[kBlock];
};

inline void SplitBgr(const uint8_t *bgr, Channels &c)
{
  for (unsigned i = 0; i < kBlock; ++i) {
    c.b[i] = bgr[3 * i];
    c.g[i] = bgr[3 * i + 1];
    c.r[i] = bgr[3 * i + 2];
  }
}

inline void Split565(const uint8_t *words, Channels &c)
{
  for (unsigned i = 0; i < kBlock; ++i) {
    const unsigned low = words[2 * i], high = words[2 * i + 1];
    c.r[i] = static_cast<uint8_t>(high & 0xF8);
    c.g[i] = static_cast<uint8_t>(((high << 5) | (low >> 3)) & 0xFC);
    c.b[i] = static_cast<uint8_t>(low << 3);
  }
}

inline uint8_t Luma(int r, int g, int b)
{
  return static_cast<uint8_t>((static_cast<uint16_t>(66 * r + 129 * g + 25 * b + 128) >> 8) + 16);
}

inline void LumaBlock(const Channels &c, uint8_t *y)
{
  for (unsigned i = 0; i < kBlock; ++i) {
    y[i] = Luma(c.r[i], c.g[i], c.b[i]);
  }
}

inline void PixelBlock(const Channels &c, uint8_t *y, PixelChroma &chroma)
{
  for (unsigned i = 0; i < kBlock; ++i) {
    const int r = c.r[i], g = c.g[i], b = c.b[i];
    y[i] = Luma(r, g, b);
    chroma.u[i] = static_cast<int16_t>(static_cast<int16_t>(112 * b - 38 * r - 74 * g + 128) >> 8);
    chroma.v[i] = static_cast<int16_t>(static_cast<int16_t>(112 * r - 94 * g - 18 * b + 128) >> 8);
  }
}

// The mean of each 2 x 2 block's four 8-bit chroma values (each with its +128).
inline void AverageBlocks(const int16_t *top, const int16_t *bottom, uint8_t *out)
{
  int16_t columns[kBlock];
  for (unsigned i = 0; i < kBlock; ++i) {
    columns[i] = static_cast<int16_t>(top[i] + bottom[i]);
  }
  for (unsigned i = 0; i < kBlock / 2; ++i) {
    out[i] = static_cast<uint8_t>(
        static_cast<int16_t>(columns[2 * i] + columns[2 * i + 1] + 4 * 128) >> 2);
  }
}

// Each block's chroma from its top-left pixel.
inline void TopLeft(const int16_t *chroma, uint8_t *out)
{
  for (unsigned i = 0; i < kBlock / 2; ++i) {
    out[i] = static_cast<uint8_t>(chroma[2 * i] + 128);
  }
}

}  // namespace

PIXEL_KERNEL void Rgb24RowPairToI420_C(const uint8_t *row0, const uint8_t *row1, uint8_t *y0,
                                       uint8_t *y1, uint8_t *u, uint8_t *v, unsigned width)
{
  unsigned col = 0;
  for (; col + kBlock <= width; col += kBlock) {
    Channels c;
    PixelChroma top, bottom;
    SplitBgr(row0 + 3 * col, c);
    PixelBlock(c, y0 + col, top);
    SplitBgr(row1 + 3 * col, c);
    PixelBlock(c, y1 + col, bottom);
    AverageBlocks(top.u, bottom.u, u + col / 2);
    AverageBlocks(top.v, bottom.v, v + col / 2);
  }
  BlockRow<Bgr, 3, kAveraged>(row0 + 3 * col, row1 + 3 * col, y0 + col, y1 + col, u + col / 2,
                              v + col / 2, width - col);
}

PIXEL_KERNEL void Rgb565RowPairToI420_C(const uint8_t *row0, const uint8_t *row1, uint8_t *y0,
                                        uint8_t *y1, uint8_t *u, uint8_t *v, unsigned width)
{
  unsigned col = 0;
  for (; col + kBlock <= width; col += kBlock) {
    Channels c;
    PixelChroma top;
    Split565(row0 + 2 * col, c);
    PixelBlock(c, y0 + col, top);
    TopLeft(top.u, u + col / 2);
    TopLeft(top.v, v + col / 2);
    Split565(row1 + 2 * col, c);
    LumaBlock(c, y1 + col);
  }
  BlockRow<Rgb565, 2, kTopLeft>(row0 + 2 * col, row1 + 2 * col, y0 + col, y1 + col, u + col / 2,
                                v + col / 2, width - col);
}

}  // namespace lvx_engine
