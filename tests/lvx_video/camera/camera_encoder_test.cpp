// The camera's own encoder: the bit-rate rule with a steered clock, the
// encoder interface, and the H.264 stream read from the camera encoder device.
#include <stdio.h>
#include <unistd.h>

#include "camera_test_support.h"
#include "h264_pcm_picture.h"
#include "test_support.h"
#include "video_capture_android.h"

namespace {

using camera_test::FrameSink;
using camera_test::ScopedSwitches;
using corvane_test::GetStaticInt;
using corvane_test::SetStaticInt;
using lvx_engine::VideoCaptureAndroid;
using lvx_engine::VideoCaptureCapability;

const char kCamera[] = "com/corvane/videoengine/VideoCaptureAndroid";
const unsigned char kFront[] = "Camera 1, Facing front";

// A camera whose wall clock the test moves.
class ClockedCamera : public VideoCaptureAndroid {
 public:
  // The base class is constructed first, so _lastConfigTime already holds its starting value when
  // it is copied. The tests count their pauses from that moment.
  ClockedCamera() : VideoCaptureAndroid(9), builtMs(_lastConfigTime) {}
  // The real clock until a test steers it.
  int64_t NowUs() override
  {
    // The tests count in milliseconds and the camera asks for microseconds, hence the factor 1000.
    // A nowMs of 0 means not steered.
    return nowMs != 0 ? nowMs * 1000 : VideoCaptureAndroid::NowUs();
  }
  int64_t LastConfigTime() const
  {
    return _lastConfigTime;
  }
  int32_t LastBitrate() const
  {
    return _lastBitrate;
  }
  const int64_t builtMs;
  int64_t nowMs = 0;
};

// The fixture puts an ordinary file in place of the encoder device. A test writes that file first
// and then starts the camera, whose stream frames reach the sink beside the pictures from Java.
class CameraEncoderTest : public ::testing::Test {
 protected:
  void SetUp() override
  {
    ASSERT_EQ(VideoCaptureAndroid::SetAndroidObjects(corvane_test::Jvm(), nullptr), 0);
    SetStaticInt(kCamera, "rateCalls", 0);
    SetStaticInt(kCamera, "rateAnswer", 0);
    SetStaticInt(kCamera, "startAnswer", 0);
    // Only the 1280x720 capability has raw type 98, the one Java is given when StartSourceOne asks
    // for the encoder's stream.
    camera_test::SetJavaCapabilities({1280, 720, 30, 98, 640, 480, 30, 17});
    camera_ = new ClockedCamera();
    int error = 0;
    ASSERT_EQ(camera_->Init(9, kFront, &error, 0), 0);
    camera_->RegisterCaptureDataCallback(sink_);
    // The process id keeps test processes that run at the same time from sharing one file.
    snprintf(path_, sizeof(path_), "/tmp/camera_h264_%d", static_cast<int>(getpid()));
    VideoCaptureAndroid::SetH264BufferDevice(path_);
  }
  void TearDown() override
  {
    // The camera is deleted before its file is removed and before Java is released. A test may
    // have removed the file already; the failed unlink is ignored.
    delete camera_;
    unlink(path_);
    // The device path is static, so it is put back for code that runs later in the process.
    VideoCaptureAndroid::SetH264BufferDevice("/dev/h264buffer");
    EXPECT_EQ(VideoCaptureAndroid::SetAndroidObjects(nullptr, nullptr), 0);
  }

  void WriteDevice(const std::vector<uint8_t> &bytes)
  {
    FILE *file = fopen(path_, "wb");
    ASSERT_NE(file, nullptr);
    // An empty vector may have a null data pointer, so nothing is written then. The file is still
    // created, with length 0.
    if (!bytes.empty()) {
      ASSERT_EQ(fwrite(bytes.data(), 1, bytes.size(), file), bytes.size());
    }
    fclose(file);
  }

  // Starts the camera with its stream read from the device.
  int StartSourceOne()
  {
    VideoCaptureCapability request;
    request.width = 1280;
    request.height = 720;
    request.maxFPS = 30;
    request.rawType = lvx_engine::kVideoNV21;
    // This field asks for the stream from the encoder device. The raw type above is only the
    // request; Java is given 98.
    request.eCapSource = 1;
    return camera_->StartCapture(request);
  }

