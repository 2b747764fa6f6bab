// Helpers of the video processing tests: a preprocessor on a clock the test
// moves, a recording frame-rate callback, native buffers that count their
// releases, and picture helpers.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <utility>
#include <vector>

#include "../image/image_test_util.h"
#include "../trace_sink.h"
#include "frame_preprocessor.h"
#include "lvx_v_globals.h"
#include "video_capture_defines.h"
#include "video_decimator.h"
#include "video_frame.h"

namespace vpm_test {

struct TestClock {
  int64_t nowMs = 1000000;
};

class ClockedDecimator : public lvx_engine::VPMVideoDecimator {
 public:
  explicit ClockedDecimator(const TestClock &clock) : VPMVideoDecimator(4), clock_(clock) {}

 protected:
  int64_t NowMs() override
  {
    return clock_.nowMs;
  }

 private:
  const TestClock &clock_;
};

// Constructed before the preprocessor, so that its decimator can hold it.
struct ClockHolder {
  TestClock clock;
};

// The rate window and the decimator read one clock.
class ClockedPreprocessor final : public ClockHolder, public lvx_engine::VPMFramePreprocessor {
 public:
  ClockedPreprocessor() : VPMFramePreprocessor(new ClockedDecimator(clock)) {}

 protected:
  int64_t NowMs() override
  {
    return clock.nowMs;
  }
};

class RecordingFramerateCB : public lvx_engine::SetTargetFramerateCB {
 public:
  int32_t SetTargetFramerate(int id, int frameRate) override
  {
    calls.emplace_back(id, frameRate);
    return 0;
  }
  std::vector<std::pair<int, int>> calls;
};

class CountingBuffer : public lvx_engine::NativeBuffer {
 public:
  void Release() override
  {
    ++releases;
  }
  int releases = 0;
};

inline void Fill(lvx_engine::VideoFrame &frame, unsigned w, unsigned h,
                 const std::vector<uint8_t> &pixels)
{
  ASSERT_EQ(frame.VerifyAndAllocate(static_cast<uint32_t>(pixels.size())), 0);
  std::copy(pixels.begin(), pixels.end(), frame._buffer);
  frame._bufferLength = static_cast<uint32_t>(pixels.size());
  frame.SetSize(w, h);
  frame._timeStamp = 900;
  frame._frameId = 7;
  frame._renderTimeMs = 1234;
}

inline std::vector<uint8_t> Bytes(const lvx_engine::VideoFrame &frame)
{
  return std::vector<uint8_t>(frame._buffer, frame._buffer + frame._bufferLength);
}

// A native-buffer frame of kind surfType carrying object.
inline void MakeNative(lvx_engine::VideoFrame &frame, lvx_engine::NativeBuffer *object, unsigned w,
                       unsigned h, int surfType = lvx_engine::kSurfaceNative)
{
  frame._surfType = surfType;
  frame._nativeBuffer = object;
  frame.SetSize(w, h);
}

// Sets the engine's scene mode for one scope.
class SceneMode {
 public:
  explicit SceneMode(int8_t mode)
  {
    g_sceneMode = mode;
  }
  ~SceneMode()
  {
    g_sceneMode = 0;
  }
};

class PreprocessorTest : public lvx_test::TracedTest {
 protected:
  // Offers the input 100 ms after the previous frame, slower than any target
  // rate, so the decimator keeps it. The output pointer starts at the input.
  int Offer(int resizeMode = 1)
  {
    pre_.clock.nowMs += 100;
    out_ = &in_;
    return pre_.PreprocessFrame(&in_, &out_, resizeMode);
  }

  // Native buffer objects outlive the preprocessor that may hold one.
  CountingBuffer &NewBuffer()
  {
    buffers_.emplace_back();
    return buffers_.back();
  }

  std::deque<CountingBuffer> buffers_;
  ClockedPreprocessor pre_;
  lvx_engine::VideoFrame in_;
  lvx_engine::VideoFrame *out_ = nullptr;
};

}  // namespace vpm_test
