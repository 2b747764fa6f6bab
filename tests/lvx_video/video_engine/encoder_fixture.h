// An encoder on the real coding, processing and RTP/RTCP modules, with a
// transport that keeps every packet, hooks that record or edit what they are
// lent, and an encoder the coding module calls at once for each picture.
#pragma once

#include <gtest/gtest.h>
#include <string.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "../rtp_rtcp/null_transport.h"
#include "../video_coding/bare_encoder.h"
#include "data_hook.h"
#include "process_thread.h"
#include "rtp_rtcp.h"
#include "video_coding.h"
#include "video_frame.h"
#include "vie_encoder.h"

namespace lvx_engine {
namespace encoder_test {

using Bytes = std::vector<uint8_t>;

// Raw type of frames the encoder passes on without preprocessing.
constexpr int32_t kRawTypeUnprocessed = 16;

// A codec of the built-in list at the given size and kind.
inline VideoCodec Codec(uint16_t width, uint16_t height, VideoCodecType type = kVideoCodecH264)
{
  VideoCodec codec = {};
  EXPECT_EQ(VideoCodingModule::Codec(kVideoCodecH264, &codec), 0);
  codec.codecType = type;
  codec.width = width;
  codec.height = height;
  codec.startBitrate = 600;
  codec.minBitrate = 100;
  codec.maxBitrate = 2000;
  codec.targetBitrate = 600;
  codec.maxFramerate = 30;
  codec.codecSpecific.H264.maxWidth = width;
  codec.codecSpecific.H264.maxHeight = height;
  return codec;
}

// An I420 picture whose bytes follow from seed.
inline Bytes Picture(uint32_t width, uint32_t height, uint32_t seed)
{
  Bytes bytes(width * height * 3 / 2);
  for (size_t i = 0; i < bytes.size(); ++i) {
    bytes[i] = static_cast<uint8_t>((i * 7 + seed * 31 + (i / width) * seed) & 0xFF);
  }
  return bytes;
}

inline void Fill(VideoFrame &frame, uint32_t width, uint32_t height, const Bytes &bytes,
                 int32_t rawType = 99)
{
  ASSERT_EQ(frame.VerifyAndAllocate(static_cast<uint32_t>(bytes.size())), 0);
  memcpy(frame.Buffer(), bytes.data(), bytes.size());
  frame._bufferLength = static_cast<uint32_t>(bytes.size());
  frame.SetSize(width, height);
  frame._rawType = rawType;
  frame._renderTimeMs = 1000;
}

// What one hook call saw, and what the hook handed back.
struct HookCall {
  HookParams in;
  Bytes data;
};

class RecordingHook : public DataHook {
 public:
  void OutputHookData(HookParams *params) override
  {
    std::lock_guard<std::mutex> lock(mutex_);
    HookCall call{*params, Bytes(params->data, params->data + params->length)};
    if (edit) {
      edit(*params);
    }
    calls_.push_back(call);
    changed_.notify_all();
  }
  std::vector<HookCall> Calls()
  {
    std::lock_guard<std::mutex> lock(mutex_);
    return calls_;
  }
  bool WaitForCalls(size_t count)
  {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(20),
                             [&] { return calls_.size() >= count; });
  }

  std::function<void(HookParams &)> edit;

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<HookCall> calls_;
};

class RecordingTransport : public lvx_test::NullTransport {
 public:
  int SendPacket(int, const void *data, int length, int, int, int) override
  {
    std::lock_guard<std::mutex> lock(mutex_);
    const uint8_t *bytes = static_cast<const uint8_t *>(data);
    packets_.emplace_back(bytes, bytes + length);
    return length;
  }
  std::vector<Bytes> Packets()
  {
    std::lock_guard<std::mutex> lock(mutex_);
    return packets_;
  }

 private:
  std::mutex mutex_;
  std::vector<Bytes> packets_;
};

// What the coding module handed the encoder for one picture.
struct EncodedPicture {
  uint32_t width;
  uint32_t height;
  uint32_t length;
  uint32_t rawType;
  Bytes bytes;
};

// Takes each picture at once on the caller's thread and encodes nothing.
class RecordingEncoder : public BareEncoder {
 public:
  int32_t Encode(const RawImage &image, const CodecSpecificInfo *, VideoFrameType &,
                 int32_t) override
  {
    pictures.push_back({image.width, image.height, image.length, image.rawType,
                        Bytes(image.buffer, image.buffer + image.length)});
    return 0;
  }

  std::vector<EncodedPicture> pictures;
};

// Keeps the frame type the coding module asks for with each picture.
class FrameTypeEncoder : public BareEncoder {
 public:
  int32_t Encode(const RawImage &, const CodecSpecificInfo *, VideoFrameType &frameType,
                 int32_t) override
  {
    types.push_back(frameType);
    return 0;
  }
  std::vector<VideoFrameType> types;
};

// One encoder (engine 0, channel 1) whose send module sends itself.
class EncoderTest : public ::testing::Test {
 protected:
  EncoderTest()
  {
    encoder_ = std::make_unique<ViEEncoder>(0, 1, 1, *processThread_);
    encoder_->SendRtpRtcpModule()->RegisterSendTransport(&transport_);
  }
  ~EncoderTest() override
  {
    encoder_.reset();
    ProcessThread::DestroyProcessThread(processThread_);
  }

  // The recording encoder takes the codec's payload type.
  void SetUpRecordingEncoder(const VideoCodec &codec)
  {
    ASSERT_EQ(encoder_->RegisterExternalEncoder(&recording_, codec.plType, 0), 0);
    ASSERT_EQ(encoder_->SetEncoder(codec, 0), 0);
    ASSERT_EQ(encoder_->SetSessionStarting(1), 0);
  }

  void Deliver(VideoFrame &frame, int *imotion = nullptr, int numCSRCs = 0,
               const unsigned int *CSRC = nullptr)
  {
    int motion = -1;
    encoder_->DeliverFrame(4097, frame, numCSRCs, CSRC, imotion != nullptr ? imotion : &motion);
  }

  // A frame of raw type 16: it reaches the coding module unprocessed, so
  // pictures in quick succession are not thinned out by the frame rate.
  void DeliverUnprocessed(uint32_t width, uint32_t height, uint32_t seed, int *imotion = nullptr)
  {
    VideoFrame frame;
    Fill(frame, width, height, Picture(width, height, seed), kRawTypeUnprocessed);
    Deliver(frame, imotion);
  }

  ProcessThread *processThread_ = ProcessThread::CreateProcessThread();
  RecordingTransport transport_;
  RecordingEncoder recording_;
  std::unique_ptr<ViEEncoder> encoder_;
};

}  // namespace encoder_test
}  // namespace lvx_engine
