// The Camera1 back end against the Java doubles: binding, start and stop,
// pictures from the Java camera thread, rotation, flash light, late calls.
#include <libyuv.h>

#include "camera_test_support.h"
#include "video_capture_android.h"

namespace {

using camera_test::CallStatic;
using camera_test::FrameSink;
using camera_test::ScopedSwitches;
using corvane_test::GetStaticInt;
using corvane_test::SetStaticInt;
using lvx_engine::VideoCaptureAndroid;
using lvx_engine::VideoCaptureCapability;

// JNI class names use slashes, not dots; the helpers reach the static fields of the Java doubles
// through them.
const char kCamera[] = "com/corvane/videoengine/VideoCaptureAndroid";
const char kScreen[] = "com/corvane/videoengine/ScreenCaptureImageActivity";
const char kDevInfo[] = "com/corvane/videoengine/VideoCaptureDeviceInfoAndroid";
const unsigned char kFront[] = "Camera 1, Facing front";

// NV21 picture n of the Java double, as I420 by libyuv.
std::vector<uint8_t> ExpectedI420(int n, int width, int height)
{
  // Byte k of picture n is k*7 + n*13 + (k >> 9), modulo 256, over luma and chroma alike. For n =
  // 1 and k = 512 that is 3584 + 13 + 1 = 3598, kept as 14. The formula has to stay equal to the
  // one in the Java double. The k >> 9 term changes every 512 bytes; without it the data would
  // repeat every 256 bytes, and a plane shifted by such a multiple would still match.
  const int ySize = width * height;
  std::vector<uint8_t> nv21(ySize * 3 / 2);
  for (size_t k = 0; k < nv21.size(); ++k) {
    nv21[k] = static_cast<uint8_t>((k * 7 + n * 13 + (k >> 9)) & 0xFF);
  }
  std::vector<uint8_t> i420(nv21.size());
  // NV21 keeps one interleaved chroma plane with rows of width bytes after the luma. At 320x240
  // luma fills 76800 bytes, U then starts at 76800 and V at 96000 of 115200.
  libyuv::NV21ToI420(nv21.data(), width, nv21.data() + ySize, width, i420.data(), width,
                     i420.data() + ySize, width / 2, i420.data() + ySize + ySize / 4, width / 2,
                     width, height);
  return i420;
}

VideoCaptureCapability Request(int width, int height, int fps, lvx_engine::RawVideoType type)
{
  VideoCaptureCapability cap;
  cap.width = width;
  cap.height = height;
  cap.maxFPS = fps;
  cap.rawType = type;
  return cap;
}

// SetUp binds the Java side and TearDown releases it, so a test starts bound and with the answers
// and counters listed in SetUp at zero. A test that deletes module_ itself must set it to null,
// because TearDown deletes it again.
class Camera1Test : public ::testing::Test {
 protected:
  void SetUp() override
  {
    ASSERT_EQ(VideoCaptureAndroid::SetAndroidObjects(corvane_test::Jvm(), nullptr), 0);
    // Static Java fields outlive a test in the same process, so answers and call counts left by an
    // earlier test would otherwise leak into this one.
    for (const char *field :
         {"startAnswer", "stopAnswer", "rotationAnswer", "rateAnswer", "flashAnswer", "startCalls",
          "stopCalls", "rotationCalls", "rateCalls", "flashCalls", "deleteCalls"}) {
      SetStaticInt(kCamera, field, 0);
    }
    SetStaticInt(kDevInfo, "orientationAnswer", 270);
    // Four numbers describe one capability: width, height, frame rate and raw type. The rate of 30
    // is what a request for 60 is cut down to in StartResultsAndRates.
    camera_test::SetJavaCapabilities({320, 240, 30, 17, 640, 480, 30, 17});
  }
  void TearDown() override
  {
    // The module goes before the binding it works through. The release then has to return 0, which
    // it does only while a binding exists.
    delete module_;
    EXPECT_EQ(VideoCaptureAndroid::SetAndroidObjects(nullptr, nullptr), 0);
  }

  // A camera module with its Java camera object.
  VideoCaptureAndroid *Open(int cameraMode = 0)
  {
    module_ = new VideoCaptureAndroid(7);
    int error = 0;
    // EXPECT is used because the ASSERT macros return without a value and so do not compile in a
    // function that returns a pointer.
    EXPECT_EQ(module_->Init(7, kFront, &error, cameraMode), 0);
    module_->RegisterCaptureDataCallback(sink_);
    return module_;
  }

