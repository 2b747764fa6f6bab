// YV12, NV12 and NV21 to I420, with the rotating NV12/NV21 forms.
#include "checked_string.h"
#include "i420_layout.h"
#include "row_kernel_table.h"
#include "row_kernels.h"
#include "yuv_to_i420.h"

namespace lvx_engine {

namespace {

// The interleaved chroma byte that carries U: 0 for NV12, 1 for NV21.
enum ChromaOrder { kUFirst = 0, kVFirst = 1 };

// Luma 0 and chroma 127. The two chroma planes lie back to back behind the luma, so one fill of 2
// * chromaSize bytes covers both.
void ClearToBlack(unsigned char *dst, const I420Layout &frame)
{
  memset_s(dst, frame.lumaSize, 0, frame.lumaSize);
  memset_s(dst + frame.lumaSize, 2 * frame.chromaSize, 127, 2 * frame.chromaSize);
}

// Inlined so that the NEON-named converters hold their kernels' calls: the form
// check follows calls by name, and a call to a local function has none.
__attribute__((always_inline)) inline int SplitSemiPlanar(const unsigned char *src,
                                                          unsigned char *dst, unsigned width,
                                                          unsigned height, ChromaOrder order)
{
  // The size is checked before any offset is derived from it; a rejected picture returns -1 with
  // dst untouched.
  if (!UsablePicture(width, height)) {
    return -1;
  }
  const I420Layout frame(width, height);
  const I420Planes out(dst, frame);
  // Source and output luma are both packed without row padding, so the plane is copied as one run
  // of lumaSize bytes.
  memcpy_s(out.y, frame.lumaSize, src, frame.lumaSize);
  // The whole chroma plane is split as a single row of chromaSize pairs. The kernel writes the
  // first byte of each pair to its first output, so exchanging the two output pointers is all that
  // NV21 needs.
  InstalledRowKernels().SplitUVRow(src + frame.lumaSize, order == kUFirst ? out.u : out.v,
                                   order == kUFirst ? out.v : out.u,
                                   static_cast<unsigned>(frame.chromaSize));
  return static_cast<int>(frame.frameSize);
}

// Reversing a packed plane as one long row turns it by 180 degrees: byte i moves to lumaSize - 1 -
// i. In a 4 x 2 picture, pixel (1, 0) at index 1 lands at index 6, which is (2, 1). A padded
// source would not work here, as the padding would be reversed into the picture.
int SplitAndRotate180(const unsigned char *src, unsigned char *dst, unsigned width, unsigned height,
                      ChromaOrder order)
{
  if (!UsablePicture(width, height)) {
    return -1;
  }
  const I420Layout frame(width, height);
  const I420Planes out(dst, frame);
  InstalledRowKernels().ReverseRow(src, out.y, static_cast<unsigned>(frame.lumaSize));
  // Chroma is reversed pair by pair, not byte by byte, so that U and V of a sample stay together
  // and do not change places.
  InstalledRowKernels().ReverseSplitUVRow(src + frame.lumaSize, order == kUFirst ? out.u : out.v,
                                          order == kUFirst ? out.v : out.u,
                                          static_cast<unsigned>(frame.chromaSize));
  return static_cast<int>(frame.frameSize);
}

// Output (x, y), height wide and width high: clockwise it is source (y, height-1-x),
// anticlockwise source (width-1-y, x).
__attribute__((always_inline)) inline int SplitAndRotate90(const unsigned char *src,
                                                           unsigned char *dst, unsigned width,
                                                           unsigned height, ChromaOrder order,
                                                           bool clockwise)
{
  if (!UsablePicture(width, height)) {
    return -1;
  }
  // Source chroma rows hold chromaWidth pairs; the turned planes are chromaHeight wide.
  const I420Layout source(width, height);
  // Width and height are exchanged for the output, so its rows are height pixels long;
  // RotatePlane90 gets the same height as its destination stride.
  const I420Planes out(dst, height, width);
  RotatePlane90(src, width, height, out.y, height, clockwise);
  const unsigned char *chroma = src + source.lumaSize;
  const unsigned chromaWidth = source.chromaWidth;
  const unsigned chromaHeight = source.chromaHeight;
  for (unsigned y = 0; y < chromaWidth; ++y) {
    for (unsigned x = 0; x < chromaHeight; ++x) {
      // The chroma follows the same mapping as the luma, in units of pairs. With chroma of 4 x 2
      // pairs turned clockwise, output (0, 0) reads srcRow 1, srcCol 0, the bottom left pair;
      // anticlockwise it reads row 0, column 3, the top right one.
      unsigned srcRow = clockwise ? chromaHeight - 1 - x : x;
      unsigned srcCol = clockwise ? y : chromaWidth - 1 - y;
      const unsigned char *pair = chroma + srcRow * 2 * chromaWidth + 2 * srcCol;
      // The ChromaOrder values serve as byte indices: kUFirst reads U at 0 and V at 1, kVFirst
      // reads U at 1 and V at 0. Renumbering the enum would break this.
      out.u[y * chromaHeight + x] = pair[order];
      out.v[y * chromaHeight + x] = pair[1 - order];
    }
  }
  return static_cast<int>(source.frameSize);
}

// The same on a frame cleared to black first.
int ClearAndRotate90(const unsigned char *src, unsigned char *dst, unsigned width, unsigned height,
                     ChromaOrder order, bool clockwise)
{
  // SplitAndRotate90 makes the same check, but the clear writes to dst before that call and needs
  // a size already accepted.
  if (!UsablePicture(width, height)) {
    return -1;
  }
  ClearToBlack(dst, I420Layout(width, height));
  return SplitAndRotate90(src, dst, width, height, order, clockwise);
}

}  // namespace

int ConvertYV12ToI420(const unsigned char *src, unsigned width, unsigned height, unsigned char *dst)
{
  if (!UsablePicture(width, height)) {
    return -1;
  }
  const I420Layout frame(width, height);
  const I420Planes out(dst, frame);
  const I420SourcePlanes in(src, frame);
  memcpy_s(out.y, frame.lumaSize, in.y, frame.lumaSize);
  // YV12 stores V ahead of U, so the plane that the I420 view calls u holds V. The crossed copies
  // put both in I420 order.
  memcpy_s(out.v, frame.chromaSize, in.u, frame.chromaSize);
  memcpy_s(out.u, frame.chromaSize, in.v, frame.chromaSize);
  return static_cast<int>(frame.frameSize);
}

// The plain NV12 names are the NEON-named ones: their kernels are the vector
// forms where the processor has them.
int ConvertNV12ToI420(const unsigned char *src, unsigned char *dst, unsigned width, unsigned height)
{
  return ConvertNV12ToI420_NEON(src, dst, width, height);
}

int ConvertNV12ToI420_NEON(const unsigned char *src, unsigned char *dst, unsigned width,
                           unsigned height)
{
  return SplitSemiPlanar(src, dst, width, height, kUFirst);
}

int ConvertNV21ToI420(const unsigned char *src, unsigned char *dst, unsigned width, unsigned height)
{
  return SplitSemiPlanar(src, dst, width, height, kVFirst);
}

// Takes luma and chroma from separate pointers with padded rows and writes a packed I420 picture.
// Success is 0 here, not the frame size that the packed converters return.
int H264_ConvertNV12ToI420(const unsigned char *srcY, const unsigned char *srcUV,
                           unsigned char *dst, unsigned srcStride, unsigned width, unsigned height)
{
  if (!UsablePicture(width, height) || !PictureSizeFits(srcStride, height)) {
    return -1;
  }
  // Source rows lie srcStride apart and output rows width apart, so the luma has to be copied row
  // by row to drop the padding.
  for (unsigned row = 0; row < height; ++row) {
    memcpy_s(dst + row * width, width, srcY + row * srcStride, width);
  }
  // V starts a quarter of the luma size after U: for 640 x 480, U is at 307200 and V at 384000.
  unsigned char *u = dst + width * height;
  unsigned char *v = dst + width * height * 5 / 4;
  // An odd stride is rounded down for the chroma, 641 to 640, so rows are a whole number of U, V
  // pairs apart.
  const unsigned chromaStride = srcStride & ~1u;
  const unsigned chromaWidth = width / 2;
  const auto splitRow = InstalledRowKernels().SplitUVRow;
  for (unsigned row = 0; row < height / 2; ++row) {
    splitRow(srcUV + row * chromaStride, u + row * chromaWidth, v + row * chromaWidth, chromaWidth);
  }
  return 0;
}

// Cuts a rectangle out of an NV12 picture into a packed NV12 picture. rightX and bottomY are
// inclusive, so leftX equal to rightX is a cut one pixel wide, and both must lie inside stride and
// height. Returns 0, or -1 for a rectangle that does not fit.
int ConvertNV12ToNV12(const unsigned char *src, int stride, int height, int leftX, int topY,
                      int rightX, int bottomY, unsigned char *dst)
{
  if (stride < 1 || height < 1 || leftX < 0 || leftX > rightX || rightX >= stride || topY < 0 ||
      topY > bottomY || bottomY >= height ||
      !PictureSizeFits(static_cast<unsigned>(stride), static_cast<unsigned>(height))) {
    return -1;
  }
  // The cut is an NV12 picture of its own: one chroma row per two luma rows, an
  // odd last luma row with a chroma row of its own.
  const size_t rowBytes = static_cast<size_t>(rightX - leftX + 1);
  const int lumaRows = bottomY - topY + 1;
  // Rows 2 to 6 give 5 luma rows and 3 chroma rows, 8 rows of rowBytes in total.
  const int chromaRows = lumaRows / 2 + lumaRows % 2;
  // The bytes of the cut still to be written. It shrinks as dst advances, so each memcpy_s gets
  // the room that remains as its bound.
  size_t left = rowBytes * static_cast<size_t>(lumaRows + chromaRows);
  for (int row = topY; row <= bottomY; ++row) {
    memcpy_s(dst, left, src + static_cast<size_t>(row) * stride + leftX, rowBytes);
    dst += rowBytes;
    left -= rowBytes;
  }
  const unsigned char *chroma = src + static_cast<size_t>(stride) * height;
  // A chroma row has as many bytes as a luma row, so leftX and rowBytes serve unchanged; an even
  // leftX makes each cut row begin with a U byte. The first chroma row is the one that luma row
  // topY shares.
  for (int row = topY / 2; row < topY / 2 + chromaRows; ++row) {
    memcpy_s(dst, left, chroma + static_cast<size_t>(row) * stride + leftX, rowBytes);
    dst += rowBytes;
    left -= rowBytes;
  }
  return 0;
}

int ConvertNV12ToI420AndRotate180(unsigned char *src, unsigned char *dst, unsigned width,
                                  unsigned height)
{
  return SplitAndRotate180(src, dst, width, height, kUFirst);
}

int ConvertNV21ToI420AndRotate180(unsigned char *src, unsigned char *dst, unsigned width,
                                  unsigned height)
{
  return SplitAndRotate180(src, dst, width, height, kVFirst);
}

int ConvertNV12ToI420AndRotateClockwise(unsigned char *src, unsigned char *dst, unsigned width,
                                        unsigned height)
{
  return ConvertNV12ToI420AndRotateClockwise_NEON(src, dst, width, height);
}

int ConvertNV12ToI420AndRotateClockwise_NEON(unsigned char *src, unsigned char *dst, unsigned width,
                                             unsigned height)
{
  return SplitAndRotate90(src, dst, width, height, kUFirst, true);
}

int ConvertNV21ToI420AndRotateClockwise(unsigned char *src, unsigned char *dst, unsigned width,
                                        unsigned height)
{
  // Unlike the NV12 form, this fills dst before the source is read, so the two buffers must not
  // overlap.
  return ClearAndRotate90(src, dst, width, height, kVFirst, true);
}

int ConvertNV12ToI420AndRotateAntiClockwise(unsigned char *src, unsigned char *dst, unsigned width,
                                            unsigned height)
{
  return ConvertNV12ToI420AndRotateAntiClockwise_NEON(src, dst, width, height);
}

int ConvertNV12ToI420AndRotateAntiClockwise_NEON(unsigned char *src, unsigned char *dst,
                                                 unsigned width, unsigned height)
{
  return SplitAndRotate90(src, dst, width, height, kUFirst, false);
}

int ConvertNV21ToI420AndRotateAntiClockwise(unsigned char *src, unsigned char *dst, unsigned width,
                                            unsigned height)
{
  return ClearAndRotate90(src, dst, width, height, kVFirst, false);
}

}  // namespace lvx_engine
