// What the capturer tests share: a frame sink that records what reaches it, a
// capture module standing in for a camera, and a fixture with a process thread.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "../trace_sink.h"
#include "process_thread.h"
#include "video_capture_impl.h"
#include "video_frame.h"
#include "vie_capturer.h"
#include "vie_frame_provider_base.h"

namespace lvx_engine {
namespace capturer_test {

struct Delivered {
  std::vector<uint8_t> bytes;
  uint32_t width = 0, height = 0, length = 0;
  int32_t rawType = 0;
  int64_t timeStamp = 0, renderTimeMs = 0;
  bool native = false;
  std::thread::id thread;
};

// Records each delivered frame; can hold the delivering thread inside a
// delivery until released.
class RecordingSink : public ViEFrameCallback {
 public:
  void DeliverFrame(int, VideoFrame &frame, int, const unsigned int *, int *) override
  {
    Delivered d;
    // A native frame, or one without a buffer, leaves bytes empty while length still holds what
    // the frame reported, so the two can differ.
    if (frame.IsByteFrame() && frame.Buffer() != nullptr) {
      d.bytes.assign(frame.Buffer(), frame.Buffer() + frame.Length());
    }
    d.width = frame.Width();
    d.height = frame.Height();
    d.length = frame.Length();
    d.rawType = frame._rawType;
    d.timeStamp = frame._timeStamp;
    d.renderTimeMs = frame._renderTimeMs;
    d.native = !frame.IsByteFrame();
    d.thread = std::this_thread::get_id();
    std::unique_lock<std::mutex> lock(mutex_);
    // The frame is stored and announced before the wait, so WaitForFrames can return while the
    // delivery is still held. The wait gives up the mutex, which lets Frames and Hold in.
    frames_.push_back(d);
    changed_.notify_all();
    changed_.wait(lock, [this] { return !hold_; });
  }
  int IncomingFrameRemind(int &, VFrameInfo &info) override
  {
    std::lock_guard<std::mutex> lock(mutex_);
    reminded_.push_back({info.width, info.height});
    return 0;
  }
  void DelayChanged(int, int) override {}
  int GetEncRealSetFrameRate(int &frameRate) override
  {
    frameRate = preferred[2];
    return 0;
  }
  int GetPreferedFrameSettings(int &width, int &height, int &frameRate) override
  {
    width = preferred[0];
    height = preferred[1];
    frameRate = preferred[2];
    return 0;
  }
  void ProviderDestroyed(int) override {}

  // True when at least count frames arrived within the time-out.
  bool WaitForFrames(size_t count)
  {
    std::unique_lock<std::mutex> lock(mutex_);
    // Frames are never removed, so count is a total since the sink was made, and a total already
    // reached returns at once.
    return changed_.wait_for(lock, std::chrono::seconds(5),
                             [&] { return frames_.size() >= count; });
  }
  std::vector<Delivered> Frames()
  {
    std::lock_guard<std::mutex> lock(mutex_);
    return frames_;
  }
  std::vector<std::pair<uint16_t, uint16_t>> Reminded()
  {
    std::lock_guard<std::mutex> lock(mutex_);
    return reminded_;
  }
  // While held, a delivery stays inside the sink.
  void Hold(bool hold)
  {
    std::lock_guard<std::mutex> lock(mutex_);
    hold_ = hold;
    changed_.notify_all();
  }

  // Width, height and frame rate, in this order. The getters read it without the mutex, so set it
  // before another thread can ask.
  int preferred[3] = {0, 0, 0};

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Delivered> frames_;
  std::vector<std::pair<uint16_t, uint16_t>> reminded_;
  bool hold_ = false;
};

// What the stand-in module was asked; outlives the module, which its
// capturer destroys.
struct ModuleLog {
  std::mutex mutex;
  std::vector<std::string> calls;
  std::vector<VideoCaptureCapability> starts;
  std::vector<int> rotations;
  // Set on registration and kept after deregistration, which only adds to calls.
  VideoCaptureDataCallback *callback = nullptr;
  int32_t startResult = 0;
  int32_t stopResult = 0;
  bool started = false;
  VideoCaptureCapability settings;
  bool destroyed = false;

