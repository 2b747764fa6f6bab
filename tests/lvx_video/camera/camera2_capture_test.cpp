// The Camera2 back end against the Java double: camera events, allocation and
// EGL sessions, pictures as three planes, rotation, late calls.
#include <libyuv.h>

#include "camera_test_support.h"
#include "video_capture2_android.h"

namespace {

using camera_test::CallStatic;
using camera_test::FrameSink;
using camera_test::ScopedSwitches;
using corvane_test::Env;
using corvane_test::GetStaticInt;
using corvane_test::SetStaticInt;
using lvx_engine::VideoCapture2Android;
using lvx_engine::VideoCaptureCapability;

// The slash form is what JNI's FindClass takes; this name is also passed to it directly further
// down.
const char kCamera2[] = "com/corvane/videoengine/VideoCapture2Android";
const unsigned char kFront[] = "Camera 1, Facing front";

// Picture n of the double (chroma pixel stride 2) as I420 by libyuv.
std::vector<uint8_t> ExpectedI420(int n, int width, int height)
{
  // Planes 0, 1 and 2 are Y, U and V. For n = 1, p = 2, x = 3, y = 4 the sample is 15 + 12 + 17 +
  // 120 = 164. The offset of 60 per plane makes swapped U and V show up as a mismatch. The formula
  // has to match the Java double.
  auto sample = [n](int p, int x, int y) {
    return static_cast<uint8_t>((x * 5 + y * 3 + n * 17 + p * 60) & 0xFF);
  };
  // A chroma row holds width / 2 samples two bytes apart, so it takes width bytes, and height / 2
  // such rows make width * height / 2. The bytes between the samples stay 0 and must not reach the
  // result.
  std::vector<uint8_t> y(width * height), u(width * height / 2), v(width * height / 2);
  for (int r = 0; r < height; ++r) {
    for (int c = 0; c < width; ++c) {
      y[r * width + c] = sample(0, c, r);
    }
  }
  for (int r = 0; r < height / 2; ++r) {
    for (int c = 0; c < width / 2; ++c) {
      u[r * width + 2 * c] = sample(1, c, r);
      v[r * width + 2 * c] = sample(2, c, r);
    }
  }
  const int ySize = width * height;
  std::vector<uint8_t> i420(ySize * 3 / 2);
  libyuv::Android420ToI420(y.data(), width, u.data(), width, v.data(), width, 2, i420.data(), width,
                           i420.data() + ySize, width / 2, i420.data() + ySize + ySize / 4,
                           width / 2, width, height);
  return i420;
}

jobject NewJavaObject(const char *className, const char *signature, int a = 0, int b = 0)
{
  JNIEnv *env = Env();
  jclass cls = env->FindClass(className);
  jmethodID constructor = env->GetMethodID(cls, "<init>", signature);
  // A first argument of 0 selects the constructor without arguments, so a two-int constructor
  // cannot be called with 0 as its first value.
  jobject local =
      a == 0 ? env->NewObject(cls, constructor) : env->NewObject(cls, constructor, a, b);
  // The caller gets a global reference, which stays valid across calls and threads, and has to
  // release it with DeleteGlobalRef.
  jobject global = env->NewGlobalRef(local);
  env->DeleteLocalRef(local);
  env->DeleteLocalRef(cls);
  return global;
}

// The fixture keeps a Java context, the binding and one module. Open runs Init, which needs the
// Java double to report that the camera opened, so the messages set in SetUp are part of each
// normal start.
class Camera2Test : public ::testing::Test {
 protected:
  void SetUp() override
  {
    context_ = NewJavaObject("android/content/Context", "()V");
    ASSERT_EQ(VideoCapture2Android::SetAndroidObjects(corvane_test::Jvm(), context_), 0);
    ASSERT_NE(VideoCapture2Android::g_jobject_camera2Charac, nullptr);
    // These fields are static in Java and keep their values from test to test, so they are cleared
    // here.
    for (const char *field :
         {"allocateAnswer", "sessionAnswer", "eglAnswer", "startAnswer", "destroyAnswer",
          "rotationAnswer", "allocateCalls", "sessionCalls", "eglCalls", "startCalls", "stopCalls",
          "destroyCalls", "previewRotationCalls", "encRotationCalls", "previewSurfaceCalls",
          "encSurfaceCalls"}) {
      SetStaticInt(kCamera2, field, 0);
    }
    // These are the message numbers the double sends back to the module. With openMessage at 0,
    // Init gets no open event and gives up with -1.
    SetStaticInt(kCamera2, "openMessage", 1);
    SetStaticInt(kCamera2, "readyMessage", 2);
  }
  void TearDown() override
  {
    // Teardown runs opposite to SetUp: first the module, then the binding, and last the context
    // reference that the binding was made with.
    delete module_;
    EXPECT_EQ(VideoCapture2Android::SetAndroidObjects(nullptr, nullptr), 0);
    Env()->DeleteGlobalRef(context_);
  }

