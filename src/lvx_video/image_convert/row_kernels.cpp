// Portable forms of the converters' row and block kernels.
#include "row_kernels.h"

namespace lvx_engine {

void ReverseRow_C(const uint8_t *src, uint8_t *dst, unsigned width)
{
  for (unsigned x = 0; x < width; ++x) {
    dst[x] = src[width - 1 - x];
  }
}

void SplitUVRow_C(const uint8_t *pairs, uint8_t *first, uint8_t *second, unsigned count)
{
  for (unsigned i = 0; i < count; ++i) {
    first[i] = pairs[2 * i];
    second[i] = pairs[2 * i + 1];
  }
}

void ReverseSplitUVRow_C(const uint8_t *pairs, uint8_t *first, uint8_t *second, unsigned count)
{
  for (unsigned i = 0; i < count; ++i) {
    const uint8_t *pair = pairs + 2 * (count - 1 - i);
    first[i] = pair[0];
    second[i] = pair[1];
  }
}

void MergeUVRow_C(const uint8_t *first, const uint8_t *second, uint8_t *pairs, unsigned count)
{
  for (unsigned i = 0; i < count; ++i) {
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

void PackedLumaRow_C(const uint8_t *packed, uint8_t *y, unsigned pixels, unsigned offset)
{
  for (unsigned i = 0; i < pixels; ++i) {
    y[i] = packed[2 * i + offset];
  }
}

}  // namespace lvx_engine