  VideoCaptureAndroid *module_ = nullptr;
  // The module is given this sink to deliver to, so the sink must outlive it. TearDown deletes the
  // module before the fixture's members are destroyed.
  FrameSink sink_;
};

TEST_F(Camera1Test, PicturesOfTheJavaCameraArriveAsI420)
{
  VideoCaptureAndroid *camera = Open();
  EXPECT_EQ(camera_test::StaticString(kCamera, "lastDevice"), "Camera 1, Facing front");
  EXPECT_STREQ(camera->CurrentDeviceName(), "Camera 1, Facing front");
  // The request asks for I420 while the only 320x240 capability has raw type 17, so 17 is what
  // Java must be given.
  ASSERT_EQ(camera->StartCapture(Request(320, 240, 30, lvx_engine::kVideoI420)), 0);
  EXPECT_TRUE(camera->CaptureStarted());
  EXPECT_EQ(GetStaticInt(kCamera, "lastWidth"), 320);
  EXPECT_EQ(GetStaticInt(kCamera, "lastHeight"), 240);
  EXPECT_EQ(GetStaticInt(kCamera, "lastRawType"), 17);
  EXPECT_EQ(GetStaticInt(kCamera, "lastCameraMode"), 0);
  // The request is kept with its raw type as the camera delivers it.
  VideoCaptureCapability settings;
  camera->CaptureSettings(settings);
  EXPECT_EQ(settings.rawType, lvx_engine::kVideoNV21);

  // Pictures come from the Java camera thread, so the test waits for three and then stops the
  // camera before it looks at them.
  ASSERT_TRUE(sink_.WaitFrames(3));
  EXPECT_EQ(camera->StopCapture(), 0);
  EXPECT_FALSE(camera->CaptureStarted());
  for (const camera_test::SeenFrame &frame : sink_.Frames()) {
    ASSERT_EQ(frame.width, 320u);
    ASSERT_EQ(frame.height, 240u);
    bool matched = false;
    // Which picture numbers arrive is not known, so each frame is compared with candidates. The
    // number enters the pattern as n*13 modulo 256, so picture 256 equals picture 0 and 400 tries
    // cover every distinct picture.
    for (int n = 0; n < 400 && !matched; ++n) {
      matched = frame.bytes == ExpectedI420(n, 320, 240);
    }
    EXPECT_TRUE(matched);
  }
  // Deleting here, not in TearDown, lets the test count the Java delete call.
  delete module_;
  module_ = nullptr;
  EXPECT_EQ(GetStaticInt(kCamera, "deleteCalls"), 1);
}

TEST_F(Camera1Test, FactoryMakesACamera1ModuleOutsideSceneMode0)
{
  using lvx_engine::VideoCaptureModule;
  // These modules come from the factory and go back through Destroy, so module_ stays null and
  // TearDown has nothing to delete.
  camera_test::ScopedSwitches switches(1);
  int error = 0;
  VideoCaptureModule *made = VideoCaptureModule::Create(7, kFront, &error, 0);
  ASSERT_NE(made, nullptr);
  EXPECT_NE(dynamic_cast<VideoCaptureAndroid *>(made), nullptr);
  VideoCaptureModule::Destroy(made);
  // The error pointer may be null, and the camera mode may be left to its default.
  made = VideoCaptureModule::Create(7, kFront, nullptr);
  EXPECT_NE(dynamic_cast<VideoCaptureAndroid *>(made), nullptr);
  VideoCaptureModule::Destroy(made);
}

TEST_F(Camera1Test, StartResultsAndRates)
{
  // A Java answer of 0 is success, -2 becomes -3 and 5 becomes -1. The second row asks for 60
  // frames per second and Java gets 30, the most the 640x480 capability offers.
  struct Case {
    int javaAnswer;
    int requestedFps;
    int expected;
    int javaFps;
  } cases[] = {{0, 15, 0, 15}, {0, 60, 0, 30}, {-2, 30, -3, 30}, {5, 30, -1, 30}};
  VideoCaptureAndroid *camera = Open();
  for (const Case &c : cases) {
    SetStaticInt(kCamera, "startAnswer", c.javaAnswer);
    EXPECT_EQ(camera->StartCapture(Request(640, 480, c.requestedFps, lvx_engine::kVideoNV21)),
              c.expected);
    EXPECT_EQ(GetStaticInt(kCamera, "lastFps"), c.javaFps);
    EXPECT_EQ(GetStaticInt(kCamera, "lastWidth"), 640);
    // The result is not checked, since in the last two rows the start before it failed.
    camera->StopCapture();
  }
}

TEST_F(Camera1Test, JavaExceptionFailsTheStartAndLeavesJniUsable)
{
  VideoCaptureAndroid *camera = Open();
  // A pending Java exception forbids most further JNI calls on the thread, so the module has to
  // clear it. The calls that follow here, first of all the one that resets the switch, depend on
  // that.
  camera_test::SetStaticBoolean(kCamera, "throwFromStart", true);
  EXPECT_EQ(camera->StartCapture(Request(640, 480, 30, lvx_engine::kVideoNV21)), -1);
  // SetUp does not reset this switch, so it must be turned off here for the second start and for
  // later tests.
  camera_test::SetStaticBoolean(kCamera, "throwFromStart", false);
  EXPECT_FALSE(camera->CaptureStarted());
  EXPECT_EQ(camera->StartCapture(Request(640, 480, 30, lvx_engine::kVideoNV21)), 0);
  EXPECT_EQ(camera->StopCapture(), 0);
}

TEST_F(Camera1Test, LateAndBadPicturesAreRefused)
{
  VideoCaptureAndroid *camera = Open();
  // Java hands the module's address back as a plain number with each picture, which is how a
  // picture finds its module.
  const jlong context = reinterpret_cast<jlong>(camera);
  const int length = 320 * 240 * 3 / 2;
  // The camera is not started in this test, so no other picture can change the count.
  const size_t before = sink_.Count();
  // The rows are an array one byte shorter than the stated 115200, a zero length, a negative
  // length, a null context, and an address eight bytes off that belongs to no module.
  struct Case {
    int arraySize;
    int length;
    jlong context;
  } refused[] = {{length - 1, length, context},
                 {length, 0, context},
                 {length, -5, context},
                 {length, length, 0},
                 {length, length, context + 8}};
  for (const Case &c : refused) {
    CallStatic(kCamera, "deliver", "(IIIJ)V", 1, c.arraySize, c.length, c.context);
  }
  EXPECT_EQ(sink_.Count(), before);
  delete module_;
  module_ = nullptr;
  // The destroyed module's context now names nothing.
  CallStatic(kCamera, "deliver", "(IIIJ)V", 1, length, length, context);
  EXPECT_EQ(sink_.Count(), before);
}

TEST_F(Camera1Test, ScreenSourceSwapsSizeAndNeedsNoRotation)
{
  // Camera mode 401 selects the screen as source, which goes to the screen capture class instead
  // of the camera class.
  VideoCaptureAndroid *screen = Open(401);
  SetStaticInt(kScreen, "startCalls", 0);
  SetStaticInt(kScreen, "stopCalls", 0);
  ASSERT_EQ(screen->StartCapture(Request(64, 48, 20, lvx_engine::kVideoI420)), 0);
  // Width and height change places on the way to Java: a request for 64x48 arrives as 48 and 64,
  // and the frames come out 48 wide and 64 high.
  EXPECT_EQ(GetStaticInt(kScreen, "lastFirst"), 48);
  EXPECT_EQ(GetStaticInt(kScreen, "lastSecond"), 64);
  EXPECT_EQ(GetStaticInt(kScreen, "lastFps"), 20);
  EXPECT_EQ(GetStaticInt(kScreen, "startCalls"), 1);
  ASSERT_TRUE(sink_.WaitFrames(2));
  // For the screen the call succeeds without reaching Java, so the rotation count stays at 0.
  EXPECT_EQ(screen->SetCaptureRotation(lvx_engine::kCameraRotate90, 0, 0), 0);
  EXPECT_EQ(GetStaticInt(kCamera, "rotationCalls"), 0);
  EXPECT_EQ(screen->StopCapture(), 0);
  const camera_test::SeenFrame frame = sink_.Frames().front();
  EXPECT_EQ(frame.width, 48u);
  EXPECT_EQ(frame.height, 64u);
  // The sink receives I420, 48 * 64 * 3 / 2 = 4608 bytes, although the screen picture itself has
  // four bytes per pixel.
  EXPECT_EQ(frame.bytes.size(), 48u * 64 * 3 / 2);
  delete module_;
  module_ = nullptr;
  // No receiver is left behind: a late screen picture is dropped.
  const size_t before = sink_.Count();
  CallStatic(kScreen, "deliver", "(III)V", 0, 48 * 64 * 4, 48 * 64 * 4);
  EXPECT_EQ(sink_.Count(), before);
}

TEST_F(Camera1Test, RotationIsHandedToJavaOncePerValue)
{
  VideoCaptureAndroid *camera = Open();
  // The calls column is a running total: the repeated 90 leaves it at 1, and going back to 0
  // degrees counts as a new value.
  struct Step {
    lvx_engine::VideoCaptureRotation rotation;
    int calls;
    int degrees;
  } steps[] = {{lvx_engine::kCameraRotate90, 1, 90},
               {lvx_engine::kCameraRotate90, 1, 90},
               {lvx_engine::kCameraRotate180, 2, 180},
               {lvx_engine::kCameraRotate0, 3, 0}};
  for (const Step &s : steps) {
    EXPECT_EQ(camera->SetCaptureRotation(s.rotation, 0, 0), 0);
    EXPECT_EQ(GetStaticInt(kCamera, "rotationCalls"), s.calls);
    EXPECT_EQ(GetStaticInt(kCamera, "lastRotation"), s.degrees);
  }
  // A fixed layout rotates by the camera's mounting orientation.
  SetStaticInt(kDevInfo, "orientationAnswer", 90);
  // The return value is a status, not the angle. The 90 degrees that Java answers are kept in the
  // module and show up below as the rotation sent.
  EXPECT_EQ(camera->GetCameraOrientation(kFront), 0);
  camera->RotateCamera(1, 1);
  // With the fixed layout the request for 270 is replaced by the stored 90, the fourth call. The
  // request for 180 resolves to the same 90 and sends nothing, so the count stays at 4.
  EXPECT_EQ(camera->SetCaptureRotation(lvx_engine::kCameraRotate270, 0, 0), 0);
  EXPECT_EQ(GetStaticInt(kCamera, "lastRotation"), 90);
  EXPECT_EQ(camera->SetCaptureRotation(lvx_engine::kCameraRotate180, 0, 0), 0);
  EXPECT_EQ(GetStaticInt(kCamera, "rotationCalls"), 4);
  SetStaticInt(kCamera, "rotationAnswer", 1);
  // With the layout no longer fixed, 180 differs from the 90 sent last, so it reaches Java, and
  // the nonzero answer turns into -1.
  camera->RotateCamera(0, 0);
  EXPECT_EQ(camera->SetCaptureRotation(lvx_engine::kCameraRotate180, 0, 0), -1);
}

TEST_F(Camera1Test, FlashLightReportsTheJavaAnswer)
{
  VideoCaptureAndroid *camera = Open();
  EXPECT_EQ(camera->OpenFlashLight(1), 0);
  // A nonzero answer such as 3 is reported as -1, not passed through.
  SetStaticInt(kCamera, "flashAnswer", 3);
  EXPECT_EQ(camera->OpenFlashLight(0), -1);
  EXPECT_EQ(GetStaticInt(kCamera, "flashCalls"), 2);
}

TEST_F(Camera1Test, InitRefusesLongNamesAndReadsThePosition)
{
  // Open is not used because it expects Init to succeed. The same module is initialised again
  // after the refusal, so a failed Init must leave it usable.
  module_ = new VideoCaptureAndroid(3);
  const std::string longName(1024, 'x');
  int error = 0;
  EXPECT_EQ(module_->Init(3, reinterpret_cast<const unsigned char *>(longName.c_str()), &error, 0),
            -1);
  EXPECT_EQ(
      module_->Init(3, reinterpret_cast<const unsigned char *>("Camera 0, Front, x"), &error, 0),
      0);
}

TEST(Camera1Binding, ReleaseWithoutBindingFailsAndSceneModesReadThePackage)
{
  // This is a plain TEST because the fixture would already have bound the Java side, and the first
  // release must find nothing bound.
  EXPECT_EQ(VideoCaptureAndroid::SetAndroidObjects(nullptr, nullptr), -1);
  {
    ScopedSwitches switches(1);
    ASSERT_EQ(VideoCaptureAndroid::SetAndroidObjects(corvane_test::Jvm(), nullptr), 0);
    EXPECT_STREQ(VideoCaptureAndroid::_packageName, "com.corvane.demo");
    // A second binding replaces the references.
    ASSERT_EQ(VideoCaptureAndroid::SetAndroidObjects(corvane_test::Jvm(), nullptr), 0);
    EXPECT_NE(VideoCaptureAndroid::g_javaCmDevInfoObject, nullptr);
  }
  // One release is enough after two bindings, and it leaves the static class reference and the JVM
  // pointer null.
  EXPECT_EQ(VideoCaptureAndroid::SetAndroidObjects(nullptr, nullptr), 0);
  EXPECT_EQ(VideoCaptureAndroid::g_javaCmClass, nullptr);
  EXPECT_EQ(VideoCaptureAndroid::g_jvm, nullptr);
}

}  // namespace