  VideoCapture2Android *Open()
  {
    module_ = new VideoCapture2Android(5);
    EXPECT_EQ(module_->Init(5, kFront, nullptr), 0);
    module_->RegisterCaptureDataCallback(sink_);
    return module_;
  }

  static VideoCaptureCapability Request(int width, int height)
  {
    VideoCaptureCapability cap;
    cap.width = width;
    cap.height = height;
    cap.maxFPS = 30;
    return cap;
  }

  // As a member it is constructed before SetUp and destroyed after TearDown, so the switches hold
  // for the whole life of the module.
  ScopedSwitches switches_{2, 1};
  jobject context_ = nullptr;
  VideoCapture2Android *module_ = nullptr;
  FrameSink sink_;
};

TEST_F(Camera2Test, PlanesOfTheJavaCameraArriveAsI420)
{
  VideoCapture2Android *camera = Open();
  // The Java camera is allocated by Init, before any start. Its id, 1, is the number in the device
  // name.
  EXPECT_EQ(GetStaticInt(kCamera2, "allocateCalls"), 1);
  EXPECT_EQ(GetStaticInt(kCamera2, "lastCameraId"), 1);
  // Java gets this fixed text as the name, not the device name given to Init.
  EXPECT_EQ(camera_test::StaticString(kCamera2, "lastName"), "haha");
  ASSERT_EQ(camera->StartCapture(Request(320, 240)), 0);
  EXPECT_TRUE(camera->CaptureStarted());
  EXPECT_EQ(GetStaticInt(kCamera2, "sessionCalls"), 1);
  ASSERT_TRUE(sink_.WaitFrames(3));
  EXPECT_EQ(camera->StopCapture(), 0);
  // Over one start and one stop, Java's stop is called twice.
  EXPECT_EQ(GetStaticInt(kCamera2, "stopCalls"), 2);
  EXPECT_FALSE(camera->CaptureStarted());
  for (const camera_test::SeenFrame &frame : sink_.Frames()) {
    ASSERT_EQ(frame.width, 320u);
    bool matched = false;
    // The picture number is unknown, so candidates are tried. It enters the samples as n*17 modulo
    // 256, which repeats after 256 pictures, so 400 tries cover them all.
    for (int n = 0; n < 400 && !matched; ++n) {
      matched = frame.bytes == ExpectedI420(n, 320, 240);
    }
    EXPECT_TRUE(matched);
  }
  delete module_;
  module_ = nullptr;
  EXPECT_EQ(GetStaticInt(kCamera2, "destroyCalls"), 1);
}

TEST_F(Camera2Test, InitWithoutCamera2ModeMakesNoJavaCamera)
{
  // This local object takes over from the fixture's switches and sets the second one to 0. Init
  // then still returns 0 but allocates nothing, and the failure appears only at StartCapture.
  ScopedSwitches switches(2, 0);
  module_ = new VideoCapture2Android(5);
  EXPECT_EQ(module_->Init(5, kFront, nullptr), 0);
  EXPECT_EQ(GetStaticInt(kCamera2, "allocateCalls"), 0);
  // Nothing to start without the Java camera.
  EXPECT_EQ(module_->StartCapture(Request(320, 240)), -1);
}

TEST_F(Camera2Test, CameraEventsWakeInitOrLetItTimeOut)
{
  module_ = new VideoCapture2Android(5);
  // A message number the module does not know is answered with -1.
  EXPECT_EQ(module_->MessageReceive(3), -1);
  // Without the open message Init can only wait until its time runs out.
  SetStaticInt(kCamera2, "openMessage", 0);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(module_->Init(5, kFront, nullptr), -1);
  // The bound proves that Init really waited and did not fail at once. A steady clock is used
  // because changes to the system time do not affect it.
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1900));
  delete module_;
  module_ = nullptr;
  // Here the allocation itself is refused, and Init must return -1 as well. A fresh module is
  // used, as the first one was deleted after its failed Init.
  SetStaticInt(kCamera2, "allocateAnswer", 4);
  module_ = new VideoCapture2Android(5);
  EXPECT_EQ(module_->Init(5, kFront, nullptr), -1);
}

