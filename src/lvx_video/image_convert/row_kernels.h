// Row and block kernels of the converters. Each has a portable form (_C) and,
// on ARM, a NEON form (_NEON, neon/row_kernels_neon.h) that gives the same
// bytes for every size; the converters reach the fast paths through the
// installed table (row_kernel_table.h).
#pragma once

#include <stddef.h>
#include <stdint.h>

// The portable block kernels are plain loops the compiler vectorises; on
// x86-64 their definitions are built twice, for the baseline and for AVX2, and
// the loader picks the form the CPU runs. Declarations stay plain, so callers
// reach the picked form through the kernel's own name. ThreadSanitizer cannot
// run the loader's chooser before its own start, so its builds keep one form.
#if defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define CORVANE_TSAN 1
#endif
#endif
#if defined(__SANITIZE_THREAD__)
#define CORVANE_TSAN 1
#endif
#if defined(__x86_64__) && defined(__GNUC__) && !defined(CORVANE_TSAN)
#define PIXEL_KERNEL __attribute__((target_clones("avx2", "default")))
#else
#define PIXEL_KERNEL
#endif

namespace lvx_engine {

// dst[i] = src[width - 1 - i]; src and dst do not overlap.
void ReverseRow_C(const uint8_t *src, uint8_t *dst, unsigned width);
// first[i] = pairs[2i], second[i] = pairs[2i + 1].
void SplitUVRow_C(const uint8_t *pairs, uint8_t *first, uint8_t *second, unsigned count);
// The same with the pairs taken from the last to the first.
void ReverseSplitUVRow_C(const uint8_t *pairs, uint8_t *first, uint8_t *second, unsigned count);
// pairs[2i] = first[i], pairs[2i + 1] = second[i].
void MergeUVRow_C(const uint8_t *first, const uint8_t *second, uint8_t *pairs, unsigned count);
// dst row i, column j = src row j, column i of an 8 x 8 block; strides may be negative.
void TransposeBlock8x8_C(const uint8_t *src, ptrdiff_t srcStride, uint8_t *dst,
                         ptrdiff_t dstStride);
// Luma of a packed 4:2:2 row: y[i] = packed[2i + offset] (offset 0 YUY2, 1 UYVY).
void PackedLumaRow_C(const uint8_t *packed, uint8_t *y, unsigned pixels, unsigned offset);
// Chroma of a packed 4:2:2 row: u[j] = packed[4j + offset], v[j] = packed[4j + offset + 2]
// (offset 1 YUY2, 0 UYVY).
void PackedChromaRow_C(const uint8_t *packed, uint8_t *u, uint8_t *v, unsigned pairs,
                       unsigned offset);
// The same as the rounded mean of two rows, (a + b + 1) >> 1.
void PackedChromaMeanRow_C(const uint8_t *packed0, const uint8_t *packed1, uint8_t *u, uint8_t *v,
                           unsigned pairs, unsigned offset);
// Luma as the truncated mean of two rows: y[i] = (a[2i + offset] + b[2i + offset]) >> 1.
void PackedLumaMeanRow_C(const uint8_t *packed0, const uint8_t *packed1, uint8_t *y,
                         unsigned pixels, unsigned offset);
// Truncated 2 x 2 box: out[j] = (row[2j] + row[2j + 1] + below[2j] + below[2j + 1]) >> 2.
void QuarterBoxRow_C(const uint8_t *row, const uint8_t *below, uint8_t *out, unsigned count);
// A row pair of RGB24: Y of every pixel, U and V of each 2 x 2 block as the
// mean of its four pixels' own chroma; width / 2 blocks.
void Rgb24RowPairToI420_C(const uint8_t *row0, const uint8_t *row1, uint8_t *y0, uint8_t *y1,
                          uint8_t *u, uint8_t *v, unsigned width);
// A row pair of RGB565: Y of every pixel, U and V of each 2 x 2 block from its
// top-left pixel; width / 2 blocks.
void Rgb565RowPairToI420_C(const uint8_t *row0, const uint8_t *row1, uint8_t *y0, uint8_t *y1,
                           uint8_t *u, uint8_t *v, unsigned width);
// B, G, R to B, G, R, 255.
void Rgb24ToArgbRow_C(const uint8_t *bgr, uint8_t *argb, unsigned pixels);

// Turns a plane by 90 degrees into srcHeight x srcWidth, rows dstStride apart:
// clockwise output (x, y) is source (y, srcHeight - 1 - x), anticlockwise source
// (srcWidth - 1 - y, x). Whole 8 x 8 blocks go through the installed transpose
// kernel.
void RotatePlane90(const uint8_t *src, unsigned srcWidth, unsigned srcHeight, uint8_t *dst,
                   unsigned dstStride, bool clockwise);

// True when [a, a + aSize) and [b, b + bSize) share no byte.
inline bool Disjoint(const void *a, size_t aSize, const void *b, size_t bSize)
{
  const uintptr_t pa = reinterpret_cast<uintptr_t>(a);
  const uintptr_t pb = reinterpret_cast<uintptr_t>(b);
  return pa + aSize <= pb || pb + bSize <= pa;
}

}  // namespace lvx_engine
