// The pictures of the encoder's fuzz targets: a texture seen through a drawn window, so
// that pictures in a row move, with drawn noise for the residual paths.
#pragma once

#include <cstddef>
#include <cstdint>

namespace h264enc_fuzz {

// rows of width samples at pPlane, stride apart; the seed's top byte sets the noise.
inline void Paint(uint8_t *pPlane, int32_t stride, int32_t width, int32_t rows, int32_t dx,
                  int32_t dy, uint32_t seed)
{
  uint32_t s = seed | 1;
  const uint32_t noise = (seed >> 24) & 63;
  for (int32_t y = 0; y < rows; y++) {
    for (int32_t x = 0; x < width; x++) {
      s ^= s << 13;
      s ^= s >> 17;
      s ^= s << 5;
      const int32_t u = x + dx, v = y + dy;
      const uint32_t n = noise != 0 ? s % (noise + 1) : 0;
      pPlane[static_cast<size_t>(y) * stride + x] =
          static_cast<uint8_t>(u * 3 + v * 5 + ((u * v) >> 4) + n);
    }
  }
}

}  // namespace h264enc_fuzz
