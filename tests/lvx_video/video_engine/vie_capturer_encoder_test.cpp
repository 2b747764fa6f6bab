// The capturer as the encoder of a camera that encodes H.264 itself: the
// scene-mode gate, the encoder operations forwarded to the camera, coded
// frames handed to the encoded-image callback with one key-frame request
// after each release, and the coded slot's hand-shake.
#include <gtest/gtest.h>
#include <string.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "camera_encode_interface.h"
#include "capturer_test_util.h"
#include "encoder_fixture.h"
#include "lvx_v_globals.h"
#include "vie_capturer.h"
#include "vie_encoder.h"

namespace lvx_engine {
namespace {

using Bytes = std::vector<uint8_t>;
using capturer_test::ModuleLog;
using capturer_test::StandInModule;

const char kCameraName[] = "STB_V4L2_H264_YUV_0";
// Capture passes no frame type, and the same size and codec type go with both pictures. The
// kKeyFrame expected for this one and the kReferenceFrame expected for kSliceFirst therefore have
// to be found by the capturer itself.
const Bytes kSpsFirst = {0, 0, 0, 1, 0x67, 0x42, 0, 0x1E, 0, 0, 0, 1, 0x68, 0xCE, 0, 0, 1, 0x65, 9};
const Bytes kSliceFirst = {0, 0, 0, 1, 0x41, 0x9A, 0x22, 0x10};

// What the coding module asks of the camera's own encoder.
class CameraEncoder : public VideoCaptureEncodeInterface {
 public:
  // Records the payload size before returning result, so a call answered with an error still shows
  // up in PayloadSizes. The codec settings are not kept, and a test can't check them here.
  int32_t ConfigureEncoder(const VideoCodec &, uint32_t maxPayloadSize) override
  {
    std::lock_guard<std::mutex> lock(mutex_);
    payloadSizes_.push_back(maxPayloadSize);
    return result;
  }
  int32_t SetRates(int32_t newBitRate, int32_t frameRate) override
  {
    std::lock_guard<std::mutex> lock(mutex_);
    rates_.push_back({newBitRate, frameRate});
    return result;
  }
  int32_t SetPacketLoss(uint32_t packetLoss) override
  {
    std::lock_guard<std::mutex> lock(mutex_);
    losses_.push_back(packetLoss);
    return result;
  }
  // Frame types are stored as plain ints in call order and never cleared, so a test compares the
  // whole history since the fixture was built.
  int32_t EncodeFrameType(FrameType type) override
  {
    std::lock_guard<std::mutex> lock(mutex_);
    frameTypes_.push_back(type);
    return result;
  }
  // Returns a copy made under the lock, so the caller can compare it while further calls are still
  // being recorded.
  std::vector<int> FrameTypes()
  {
    std::lock_guard<std::mutex> lock(mutex_);
    return frameTypes_;
  }
  std::vector<uint32_t> PayloadSizes()
  {
    std::lock_guard<std::mutex> lock(mutex_);
    return payloadSizes_;
  }
  std::vector<std::pair<int32_t, int32_t>> Rates()
  {
    std::lock_guard<std::mutex> lock(mutex_);
    return rates_;
  }
  std::vector<uint32_t> Losses()
  {
    std::lock_guard<std::mutex> lock(mutex_);
    return losses_;
  }

  // The answer of all four operations. Tests set values such as 5, 3 or 6, which differ from the
  // capturer's own codes, to prove that the number coming back is the camera's.
  int32_t result = 0;

 private:
  std::mutex mutex_;
  std::vector<int> frameTypes_;
  std::vector<uint32_t> payloadSizes_;
  std::vector<std::pair<int32_t, int32_t>> rates_;
  std::vector<uint32_t> losses_;
};

// The set-top-box camera's module: registers for coded frames and hands out
// its encoder.
class CameraModule : public StandInModule {
 public:
  CameraModule(ModuleLog &log, CameraEncoder &camera)
      : StandInModule(log, kCameraName), log_(log), camera_(camera)
  {
  }
  int32_t RegisterCaptureFrameCallback(VideoCaptureDataCallback &callback, int) override
  {
    // Stored in the shared log so that the fixture's Capture can play the camera. Until this
    // registration has happened there is nothing for Capture to call.
    log_.callback = &callback;
    return 0;
  }
  VideoCaptureEncodeInterface *GetEncodeInterface(const VideoCodec &) override
  {
    // The same encoder is lent for whatever codec is asked about. It belongs to the fixture, so it
    // has to outlive the capturer that uses it.
    return &camera_;
  }

