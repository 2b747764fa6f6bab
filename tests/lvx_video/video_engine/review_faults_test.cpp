// Faults found in review of the engine core's controls: each case feeds the
// input that showed the fault and checks the sound answer.
#include <gtest/gtest.h>

#include <memory>

#include "capturer_test_util.h"

namespace lvx_engine {
namespace {

using capturer_test::CapturerTest;
using capturer_test::ModuleLog;
using capturer_test::StandInModule;

// A module that only notes whether a device image reached it.
class ImageModule : public StandInModule {
 public:
  explicit ImageModule(ModuleLog &log) : StandInModule(log, "cam-1") {}
  int32_t SetDeviceImage(const VideoFrame &, int) override
  {
    ++images;
    return 0;
  }
  int images = 0;
};

class DeviceImageTest : public CapturerTest {
 protected:
  void SetUp() override
  {
    CapturerTest::SetUp();
    module_ = new ImageModule(log_);
    capturer_.reset(ViECapturer::CreateViECapture(4098, 1, *module_, *process_));
  }
  void TearDown() override
  {
    capturer_.reset();
    CapturerTest::TearDown();
  }

  ModuleLog log_;
  ImageModule *module_ = nullptr;
  std::unique_ptr<ViECapturer> capturer_;
};

// Sizes whose byte count wraps in 32 bits: a few bytes must not pass for a
// picture of that size.
TEST_F(DeviceImageTest, SizeWhoseByteCountWrapsIsRefused)
{
  const struct {
    uint32_t width, height, length;
  } cases[] = {
      {43691, 65536, 64},   // luma plus chroma is 2^32 exactly
      {1431655766, 2, 64},  // a flat strip: the count wraps to 2
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
    VideoFrame image;
    ASSERT_EQ(0, image.VerifyAndAllocate(c.length));
    image._bufferLength = c.length;
    image.SetSize(c.width, c.height);
    EXPECT_EQ(-1, capturer_->SetCaptureDeviceImage(image));
    EXPECT_EQ(0, module_->images);
  }
}

}  // namespace
}  // namespace lvx_engine
