#include "i420_scale.h"

#include "checked_string.h"
#include "frame_buffer.h"
#include "i420_layout.h"
#include "row_kernels.h"

namespace lvx_engine {

namespace {

inline unsigned char Avg2(unsigned a, unsigned b)
{
  return static_cast<unsigned char>((a + b) >> 1);
}
inline unsigned char Avg4(unsigned a, unsigned b, unsigned c, unsigned d)
{
  return static_cast<unsigned char>((a + b + c + d) >> 2);
}

struct Plane {
  unsigned char *data;
  unsigned width, height;
};

// The three planes of a packed I420 picture of the given size at buffer.
void PackedPlanes(unsigned char *buffer, unsigned width, unsigned height, Plane planes[3])
{
  const unsigned chromaSize = (width / 2) * (height / 2);
  planes[0] = {buffer, width, height};
  planes[1] = {buffer + width * height, width / 2, height / 2};
  planes[2] = {buffer + width * height + chromaSize, width / 2, height / 2};
}

// Replaces a too small buffer by a frame buffer of outputSize bytes holding
// the old capacity bytes.
bool GrowBuffer(unsigned char *&buffer, unsigned capacity, unsigned outputSize)
{
  if (capacity >= outputSize) {
    return true;
  }
  unsigned char *grown = AllocateFrameBuffer(outputSize);
  if (grown == nullptr) {
    return false;
  }
  memcpy_s(grown, outputSize, buffer, capacity);
  FreeFrameBuffer(buffer);
  buffer = grown;
  return true;
}

// 2x: source s(x, y) lands at (2x+1, 2y+1); the other three outputs average
// with the left and upper neighbours (the sample itself at the edges).
unsigned char Up2Sample(const Plane &src, unsigned X, unsigned Y)
{
  const unsigned x = X / 2, y = Y / 2;
  const unsigned xl = (X & 1) || x == 0 ? x : x - 1;
  const unsigned yu = (Y & 1) || y == 0 ? y : y - 1;
  const unsigned char *row = src.data + y * src.width;
  const unsigned char *up = src.data + yu * src.width;
  return Avg4(row[x], row[xl], up[x], up[xl]);
}

// 3/2: the 2x2 block a b / c d becomes the 3x3 block
// a, (a+b)/2, b / (a+c)/2, (a+b+c+d)/4, (b+d)/2 / c, (c+d)/2, d.
unsigned char Up3_2Sample(const Plane &src, unsigned X, unsigned Y)
{
  const unsigned col = 2 * (X / 3), row = 2 * (Y / 3);
  const unsigned px = X % 3, py = Y % 3;
  // Phase 0 reads the first sample of the pair, 2 the second, 1 both.
  const unsigned x0 = col + (px == 2 ? 1 : 0), x1 = col + (px == 0 ? 0 : 1);
  const unsigned y0 = row + (py == 2 ? 1 : 0), y1 = row + (py == 0 ? 0 : 1);
  const unsigned char *r0 = src.data + y0 * src.width;
  const unsigned char *r1 = src.data + y1 * src.width;
  if (x0 == x1 && y0 == y1) {
    return r0[x0];
  }
  if (y0 == y1) {
    return Avg2(r0[x0], r0[x1]);
  }
  if (x0 == x1) {
    return Avg2(r0[x0], r1[x0]);
  }
  return Avg4(r0[x0], r0[x1], r1[x0], r1[x1]);
}

// Enlarges every plane in place: V, U, then Y, each written from its last
// output sample backwards. Every output sample depends only on source samples
// at or below its own offset, so nothing is overwritten before it is read.
template <unsigned char (*Sample)(const Plane &, unsigned, unsigned)>
void EnlargeInPlace(unsigned char *buffer, unsigned width, unsigned height, unsigned newWidth,
                    unsigned newHeight)
{
  Plane src[3], dst[3];
  PackedPlanes(buffer, width, height, src);
  PackedPlanes(buffer, newWidth, newHeight, dst);
  for (int p = 2; p >= 0; --p) {
    for (unsigned Y = dst[p].height; Y-- > 0;) {
      unsigned char *out = dst[p].data + Y * dst[p].width;
      for (unsigned X = dst[p].width; X-- > 0;) {
        out[X] = Sample(src[p], X, Y);
      }
    }
  }
}

}  // namespace

int ScaleI420FrameQuarter(unsigned width, unsigned height, unsigned char *buffer)
{
  if (!UsablePicture(width, height)) {
    return -1;
  }
  const int result = static_cast<int>(height * (width / 2) * 3);
  if (height == 1) {
    return result;
  }
  const unsigned outWidth = width / 2;
  for (unsigned i = 0; i < height / 2; ++i) {
    const unsigned char *s = buffer + 2 * i * width;
    QuarterBoxRow_C(s, s + width, buffer + i * outWidth, outWidth);
  }
  // U and V together: one plane of height rows of width / 2 bytes.
  const unsigned chromaWidth = width / 2;
  const unsigned char *chroma = buffer + width * height;
  unsigned char *out = buffer + outWidth * (height / 2);
  for (unsigned i = 0; i < height / 2; ++i) {
    const unsigned char *s = chroma + 2 * i * chromaWidth;
    QuarterBoxRow_C(s, s + chromaWidth, out + i * (width / 4), width / 4);
  }
  return result;
}

int ScaleI420DownHalfFrame(unsigned width, unsigned height, unsigned char *buffer)
{
  if (!UsablePicture(width, height)) {
    return -1;
  }
  const unsigned outWidth = width / 2;
  for (unsigned r = 0; r < height; ++r) {
    const unsigned char *s = buffer + r * width;
    unsigned char *d = buffer + r * outWidth;
    for (unsigned j = 0; j < outWidth; ++j) {
      d[j] = Avg2(s[2 * j], s[2 * j + 1]);
    }
  }
  const unsigned chromaWidth = width / 2;
  const unsigned char *chroma = buffer + width * height;
  unsigned char *out = buffer + outWidth * height;
  for (unsigned r = 0; r < height; ++r) {
    const unsigned char *s = chroma + r * chromaWidth;
    unsigned char *d = out + r * (width / 4);
    for (unsigned j = 0; j < width / 4; ++j) {
      d[j] = Avg2(s[2 * j], s[2 * j + 1]);
    }
  }
  return static_cast<int>(height * (width / 2) * 3);
}

int ScaleI420UpHalfFrame(unsigned width, unsigned height, unsigned char *buffer)
{
  if (!UsablePicture(width, height)) {
    return -1;
  }
  const unsigned n = (width * height / 4) * 3;
  // Backwards, so every input byte is read before its place is written.
  for (unsigned k = n; k-- > 1;) {
    unsigned char current = buffer[k];
    buffer[2 * k + 1] = current;
    buffer[2 * k] = Avg2(buffer[k - 1], current);
  }
  if (n > 0) {
    buffer[1] = buffer[0];
  }
  return static_cast<int>(width * height * 3 / 2);
}

int ScaleI420Up2(unsigned width, unsigned height, unsigned char *&buffer, unsigned capacity,
                 unsigned &newWidth, unsigned &newHeight)
{
  if (width < 2 || height < 2 || (width & 1) || (height & 1) || !PictureSizeFits(width, height) ||
      !PictureSizeFits(2 * width, 2 * height) || capacity < width * height * 3 / 2) {
    return -1;
  }
  const unsigned outWidth = 2 * width, outHeight = 2 * height;
  if (!GrowBuffer(buffer, capacity, outWidth * outHeight * 3 / 2)) {
    return -1;
  }
  newWidth = outWidth;
  newHeight = outHeight;
  EnlargeInPlace<Up2Sample>(buffer, width, height, outWidth, outHeight);
  return static_cast<int>(outHeight * width * 3);
}

int ScaleI420Up3_2(unsigned width, unsigned height, unsigned char *&buffer, unsigned capacity,
                   unsigned &newWidth, unsigned &newHeight)
{
  if (width / 2 == 0 || height < 2 || (width % 4) || (height % 4) ||
      !PictureSizeFits(width, height) || !PictureSizeFits(width / 2 * 3, height / 2 * 3) ||
      capacity < width * height * 3 / 2) {
    return -1;
  }
  const unsigned outWidth = (width / 2) * 3, outHeight = (height / 2) * 3;
  if (!GrowBuffer(buffer, capacity, outWidth * outHeight * 3 / 2)) {
    return -1;
  }
  newWidth = outWidth;
  newHeight = outHeight;
  EnlargeInPlace<Up3_2Sample>(buffer, width, height, outWidth, outHeight);
  return static_cast<int>((outWidth / 2) * outHeight * 3);
}

int ScaleI420Down1_3(unsigned width, unsigned height, unsigned char *&buffer, unsigned capacity,
                     unsigned &newWidth, unsigned &newHeight)
{
  if (width < 6 || height < 6 || (width & 1) || (height & 1) || ((height / 3) & 1) ||
      !PictureSizeFits(width, height) || capacity < width * height * 3 / 2) {
    return -1;
  }
  const unsigned thirdWidth = width / 3;
  const bool raised = thirdWidth & 1;
  const unsigned outWidth = raised ? thirdWidth + 1 : thirdWidth;
  const unsigned outHeight = height / 3;
  newWidth = outWidth;
  newHeight = outHeight;
  // Forwards: every output sample lies at or before the samples it averages.
  for (unsigned i = 0; i < outHeight; ++i) {
    const unsigned char *s0 = buffer + 3 * i * width;
    const unsigned char *s1 = s0 + width;
    unsigned char *d = buffer + i * outWidth;
    for (unsigned j = 0; j < thirdWidth; ++j) {
      d[j] = Avg4(s0[3 * j], s0[3 * j + 1], s1[3 * j], s1[3 * j + 1]);
    }
    if (raised) {
      d[thirdWidth] = Avg2(s0[3 * thirdWidth], s1[3 * thirdWidth]);
    }
  }
  Plane src[3];
  PackedPlanes(buffer, width, height, src);
  unsigned char *out = buffer + outWidth * outHeight;
  for (int p = 1; p <= 2; ++p) {
    for (unsigned i = 0; i < outHeight / 2; ++i) {
      const unsigned char *s0 = src[p].data + 3 * i * src[p].width;
      const unsigned char *s1 = s0 + src[p].width;
      for (unsigned j = 0; j < outWidth / 2; ++j) {
        *out++ = Avg4(s0[3 * j], s0[3 * j + 1], s1[3 * j], s1[3 * j + 1]);
      }
    }
  }
  return static_cast<int>(outHeight * (outWidth / 2) * 3);
}

}  // namespace lvx_engine
