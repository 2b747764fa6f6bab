// The generated sequences of the encoder's benchmarks: screen-like (a desktop with
// windows, text and a moving pointer) and camera-like (a panning textured picture with
// noise), I420.
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

#include "desktop_scene.h"

namespace bench_h264enc {

constexpr int kPictures = 30;
enum Content { kScreen = 0, kCamera = 1 };

// A textured picture panning 3 samples right and 1 down per picture, with sensor noise.
inline void CameraPicture(int w, int h, int n, std::vector<uint8_t> *out)
{
  out->assign(static_cast<size_t>(w) * h * 3 / 2, 128);
  uint32_t seed = 12345u + static_cast<uint32_t>(n);
  for (int y = 0; y < h; y++) {
    for (int x = 0; x < w; x++) {
      const double u = x - 3.0 * n;
      const double v = y - 1.0 * n;
      seed = seed * 1664525u + 1013904223u;
      const double noise = static_cast<double>(seed >> 29) - 3.5;
      const double s = 70 * std::sin(u / 23.0) * std::cos(v / 17.0) + 35 * std::sin((u + v) / 7.0);
      (*out)[static_cast<size_t>(y) * w + x] = static_cast<uint8_t>(128 + s + noise);
    }
  }
}

inline std::vector<std::vector<uint8_t>> Sequence(Content c, int w, int h)
{
  std::vector<std::vector<uint8_t>> pictures(kPictures);
  example::DesktopScene scene(w, h);
  for (int n = 0; n < kPictures; n++) {
    if (c == kScreen) {
      scene.DrawI420(n, &pictures[n]);
    } else {
      CameraPicture(w, h, n, &pictures[n]);
    }
  }
  return pictures;
}

}  // namespace bench_h264enc