  void Add(const std::string &call)
  {
    // Taken here, so a caller must not already hold the mutex: std::mutex is not recursive.
    std::lock_guard<std::mutex> lock(mutex);
    calls.push_back(call);
  }
};

// A camera's capture module as far as the capturer uses it.
class StandInModule : public VideoCaptureImpl {
 public:
  // The log is held by reference and the name by pointer, so both must outlive the module.
  StandInModule(ModuleLog &log, const char *name) : VideoCaptureImpl(7), log_(log), name_(name) {}
  ~StandInModule() override
  {
    log_.destroyed = true;
  }
  int32_t RegisterCaptureDataCallback(VideoCaptureDataCallback &callback) override
  {
    log_.callback = &callback;
    log_.Add("RegisterCaptureDataCallback");
    return 0;
  }
  int32_t DeRegisterCaptureDataCallback() override
  {
    log_.Add("DeRegisterCaptureDataCallback");
    return 0;
  }
  int32_t DeRegisterCaptureFrameCallback(int frameType) override
  {
    log_.Add("DeRegisterCaptureFrameCallback " + std::to_string(frameType));
    return 0;
  }
  int32_t StartCapture(const VideoCaptureCapability &capability) override
  {
    log_.Add("StartCapture");
    log_.starts.push_back(capability);
    // With startResult -1 the request still lands in starts, but started becomes false and
    // settings keeps the last accepted format.
    log_.started = log_.startResult == 0;
    if (log_.started) {
      log_.settings = capability;
    }
    return log_.startResult;
  }
  int32_t StopCapture() override
  {
    log_.Add("StopCapture");
    // A failed stop leaves a running capture running: started true with stopResult -1 stays true,
    // with 0 it becomes false.
    log_.started = log_.started && log_.stopResult != 0;
    return log_.stopResult;
  }
  bool CaptureStarted() override
  {
    return log_.started;
  }
  int32_t CaptureSettings(VideoCaptureCapability &settings) override
  {
    settings = log_.settings;
    return 0;
  }
  const char *CurrentDeviceName() const override
  {
    return name_;
  }
  int32_t SetCaptureRotation(VideoCaptureRotation rotation, unsigned char, unsigned char) override
  {
    log_.rotations.push_back(rotation);
    return 0;
  }
  int32_t Release() override
  {
    // Deletes nothing; destroyed turns true in the destructor alone.
    log_.Add("Release");
    return -1;
  }

 private:
  ModuleLog &log_;
  const char *name_;
};

class CapturerTest : public lvx_test::TracedTest {
 protected:
  void SetUp() override
  {
    lvx_test::TracedTest::SetUp();
    process_ = ProcessThread::CreateProcessThread();
  }
  void TearDown() override
  {
    ProcessThread::DestroyProcessThread(process_);
    lvx_test::TracedTest::TearDown();
  }
  // An app-fed capturer, as the input manager makes one.
  std::unique_ptr<ViECapturer> AppFed()
  {
    int error = 0;
    // The capturer is handed the process thread, so a test lets go of it before TearDown destroys
    // that thread.
    return std::unique_ptr<ViECapturer>(
        ViECapturer::CreateViECapture(4097, 1, nullptr, 0, *process_, &error, 0));
  }
  // Records the capturer wrote, each counted once.
  int Records(const std::string &text)
  {
    Flush();
    return sink_.Count(text, 1);
  }

  ProcessThread *process_ = nullptr;
};

inline CaptureCapability Format(int width, int height, int rawType)
{
  CaptureCapability capability;
  capability.width = width;
  capability.height = height;
  capability.rawType = rawType;
  return capability;
}

// The application's picture as the capture input takes it; the engine never
// writes through it.
inline RawImage Picture(const uint8_t *data, uint32_t width, uint32_t height, int rawType,
                        uint32_t length)
{
  // The picture points at the caller's bytes, which must outlive it. The length is taken as given,
  // so a test can pass one that does not fit the size.
  RawImage picture;
  picture.buffer = const_cast<uint8_t *>(data);
  picture.length = length;
  picture.width = width;
  picture.height = height;
  picture.rawType = static_cast<uint32_t>(rawType);
  return picture;
}

inline std::vector<uint8_t> RandomPicture(size_t size, unsigned seed)
{
  std::vector<uint8_t> bytes(size);
  // The same seed gives the same bytes. Seed 0 starts at state 1, the next state is 1015568748,
  // and its top byte is 60. The top byte is used because the low bits of such a generator repeat
  // after short periods.
  uint32_t state = seed * 2654435761u + 1;
  for (uint8_t &b : bytes) {
    state = state * 1664525u + 1013904223u;
    b = static_cast<uint8_t>(state >> 24);
  }
  return bytes;
}

}  // namespace capturer_test
}  // namespace lvx_engine