TEST_F(Camera2Test, PreviewSurfaceSelectsTheEglSession)
{
  VideoCapture2Android *camera = Open();
  // The preview surface decides the session type: with one set, StartCapture makes the EGL session
  // and leaves the plain one alone.
  jobject surface = NewJavaObject("android/view/Surface", "(II)V", 1080, 1920);
  EXPECT_EQ(camera->SetCapturePreview(surface), 0);
  EXPECT_EQ(GetStaticInt(kCamera2, "previewSurfaceCalls"), 1);
  EXPECT_EQ(GetStaticInt(kCamera2, "lastSurfaceWidth"), 1080);
  EXPECT_EQ(GetStaticInt(kCamera2, "lastSurfaceHeight"), 1920);
  Env()->DeleteGlobalRef(surface);  // the module keeps its own reference
  ASSERT_EQ(camera->StartCapture(Request(640, 360)), 0);
  EXPECT_EQ(GetStaticInt(kCamera2, "eglCalls"), 1);
  EXPECT_EQ(GetStaticInt(kCamera2, "sessionCalls"), 0);
  camera->StopCapture();
  // A null surface is still passed on to Java as an encoder surface call.
  EXPECT_EQ(camera->UpdateSurface(nullptr), 0);
  EXPECT_EQ(GetStaticInt(kCamera2, "encSurfaceCalls"), 1);
}

TEST_F(Camera2Test, RotationBeforeAndAfterEncoding)
{
  VideoCapture2Android *camera = Open();
  // The before and after columns are the turns made before and after encoding. In each row they
  // add up to the requested rotation modulo 360: 90 + 270 = 360 for a request of 0, and 90 + 90
  // for 180. With CVO off the whole turn is made before encoding.
  struct Case {
    int cvo;
    lvx_engine::VideoCaptureRotation rotation;
    int before, after;
  } cases[] = {
      {1, lvx_engine::kCameraRotate0, 90, 270},  {1, lvx_engine::kCameraRotate90, 90, 0},
      {1, lvx_engine::kCameraRotate180, 90, 90}, {1, lvx_engine::kCameraRotate270, 270, 0},
      {0, lvx_engine::kCameraRotate0, 0, 0},     {0, lvx_engine::kCameraRotate180, 180, 0}};
  for (const Case &c : cases) {
    camera->EnableCVO(c.cvo);
    EXPECT_EQ(camera->SetCaptureRotation(c.rotation, 0, 0), 0);
    EXPECT_EQ(GetStaticInt(kCamera2, "lastBeforeEnc"), c.before) << c.rotation;
    EXPECT_EQ(GetStaticInt(kCamera2, "lastAfterEnc"), c.after) << c.rotation;
    // The rotation constants step by 5 per quarter turn, so dividing by 5 and multiplying by 90
    // gives degrees: 10 becomes 180.
    EXPECT_EQ(GetStaticInt(kCamera2, "lastPreviewRotation"), c.rotation / 5 * 90);
  }
  // With the fixed layout only the first rotation turns the preview.
  camera->RotateCamera(1, 0);
  // The count is taken here because the cases above have already turned the preview. Of the two
  // requests that follow, one reaches it, and it ends at 270, not at 90 or 180.
  const int calls = GetStaticInt(kCamera2, "previewRotationCalls");
  camera->SetCaptureRotation(lvx_engine::kCameraRotate90, 0, 0);
  camera->SetCaptureRotation(lvx_engine::kCameraRotate180, 0, 0);
  EXPECT_EQ(GetStaticInt(kCamera2, "previewRotationCalls"), calls + 1);
  EXPECT_EQ(GetStaticInt(kCamera2, "lastPreviewRotation"), 270);
  EXPECT_EQ(camera->OpenFlashLight(1), 0);
}

TEST_F(Camera2Test, LateAndBadJavaCallsDoNothing)
{
  VideoCapture2Android *camera = Open();
  const jlong context = reinterpret_cast<jlong>(camera);
  // The sink now answers that frames should be dropped, and askDrop must carry that answer back to
  // Java even before capture starts.
  sink_.dropAnswer = 1;
  JNIEnv *env = Env();
  jclass cls = env->FindClass(kCamera2);
  jmethodID askDrop = env->GetStaticMethodID(cls, "askDrop", "(JII)Z");
  EXPECT_TRUE(env->CallStaticBooleanMethod(cls, askDrop, context, 320, 240));
  ASSERT_EQ(camera->StartCapture(Request(320, 240)), 0);
  camera->StopCapture();
  // Pictures larger than the frame buffer are refused.
  const size_t before = sink_.Count();
  CallStatic(kCamera2, "deliver", "(IIIJ)V", 0, 2000, 1500, context);
  EXPECT_EQ(sink_.Count(), before);
  delete module_;
  module_ = nullptr;
  // The address in context belongs to no module any more. A picture, a message and a drop question
  // must all be ignored. The last returns false although the sink would still answer 1, so the
  // sink is not asked.
  CallStatic(kCamera2, "deliver", "(IIIJ)V", 0, 320, 240, context);
  CallStatic(kCamera2, "message", "(IJ)V", 1, context);
  EXPECT_FALSE(env->CallStaticBooleanMethod(cls, askDrop, context, 320, 240));
  EXPECT_EQ(sink_.Count(), before);
  env->DeleteLocalRef(cls);
}

}  // namespace
