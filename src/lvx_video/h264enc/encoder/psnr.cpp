// PSNR of a reconstruction against its source, plane by plane and over the picture.
#include <math.h>

#include "ixj264e.h"

namespace {

// Both planes share the stride s. A squared difference is at most 255 * 255 = 65025, and the
// 64-bit sum holds it for any picture size.
uint64_t PlaneSse(const uint8_t *a, const uint8_t *b, int32_t w, int32_t h, int32_t s)
{
  uint64_t sse = 0;
  for (int32_t y = 0; y < h; y++) {
    for (int32_t x = 0; x < w; x++) {
      const int32_t d = a[y * s + x] - b[y * s + x];
      sse += static_cast<uint64_t>(d * d);
    }
  }
  return sse;
}

// Equal planes and empty ones give 100, which keeps log10 away from 0 and the division away from
// no samples. An error of 1 per sample gives about 48.13.
double Psnr(uint64_t sse, uint64_t samples)
{
  if (sse == 0 || samples == 0) {
    return 100.0;
  }
  return -10.0 * log10(static_cast<double>(sse) / (static_cast<double>(samples) * 65025.0));
}

}  // namespace

extern "C" {

void CalculateMBPSNRFunc(const uint8_t *const apPic1[3], const uint8_t *const apPic2[3],
                         int32_t iWidth, int32_t iHeight, int32_t iStride, double adPsnr[4])
{
  const int32_t aw[3] = {iWidth, iWidth / 2, iWidth / 2};
  const int32_t ah[3] = {iHeight, iHeight / 2, iHeight / 2};
  const int32_t as[3] = {iStride, iStride / 2, iStride / 2};
  uint64_t total = 0;
  uint64_t samples = 0;
  for (int32_t p = 0; p < 3; p++) {
    const uint64_t sse = PlaneSse(apPic1[p], apPic2[p], aw[p], ah[p], as[p]);
    const uint64_t n = static_cast<uint64_t>(aw[p]) * static_cast<uint64_t>(ah[p]);
    adPsnr[p] = Psnr(sse, n);
    total += sse;
    samples += n;
  }
  // Taken from the pooled error, not the mean of the three values, so luma weighs four times as
  // much as each chroma plane.
  adPsnr[3] = Psnr(total, samples);
}

}  // extern "C"
