// The engine core's side of a coding module as the road tests drive it: its
// packetiser, protection, size and statistics callbacks, kept to what the
// checks need.
#pragma once

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "video_coding.h"

namespace lvx_engine {

// Takes the callbacks of a coding module and keeps what the tests compare: payload bytes, frame
// and callback counts, and requested sizes. Two callbacks call back into the module: protection
// factors return as initial ones, and a wanted size goes through GetEncResizeResolution before it
// becomes the feed size that a test can read for its next picture. One mutex guards the stream,
// frame count and sizes, because callbacks and test may run on different threads; the two public
// counters are atomic instead.
class EngineHarness : public VCMPacketizationCallback,
                      public VCMProtectionCallback,
                      public VCMQMSettingsCallback,
                      public VCMSendStatisticsCallback {
 public:
  explicit EngineHarness(VideoCodingModule &module) : _module(module) {}

  int32_t SendData(const OutgoingData &frame, int32_t *) override
  {
    std::lock_guard<std::mutex> lock(_mutex);
    // Payloads are joined in arrival order without separators, so frame boundaries survive only as
    // the count below.
    _stream.insert(_stream.end(), frame.payloadData, frame.payloadData + frame.payloadSize);
    ++_frames;
    return 0;
  }
  int32_t TranmistRawImage(const RawImage &) override
  {
    return 0;
  }
  int32_t RecordNeedIDR() override
  {
    return 0;
  }

  int32_t ProtectionRequest(uint8_t delta, uint8_t nrd, uint8_t key, int32_t) override
  {
    ++protectionRequests;
    // The engine core hands the factors back as the initial ones.
    _module.SetInitFecFactor(key, delta, nrd);
    return 0;
  }
  int32_t SetTargetMtu(uint16_t) override
  {
    return 0;
  }
  int32_t SetTargetMediaNum(uint8_t, uint8_t, uint8_t) override
  {
    return 0;
  }
  int32_t SetTargetMultiFrameNum(uint8_t) override
  {
    return 0;
  }
  int32_t SetFecDecisionCause(uint8_t, uint8_t) override
  {
    return 0;
  }

  int32_t SetVideoQMSettings(uint32_t, uint32_t width, uint32_t height) override
  {
    uint32_t acceptedWidth = 0;
    uint32_t acceptedHeight = 0;
    // The module is called before _mutex is taken. Holding the mutex across the call could
    // deadlock if the module waited for a thread that was itself blocked in SendData.
    _module.GetEncResizeResolution(width, height, 1, acceptedWidth, acceptedHeight);
    std::lock_guard<std::mutex> lock(_mutex);
    _feedWidth = acceptedWidth;
    _feedHeight = acceptedHeight;
    // Kept as "width,height", for example "176,144", so a test can compare entries as plain
    // strings.
    _asked.push_back(std::to_string(acceptedWidth) + "," + std::to_string(acceptedHeight));
    return 0;
  }

  int32_t SendStatistics(uint32_t, uint32_t) override
  {
    ++statistics;
    return 0;
  }

  size_t Frames()
  {
    std::lock_guard<std::mutex> lock(_mutex);
    return _frames;
  }
  std::vector<uint8_t> Stream()
  {
    std::lock_guard<std::mutex> lock(_mutex);
    return _stream;
  }
  bool WaitForFrames(size_t frames)
  {
    // Polls up to 1000 times with 5 ms sleeps, so it gives up after roughly five seconds. Frames()
    // takes the lock per call, which leaves SendData free to run during the sleeps.
    for (int i = 0; i < 1000 && Frames() < frames; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return Frames() >= frames;
  }

  // The size the engine core feeds at, as last asked for.
  void FeedSize(uint32_t &width, uint32_t &height)
  {
    std::lock_guard<std::mutex> lock(_mutex);
    width = _feedWidth;
    height = _feedHeight;
  }
  std::vector<std::string> Asked()
  {
    std::lock_guard<std::mutex> lock(_mutex);
    return _asked;
  }

  std::atomic<int> protectionRequests{0};
  std::atomic<int> statistics{0};

 private:
  VideoCodingModule &_module;
  std::mutex _mutex;
  std::vector<uint8_t> _stream;
  size_t _frames = 0;
  // Feed size in force until the module first asks for another one.
  uint32_t _feedWidth = 320;
  uint32_t _feedHeight = 240;
  std::vector<std::string> _asked;
};

}  // namespace lvx_engine