 private:
  ModuleLog &log_;
  CameraEncoder &camera_;
};

// A capturer whose named device is the module above.
class CameraCapturer : public ViECapturer {
 public:
  // The module is only stored here. A base constructor can't reach the override below, so the
  // device has to be opened by a separate Init call once the object is complete.
  CameraCapturer(ProcessThread &process, VideoCaptureModule *module)
      : ViECapturer(4099, 0, process), module_(module)
  {
  }
  using ViECapturer::Init;

 protected:
  // Ignores the name and length it is given and returns the same pointer on each call, which suits
  // one Init per capturer.
  VideoCaptureModule *CreateCaptureModule(const char *, int *, int) override
  {
    return module_;
  }

 private:
  VideoCaptureModule *module_;
};

// An owned copy of one delivery. The bytes stay comparable after the callback has returned,
// whatever then happens to the image's buffer.
struct CodedImage {
  int frameType;
  uint32_t timeStamp, width, height;
  Bytes bytes;
};

// Keeps what the capturer hands on; can hold the capture thread inside.
class CodedSink : public EncodedImageCallback {
 public:
  int32_t Encoded(EncodedImage &image, const CodecSpecificInfo *,
                  const RTPFragmentationHeader *) override
  {
    // The picture is recorded and announced before the possible wait. When WaitFor(1) succeeds
    // under a hold, the delivering thread is therefore known to be inside this call.
    std::unique_lock<std::mutex> lock(mutex_);
    images_.push_back({image.frameType, image.timeStamp, image.encodedWidth, image.encodedHeight,
                       Bytes(image.buffer, image.buffer + image.length)});
    changed_.notify_all();
    // Waiting gives up the mutex, so WaitFor, Images and Hold still work while a delivery is held.
    // With hold_ false the predicate is true at once and nothing blocks.
    changed_.wait(lock, [this] { return !hold_; });
    return 0;
  }
  int32_t TranmistRawImage(const RawImage &) override
  {
    return 0;
  }
  int32_t IsRecordNeedIDR() override
  {
    return 0;
  }
  // The count is a running total since the sink was made, not a number of new frames: after two
  // deliveries the next one is awaited with WaitFor(3). After five seconds without enough frames
  // it returns false instead of hanging the test.
  bool WaitFor(size_t count)
  {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(5),
                             [&] { return images_.size() >= count; });
  }
  std::vector<CodedImage> Images()
  {
    std::lock_guard<std::mutex> lock(mutex_);
    return images_;
  }
  void Hold(bool hold)
  {
    // hold_ changes under the mutex, so a delivery can't miss the wake-up between testing the flag
    // and going to sleep.
    std::lock_guard<std::mutex> lock(mutex_);
    hold_ = hold;
    changed_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<CodedImage> images_;
  bool hold_ = false;
};

class CameraEncoderTest : public encoder_test::EncoderTest {
 protected:
  // The old scene mode is saved in the initializer list, before the body overwrites the global. By
  // then log_ and camera_ are built as well, so the module can be given references to them.
  CameraEncoderTest() : sceneMode_(g_sceneMode)
  {
    g_sceneMode = 4;
    capturer_ = std::make_unique<CameraCapturer>(*processThread_, new CameraModule(log_, camera_));
    int cameraMode = 0;
    // EXPECT rather than ASSERT, because a fatal assertion returns from its function and can't be
    // used in a constructor.
    EXPECT_EQ(capturer_->Init(kCameraName, sizeof(kCameraName) - 1, &cameraMode, 0), 0);
  }
  ~CameraEncoderTest() override
  {
    // Has to be explicit: members are destroyed in reverse order, so sink_ would otherwise go
    // before the capturer that may still have it registered. It also keeps scene mode 4 in force
    // until the capturer is gone.
    capturer_.reset();
    g_sceneMode = sceneMode_;
  }
  // A coded frame from the camera, as its module hands it over.
  void Capture(const Bytes &bytes, int64_t renderTimeMs)
  {
    VideoFrame frame;
    ASSERT_EQ(frame.VerifyAndAllocate(static_cast<uint32_t>(bytes.size())), 0);
    memcpy(frame.Buffer(), bytes.data(), bytes.size());
    // The copy goes straight into the buffer, so the frame has to be told separately how many
    // bytes are valid.
    frame._bufferLength = static_cast<uint32_t>(bytes.size());
    frame.SetSize(1280, 720);
    // The coded image's time stamp is derived from this value: 1000 ms is expected to come out as
    // 90000, which is 90 units per millisecond.
    frame._renderTimeMs = renderTimeMs;
    log_.callback->OnIncomingCapturedFrame(7, frame, kVideoCodecH264Hardware);
  }

