// I420 and NV12 to RGB outputs in 2 x 2 blocks.
#include <stdint.h>

#include "convert_from_i420.h"
#include "dest_stride.h"
#include "i420_layout.h"

namespace lvx_engine {

namespace {

// The colour sums leave 0..255 for luma outside 16..235 or strong chroma, and a plain cast to a
// byte would wrap them round.
inline int Clamp(int v)
{
  return v < 0 ? 0 : (v > 255 ? 255 : v);
}

struct Rgb {
  int r, g, b;
};

// BT.601 limited range in integers scaled by 256; the 128 in c rounds the later shift by 8. With
// neutral chroma (128, 128), y = 16 gives 128 >> 8 = 0 and y = 235 gives 65390 >> 8 = 255, while y
// = 255 gives 278 and is clamped.
inline Rgb YuvToRgb(int y, int u, int v)
{
  const int c = 298 * (y - 16) + 128;
  return {Clamp((c + 409 * (v - 128)) >> 8), Clamp((c - 100 * (u - 128) - 208 * (v - 128)) >> 8),
          Clamp((c + 516 * (u - 128)) >> 8)};
}

// Writing byte by byte fixes the order as low byte first on any processor and puts no alignment
// demand on p.
inline void Store16(unsigned char *p, unsigned word)
{
  p[0] = static_cast<unsigned char>(word);
  p[1] = static_cast<unsigned char>(word >> 8);
}

// Pixel writers: bytes per pixel and the bytes of one pixel.
struct Bgr24 {
  static const unsigned kBytes = 3;
  static void Put(unsigned char *p, Rgb c)
  {
    p[0] = static_cast<unsigned char>(c.b);
    p[1] = static_cast<unsigned char>(c.g);
    p[2] = static_cast<unsigned char>(c.r);
  }
};
struct Bgra32 {
  static const unsigned kBytes = 4;
  static void Put(unsigned char *p, Rgb c)
  {
    // The first three bytes are those of Bgr24; the fourth is an opaque alpha.
    Bgr24::Put(p, c);
    p[3] = 255;
  }
};
struct Argb32 {
  static const unsigned kBytes = 4;
  static void Put(unsigned char *p, Rgb c)
  {
    p[0] = 255;
    p[1] = static_cast<unsigned char>(c.r);
    p[2] = static_cast<unsigned char>(c.g);
    p[3] = static_cast<unsigned char>(c.b);
  }
};
struct Rgba32 {
  static const unsigned kBytes = 4;
  static void Put(unsigned char *p, Rgb c)
  {
    p[0] = static_cast<unsigned char>(c.r);
    p[1] = static_cast<unsigned char>(c.g);
    p[2] = static_cast<unsigned char>(c.b);
    p[3] = 255;
  }
};
struct Rgb565 {
  static const unsigned kBytes = 2;
  static void Put(unsigned char *p, Rgb c)
  {
    // Keeps the top 5, 6 and 5 bits. For r = 255, g = 128, b = 8 the parts are 0xF800, 0x0400 and
    // 0x0001, so the word is 0xFC01 and the bytes are 01 FC.
    Store16(p, ((c.r & 0xF8) << 8) | ((c.g & 0xFC) << 3) | (c.b >> 3));
  }
};
struct Argb4444 {
  static const unsigned kBytes = 2;
  static void Put(unsigned char *p, Rgb c)
  {
    // Alpha is 15, and each colour keeps its top four bits; green already sits in the right place.
    // r = 0x12, g = 0x34, b = 0x56 gives 0xF135.
    Store16(p, 0xF000 | ((c.r >> 4) << 8) | (c.g & 0xF0) | (c.b >> 4));
  }
};
struct Argb1555 {
  static const unsigned kBytes = 2;
  static void Put(unsigned char *p, Rgb c)
  {
    Store16(p, (((c.r & 0x38) << 10) | ((c.g & 0xF8) << 3) | (c.b >> 3)) ^ 0x8000);
  }
};

enum RowOrder { kTopDown, kBottomUp };

// Where the chroma of a 2 x 2 block comes from.
struct ChromaSource {
  // Lets one block loop read both layouts: separate planes have step 1, interleaved pairs have
  // step 2 with v one byte after u.
  const unsigned char *u, *v;
  unsigned stride, step;  // row stride and distance between samples
};

// swapped hands out the second chroma plane as U and the first as V, which is how a YV12 source is
// read. No samples are moved, only the pointers change places.
ChromaSource PlanarChroma(const unsigned char *src, unsigned width, unsigned height, bool swapped)
{
  const I420SourcePlanes planes(src, width, height);
  return swapped ? ChromaSource{planes.v, planes.u, planes.chromaStride, 1}
                 : ChromaSource{planes.u, planes.v, planes.chromaStride, 1};
}

template <typename Pixel>
void ConvertBlocks(const unsigned char *yPlane, const ChromaSource &chroma, unsigned char *dst,
                   unsigned width, unsigned height, unsigned rowBytes, RowOrder order)
{
  // A block needs two rows and two columns, so the loops stop at the last complete pair: a height
  // of 5 converts source rows 0 to 3. Testing row + 1 < height also avoids an unsigned wrap that
  // height - 1 would have at zero.
  for (unsigned row = 0; row + 1 < height; row += 2) {
    const unsigned char *y0 = yPlane + row * width;
    const unsigned char *y1 = y0 + width;
    const unsigned char *u = chroma.u + (row / 2) * chroma.stride;
    const unsigned char *v = chroma.v + (row / 2) * chroma.stride;
    // Bottom-up output mirrors the rows and fills each pair backwards. With height 4, source rows
    // 0 and 1 go to output rows 3 and 2, and rows 2 and 3 go to 1 and 0.
    const unsigned outRow = order == kTopDown ? row : height - 1 - row;
    unsigned char *d0 = dst + outRow * rowBytes;
    unsigned char *d1 = order == kTopDown ? d0 + rowBytes : d0 - rowBytes;
    for (unsigned col = 0; col + 1 < width; col += 2) {
      // One chroma sample serves all four pixels of the block, without interpolation. Column 6
      // uses sample 3, at byte 3 in a plane and byte 6 in interleaved pairs.
      const int cu = u[(col / 2) * chroma.step], cv = v[(col / 2) * chroma.step];
      Pixel::Put(d0 + col * Pixel::kBytes, YuvToRgb(y0[col], cu, cv));
      Pixel::Put(d0 + (col + 1) * Pixel::kBytes, YuvToRgb(y0[col + 1], cu, cv));
      Pixel::Put(d1 + col * Pixel::kBytes, YuvToRgb(y1[col], cu, cv));
      Pixel::Put(d1 + (col + 1) * Pixel::kBytes, YuvToRgb(y1[col + 1], cu, cv));
    }
  }
}

// An I420 source without a stride argument: rows are width pixels.
template <typename Pixel>
int FixedRows(const unsigned char *src, unsigned char *dst, unsigned width, unsigned height,
              RowOrder order)
{
  if (!UsablePicture(width, height)) {
    return -1;
  }
  // The output rows are packed, so rowBytes is exactly width pixels and the returned count is the
  // whole picture.
  ConvertBlocks<Pixel>(src, PlanarChroma(src, width, height, false), dst, width, height,
                       width * Pixel::kBytes, order);
  return static_cast<int>(width * height * Pixel::kBytes);
}

// An I420 source with a destination stride in pixels.
template <typename Pixel>
int StridedRows(const unsigned char *src, unsigned char *dst, unsigned width, unsigned height,
                unsigned stride, RowOrder order, bool swappedChroma)
{
  // stride is passed by address, so the row spacing and the returned size below must use the value
  // it holds after this call.
  if (!ResolveStride(width, height, &stride)) {
    return -1;
  }
  ConvertBlocks<Pixel>(src, PlanarChroma(src, width, height, swappedChroma), dst, width, height,
                       stride * Pixel::kBytes, order);
  return static_cast<int>(height * stride * Pixel::kBytes);
}

// ARGB1555: rows width x 2 bytes apart whatever the stride.
int Argb1555Rows(const unsigned char *src, unsigned char *dst, unsigned width, unsigned height,
                 unsigned stride, RowOrder order)
{
  if (!ResolveStride(width, height, &stride)) {
    return -1;
  }
  ConvertBlocks<Argb1555>(src, PlanarChroma(src, width, height, false), dst, width, height,
                          width * 2, order);
  return static_cast<int>(height * stride * 2);
}

}  // namespace

int ConvertI420ToRGB24(const unsigned char *src, unsigned char *dst, unsigned width,
                       unsigned height)
{
  // The first source row becomes the last output row; the _EX form keeps the source order.
  return FixedRows<Bgr24>(src, dst, width, height, kBottomUp);
}

int ConvertI420ToRGB24_EX(const unsigned char *src, unsigned char *dst, unsigned width,
                          unsigned height)
{
  return FixedRows<Bgr24>(src, dst, width, height, kTopDown);
}

int ConvertI420ToARGB(const unsigned char *src, unsigned char *dst, unsigned width, unsigned height,
                      unsigned stride)
{
  // Bytes in memory run B, G, R, 255, which a little-endian 32-bit load sees as 0xFFRRGGBB.
  return StridedRows<Bgra32>(src, dst, width, height, stride, kTopDown, false);
}

int ConvertI420ToARGBMac(const unsigned char *src, unsigned char *dst, unsigned width,
                         unsigned height, unsigned stride)
{
  // The same pixel bytes as ConvertI420ToARGB, but with the two chroma planes exchanged on
  // reading.
  return StridedRows<Bgra32>(src, dst, width, height, stride, kTopDown, true);
}

int ConvertI420ToRGBAMac(const unsigned char *src, unsigned char *dst, unsigned width,
                         unsigned height, unsigned stride)
{
  // Puts the alpha byte first, then R, G, B, and reads the chroma planes exchanged.
  return StridedRows<Argb32>(src, dst, width, height, stride, kTopDown, true);
}

int ConvertI420ToRGBAIPhone(const unsigned char *src, unsigned char *dst, unsigned width,
                            unsigned height, unsigned stride)
{
  // Writes R, G, B, 255 with the rows bottom-up, and takes the chroma planes in I420 order.
  return StridedRows<Rgba32>(src, dst, width, height, stride, kBottomUp, false);
}

int ConvertI420ToRGB565(const unsigned char *src, unsigned char *dst, unsigned width,
                        unsigned height)
{
  return FixedRows<Rgb565>(src, dst, width, height, kBottomUp);
}

int ConvertI420ToRGB565_EX(const unsigned char *src, unsigned char *dst, unsigned width,
                           unsigned height)
{
  return FixedRows<Rgb565>(src, dst, width, height, kTopDown);
}

int ConvertI420ToRGB565Android(const unsigned char *src, unsigned char *dst, unsigned width,
                               unsigned height)
{
  // Gives the same output as ConvertI420ToRGB565_EX.
  return FixedRows<Rgb565>(src, dst, width, height, kTopDown);
}

int ConvertI420ToARGB4444(const unsigned char *src, unsigned char *dst, unsigned width,
                          unsigned height, unsigned stride)
{
  // stride counts pixels, so a stride of 640 places the rows 1280 bytes apart.
  return StridedRows<Argb4444>(src, dst, width, height, stride, kBottomUp, false);
}

int ConvertI420ToARGB4444_EX(const unsigned char *src, unsigned char *dst, unsigned width,
                             unsigned height, unsigned stride)
{
  return StridedRows<Argb4444>(src, dst, width, height, stride, kTopDown, false);
}

int ConvertI420ToARGB1555(const unsigned char *src, unsigned char *dst, unsigned width,
                          unsigned height, unsigned stride)
{
  return Argb1555Rows(src, dst, width, height, stride, kBottomUp);
}

int ConvertI420ToARGB1555_EX(const unsigned char *src, unsigned char *dst, unsigned width,
                             unsigned height, unsigned stride)
{
  return Argb1555Rows(src, dst, width, height, stride, kTopDown);
}

int ConvertNV12ToRGB565(const unsigned char *src, unsigned char *dst, unsigned width,
                        unsigned height)
{
  if (!UsablePicture(width, height)) {
    return -1;
  }
  const I420SourcePlanes planes(src, width, height);
  // Interleaved chroma begins where the U plane of an I420 picture would, so planes.u is its first
  // U byte and the next byte is V. Each row holds both components and is twice the planar stride:
  // 640 bytes for a chromaStride of 320.
  const ChromaSource interleaved = {planes.u, planes.u + 1, 2 * planes.chromaStride, 2};
  ConvertBlocks<Rgb565>(src, interleaved, dst, width, height, width * 2, kBottomUp);
  return static_cast<int>(width * height * 2);
}

}  // namespace lvx_engine
