/*
 * Copies the three planes of a picture into one tightly packed buffer, using the simplest copy
 * that each plane's strides allow. PackCamera2Planes picks a copy kind per plane, derives the
 * sizes from it, checks the destination and the source buffers, and only then copies, so a refused
 * picture leaves dst untouched. The size, bounds and copy helpers must be given the same kind for
 * a plane, because each of them counts bytes by it.
 */
#include "camera2_plane_packer.h"

#include <string.h>

namespace lvx_engine {

namespace {

// How one plane is copied: at once, row by row, or sample by sample.
enum class Copy { kWhole, kRows, kGather };

Copy CopyKind(const Camera2Plane &plane, int cols)
{
  if (plane.pixelStride != 1) {
    return Copy::kGather;
  }
  return plane.rowStride == cols ? Copy::kWhole : Copy::kRows;
}

// Bytes the copy writes: a whole-plane copy takes wholeBytes, the others
// cols x rows.
int64_t PackedBytes(Copy kind, int cols, int rows, int64_t wholeBytes)
{
  return kind == Copy::kWhole ? wholeBytes : static_cast<int64_t>(cols) * rows;
}

// Whether every byte the copy reads lies within the plane's buffer.
bool WithinPlane(const Camera2Plane &plane, Copy kind, int cols, int rows, int64_t wholeBytes)
{
  if (plane.data == nullptr || plane.pixelStride <= 0 || plane.rowStride <= 0 ||
      plane.capacity < 0) {
    return false;
  }
  if (kind == Copy::kWhole) {
    return wholeBytes <= plane.capacity;
  }
  // No sample is read here, and rows - 1 or cols - 1 would be negative in the formula below.
  if (rows == 0 || cols == 0) {
    return true;
  }
  // Index of the last byte read, not rows times stride, since a buffer may end right after its
  // last sample. A 320 x 240 chroma plane with pixelStride 2 and rowStride 640 gives 640 * 239 + 2
  // * 319 = 153598, so a capacity of 153599 is enough.
  const int64_t last = static_cast<int64_t>(plane.rowStride) * (rows - 1) +
                       static_cast<int64_t>(plane.pixelStride) * (cols - 1);
  return last < plane.capacity;
}

void CopyPlane(const Camera2Plane &plane, Copy kind, int cols, int rows, int64_t wholeBytes,
               uint8_t *dst)
{
  if (kind == Copy::kWhole) {
    memcpy(dst, plane.data, static_cast<size_t>(wholeBytes));
    return;
  }
  for (int r = 0; r < rows; ++r) {
    const uint8_t *src = plane.data + static_cast<int64_t>(r) * plane.rowStride;
    if (kind == Copy::kRows) {
      memcpy(dst, src, static_cast<size_t>(cols));
    } else {
      for (int c = 0; c < cols; ++c) {
        dst[c] = src[static_cast<int64_t>(c) * plane.pixelStride];
      }
    }
    dst += cols;
  }
}

}  // namespace

int64_t PackCamera2Planes(int width, int height, const Camera2Plane &y, const Camera2Plane &u,
                          const Camera2Plane &v, uint8_t *dst, int64_t dstSize)
{
  if (width <= 0 || height <= 0) {
    return -1;
  }
  const int64_t lumaBytes = static_cast<int64_t>(width) * height;
  const int chromaCols = width / 2;
  // With a height below 2 the row-wise copies take no chroma rows.
  const int chromaRows = height / 2;
  // For even sizes this equals chromaCols x chromaRows: 640 x 480 gives 307200 / 4 = 320 * 240 =
  // 76800.
  const int64_t chromaWhole = lumaBytes / 4;
  const Copy yKind = CopyKind(y, width);
  const Copy uKind = CopyKind(u, chromaCols);
  const Copy vKind = CopyKind(v, chromaCols);
  const int64_t uBytes = PackedBytes(uKind, chromaCols, chromaRows, chromaWhole);
  const int64_t vBytes = PackedBytes(vKind, chromaCols, chromaRows, chromaWhole);
  const int64_t total = lumaBytes + uBytes + vBytes;
  if (total > dstSize || !WithinPlane(y, yKind, width, height, lumaBytes) ||
      !WithinPlane(u, uKind, chromaCols, chromaRows, chromaWhole) ||
      !WithinPlane(v, vKind, chromaCols, chromaRows, chromaWhole)) {
    return -1;
  }
  CopyPlane(y, yKind, width, height, lumaBytes, dst);
  CopyPlane(u, uKind, chromaCols, chromaRows, chromaWhole, dst + lumaBytes);
  // V starts behind the bytes U took, which depend on U's own copy kind.
  CopyPlane(v, vKind, chromaCols, chromaRows, chromaWhole, dst + lumaBytes + uBytes);
  return total;
}

}  // namespace lvx_engine
