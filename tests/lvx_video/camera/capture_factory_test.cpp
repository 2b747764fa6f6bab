// The capture factory's camera choice and the SDK gate of its Java binding.
#include "camera_test_support.h"
#include "corvane_platform.h"
#include "video_capture2_android.h"
#include "video_capture_android.h"

namespace {

using corvane_test::Env;
using lvx_engine::VideoCapture2Android;
using lvx_engine::VideoCaptureAndroid;
using lvx_engine::VideoCaptureModule;

// Checks that the SDK property decides whether the Camera2 back end gets bound, and that the last
// argument of Create decides which class is built. Bind sets the property before it binds the Java
// objects, because the binding depends on it. The static g_jvm pointers show which back ends are
// bound; they outlive a test, so Unbind has to clear them before the next case.
const unsigned char kFront[] = "Camera 1, Facing front";

class CaptureFactoryTest : public ::testing::Test {
 protected:
  void SetUp() override
  {
    context_ = corvane_test::NewContext();
    ASSERT_NE(context_, nullptr);
  }
  void TearDown() override
  {
    // The module goes before the Java binding it was created under. In the SDK test module_ is
    // still null here.
    VideoCaptureModule::Destroy(module_);
    Unbind();
    CorvanePlatform_SetProperty("ro.build.version.sdk", nullptr);
    Env()->DeleteGlobalRef(context_);
  }

  void Bind(const char *sdk)
  {
    CorvanePlatform_SetProperty("ro.build.version.sdk", sdk);
    ASSERT_EQ(VideoCaptureModule::SetAndroidObjects(corvane_test::Jvm(), context_), 0);
  }

  static void Unbind()
  {
    // Unbinds just what is bound, so the method can be repeated: the SDK test calls it in its loop
    // and TearDown calls it once more.
    if (VideoCapture2Android::g_jvm != nullptr) {
      EXPECT_EQ(VideoCapture2Android::SetAndroidObjects(nullptr, nullptr), 0);
    }
    if (VideoCaptureAndroid::g_jvm != nullptr) {
      EXPECT_EQ(VideoCaptureAndroid::SetAndroidObjects(nullptr, nullptr), 0);
    }
  }

  camera_test::ScopedSwitches switches_{1};
  jobject context_ = nullptr;
  VideoCaptureModule *module_ = nullptr;
};

TEST_F(CaptureFactoryTest, Camera2IsBoundFromSdk26On)
{
  struct Case {
    const char *sdk;
    bool camera2;
  };
  // 25 and 26 lie on either side of the limit, and 30 shows that later levels stay above it.
  for (Case c : {Case{"25", false}, Case{"26", true}, Case{"30", true}, Case{"", false}}) {
    SCOPED_TRACE(c.sdk);
    Bind(c.sdk);
    EXPECT_NE(VideoCaptureAndroid::g_jvm, nullptr);
    EXPECT_EQ(VideoCapture2Android::g_jvm != nullptr, c.camera2);
    Unbind();
  }
}

TEST_F(CaptureFactoryTest, CameraModeChoosesTheBackEnd)
{
  Bind("26");
  int errorCode = 0;
  module_ = VideoCaptureModule::Create(1, kFront, &errorCode, 201);
  ASSERT_NE(module_, nullptr);
  EXPECT_NE(dynamic_cast<VideoCapture2Android *>(module_), nullptr);
  // Frees the first module before the pointer is reused; the second one is left to TearDown.
  VideoCaptureModule::Destroy(module_);
  module_ = VideoCaptureModule::Create(1, kFront, &errorCode, 0);
  ASSERT_NE(module_, nullptr);
  EXPECT_NE(dynamic_cast<VideoCaptureAndroid *>(module_), nullptr);
}

}  // namespace
