// Scene modes 1 and 2: buffers handed to onBufferReceived reach the sink
// through the pool's delivery thread.
#include <libyuv.h>

#include "camera_test_support.h"
#include "video_capture_android.h"

namespace {

using camera_test::FrameSink;
using camera_test::ScopedSwitches;
using lvx_engine::VideoCaptureAndroid;

// Feeds made-up NV21 pictures to VideoCaptureAndroid and checks what reaches the sink as I420, and
// on which thread. The fixture runs each test with 0 and with 1 in the set-top-box switch, and
// sets the switches before it creates the camera. Set-up binds the Java VM before the camera is
// constructed, and tear-down deletes the camera before unbinding it. Because pictures may be
// dropped on the way, the tests compare content rather than positions.
const unsigned char kFront[] = "Camera 1, Facing front";

std::vector<uint8_t> Nv21(int n, int width, int height)
{
  std::vector<uint8_t> bytes(width * height * 3 / 2);
  for (size_t k = 0; k < bytes.size(); ++k) {
    // The cast wraps modulo 256 and n shifts the whole pattern: picture 0 starts 0, 3, 6 and
    // picture 1 starts 41, 44, 47. As 41 is odd, the start value does not repeat for n below 256,
    // so the 200 pictures of a test stay distinct.
    bytes[k] = static_cast<uint8_t>(k * 3 + n * 41);
  }
  return bytes;
}

std::vector<uint8_t> ToI420(const std::vector<uint8_t> &nv21, int width, int height)
{
  const int ySize = width * height;
  std::vector<uint8_t> i420(nv21.size());
  // U follows the luma plane and V follows U a quarter of ySize later. For 320x240 that is 76800
  // and 96000. The offsets need even sizes.
  libyuv::NV21ToI420(nv21.data(), width, nv21.data() + ySize, width, i420.data(), width,
                     i420.data() + ySize, width / 2, i420.data() + ySize + ySize / 4, width / 2,
                     width, height);
  return i420;
}

class CameraPoolTest : public ::testing::TestWithParam<uint8_t> {
 protected:
  void SetUp() override
  {
    ASSERT_EQ(VideoCaptureAndroid::SetAndroidObjects(corvane_test::Jvm(), nullptr), 0);
    camera_test::SetJavaCapabilities({320, 240, 30, 17});
    camera_ = new VideoCaptureAndroid(11);
    int error = 0;
    ASSERT_EQ(camera_->Init(11, kFront, &error, 0), 0);
    camera_->RegisterCaptureDataCallback(sink_);
    lvx_engine::VideoCaptureCapability request;
    request.width = 320;
    request.height = 240;
    request.maxFPS = 30;
    request.rawType = lvx_engine::kVideoNV21;
    // No Java camera exists in these modes: the start fails after matching the format.
    EXPECT_EQ(camera_->StartCapture(request), -1);
  }
  void TearDown() override
  {
    delete camera_;
    EXPECT_EQ(VideoCaptureAndroid::SetAndroidObjects(nullptr, nullptr), 0);
  }

  // As members, the switches and the sink outlive TearDown, so the camera is deleted while both
  // are still in place.
  ScopedSwitches switches_{2, 0, GetParam()};
  VideoCaptureAndroid *camera_ = nullptr;
  FrameSink sink_;
};

TEST_P(CameraPoolTest, BuffersAreDeliveredByThePoolThread)
{
  // In metadata mode (set-top-box TV) flagged buffers pass straight through.
  const int flag = GetParam();
  // The capture module's rate estimate drops the first pictures: feed a stream.
  std::vector<std::vector<uint8_t>> pictures;
  for (int n = 0; n < 200 && sink_.Count() < 3; ++n) {
    // Keeps what was sent for the later comparison. Growth of the outer vector moves the inner
    // ones, so bytes already handed over keep their address.
    pictures.push_back(Nv21(n, 320, 240));
    camera_->onBufferReceived(pictures.back().data(), static_cast<int>(pictures.back().size()),
                              flag);
    usleep(10 * 1000);
  }
  ASSERT_TRUE(sink_.WaitFrames(3));
  for (const camera_test::SeenFrame &frame : sink_.Frames()) {
    bool matched = false;
    for (size_t n = 0; n < pictures.size() && !matched; ++n) {
      // A dropped picture breaks the match between frame index and n, so a frame may equal any
      // picture that was sent.
      matched = frame.bytes == ToI420(pictures[n], 320, 240);
    }
    EXPECT_TRUE(matched);
    // With flag 0 the callback must run on another thread; with flag 1 it must run inside the
    // onBufferReceived call.
    EXPECT_EQ(frame.thread == std::this_thread::get_id(), flag != 0);
  }
}

TEST_P(CameraPoolTest, OversizedAndFlaggedBuffersAreNotPooled)
{
  std::vector<uint8_t> picture = Nv21(0, 320, 240);
  camera_->onBufferReceived(picture.data(), lvx_engine::CaptureBuffer::kCapacity + 1, 0);
  camera_->onBufferReceived(picture.data(), -1, 0);
  camera_->onBufferReceived(nullptr, 100, 0);
  if (GetParam() == 0) {
    // Outside metadata mode a flagged buffer is ignored.
    camera_->onBufferReceived(picture.data(), static_cast<int>(picture.size()), 1);
  }
  // Proving that nothing arrives takes the whole 100 ms, which leaves another thread time to
  // deliver.
  EXPECT_FALSE(sink_.WaitFrames(1, std::chrono::milliseconds(100)));
}

INSTANTIATE_TEST_SUITE_P(NormalAndMetadataMode, CameraPoolTest, ::testing::Values(0, 1));

}  // namespace
