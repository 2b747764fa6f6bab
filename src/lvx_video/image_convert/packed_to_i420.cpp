// Packed 4:2:2 (YUY2, UYVY) to I420, plain, fitted into another size, or
// rebuilding the odd rows of an interlaced source.
#include "checked_string.h"
#include "i420_layout.h"
#include "packed_layout.h"
#include "row_kernel_table.h"
#include "row_kernels.h"
#include "yuv_to_i420.h"

namespace lvx_engine {

namespace {

// Where a row pair's chroma comes from, the first row alone or the mean of both, and whether its
// second luma row is copied or computed.
enum ChromaRows { kFirstRow, kAverageRows };
enum SecondRow { kFromSource, kInterpolated };

// The luma of a row as it stands in the source.
void CopyRowLuma(const PackedLayout &layout, const unsigned char *packed, unsigned char *y,
                 unsigned pixels)
{
  // An installed kernel may handle many bytes at once, so it runs only where the 2 * pixels source
  // bytes and the output do not overlap; otherwise the portable form does the row.
  if (Disjoint(packed, 2 * pixels, y, pixels)) {
    InstalledRowKernels().PackedLumaRow(packed, y, pixels, layout.y0);
  } else {
    PackedLumaRow_C(packed, y, pixels, layout.y0);
  }
}

// The one routine behind all the entry points. It works out a centred window common to both
// pictures, crops on the source side or pads on the destination side for each axis separately,
// then converts that window in row pairs. Returns the byte count of the I420 frame, or -1 for a
// refused size.
int ConvertPacked(const PackedLayout &layout, const unsigned char *src, unsigned srcWidth,
                  unsigned srcHeight, unsigned char *dst, unsigned dstWidth, unsigned dstHeight,
                  ChromaRows chromaRows, SecondRow secondRow)
{
  if (!UsablePicture(srcWidth, srcHeight) || !UsablePicture(dstWidth, dstHeight)) {
    return -1;
  }
  const unsigned srcStride = srcWidth * 2;
  const I420Layout frame(dstWidth, dstHeight);
  const I420Planes out(dst, frame);
  const unsigned chromaStride = out.chromaStride;
  unsigned char *yPlane = out.y;
  unsigned char *uPlane = out.u;
  unsigned char *vPlane = out.v;
  // A fitted picture may leave a border, so the frame is first filled with luma 0 and near-neutral
  // chroma.
  if (srcWidth != dstWidth || srcHeight != dstHeight) {
    memset_s(yPlane, frame.lumaSize, 0, frame.lumaSize);
    // One fill of twice chromaSize covers both planes, which counts on V directly following U.
    memset_s(uPlane, 2 * frame.chromaSize, 127, 2 * frame.chromaSize);
  }
  const unsigned width = srcWidth < dstWidth ? srcWidth : dstWidth;
  const unsigned height = srcHeight < dstHeight ? srcHeight : dstHeight;
  // Any source row can start a pair, because each 4:2:2 row carries its own chroma. 1080 rows into
  // 720 skip 180 at the top.
  const unsigned skipRows = srcHeight > dstHeight ? (srcHeight - dstHeight) / 2 : 0;
  const unsigned skipCols = srcWidth > dstWidth ? (srcWidth - dstWidth) / 2 : 0;
  const unsigned topPad = dstHeight > srcHeight ? (dstHeight - srcHeight) / 2 : 0;
  // One chroma row serves two luma rows, so the pad is halved again: 480 rows in 720 give topPad
  // 120 and chromaTopPad 60.
  const unsigned chromaTopPad = dstHeight > srcHeight ? (dstHeight - srcHeight) / 4 : 0;
  const unsigned leftPad = dstWidth > srcWidth ? (dstWidth - srcWidth) / 2 : 0;
  // An odd last row is left out: height 5 gives 2 pairs.
  const unsigned pairs = height / 2;

  const unsigned char *first = src + skipRows * srcStride + skipCols * 2;
  for (unsigned p = 0; p < pairs; ++p) {
    const unsigned char *r0 = first + 2 * p * srcStride;
    const unsigned char *r1 = r0 + srcStride;
    // Interlaced: the second row is the mean of this pair's first row and the next one's.
    const unsigned char *below = p + 1 < pairs ? r0 + 2 * srcStride : r0;
    unsigned char *y0 = yPlane + (topPad + 2 * p) * dstWidth + leftPad;
    unsigned char *y1 = y0 + dstWidth;
    unsigned char *u = uPlane + (chromaTopPad + p) * chromaStride + leftPad / 2;
    unsigned char *v = vPlane + (chromaTopPad + p) * chromaStride + leftPad / 2;
    // A chroma sample serves two pixels, so an odd last column is dropped.
    const unsigned pixels = width & ~1u;
    CopyRowLuma(layout, r0, y0, pixels);
    if (chromaRows == kAverageRows) {
      PackedChromaMeanRow_C(r0, r1, u, v, pixels / 2, layout.u);
    } else {
      PackedChromaRow_C(r0, u, v, pixels / 2, layout.u);
    }
    // In the last pair below equals r0, so the mean repeats the first row instead of reading past
    // the window.
    if (secondRow == kInterpolated) {
      PackedLumaMeanRow_C(r0, below, y1, pixels, layout.y0);
    } else {
      CopyRowLuma(layout, r1, y1, pixels);
    }
  }
  // Width times half the height times 3 is the frame size: 640 x 480 gives 640 * 240 * 3 = 460800.
  return static_cast<int>(dstWidth * (dstHeight / 2) * 3);
}

}  // namespace

int ConvertYUY2ToI420(unsigned width, unsigned height, const unsigned char *src, unsigned char *dst)
{
  return ConvertPacked(kYUY2, src, width, height, dst, width, height, kAverageRows, kFromSource);
}

int ConvertUYVYToI420(unsigned width, unsigned height, const unsigned char *src, unsigned char *dst)
{
  return ConvertPacked(kUYVY, src, width, height, dst, width, height, kFirstRow, kFromSource);
}

int ConvertYUY2ToI420(const unsigned char *src, unsigned srcWidth, unsigned srcHeight,
                      unsigned char *dst, unsigned dstWidth, unsigned dstHeight)
{
  // At equal size this takes the first row's chroma, while the overload without a destination size
  // averages both rows.
  ChromaRows chroma = dstWidth > srcWidth ? kAverageRows : kFirstRow;
  return ConvertPacked(kYUY2, src, srcWidth, srcHeight, dst, dstWidth, dstHeight, chroma,
                       kFromSource);
}

int ConvertUYVYToI420(const unsigned char *src, unsigned srcWidth, unsigned srcHeight,
                      unsigned char *dst, unsigned dstWidth, unsigned dstHeight)
{
  return ConvertPacked(kUYVY, src, srcWidth, srcHeight, dst, dstWidth, dstHeight, kFirstRow,
                       kFromSource);
}

// With these two choices the second source row of each pair is never read, neither for luma nor
// for chroma.
int ConvertYUY2ToI420interlaced(const unsigned char *src, unsigned srcWidth, unsigned srcHeight,
                                unsigned char *dst, unsigned dstWidth, unsigned dstHeight)
{
  return ConvertPacked(kYUY2, src, srcWidth, srcHeight, dst, dstWidth, dstHeight, kFirstRow,
                       kInterpolated);
}

int ConvertUYVYToI420interlaced(const unsigned char *src, unsigned srcWidth, unsigned srcHeight,
                                unsigned char *dst, unsigned dstWidth, unsigned dstHeight)
{
  // A wider destination takes the second rows from the source as they are.
  SecondRow second = dstWidth > srcWidth ? kFromSource : kInterpolated;
  return ConvertPacked(kUYVY, src, srcWidth, srcHeight, dst, dstWidth, dstHeight, kFirstRow,
                       second);
}

}  // namespace lvx_engine
