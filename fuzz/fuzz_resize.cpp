// Fuzzes the RESIZE scaler: query, creation and zoom (I420 and grey) over drawn
// modes, sizes, strides and aspect policies. The handle's block is exactly the
// size the query answers (or a little less, which creation must refuse); the
// caller's planes are guard-page buffers of the size their stride and height
// give, rounded up to the alignment the zoom calls require.
#include <cstdint>
#include <memory>
#include <vector>

#include "image_fuzz_util.h"
#include "resize_api.h"

namespace {

using image_fuzz::GuardPageBuffer;
using image_fuzz::Picture;

uint32_t DrawSize(FuzzedDataProvider &data, uint32_t low, uint32_t high)
{
  switch (data.ConsumeIntegralInRange<int>(0, 3)) {
    case 0:
      return data.ConsumeIntegralInRange<uint32_t>(low, low + 48);
    case 1:
      return data.ConsumeIntegralInRange<uint32_t>(low, 720);
    case 2:
      return data.ConsumeIntegralInRange<uint32_t>(0, high + 32);
    default:
      return data.ConsumeIntegral<uint32_t>();
  }
}

uint32_t DrawStride(FuzzedDataProvider &data, uint32_t width)
{
  switch (data.ConsumeIntegralInRange<int>(0, 3)) {
    case 0:
      return width;
    case 1:
      return (width + 15) & ~15u;
    case 2:
      return width + data.ConsumeIntegralInRange<uint32_t>(0, 40);
    default:
      return data.ConsumeIntegralInRange<uint32_t>(0, width);
  }
}

// One plane of rows rows, stride bytes apart, ending at a guard page.
std::unique_ptr<GuardPageBuffer> Plane(FuzzedDataProvider &data, uint64_t stride, uint64_t rows,
                                       uint64_t align)
{
  const uint64_t bytes = (stride * rows + align - 1) / align * align;
  return Picture(data, bytes);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *bytes, size_t size)
{
  FuzzedDataProvider data(bytes, size);
  const uint32_t mode = data.ConsumeIntegralInRange<uint32_t>(0, 7);
  const uint32_t aspect = data.ConsumeIntegralInRange<uint32_t>(0, 3);
  const uint32_t sw = DrawSize(data, 32, 7680), sh = DrawSize(data, 16, 7680);
  const uint32_t dw = DrawSize(data, 32, 3840), dh = DrawSize(data, 16, 2176);
  const uint32_t ss = DrawStride(data, sw), ds = DrawStride(data, dw);
  const bool gray = data.ConsumeBool();
  const bool shortBlock = data.ConsumeIntegralInRange<int>(0, 7) == 0;

  int32_t memSize = 0;
  if (RESIZE_QuerryMem(mode, sw, sh, ss, dw, dh, ds, &memSize, aspect) != RESIZE_OK ||
      memSize <= 0 || memSize > (64 << 20)) {
    return 0;
  }
  const int32_t blockSize = shortBlock ? memSize - 1 : memSize;
  std::vector<uint8_t> block(static_cast<size_t>(blockSize));
  ResizeHandle *handle = nullptr;
  if (RESIZE_Create(&handle, 0, mode, sw, sh, ss, dw, dh, ds, block.data(), blockSize, nullptr,
                    aspect) != RESIZE_OK) {
    return 0;
  }
  // Big pictures are only created: zooming them would make every run slow.
  if (static_cast<uint64_t>(ss) * sh + static_cast<uint64_t>(ds) * dh > (4u << 20)) {
    return 0;
  }
  auto srcY = Plane(data, ss, sh, 16), dstY = Plane(data, ds, dh, 16);
  if (gray) {
    uint8_t *src = srcY->data(), *dst = dstY->data();
    RESIZE_Zoom_Gray(handle, &src, &dst, aspect);
    return 0;
  }
  auto srcU = Plane(data, ss / 2, sh / 2, 8), srcV = Plane(data, ss / 2, sh / 2, 8);
  auto dstU = Plane(data, ds / 2, dh / 2, 8), dstV = Plane(data, ds / 2, dh / 2, 8);
  uint8_t *src[3] = {srcY->data(), srcU->data(), srcV->data()};
  uint8_t *dst[3] = {dstY->data(), dstU->data(), dstV->data()};
  RESIZE_Zoom(handle, src, dst, aspect);
  return 0;
}
