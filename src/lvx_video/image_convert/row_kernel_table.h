// The kernels of the converters' fast paths as one table, filled once per process
// as the encoder fills its kernel table: the portable forms first, then, after the
// processor probe, the NEON forms over them (accel_neon.cpp; accel_none.cpp in
// builds without them).
#pragma once

#include <stddef.h>
#include <stdint.h>

namespace lvx_engine {

struct RowKernelTable {
  void (*ReverseRow)(const uint8_t *src, uint8_t *dst, unsigned width);
  void (*SplitUVRow)(const uint8_t *pairs, uint8_t *first, uint8_t *second, unsigned count);
  void (*ReverseSplitUVRow)(const uint8_t *pairs, uint8_t *first, uint8_t *second, unsigned count);
  void (*MergeUVRow)(const uint8_t *first, const uint8_t *second, uint8_t *pairs, unsigned count);
  void (*TransposeBlock8x8)(const uint8_t *src, ptrdiff_t srcStride, uint8_t *dst,
                            ptrdiff_t dstStride);
  void (*PackedLumaRow)(const uint8_t *packed, uint8_t *y, unsigned pixels, unsigned offset);
  void (*Rgb565RowPairToI420)(const uint8_t *row0, const uint8_t *row1, uint8_t *y0, uint8_t *y1,
                              uint8_t *u, uint8_t *v, unsigned width);
  void (*Rgb24ToArgbRow)(const uint8_t *bgr, uint8_t *argb, unsigned pixels);
  void (*ScaleRowDown2Box)(const unsigned char *src, int srcStride, unsigned char *dst,
                           int dstWidth);
  void (*HalfRow)(const unsigned char *src, int srcStride, unsigned char *dst, int width);
};

// Every member a portable form.
void InstallPortableRowKernels(RowKernelTable *table);
// The NEON forms over the portable ones when the processor has NEON; nothing in a
// build without them.
void InstallAccelRowKernels(RowKernelTable *table);
// The table of this process: both layers in that order, on first use.
const RowKernelTable &InstalledRowKernels();

}  // namespace lvx_engine