  // The scene mode is a global shared with other tests in the process, so the value found at the
  // start is put back at the end.
  const int8_t sceneMode_;
  ModuleLog log_;
  CameraEncoder camera_;
  std::unique_ptr<CameraCapturer> capturer_;
  CodedSink sink_;
};

// The asked list holds what this one request adds to the camera's history. An empty list means
// that the camera must not be called at all.
struct EncodeCase {
  VideoFrameType requested;
  int32_t result;
  std::vector<int> asked;
};

TEST_F(CameraEncoderTest, EncodeAsksTheCameraForKeyOrEmptyFramesOnly)
{
  // With 5 as the camera's answer, a forwarded request can be told from one the capturer turns
  // down itself with -4.
  camera_.result = 5;
  // A key request reaches the camera as kVideoFrameKey and an alt-ref request as kFrameEmpty. The
  // other four types are refused without a call.
  const EncodeCase cases[] = {
      {kKeyFrame, 5, {kVideoFrameKey}}, {kAltRefFrame, 5, {kFrameEmpty}}, {kDeltaFrame, -4, {}},
      {kGoldenFrame, -4, {}},           {kReferenceFrame, -4, {}},        {kLowRateFrame, -4, {}},
  };
  std::vector<int> asked;
  for (const EncodeCase &c : cases) {
    VideoFrameType type = c.requested;
    EXPECT_EQ(capturer_->Encode(RawImage(), nullptr, type, 0), c.result) << c.requested;
    // The camera's history is cumulative, so the expectation grows with it. After two cases it
    // holds the key and the empty frame, and the last four must leave it at those two.
    asked.insert(asked.end(), c.asked.begin(), c.asked.end());
    EXPECT_EQ(camera_.FrameTypes(), asked) << c.requested;
  }
}

TEST_F(CameraEncoderTest, SettingsRatesAndLossGoToTheCameraWithItsResult)
{
  camera_.result = 3;
  const VideoCodec codec = encoder_test::Codec(640, 360);
  EXPECT_EQ(capturer_->InitEncode(&codec, 1, 1200, 0), 3);
  // A null codec is refused before the camera is asked. The single 1200 found in PayloadSizes
  // below comes from the call before this one.
  EXPECT_EQ(capturer_->InitEncode(nullptr, 1, 1200, 0), -1);
  EXPECT_EQ(capturer_->SetRates(800, 25), 3);
  EXPECT_EQ(capturer_->SetPacketLoss(12), 3);
  EXPECT_EQ(camera_.PayloadSizes(), std::vector<uint32_t>{1200});
  EXPECT_EQ(camera_.Rates(), (std::vector<std::pair<int32_t, int32_t>>{{800, 25}}));
  EXPECT_EQ(camera_.Losses(), std::vector<uint32_t>{12});
  // These three answer 0 while the camera's result is still 3, so their return value is not the
  // camera's.
  EXPECT_EQ(capturer_->Reset(), 0);
  EXPECT_EQ(capturer_->SetCabac(1), 0);
  EXPECT_EQ(capturer_->SetNextFrameRef(2), 0);
}

TEST(CapturerWithoutCameraEncoderTest, EncoderOperationsRefuse)
{
  ProcessThread *process = ProcessThread::CreateProcessThread();
  int error = 0;
  // Made by the factory without a device name, so no camera encoder stands behind it. The refusals
  // below are the capturer's own answers.
  std::unique_ptr<ViECapturer> capturer(
      ViECapturer::CreateViECapture(4097, 1, nullptr, 0, *process, &error, 0));
  ASSERT_NE(capturer, nullptr);
  const VideoCodec codec = encoder_test::Codec(640, 360);
  VideoFrameType key = kKeyFrame;
  CodedSink sink;
  // The refusal codes are not uniform: InitEncode and SetLocalRender give -1, the other refused
  // operations -7, and Release succeeds with 0. Callers that compare codes depend on this
  // difference.
  EXPECT_EQ(capturer->InitEncode(&codec, 1, 1200, 0), -1);
  EXPECT_EQ(capturer->Encode(RawImage(), nullptr, key, 0), -7);
  EXPECT_EQ(capturer->RegisterEncodeCompleteCallback(&sink), -7);
  EXPECT_EQ(capturer->SetPacketLoss(1), -7);
  EXPECT_EQ(capturer->SetRates(500, 15), -7);
  EXPECT_EQ(capturer->Release(), 0);
  EXPECT_EQ(capturer->EncoderActive(), 0);
  EXPECT_EQ(capturer->SetLocalRender(&sink, 0), -1);
  // The capturer was built on this process thread, so it has to go before the thread is destroyed.
  capturer.reset();
  ProcessThread::DestroyProcessThread(process);
}

TEST_F(CameraEncoderTest, CodedFramesReachTheCallbackWithOneKeyRequestAfterEachRelease)
{
  ASSERT_EQ(capturer_->RegisterEncodeCompleteCallback(&sink_), 0);
  Capture(kSpsFirst, 1000);
  ASSERT_TRUE(sink_.WaitFor(1));
  // One past the 32-bit range plus 40, so the upper half has to be dropped before scaling: 40 * 90
  // gives 3600.
  Capture(kSliceFirst, 0x100000000LL + 40);
  ASSERT_TRUE(sink_.WaitFor(2));
  // Two frames but one request, made even though the first frame was itself a key frame. The
  // request follows from the registration, not from what the bytes hold.
  EXPECT_EQ(camera_.FrameTypes(), std::vector<int>{kVideoFrameKey});

  const std::vector<CodedImage> images = sink_.Images();
  EXPECT_EQ(images[0].frameType, kKeyFrame);
  EXPECT_EQ(images[0].timeStamp, 90000u);
  EXPECT_EQ(images[0].width, 1280u);
  EXPECT_EQ(images[0].height, 720u);
  EXPECT_EQ(images[0].bytes, kSpsFirst);
  EXPECT_EQ(images[1].frameType, kReferenceFrame);
  EXPECT_EQ(images[1].timeStamp, 40u * 90);  // the low 32 bits of the render time
  EXPECT_EQ(images[1].bytes, kSliceFirst);

  // Released, the capturer configures the camera with a payload size of 0
  // and keeps no callback; the next frame after a new one asks for a key.
  EXPECT_EQ(capturer_->Release(), 0);
  // The list holds just the 0 from Release, which also shows that registering and delivering did
  // not configure the camera.
  EXPECT_EQ(camera_.PayloadSizes(), std::vector<uint32_t>{0});
  ASSERT_EQ(capturer_->RegisterEncodeCompleteCallback(&sink_), 0);
  Capture(kSliceFirst, 2000);
  ASSERT_TRUE(sink_.WaitFor(3));
  Capture(kSliceFirst, 2040);
  ASSERT_TRUE(sink_.WaitFor(4));
  // Four frames and two registrations give two requests in total. The frame at 2040 adds none.
  EXPECT_EQ(camera_.FrameTypes(), (std::vector<int>{kVideoFrameKey, kVideoFrameKey}));
}

// With the capture thread held in a delivery, one frame fits in the coded
// slot and the next waits for it to be taken: none is lost.
TEST_F(CameraEncoderTest, AFrameArrivingWhileTheSlotIsFullWaitsForIt)
{
  ASSERT_EQ(capturer_->RegisterEncodeCompleteCallback(&sink_), 0);
  // Set before the first frame, so that its delivery is certain to stay inside the sink.
  sink_.Hold(true);
  const std::vector<Bytes> frames = {kSpsFirst, kSliceFirst, {0, 0, 1, 0x41, 7, 7}};
  Capture(frames[0], 10);
  ASSERT_TRUE(sink_.WaitFor(1));
  // The capture thread has already taken the first frame, so the slot is empty and this call can
  // return on the test's own thread.
  Capture(frames[1], 20);
  // The third frame needs its own thread. Called directly it would wait for the slot, and the line
  // that lets the sink go would never be reached.
  std::thread third([&] { Capture(frames[2], 30); });
  sink_.Hold(false);
  // The thread uses frames by reference and must have finished before the test goes on. Whether it
  // had begun to wait before the release makes no difference to the result.
  third.join();
  ASSERT_TRUE(sink_.WaitFor(3));
  const std::vector<CodedImage> images = sink_.Images();
  for (size_t i = 0; i < frames.size(); ++i) {
    // Comparing by index proves order as well as completeness: a replaced or overtaking frame
    // would put the wrong bytes at i.
    EXPECT_EQ(images[i].bytes, frames[i]) << i;
  }
}

TEST_F(CameraEncoderTest, BecomesTheChannelsEncoderOnlyInSceneModeFour)
{
  const VideoCodec codec = encoder_test::Codec(640, 360);
  // Registered as an ordinary frame callback first, so that the switch to camera encoding has
  // something to take off the list further down.
  ASSERT_EQ(capturer_->RegisterFrameCallback(1, encoder_.get()), 0);
  for (int8_t mode : {0, 1, 2, 3}) {
    g_sceneMode = mode;
    EXPECT_EQ(capturer_->PreEncodeToViEEncoder(codec, *encoder_, 1), -1) << int(mode);
    EXPECT_EQ(capturer_->EncoderActive(), 0);
  }
  // Four refusals have left no trace at the camera, so the scene mode is tested before anything is
  // configured.
  EXPECT_TRUE(camera_.PayloadSizes().empty());
  int view = 0;
  // The address of a local int serves as the view. It is refused here although the call itself is
  // the same one that later gets through to the camera.
  EXPECT_EQ(capturer_->SetLocalRender(&view, 0), -1);

  g_sceneMode = 4;
  ASSERT_EQ(capturer_->PreEncodeToViEEncoder(codec, *encoder_, 1), 0);
  EXPECT_EQ(capturer_->EncoderActive(), 1);
  EXPECT_TRUE(capturer_->IsFrameCallbackRegistered(encoder_.get()));
  // The encoder has left the list of frame callbacks, yet IsFrameCallbackRegistered still says
  // yes. The two queries answer different questions once the capturer encodes, and the count alone
  // does not show that a channel is attached.
  EXPECT_EQ(capturer_->NumberOfRegistersFrameCallbacks(), 0);
  // A second attempt is refused while an encoder is already attached.
  EXPECT_EQ(capturer_->PreEncodeToViEEncoder(codec, *encoder_, 1), -1);

  // Local rendering needs the capturer's own coding module, made on the way.
  camera_.result = 6;
  // Earlier steps may already have asked for frames, so the check is for one more than now rather
  // than for a fixed total.
  const size_t asked = camera_.FrameTypes().size();
  EXPECT_EQ(capturer_->SetLocalRender(&view, 0), 6);
  ASSERT_EQ(camera_.FrameTypes().size(), asked + 1);
  EXPECT_EQ(camera_.FrameTypes().back(), kVideoFrameKey);
  // Taking the view away returns 0 while the camera would still answer 6, so this path does not
  // pass on the camera's result.
  EXPECT_EQ(capturer_->SetLocalRender(nullptr, 0), 0);
  // The mode is looked at again on each call: an active capturer still refuses a view once the
  // mode has changed.
  g_sceneMode = 0;
  EXPECT_EQ(capturer_->SetLocalRender(&view, 0), -1);
  g_sceneMode = 4;
  camera_.result = 0;

  EXPECT_EQ(capturer_->DeregisterFrameCallback(nullptr), -1);
  // One deregistration both detaches the encoder and ends the active state. The null just before
  // it was refused and changed neither.
  EXPECT_EQ(capturer_->DeregisterFrameCallback(encoder_.get()), 0);
  EXPECT_EQ(capturer_->EncoderActive(), 0);
  EXPECT_FALSE(capturer_->IsFrameCallbackRegistered(encoder_.get()));
}

}  // namespace
}  // namespace lvx_engine
