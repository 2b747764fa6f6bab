/*
 * Mirrors a packed I420 picture from left to right or from top to bottom, keeping its size. The
 * first reverses each row with the installed kernel, the second exchanges rows from the two ends
 * of a plane. Both return 0 on success, not a byte count, and -1 for a refused size.
 */
#include <stdint.h>
#include <string.h>

#include "i420_scale.h"
#include "row_kernel_table.h"
#include "row_kernels.h"
#include "i420_layout.h"

namespace lvx_engine {

namespace {

// Rows r and rows-1-r change places; a pair is read before it is written.
void FlipPlane(const unsigned char *src, unsigned char *dst, unsigned width, unsigned rows)
{
  for (unsigned r = 0; r < rows / 2; ++r) {
    const unsigned char *top = src + r * width;
    const unsigned char *bottom = src + (rows - 1 - r) * width;
    unsigned char *dstTop = dst + r * width;
    unsigned char *dstBottom = dst + (rows - 1 - r) * width;
    unsigned x = 0;
    for (; x + 8 <= width; x += 8) {
      // Both loads come before either store, so src and dst may be the same buffer. memcpy allows
      // any alignment, which a cast to uint64_t pointers would not.
      uint64_t a, b;
      memcpy(&a, top + x, 8);
      memcpy(&b, bottom + x, 8);
      memcpy(dstTop + x, &b, 8);
      memcpy(dstBottom + x, &a, 8);
    }
    // Takes the bytes left after the blocks of eight: a width of 20 leaves four.
    for (; x < width; ++x) {
      unsigned char a = top[x], b = bottom[x];
      dstTop[x] = b;
      dstBottom[x] = a;
    }
  }
}

}  // namespace

int MirrorI420LeftRight(const unsigned char *src, unsigned char *dst, unsigned width,
                        unsigned height)
{
  return MirrorI420LeftRight_NEON(src, dst, width, height);
}

// The row reversal is the installed one: the vector form where the processor has it.
int MirrorI420LeftRight_NEON(const unsigned char *src, unsigned char *dst, unsigned width,
                             unsigned height)
{
  if (!UsablePicture(width, height)) {
    return -1;
  }
  const auto reverseRow = InstalledRowKernels().ReverseRow;
  for (unsigned r = 0; r < height; ++r) {
    reverseRow(src + r * width, dst + r * width, width);
  }
  const unsigned chromaWidth = width / 2;
  // One loop can cover both planes because V follows U directly with the same row length.
  const unsigned chromaRows = 2 * (height / 2);  // U rows, then V rows
  const unsigned char *srcChroma = src + width * height;
  unsigned char *dstChroma = dst + width * height;
  for (unsigned r = 0; r < chromaRows; ++r) {
    reverseRow(srcChroma + r * chromaWidth, dstChroma + r * chromaWidth, chromaWidth);
  }
  return 0;
}

int MirrorI420UpDown(const unsigned char *src, unsigned char *dst, unsigned width, unsigned height)
{
  if (!UsablePicture(width, height)) {
    return -1;
  }
  const unsigned lumaSize = width * height;
  const unsigned chromaSize = (width / 2) * (height / 2);
  FlipPlane(src, dst, width, height);
  // Each plane is flipped on its own; flipping U and V as one block would make them change places.
  FlipPlane(src + lumaSize, dst + lumaSize, width / 2, height / 2);
  FlipPlane(src + lumaSize + chromaSize, dst + lumaSize + chromaSize, width / 2, height / 2);
  return 0;
}

}  // namespace lvx_engine
