// A plane turned by 90 degrees: whole 8 x 8 blocks through the transpose
// kernel, the strips that remain pixel by pixel.
#include "row_kernel_table.h"
#include "row_kernel_table.h"
#include "row_kernels.h"

namespace lvx_engine {

namespace {

void RotatePixels(const uint8_t *src, unsigned srcWidth, unsigned srcHeight, uint8_t *dst,
                  unsigned dstStride, bool clockwise, unsigned yBegin, unsigned xBegin,
                  unsigned xEnd)
{
  for (unsigned y = yBegin; y < srcWidth; ++y) {
    uint8_t *row = dst + static_cast<size_t>(y) * dstStride;
    for (unsigned x = xBegin; x < xEnd; ++x) {
      row[x] = clockwise ? src[static_cast<size_t>(srcHeight - 1 - x) * srcWidth + y]
                         : src[static_cast<size_t>(x) * srcWidth + (srcWidth - 1 - y)];
    }
  }
}

}  // namespace

void RotatePlane90(const uint8_t *src, unsigned srcWidth, unsigned srcHeight, uint8_t *dst,
                   unsigned dstStride, bool clockwise)
{
  const unsigned blockRows = srcWidth & ~7u;
  const unsigned blockCols = srcHeight & ~7u;
  const ptrdiff_t width = static_cast<ptrdiff_t>(srcWidth);
  const ptrdiff_t stride = static_cast<ptrdiff_t>(dstStride);
  const auto transpose = InstalledRowKernels().TransposeBlock8x8;
  // Output rows y0..y0+7, columns x0..x0+7. Clockwise the block's source rows
  // run upwards from row srcHeight-1-x0; anticlockwise the output rows are
  // written upwards from row y0+7.
  for (unsigned y0 = 0; y0 < blockRows; y0 += 8) {
    for (unsigned x0 = 0; x0 < blockCols; x0 += 8) {
      if (clockwise) {
        transpose(src + (srcHeight - 1 - x0) * width + y0, -width, dst + y0 * stride + x0, stride);
      } else {
        transpose(src + x0 * width + (srcWidth - 8 - y0), width, dst + (y0 + 7) * stride + x0,
                  -stride);
      }
    }
  }
  // The columns right of the blocks on every row, then the rows below them.
  RotatePixels(src, srcWidth, srcHeight, dst, dstStride, clockwise, 0, blockCols, srcHeight);
  RotatePixels(src, srcWidth, srcHeight, dst, dstStride, clockwise, blockRows, 0, blockCols);
}

}  // namespace lvx_engine
