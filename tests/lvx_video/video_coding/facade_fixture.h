// A send-side coding module over a recording encoder, with its session
// started, and the pieces its tests share: native buffers that count their
// releases and frames that carry them.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "fake_clock.h"
#include "lvx_v_globals.h"
#include "recording_encoder.h"
#include "video_coding_impl.h"

namespace lvx_engine {

class CountingBuffer : public NativeBuffer {
 public:
  ~CountingBuffer() override {}
  void Release() override
  {
    ++released;
  }
  int released = 0;
};

// A capture frame of 320 x 240; with a buffer it carries that buffer as its handle.
inline void FillFrame(VideoFrame &frame, CountingBuffer *buffer)
{
  frame.SetSize(320, 240);
  frame._nativeBuffer = buffer;
  frame._surfType = buffer != nullptr ? kSurfaceNative : kSurfaceBytes;
}

// Keeps the process-wide switches of one test from leaking into the next.
class GlobalSwitches {
 public:
  GlobalSwitches() : _sceneMode(g_sceneMode), _netAte(g_bEnableNetATE) {}
  ~GlobalSwitches()
  {
    g_sceneMode = _sceneMode;
    g_bEnableNetATE = _netAte;
  }

 private:
  int8_t _sceneMode;
  int32_t _netAte;
};

constexpr uint8_t kTestPayloadType = 122;

// The built-in software H.264 row at 320 x 240, as the engine core fills it,
// for the software or the hardware encoder.
inline VideoCodec TestCodec(VideoCodecType type = kVideoCodecH264)
{
  VideoCodec codec = {};
  VCMCodecDataBase::Codec(uint8_t{0}, &codec);
  codec.codecType = type;
  codec.width = 320;
  codec.height = 240;
  codec.codecSpecific.H264.maxWidth = 320;
  codec.codecSpecific.H264.maxHeight = 240;
  codec.startBitrate = 300;
  codec.maxFramerate = 30;
  codec.keyFrameIntervalSec = 100;
  return codec;
}

// Its members are open to the case tables' setup steps.
class FacadeTest : public ::testing::Test {
 public:
  // A module of channel type 2 whose encoder is the recording one.
  void StartModule(VideoCodecType type = kVideoCodecH264, int32_t internalSource = 0)
  {
    module.reset(new VideoCodingModuleImpl(1, 2));
    ASSERT_EQ(module->RegisterExternalEncoder(&encoder, kTestPayloadType, internalSource), 0);
    VideoCodec codec = TestCodec(type);
    ASSERT_EQ(module->RegisterSendCodec(&codec, 1, 1200), 0);
    ASSERT_EQ(module->SetSessionStarting(1), 0);
  }
  // One frame through AddVideoFrame, with the clock moved on by a frame time.
  int32_t Feed(CountingBuffer *buffer = nullptr, int64_t stepMs = 33)
  {
    VideoFrame frame;
    FillFrame(frame, buffer);
    const int32_t ret = module->AddVideoFrame(frame, nullptr, nullptr);
    // What the frame still names after the call is the caller's to release.
    handleKept = frame._nativeBuffer != nullptr;
    frame._nativeBuffer = nullptr;
    frame._surfType = kSurfaceBytes;
    clock.AdvanceMs(stepMs);
    return ret;
  }

  GlobalSwitches switches;
  FakeClock clock;
  RecordingEncoder encoder;
  std::unique_ptr<VideoCodingModuleImpl> module;
  bool handleKept = false;
};

}  // namespace lvx_engine
