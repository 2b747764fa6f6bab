// Portable forms of the converters' row and block kernels. The pointers are not
// restrict-qualified: the compiler checks at run time that the rows do not
// overlap before it takes its vector loop, so rows that do (the in-place
// scaling) keep the byte-by-byte order.
#include "row_kernels.h"

#include <string.h>

namespace lvx_engine {

void ReverseRow_C(const uint8_t *src, uint8_t *dst, unsigned width)
{
  for (size_t x = 0; x < width; ++x) {
    dst[x] = src[width - 1 - x];
  }
}

void SplitUVRow_C(const uint8_t *pairs, uint8_t *first, uint8_t *second, unsigned count)
{
  for (size_t i = 0; i < count; ++i) {
    first[i] = pairs[2 * i];
    second[i] = pairs[2 * i + 1];
  }
}

void ReverseSplitUVRow_C(const uint8_t *pairs, uint8_t *first, uint8_t *second, unsigned count)
{
  for (size_t i = 0; i < count; ++i) {
    const uint8_t *pair = pairs + 2 * (count - 1 - i);
    first[i] = pair[0];
    second[i] = pair[1];
  }
}

void MergeUVRow_C(const uint8_t *first, const uint8_t *second, uint8_t *pairs, unsigned count)
{
  for (size_t i = 0; i < count; ++i) {
    pairs[2 * i] = first[i];
    pairs[2 * i + 1] = second[i];
  }
}

void TransposeBlock8x8_C(const uint8_t *src, ptrdiff_t srcStride, uint8_t *dst, ptrdiff_t dstStride)
{
  for (int i = 0; i < 8; ++i) {
    for (int j = 0; j < 8; ++j) {
      dst[i * dstStride + j] = src[j * srcStride + i];
    }
  }
}

PIXEL_KERNEL void PackedLumaRow_C(const uint8_t *packed, uint8_t *y, unsigned pixels,
                                  unsigned offset)
{
  for (size_t i = 0; i < pixels; ++i) {
    y[i] = packed[2 * i + offset];
  }
}

PIXEL_KERNEL void PackedChromaRow_C(const uint8_t *packed, uint8_t *u, uint8_t *v, unsigned pairs,
                                    unsigned offset)
{
  const uint8_t *p = packed + offset;
  for (size_t j = 0; j < pairs; ++j) {
    u[j] = p[4 * j];
    v[j] = p[4 * j + 2];
  }
}

PIXEL_KERNEL void PackedChromaMeanRow_C(const uint8_t *packed0, const uint8_t *packed1, uint8_t *u,
                                        uint8_t *v, unsigned pairs, unsigned offset)
{
  const uint8_t *a = packed0 + offset;
  const uint8_t *b = packed1 + offset;
  for (size_t j = 0; j < pairs; ++j) {
    u[j] = static_cast<uint8_t>((a[4 * j] + b[4 * j] + 1) >> 1);
    v[j] = static_cast<uint8_t>((a[4 * j + 2] + b[4 * j + 2] + 1) >> 1);
  }
}

PIXEL_KERNEL void PackedLumaMeanRow_C(const uint8_t *packed0, const uint8_t *packed1, uint8_t *y,
                                      unsigned pixels, unsigned offset)
{
  const uint8_t *a = packed0 + offset;
  const uint8_t *b = packed1 + offset;
  for (size_t i = 0; i < pixels; ++i) {
    y[i] = static_cast<uint8_t>((a[2 * i] + b[2 * i]) >> 1);
  }
}

// Each byte pair is read as one 16-bit word, whose two bytes add up alike in
// either byte order, so the loop needs no shuffling.
PIXEL_KERNEL void QuarterBoxRow_C(const uint8_t *row, const uint8_t *below, uint8_t *out,
                                  unsigned count)
{
  for (size_t j = 0; j < count; ++j) {
    uint16_t top, bottom;
    memcpy(&top, row + 2 * j, 2);
    memcpy(&bottom, below + 2 * j, 2);
    const unsigned sum = (top & 0xFF) + (top >> 8) + (bottom & 0xFF) + (bottom >> 8);
    out[j] = static_cast<uint8_t>(sum >> 2);
  }
}

}  // namespace lvx_engine