  // The stream frames the sink received decode, each to the hand-made picture.
  void DecodesToThePcmPicture(const std::vector<camera_test::SeenFrame> &frames)
  {
    // Without ffmpeg the check fails in CI and is skipped elsewhere. Either macro returns from
    // this helper only, so the calling test goes on.
    if (!corvane_test::ToolOnPath("ffmpeg")) {
      ASSERT_FALSE(corvane_test::RunningInCi()) << "ffmpeg is missing";
      GTEST_SKIP() << "ffmpeg is missing: the stream is not decoded";
    }
    const std::string stream = std::string(path_) + ".h264";
    const std::string decoded = std::string(path_) + ".yuv";
    FILE *file = fopen(stream.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    // Only H.264 frames are written and counted. Camera pictures in the same list would break the
    // stream.
    size_t units = 0;
    for (const camera_test::SeenFrame &frame : frames) {
      if (frame.codecType == lvx_engine::kVideoCodecH264) {
        fwrite(frame.bytes.data(), 1, frame.bytes.size(), file);
        ++units;
      }
    }
    fclose(file);
    // The stream has no container, so the input format is named. Asking for yuv420p makes each
    // decoded picture as long as the expected samples.
    const std::string command =
        "ffmpeg -v error -f h264 -i " + stream + " -f rawvideo -pix_fmt yuv420p -y " + decoded;
    ASSERT_EQ(std::system(command.c_str()), 0);
    file = fopen(decoded.c_str(), "rb");
    ASSERT_NE(file, nullptr);
    const std::vector<uint8_t> expected = camera_test::PcmSamples();
    std::vector<uint8_t> picture(expected.size());
    size_t pictures = 0;
    // The loop ends at the first read that does not fill a whole picture. Each picture must match
    // exactly, with no tolerance for coding loss.
    while (fread(picture.data(), 1, picture.size(), file) == picture.size()) {
      EXPECT_EQ(picture, expected);
      ++pictures;
    }
    fclose(file);
    // Each access unit must give one picture, so a unit the decoder drops is noticed here.
    EXPECT_EQ(pictures, units);
    unlink(stream.c_str());
    unlink(decoded.c_str());
  }

  ClockedCamera *camera_ = nullptr;
  FrameSink sink_;
  char path_[64];
};

TEST_F(CameraEncoderTest, BitRateRuleNeedsABigStepAndAPause)
{
  // A change needs more than 7500 ms since the last accepted one and a step of more than 200. So
  // 500 fails at 7500 ms, 200 fails and 201 passes at 7501 ms. From 201, a change to 300 is only
  // 99 and fails, while 0 is a step of 201 and passes. The last row has step enough but comes
  // after 100 ms.
  struct Step {
    int64_t afterMs;  // since the last accepted change (or construction)
    int32_t rate;
    bool accepted;
  } steps[] = {{7500, 500, false}, {7501, 200, false}, {7501, 201, true},
               {7501, 300, false}, {8000, 0, true},    {100, 900, false}};
  int64_t lastAccepted = camera_->builtMs;
  camera_->nowMs = lastAccepted;
  for (const Step &s : steps) {
    camera_->nowMs = lastAccepted + s.afterMs;
    const int64_t before = camera_->LastConfigTime();
    EXPECT_EQ(camera_->canConfigCameraBitrate(s.rate), s.accepted) << s.afterMs << " " << s.rate;
    if (s.accepted) {
      lastAccepted = camera_->nowMs;
      EXPECT_EQ(camera_->LastBitrate(), s.rate);
    } else {
      // A refusal must not restart the pause, or frequent requests would hold off every change.
      EXPECT_EQ(camera_->LastConfigTime(), before);
    }
  }
  // A clock behind the last change refuses.
  camera_->nowMs = lastAccepted - 10000;
  // The step of 5000 is large enough, so only the negative time difference can refuse it.
  EXPECT_FALSE(camera_->canConfigCameraBitrate(5000));
}

TEST_F(CameraEncoderTest, CameraRatesReachJavaInBitsPerSecond)
{
  // Each request comes 8000 ms after the one before, past the 7500 ms pause, so the rule does not
  // get in the way.
  camera_->nowMs = camera_->builtMs + 8000;
  EXPECT_EQ(camera_->SetCameraRates(1000, 30), 0);
  EXPECT_EQ(GetStaticInt(kCamera, "rateCalls"), 1);
  // The rate is multiplied by 1000 on its way to Java: 1000 becomes 1000000.
  EXPECT_EQ(GetStaticInt(kCamera, "lastRate"), 1000000);
  // An accepted change to 0 sends nothing.
  camera_->nowMs += 8000;
  EXPECT_EQ(camera_->SetCameraRates(0, 30), 0);
  EXPECT_EQ(GetStaticInt(kCamera, "rateCalls"), 1);
  // A Java refusal is reported.
  SetStaticInt(kCamera, "rateAnswer", 1);
  camera_->nowMs += 8000;
  EXPECT_EQ(camera_->SetCameraRates(600, 30), -1);
  {
    // Under this switch the call succeeds without reaching Java. Java would still refuse, so a
    // call would have returned -1, and the count stays at 2, from the rates 1000 and 600.
    ScopedSwitches switches(2);
    camera_->nowMs += 8000;
    EXPECT_EQ(camera_->SetCameraRates(2000, 30), 0);
  }
  EXPECT_EQ(GetStaticInt(kCamera, "rateCalls"), 2);
}

TEST_F(CameraEncoderTest, StreamFromTheEncoderDeviceReachesTheSink)
{
  lvx_engine::VideoCodec codec = {};
  codec.codecType = lvx_engine::kVideoCodecH264;
  // There is no encoder interface before the stream runs, and none again after StopCapture.
  EXPECT_EQ(camera_->GetEncodeInterface(codec), nullptr);
  // One decodable access unit per read, as the camera encoder gives them.
  const std::vector<uint8_t> unit = camera_test::PcmAccessUnit();
  WriteDevice(unit);
  ASSERT_EQ(StartSourceOne(), 0);
  EXPECT_EQ(GetStaticInt(kCamera, "lastRawType"), 98);
  lvx_engine::VideoCaptureEncodeInterface *encoder = camera_->GetEncodeInterface(codec);
  ASSERT_NE(encoder, nullptr);
  EXPECT_EQ(encoder->ConfigureEncoder(codec, 1200), 0);
  // The interface accepts H.264 and refuses another codec with -1.
  codec.codecType = lvx_engine::kVideoCodecH263;
  EXPECT_EQ(encoder->ConfigureEncoder(codec, 1200), -1);
  EXPECT_EQ(encoder->EncodeFrameType(lvx_engine::kVideoFrameKey), 0);
  EXPECT_EQ(encoder->SetPacketLoss(3), 0);

  ASSERT_TRUE(sink_.WaitFrames(6));
  EXPECT_EQ(camera_->StopCapture(), 0);
  EXPECT_EQ(camera_->GetEncodeInterface(codec), nullptr);
  // Camera pictures that came before the reader ran are NV21; the rest is the stream.
  const std::vector<camera_test::SeenFrame> frames = sink_.Frames();
  // The last frame is checked because the first ones may still be NV21 pictures from the Java
  // camera.
  const camera_test::SeenFrame &last = frames.back();
  EXPECT_EQ(last.codecType, lvx_engine::kVideoCodecH264);
  EXPECT_EQ(last.bytes, unit);
  EXPECT_EQ(last.width, 1280u);
  EXPECT_EQ(last.height, 720u);
  DecodesToThePcmPicture(frames);
}

TEST_F(CameraEncoderTest, ReadsOfTheDeviceBoundTheFrame)
{
  // A read of exactly the buffer's size is delivered whole.
  std::vector<uint8_t> full(921600);
  // The file has 1280 * 720 = 921600 bytes. A read that loses or adds a byte changes the frame's
  // length and fails the comparison below.
  for (size_t k = 0; k < full.size(); ++k) {
    full[k] = static_cast<uint8_t>(k * 31);
  }
  WriteDevice(full);
  ASSERT_EQ(StartSourceOne(), 0);
  ASSERT_TRUE(sink_.WaitFrames(3));
  camera_->StopCapture();
  EXPECT_EQ(sink_.Frames().back().bytes, full);
}

TEST_F(CameraEncoderTest, EmptyOrMissingDeviceDeliversNoStream)
{
  WriteDevice({});
  // Java pictures are slowed down to one per second, so they hardly mix into the short wait below.
  SetStaticInt(kCamera, "intervalMs", 1000);
  ASSERT_EQ(StartSourceOne(), 0);
  // The empty file can be opened, so the interface exists although no stream frame will come.
  EXPECT_NE(camera_->GetEncodeInterface(lvx_engine::VideoCodec{}), nullptr);
  // This gives the reader time to run; an empty read must not turn into an H.264 frame.
  usleep(100 * 1000);
  camera_->StopCapture();
  for (const camera_test::SeenFrame &frame : sink_.Frames()) {
    EXPECT_NE(frame.codecType, lvx_engine::kVideoCodecH264);
  }
  // Without the device the stream is not read and the preview is kept.
  unlink(path_);
  // The start still succeeds when the device cannot be opened; the null interface is the only sign
  // that no stream is read.
  ASSERT_EQ(StartSourceOne(), 0);
  EXPECT_EQ(camera_->GetEncodeInterface(lvx_engine::VideoCodec{}), nullptr);
  camera_->StopCapture();
  // SetUp does not set this interval, so it is put back here for the tests that follow.
  SetStaticInt(kCamera, "intervalMs", 20);
}

}  // namespace
