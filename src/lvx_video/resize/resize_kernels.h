// Kernel choice for the slots of a RESIZE handle. The slots the vector kernels
// serve are one table, filled once per process as the encoder fills its kernel
// table: the portable forms first, then, after the processor probe, the NEON
// forms over them (tap_accel_neon.cpp; tap_accel_none.cpp in builds without them).
#pragma once

#include "resize_filter.h"

struct TapKernelTable {
  ResizeHorzKernel HorzScale4Tap;
  ResizeHorzKernel HorzScale8Tap;
  ResizeHorzKernel HorzScaleAnyTap;
  ResizeVertKernel VertScale3Tap;
  ResizeVertKernel VertScaleAnyTap;
};

// The portable forms of the vector kernels that no plain kernel is: eight
// taps, and the vertical sums in 16 bits over whole groups of 8 columns.
extern "C" void HorzScale8Tap_C(const uint8_t *src, int16_t *dst, const int16_t *coef,
                                const int32_t *pos, int count, int stride);
extern "C" void VertScaleAnyTapBlocks_C(const int16_t *const *rows, uint8_t *dst,
                                        const int16_t *coef, int width, int taps);

void InstallPortableTapKernels(TapKernelTable *table);
// The NEON forms over the portable ones when the processor has NEON; nothing in a
// build without them.
void InstallAccelTapKernels(TapKernelTable *table);
// The table of this process: both layers in that order, on first use.
const TapKernelTable &InstalledTapKernels();

// Horizontal kernel by tap count and the caller's source width.
ResizeHorzKernel SelectHorzKernel(int taps, unsigned srcWidth);
ResizeVertKernel SelectVertKernel(int taps);
