// A capture module on a clock the test turns, and a sink that keeps what it
// was handed.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "video_capture_impl.h"

namespace capture_test {

using lvx_engine::VideoCaptureCapability;
using lvx_engine::VideoCodecType;
using lvx_engine::VideoFrame;

// The module's clock stands still until the test advances it.
class ClockedCapture : public lvx_engine::VideoCaptureImpl {
 public:
  // The clock starts at the real time once and then moves through AdvanceMs alone, so two reads
  // with no advance between them give the same value.
  explicit ClockedCapture(int id) : VideoCaptureImpl(id), _nowUs(RealNowUs()) {}
  void AdvanceMs(int64_t ms)
  {
    // The clock counts microseconds, so AdvanceMs(33) adds 33000.
    _nowUs += ms * 1000;
  }
  int64_t NowUsForTest() const
  {
    return _nowUs;
  }
  // Passes the stopped clock as the current time, so the rate is worked out at the moment the test
  // has set and not at the moment of the call.
  uint32_t MeasuredRate()
  {
    return CalculateFrameRate(_nowUs);
  }

 protected:
  int64_t NowUs() override
  {
    return _nowUs;
  }

 private:
  static int64_t RealNowUs()
  {
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
  }
  // Atomic, so the test thread can advance the clock while a capture thread reads it through
  // NowUs.
  std::atomic<int64_t> _nowUs;
};

// Holds copies of the frame's fields and bytes, so a test can check a delivery after the callback
// has returned and the frame's buffer is used again.
struct DeliveredFrame {
  int id;
  VideoCodecType codecType;
  std::vector<uint8_t> bytes;
  uint32_t width, height, width2, height2;
  int64_t renderTimeMs;
  int64_t timeStamp;
  int16_t rotation;
  int32_t bMetaData;
  int32_t surfType;
  int32_t extraValue;  // of the module's current capability at delivery
};

class RecordingDataSink : public lvx_engine::VideoCaptureDataCallback {
 public:
  // Without a module the sink still records frames, and extraValue is then 0.
  explicit RecordingDataSink(const lvx_engine::VideoCaptureModule *module = nullptr)
      : _module(module)
  {
  }
  void OnIncomingCapturedFrame(int32_t id, VideoFrame &frame, VideoCodecType codecType) override
  {
    DeliveredFrame d;
    d.id = id;
    d.codecType = codecType;
    // A frame with a null buffer is still recorded, with empty bytes.
    if (frame._buffer != nullptr) {
      d.bytes.assign(frame._buffer, frame._buffer + frame._bufferLength);
    }
    d.width = frame._width;
    d.height = frame._height;
    d.width2 = frame._width2;
    d.height2 = frame._height2;
    d.renderTimeMs = frame._renderTimeMs;
    d.timeStamp = frame._timeStamp;
    d.rotation = frame._rotation;
    d.bMetaData = frame._bMetaData;
    d.surfType = frame._surfType;
    // The module is asked before _mutex is taken, so the sink does not call into it while holding
    // its own lock.
    d.extraValue = _module != nullptr ? _module->CurrentDeviceCfgCap()->extraValue : 0;
    std::lock_guard<std::mutex> lock(_mutex);
    _frames.push_back(d);
    _changed.notify_all();
  }
  // The rate (24) and the return value (7) differ, so a caller that mixes up the two shows in the
  // result.
  int32_t capGetEncFrameRate(int &frameRate) override
  {
    frameRate = 24;
    return 7;
  }
  int32_t IncomingFrameRemind(int &drop, lvx_engine::VFrameInfo &info) override
  {
    lastInfo = info;
    drop = vetoNext ? 1 : 0;
    return 0;
  }
  std::vector<DeliveredFrame> Frames()
  {
    std::lock_guard<std::mutex> lock(_mutex);
    return _frames;
  }
  void Clear()
  {
    std::lock_guard<std::mutex> lock(_mutex);
    _frames.clear();
  }
  // Counts the frames held since the last Clear, including those that came before this call. The
  // predicate is checked under the lock, so a notification sent before the wait is not lost.
  // Returns false if the timeout passes with fewer than n frames.
  bool WaitForFrames(size_t n, std::chrono::milliseconds timeout = std::chrono::seconds(10))
  {
    std::unique_lock<std::mutex> lock(_mutex);
    return _changed.wait_for(lock, timeout, [&] { return _frames.size() >= n; });
  }

  // Stays in force until the test resets it: IncomingFrameRemind answers drop = 1 for as long as
  // it is set, not for one frame.
  bool vetoNext = false;
  lvx_engine::VFrameInfo lastInfo = {};

 private:
  const lvx_engine::VideoCaptureModule *_module;
  std::mutex _mutex;
  std::condition_variable _changed;
  std::vector<DeliveredFrame> _frames;
};

// Keeps the notifications as pairs of id and value in the order of the calls, with the alarm
// stored as its number.
class RecordingFeedBack : public lvx_engine::VideoCaptureFeedBack {
 public:
  void OnCaptureFrameRate(int32_t id, uint32_t frameRate) override
  {
    rates.push_back({id, static_cast<int>(frameRate)});
  }
  void OnNoPictureAlarm(int32_t id, lvx_engine::VideoCaptureAlarm alarm) override
  {
    alarms.push_back({id, static_cast<int>(alarm)});
  }
  std::vector<std::pair<int, int>> rates;
  std::vector<std::pair<int, int>> alarms;
};

inline VideoCaptureCapability Capability(int width, int height, lvx_engine::RawVideoType rawType)
{
  VideoCaptureCapability c;
  c.width = width;
  c.height = height;
  c.rawType = rawType;
  c.surfType = 0;
  return c;
}

// The bytes depend on position and seed: with seed 1, byte 0 is 29 and byte 1 is 42. The i >> 7
// term breaks the repeat that i * 13 has every 256 bytes, so byte 256 is 31 and not 29 again. Rows
// copied from a wrong offset therefore tend to show up.
inline std::vector<uint8_t> Pattern(size_t size, int seed)
{
  std::vector<uint8_t> bytes(size);
  for (size_t i = 0; i < size; ++i) {
    bytes[i] = static_cast<uint8_t>((i * 13 + static_cast<size_t>(seed) * 29 + (i >> 7)) & 0xFF);
  }
  return bytes;
}

}  // namespace capture_test
