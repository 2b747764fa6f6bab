// Shared by the raw-image fuzz targets: picture sizes, rotations and strides
// drawn from the data, and guard-page buffers of exactly the size a function
// may touch, filled from the data, so that libyuv's reads and writes fault too.
#pragma once

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <memory>

#include "guard_page.h"

namespace image_fuzz {

using corvane_test::GuardPageBuffer;

// Mostly small sizes (fast, odd and even alike), sometimes a few hundred.
inline unsigned DrawExtent(FuzzedDataProvider &data)
{
  return data.ConsumeBool() ? data.ConsumeIntegralInRange<unsigned>(0, 40)
                            : data.ConsumeIntegralInRange<unsigned>(0, 400);
}

// The rotations a caller may pass: the four, -90, and any other value.
inline int DrawRotation(FuzzedDataProvider &data)
{
  static const int kRotations[] = {0, 90, 180, 270, -90};
  return data.ConsumeBool() ? data.PickValueInArray(kRotations) : data.ConsumeIntegral<int>();
}

// A stride of 0 (the width), one below the width, or a little above it.
inline unsigned DrawStride(FuzzedDataProvider &data, unsigned width)
{
  switch (data.ConsumeIntegralInRange<int>(0, 2)) {
    case 0:
      return 0;
    case 1:
      return width > 0 ? width - 1 : 0;
    default:
      return width + data.ConsumeIntegralInRange<unsigned>(0, 17);
  }
}

// A guard-page buffer of size bytes holding the data's next bytes, repeated.
inline std::unique_ptr<GuardPageBuffer> Picture(FuzzedDataProvider &data, size_t size)
{
  std::unique_ptr<GuardPageBuffer> buffer(new GuardPageBuffer(size));
  const uint8_t seed = data.ConsumeIntegral<uint8_t>();
  for (size_t i = 0; i < size; ++i) {
    (*buffer)[i] = static_cast<uint8_t>(seed + i * 131);
  }
  return buffer;
}

}  // namespace image_fuzz
