// Row kernels that apply a filter bank, the installation of the vector slots
// and the choice of a handle's kernels. The _NEON kernels are vector code of
// their own (tap_kernels_*_neon.cpp, ARM builds only).
#include "resize_filter.h"
#include "resize_kernels.h"
#include "tap_arithmetic.h"

extern "C" {

void HorzScale1Tap_C(const uint8_t *src, int16_t *dst, const int16_t *coef, const int32_t *pos,
                     int count, int /*stride*/)
{
  // A one-tap bank keeps a row of 4 coefficients; a re-based row may hold its tap anywhere in it.
  HorzScaleTaps(src, dst, coef, pos, count, 4, 4);
}

void HorzScaleAnyTap_C(const uint8_t *src, int16_t *dst, const int16_t *coef, const int32_t *pos,
                       int count, int stride)
{
  HorzScaleTaps(src, dst, coef, pos, count, stride, stride);
}

void HorzScale8Tap_C(const uint8_t *src, int16_t *dst, const int16_t *coef, const int32_t *pos,
                     int count, int /*stride*/)
{
  HorzScaleTaps(src, dst, coef, pos, count, 8, 8);
}

void VertScale1Tap_C(const int16_t *const *rows, uint8_t *dst, const int16_t * /*coef*/, int width,
                     int /*taps*/)
{
  for (int x = 0; x < width; ++x) {
    dst[x] = ClampByte((rows[0][x] + 32) >> 6);
  }
}

void VertScaleAnyTap_C(const int16_t *const *rows, uint8_t *dst, const int16_t *coef, int width,
                       int taps)
{
  VertScaleTaps(rows, dst, coef, width, taps, false);
}

void VertScaleAnyTapBlocks_C(const int16_t *const *rows, uint8_t *dst, const int16_t *coef,
                             int width, int taps)
{
  VertScaleTaps(rows, dst, coef, width, taps, true);
}

void NearestNeighborScale_C(const uint8_t *src, uint8_t *dst, const int32_t *colPos,
                            const int32_t *rowPos, int width, int height, int srcPitch,
                            int dstPitch)
{
  for (int r = 0; r < height; ++r) {
    const uint8_t *s = src + rowPos[2 * r] * srcPitch;
    for (int c = 0; c < width; ++c) {
      dst[c] = s[colPos[2 * c]];
    }
    dst += dstPitch;
  }
}

}  // extern "C"

// The portable forms of the vector slots: a one-tap bank keeps rows of 4
// coefficients, so its kernel is the 4-tap one, and the vertical slots keep the
// vector kernels' 16-bit sums and whole groups of 8 columns.
void InstallPortableTapKernels(TapKernelTable *table)
{
  table->HorzScale4Tap = HorzScale1Tap_C;
  table->HorzScale8Tap = HorzScale8Tap_C;
  table->HorzScaleAnyTap = HorzScaleAnyTap_C;
  table->VertScale3Tap = VertScaleAnyTapBlocks_C;
  table->VertScaleAnyTap = VertScaleAnyTapBlocks_C;
}

const TapKernelTable &InstalledTapKernels()
{
  static const TapKernelTable table = [] {
    TapKernelTable installed;
    InstallPortableTapKernels(&installed);
    InstallAccelTapKernels(&installed);
    return installed;
  }();
  return table;
}

ResizeHorzKernel SelectHorzKernel(int taps, unsigned srcWidth)
{
  if (srcWidth % 16 != 0) {
    return taps < 2 ? HorzScale1Tap_C : HorzScaleAnyTap_C;
  }
  const TapKernelTable &installed = InstalledTapKernels();
  if (taps <= 4) {
    return installed.HorzScale4Tap;
  }
  if (taps <= 8) {
    return installed.HorzScale8Tap;
  }
  return taps <= 32 ? installed.HorzScaleAnyTap : HorzScaleAnyTap_C;
}

ResizeVertKernel SelectVertKernel(int taps)
{
  if (taps == 1) {
    return VertScale1Tap_C;
  }
  const TapKernelTable &installed = InstalledTapKernels();
  return taps == 3 ? installed.VertScale3Tap : installed.VertScaleAnyTap;
}
