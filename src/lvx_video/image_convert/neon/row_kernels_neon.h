// NEON forms of the converters' row and block kernels (row_kernels.h has their
// contracts); each gives the bytes of its portable form.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "row_kernels.h"

namespace lvx_engine {

// Any width is accepted, not just a multiple of the vector size.
void ReverseRow_NEON(const uint8_t *src, uint8_t *dst, unsigned width);
void SplitUVRow_NEON(const uint8_t *pairs, uint8_t *first, uint8_t *second, unsigned count);
// Pair 0 of the source lands last in both planes. With count 10 the vector step takes pairs 2 to
// 9, and the portable form finishes with pairs 1 and 0.
void ReverseSplitUVRow_NEON(const uint8_t *pairs, uint8_t *first, uint8_t *second, unsigned count);
void MergeUVRow_NEON(const uint8_t *first, const uint8_t *second, uint8_t *pairs, unsigned count);
// Touches exactly 8 bytes in each of 8 rows on either side; both strides are in bytes.
void TransposeBlock8x8_NEON(const uint8_t *src, ptrdiff_t srcStride, uint8_t *dst,
                            ptrdiff_t dstStride);
void PackedLumaRow_NEON(const uint8_t *packed, uint8_t *y, unsigned pixels, unsigned offset);
void Rgb565RowPairToI420_NEON(const uint8_t *row0, const uint8_t *row1, uint8_t *y0, uint8_t *y1,
                              uint8_t *u, uint8_t *v, unsigned width);
void Rgb24ToArgbRow_NEON(const uint8_t *bgr, uint8_t *argb, unsigned pixels);
// srcStride is the distance to the second row averaged; 0 pairs a row with itself.
void ScaleRowDown2Box_NEON(const unsigned char *src, int srcStride, unsigned char *dst,
                           int dstWidth);
void HalfRow_NEON(const unsigned char *src, int srcStride, unsigned char *dst, int width);

}  // namespace lvx_engine
