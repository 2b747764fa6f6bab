/*
 * Converts packed RGB pictures to I420, and 24-bit ones also to 32-bit pixels. The same-size I420
 * conversions check the size and hand a row pair function to ConvertBlocks, which keeps the row
 * order. The fitting RGB24 overload has its own loops: it crops or pads around the centre and
 * turns the picture upside down, as the 32-bit conversion does too. Results are the output size in
 * bytes, or -1 for a refused size.
 */
#include "rgb_to_i420.h"

#include <stdint.h>

#include "checked_string.h"
#include "dest_stride.h"
#include "i420_layout.h"
#include "rgb_to_yuv.h"
#include "row_kernel_table.h"
#include "row_kernels.h"

namespace lvx_engine {

namespace {

// Signature of a row pair converter.
typedef void (*BlockRowFn)(const unsigned char *s0, const unsigned char *s1, unsigned char *y0,
                           unsigned char *y1, unsigned char *u, unsigned char *v, unsigned width);

// Row pairs top to bottom; an odd last row is not converted.
void ConvertBlocks(unsigned width, unsigned height, unsigned bytesPerPixel,
                   const unsigned char *src, unsigned char *dst, BlockRowFn convertRow)
{
  // Source rows are taken as packed, with no padding at their ends.
  const unsigned srcStride = width * bytesPerPixel;
  const I420Planes out(dst, width, height);
  for (unsigned row = 0; row + 1 < height; row += 2) {
    const unsigned char *s0 = src + row * srcStride;
    unsigned char *y0 = out.y + row * width;
    // Row is always even here, so each luma pair moves the chroma on by one row.
    const unsigned chromaRow = (row / 2) * out.chromaStride;
    convertRow(s0, s0 + srcStride, y0, y0 + width, out.u + chromaRow, out.v + chromaRow, width);
  }
}

}  // namespace

void Rgb24ToArgbRow_C(const uint8_t *bgr, uint8_t *argb, unsigned pixels)
{
  for (unsigned i = 0; i < pixels; ++i) {
    argb[4 * i] = bgr[3 * i];
    argb[4 * i + 1] = bgr[3 * i + 1];
    argb[4 * i + 2] = bgr[3 * i + 2];
    argb[4 * i + 3] = 255;
  }
}

int ConvertRGB24ToI420(unsigned width, unsigned height, const unsigned char *src,
                       unsigned char *dst)
{
  if (!UsablePicture(width, height)) {
    return -1;
  }
  // This kernel averages the chroma of all four pixels in a block; the fitting overload below
  // takes one pixel's, so the two differ in more than row order.
  ConvertBlocks(width, height, 3, src, dst, Rgb24RowPairToI420_C);
  return static_cast<int>(height * (width / 2) * 3);
}

extern "C" int ConvertRGB24ToI420(const unsigned char *src, unsigned srcWidth, unsigned srcHeight,
                                  unsigned char *dst, unsigned dstWidth, unsigned dstHeight)
{
  if (!UsablePicture(srcWidth, srcHeight) || !UsablePicture(dstWidth, dstHeight)) {
    return -1;
  }
  const unsigned rows = srcHeight < dstHeight ? srcHeight : dstHeight;
  const unsigned width = srcWidth < dstWidth ? srcWidth : dstWidth;
  // Only whole groups of four columns are converted: a width of 638 gives 636, and the last two
  // columns keep the fill.
  const unsigned convertedWidth = width & ~3u;
  // Source side: skipped rows at the start, skipped columns at the left end.
  const unsigned skipRows = srcHeight > dstHeight ? (srcHeight - dstHeight) / 2 : 0;
  const unsigned surplus = srcWidth > dstWidth ? srcWidth - dstWidth : 0;
  // The larger half of an odd surplus is cut on the left: 5 extra columns skip 3 there and 2 on
  // the right. leftPad rounds the same way.
  const unsigned skipLeft = surplus - surplus / 2;
  // Destination side: padding above and on the left of the picture.
  const unsigned extraRows = dstHeight > srcHeight ? dstHeight - srcHeight : 0;
  const unsigned extraCols = dstWidth > srcWidth ? dstWidth - srcWidth : 0;
  const unsigned topPad = extraRows / 2;
  const unsigned chromaTopPad = extraRows / 4;
  const unsigned leftPad = extraCols - extraCols / 2;

  const unsigned chromaWidth = dstWidth / 2;
  unsigned char *yPlane = dst;
  unsigned char *uPlane = dst + dstWidth * dstHeight;
  unsigned char *vPlane = uPlane + dstWidth * dstHeight / 4;
  // The whole frame is filled first, because the loops below write only the converted window.
  memset_s(yPlane, dstWidth * dstHeight, 0, dstWidth * dstHeight);
  memset_s(uPlane, dstWidth * dstHeight / 2, 127, dstWidth * dstHeight / 2);

  const unsigned char *srcRows = src + skipRows * srcWidth * 3 + skipLeft * 3;
  for (unsigned k = 0; k < rows; ++k) {
    // Bottom-up source: row k lands on the picture row counted from the bottom.
    const unsigned char *s = srcRows + k * srcWidth * 3;
    unsigned char *y = yPlane + (topPad + rows - 1 - k) * dstWidth + leftPad;
    for (unsigned col = 0; col < convertedWidth; ++col) {
      Bgr p(s + col * 3);
      y[col] = RgbToY(p.r, p.g, p.b);
    }
  }
  // A second pass, since chroma is written once for two rows; an odd last source row gets luma
  // only.
  for (unsigned k = 0; k + 1 < rows; k += 2) {
    // Chroma of a row pair from the left pixel of each pair of its second row.
    const unsigned char *s = srcRows + (k + 1) * srcWidth * 3;
    // With 4 rows and no padding, source rows 0 and 1 land on picture rows 3 and 2, so k = 0 gives
    // chroma row 1. The second source row is the upper one in the picture, which makes its left
    // pixel the block's top-left.
    unsigned chromaRow = chromaTopPad + rows / 2 - 1 - k / 2;
    unsigned char *u = uPlane + chromaRow * chromaWidth + leftPad / 2;
    unsigned char *v = vPlane + chromaRow * chromaWidth + leftPad / 2;
    for (unsigned col = 0; col + 1 < convertedWidth; col += 2) {
      Bgr p(s + col * 3);
      u[col / 2] = static_cast<unsigned char>(RgbToU(p.r, p.g, p.b));
      v[col / 2] = static_cast<unsigned char>(RgbToV(p.r, p.g, p.b));
    }
  }
  return static_cast<int>(dstHeight * (dstWidth / 2) * 3);
}

int ConvertRGB565ToI420(const unsigned char *src, unsigned width, unsigned height,
                        unsigned char *dst)
{
  if (!UsablePicture(width, height)) {
    return -1;
  }
  // The installed kernel is fetched once and used for every row pair; it takes the chroma from the
  // top-left pixel.
  ConvertBlocks(width, height, 2, src, dst, InstalledRowKernels().Rgb565RowPairToI420);
  return static_cast<int>(height * (width / 2) * 3);
}

extern "C" int ConvertARGBMacToI420(unsigned width, unsigned height, const unsigned char *src,
                                    unsigned char *dst)
{
  if (!UsablePicture(width, height)) {
    return -1;
  }
  // The pixel-at-a-time template is used directly. Argb reads bytes 1 to 3 as R, G, B, and the
  // alpha byte is ignored.
  ConvertBlocks(width, height, 4, src, dst, BlockRow<Argb, 4, kTopLeft>);
  return static_cast<int>(width * height * 3 / 2);
}

extern "C" int ConvertRGB24ToARGB(const unsigned char *src, unsigned char *dst, unsigned width,
                                  unsigned height, unsigned dstStride)
{
  // The stride goes in by address, so the value used below is the one this call leaves. It counts
  // pixels, hence the factor 4.
  if (!ResolveStride(width, height, &dstStride)) {
    return -1;
  }
  for (unsigned row = 0; row < height; ++row) {
    const unsigned char *s = src + row * width * 3;
    // The first source row goes to the last output row, which turns a bottom-up picture the right
    // way up.
    unsigned char *d = dst + (height - 1 - row) * dstStride * 4;
    // The output row is longer than the input row, so each side is checked with its own length: 3
    // and 4 bytes per pixel.
    if (Disjoint(s, width * 3, d, width * 4)) {
      InstalledRowKernels().Rgb24ToArgbRow(s, d, width);
    } else {
      Rgb24ToArgbRow_C(s, d, width);
    }
  }
  // Counts whole strides, including pixels past width that the loop does not write.
  return static_cast<int>(height * dstStride * 4);
}

}  // namespace lvx_engine
