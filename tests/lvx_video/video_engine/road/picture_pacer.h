// The pace at which the interface roads hand pictures in: the engine's clock a
// frame period on for each, and in real time no faster than the codec's 30
// frames a second, since the preprocessor's frame-rate decimation reads the
// system's clock.
#pragma once

#include <stdint.h>

#include <chrono>
#include <thread>

#include "fake_clock.h"

namespace lvx_test {

// The codec's 30 frames a second, so that preprocessing keeps every picture.
constexpr int64_t kFrameMs = 34;
// How long the encoder may take for one picture in a sanitizer build.
constexpr std::chrono::seconds kEncodeWait(20);

class PicturePacer {
 public:
  explicit PicturePacer(lvx_engine::FakeClock &clock) : clock_(clock) {}

  // Returns when the next picture may go in, afterMs later on the engine's
  // clock.
  void Wait(int64_t afterMs = kFrameMs)
  {
    clock_.AdvanceMs(afterMs);
    std::this_thread::sleep_until(next_);
    next_ = std::chrono::steady_clock::now() + std::chrono::milliseconds(kFrameMs);
  }

 private:
  lvx_engine::FakeClock &clock_;
  std::chrono::steady_clock::time_point next_;
};

}  // namespace lvx_test
