/*
 * Changes the size of an I420 picture without scaling, by cutting rows and columns or adding a
 * border. Sizes passed in must be even and not zero, so that chroma sizes are exact halves.
 * Functions with a separate destination describe the target rectangle in a Placement and let
 * PlacePlane write one plane at a time, picture and border together. Functions that work inside
 * one buffer depend on the order of their plane moves: shrinking goes from Y to V, growing from V
 * back to Y.
 */
#include "i420_geometry.h"

#include "checked_string.h"
#include "i420_layout.h"

namespace lvx_engine {

namespace {

// Y 0 with U and V at 127, next to the neutral 128, shows as black.
const unsigned char kLumaFill = 0;
const unsigned char kChromaFill = 127;

// Where a rectangle of source rows lands in a destination plane; everything
// around it is fill.
struct Placement {
  unsigned top, left;    // destination offset of the rectangle
  unsigned width, rows;  // size of the rectangle
};

// The geometry is laid out for even sizes; odd ones, and pictures whose offsets
// would pass 32 bits, are refused.
bool EvenPicture(unsigned width, unsigned height)
{
  return width != 0 && height != 0 && width % 2 == 0 && height % 2 == 0 &&
         PictureSizeFits(width, height);
}

// Writes each destination row once and in full, either as fill or as left border, picture and
// right border. src points at the first sample to copy, not at the plane start. The rectangle must
// fit: if left + width passed dstWidth, right would wrap to a huge count.
void PlacePlane(const unsigned char *src, unsigned srcStride, unsigned char *dst, unsigned dstWidth,
                unsigned dstRows, const Placement &at, unsigned char fill)
{
  const unsigned right = dstWidth - at.left - at.width;
  for (unsigned r = 0; r < dstRows; ++r) {
    unsigned char *d = dst + r * dstWidth;
    if (r < at.top || r >= at.top + at.rows) {
      memset_s(d, dstWidth, fill, dstWidth);
      continue;
    }
    if (at.left > 0) {
      memset_s(d, at.left, fill, at.left);
    }
    memcpy_s(d + at.left, at.width, src + (r - at.top) * srcStride, at.width);
    if (right > 0) {
      memset_s(d + at.left + at.width, right, fill, right);
    }
  }
}

// Split rule of a size difference: the leading part, the trailing part is d - lead.
unsigned LeadingPart(unsigned difference)
{
  // For an even difference the result is even, so its half is a whole chroma offset: 8 gives 4 and
  // 4, while 10 gives 5 + 1 = 6 in front and 4 behind.
  return difference / 2 + (difference % 4 != 0 ? 1 : 0);
}

void MovePlaneRect(unsigned char *dst, const unsigned char *src, unsigned srcStride, unsigned width,
                   unsigned rows)
{
  // Rows go top down because the packed destination lies at or before the source; bottom up would
  // overwrite rows not yet read. A row can overlap its own source, hence memmove_s.
  for (unsigned k = 0; k < rows; ++k) {
    memmove_s(dst + k * width, width, src + k * srcStride, width);
  }
}

}  // namespace

// Cuts the centre out of the picture inside its own buffer and packs it at the front. Returns the
// new size in bytes, or -1 with the buffer unchanged if the new size is larger on either side.
int CutI420Frame(unsigned char *buffer, unsigned width, unsigned height, unsigned newWidth,
                 unsigned newHeight)
{
  if (!EvenPicture(width, height) || !EvenPicture(newWidth, newHeight)) {
    return -1;
  }
  if (width == newWidth && height == newHeight) {
    return static_cast<int>(newWidth * newHeight * 3 / 2);
  }
  if (width < newWidth || height < newHeight) {
    return -1;
  }
  const unsigned top = (height - newHeight) / 2;
  const unsigned left = (width - newWidth) / 2;
  const unsigned chromaWidth = width / 2;
  // Cutting 352 x 288 to 320 x 240 gives top 24 and left 16. The chroma offset is 24 * 176 / 2 + 8
  // = 2120, which is row 12, column 8 of the 176-wide plane.
  const unsigned chromaOffset = top * chromaWidth / 2 + (width - newWidth) / 4;
  const unsigned char *srcU = buffer + width * height;
  const unsigned char *srcV = srcU + chromaWidth * (height / 2);
  unsigned char *dstU = buffer + newWidth * newHeight;
  unsigned char *dstV = dstU + (newWidth / 2) * (newHeight / 2);
  // The order Y, U, V is needed: each new plane ends no later than the next old plane begins, so
  // the sources still to come stay intact. Moving V first could overwrite luma.
  MovePlaneRect(buffer, buffer + top * width + left, width, newWidth, newHeight);
  MovePlaneRect(dstU, srcU + chromaOffset, chromaWidth, newWidth / 2, newHeight / 2);
  MovePlaneRect(dstV, srcV + chromaOffset, chromaWidth, newWidth / 2, newHeight / 2);
  return static_cast<int>(newHeight * (newWidth / 2) * 3);
}

// Treats each axis on its own, cutting where the destination is smaller and adding a border where
// it is larger, so one call can lose columns and gain rows.
int ConvertI420ToI420(const unsigned char *src, unsigned width, unsigned height, unsigned char *dst,
                      unsigned dstWidth, unsigned dstHeight)
{
  if (!EvenPicture(width, height) || !EvenPicture(dstWidth, dstHeight)) {
    return -1;
  }
  if (width == dstWidth && height == dstHeight) {
    memcpy_s(dst, width * (height / 2) * 3, src, width * (height / 2) * 3);
    return static_cast<int>(dstWidth * (dstHeight / 2) * 3);
  }
  // Luma geometry: source offsets where the destination is smaller,
  // destination offsets where it is larger.
  const unsigned srcLeft = dstWidth < width ? LeadingPart(width - dstWidth) : 0;
  // At most one of srcLeft and dstLeft is nonzero, and likewise for the tops. From width 640 to
  // 630, srcLeft is 6, so 6 columns go on the left and 4 on the right.
  const unsigned dstLeft = dstWidth > width ? LeadingPart(dstWidth - width) : 0;
  const unsigned srcTop = dstHeight < height ? LeadingPart(height - dstHeight) : 0;
  const unsigned dstTop = dstHeight > height ? LeadingPart(dstHeight - height) : 0;
  const unsigned copyWidth = width < dstWidth ? width : dstWidth;
  const unsigned copyRows = height < dstHeight ? height : dstHeight;

  const Placement luma = {dstTop, dstLeft, copyWidth, copyRows};
  PlacePlane(src + srcTop * width + srcLeft, width, dst, dstWidth, dstHeight, luma, kLumaFill);

  const unsigned chromaWidth = width / 2;
  const unsigned dstChromaWidth = dstWidth / 2;
  const unsigned chromaRows = height / 2;
  const unsigned dstChromaRows = dstHeight / 2;
  const Placement chroma = {dstTop / 2, dstLeft / 2, copyWidth / 2,
                            (height < dstHeight ? height : dstHeight) / 2};
  const unsigned srcChromaOffset = (srcTop / 2) * chromaWidth + srcLeft / 2;
  const unsigned char *srcU = src + width * height;
  const unsigned char *srcV = srcU + chromaWidth * chromaRows;
  unsigned char *dstU = dst + dstWidth * dstHeight;
  unsigned char *dstV = dstU + dstChromaWidth * dstChromaRows;
  PlacePlane(srcU + srcChromaOffset, chromaWidth, dstU, dstChromaWidth, dstChromaRows, chroma,
             kChromaFill);
  PlacePlane(srcV + srcChromaOffset, chromaWidth, dstV, dstChromaWidth, dstChromaRows, chroma,
             kChromaFill);
  return static_cast<int>(dstWidth * (dstHeight / 2) * 3);
}

// Adds border rows below the picture inside the same buffer. Success is 0, not a size; the size
// goes to newSize, which is left alone on failure.
int PadI420BottomRows(unsigned char *buffer, unsigned capacity, unsigned width, unsigned height,
                      int rows, unsigned &newSize)
{
  // The sum is tested in 64 bits because a wrapped 32-bit height could pass as a small even one.
  // The sign test comes first, since the casts would turn a negative count into a large one.
  if (rows < 0 || !EvenPicture(width, height) ||
      static_cast<uint64_t>(height) + static_cast<unsigned>(rows) > UINT32_MAX ||
      !EvenPicture(width, height + static_cast<unsigned>(rows))) {
    return -1;
  }
  const unsigned newHeight = height + static_cast<unsigned>(rows);
  const unsigned size = newHeight * (width / 2) * 3;
  if (capacity < size) {
    return -1;
  }
  const unsigned lumaSize = width * height;
  const unsigned newLumaSize = width * newHeight;
  const unsigned chromaSize = lumaSize / 4;
  // Border bytes per chroma plane, half the rows at half the width: 16 rows at width 176 give 704
  // bytes, or 8 rows of 88.
  const unsigned chromaPad = width * static_cast<unsigned>(rows) / 4;
  // V first, then U: each plane moves before the one below it is overwritten.
  unsigned char *newV = buffer + newLumaSize + newLumaSize / 4;
  if (memmove_s(newV, chromaSize, buffer + lumaSize + chromaSize, chromaSize) != 0) {
    return -1;
  }
  memset_s(newV + chromaSize, chromaPad, kChromaFill, chromaPad);
  unsigned char *newU = buffer + newLumaSize;
  if (memmove_s(newU, chromaSize, buffer + lumaSize, chromaSize) != 0) {
    return -1;
  }
  memset_s(newU + chromaSize, chromaPad, kChromaFill, chromaPad);
  // Has to come last: this range begins where the old U plane lay, so filling it sooner would
  // destroy chroma not yet moved.
  memset_s(buffer + lumaSize, newLumaSize - lumaSize, kLumaFill, newLumaSize - lumaSize);
  newSize = size;
  return 0;
}

namespace {

// Half the surplus; a surplus that is a multiple of 16 keeps 16-aligned margins.
unsigned PadMargin(unsigned surplus)
{
  // A surplus of 48 gives 24, rounded down to 16, with 32 left for the far side. A surplus of 16
  // gives 0, so all of it goes to the far side.
  unsigned margin = surplus / 2;
  return surplus % 16 == 0 ? margin & ~15u : margin;
}

// The picture's rows [firstRow, firstRow + rows) placed at (top, left) in a
// dstWidth x dstHeight frame; chroma takes half of every figure.
void PlaceI420(const unsigned char *src, unsigned width, unsigned height, unsigned firstRow,
               unsigned rows, unsigned char *dst, unsigned dstWidth, unsigned dstHeight,
               unsigned top, unsigned left)
{
  const Placement luma = {top, left, width, rows};
  PlacePlane(src + firstRow * width, width, dst, dstWidth, dstHeight, luma, kLumaFill);
  const unsigned chromaWidth = width / 2;
  const unsigned dstChromaSize = (dstWidth / 2) * (dstHeight / 2);
  const Placement chroma = {top / 2, left / 2, chromaWidth, rows / 2};
  const unsigned char *srcU = src + width * height + (firstRow / 2) * chromaWidth;
  // srcU already includes the skipped rows, so one whole source plane further on is the same row
  // of V.
  const unsigned char *srcV = srcU + chromaWidth * (height / 2);
  unsigned char *dstU = dst + dstWidth * dstHeight;
  PlacePlane(srcU, chromaWidth, dstU, dstWidth / 2, dstHeight / 2, chroma, kChromaFill);
  PlacePlane(srcV, chromaWidth, dstU + dstChromaSize, dstWidth / 2, dstHeight / 2, chroma,
             kChromaFill);
}

}  // namespace

int PadI420Frame(const unsigned char *src, unsigned char *dst, unsigned width, unsigned height,
                 unsigned newWidth, unsigned newHeight)
{
  if (!EvenPicture(width, height) || !EvenPicture(newWidth, newHeight)) {
    return -1;
  }
  // Equal sizes return before the pointers are checked, and nothing is copied to dst.
  if (width == newWidth && height == newHeight) {
    return static_cast<int>(newWidth * newHeight * 3 / 2);
  }
  if (src == nullptr || dst == nullptr || newWidth < width || newHeight < height) {
    return -1;
  }
  PlaceI420(src, width, height, 0, height, dst, newWidth, newHeight, PadMargin(newHeight - height),
            PadMargin(newWidth - width));
  return static_cast<int>(newWidth * newHeight + 2 * (newWidth / 2) * (newHeight / 2));
}

// Recognises the picture by its byte count alone and pads just two sizes, 320 x 240 and 160 x 120.
// Any other count gives -1, as does enable 0.
int PadI420Frame(unsigned srcSize, const unsigned char *src, unsigned char *dst, int enable)
{
  if (srcSize == 0 || enable == 0 || src == nullptr || dst == nullptr) {
    return -1;
  }
  // 115200 bytes. The picture sits at row 16, column 16 of the larger frame, leaving 32 rows below
  // and 16 columns on the right.
  if (srcSize == 320 * 240 * 3 / 2) {
    PlaceI420(src, 320, 240, 0, 240, dst, 352, 288, 16, 16);
    return 352 * 288 * 3 / 2;
  }
  // 28800 bytes. The 112 rows kept leave 16 border rows above and 16 below; with left 0, all 16
  // spare columns are on the right.
  if (srcSize == 160 * 120 * 3 / 2) {
    // Four rows are cut at the top and the bottom.
    PlaceI420(src, 160, 120, 4, 112, dst, 176, 144, 16, 0);
    return 176 * 144 * 3 / 2;
  }
  return -1;
}

}  // namespace lvx_engine
