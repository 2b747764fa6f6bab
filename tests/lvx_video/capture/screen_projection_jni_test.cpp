// The screen projection against the Java double of QuenraCaptureScreen on a
// real Java VM: the factory, the projection calls, pictures delivered by the
// double's own thread, and late or malformed calls of the natives.
#include <libyuv.h>

#include <string>
#include <vector>

#include "capture_test_support.h"
#include "corvane_platform.h"
#include "jni_test_support.h"
#include "lvx_v_globals.h"
#include "screen_projection_quenra.h"
#include "trace_sink.h"

namespace {

using namespace capture_test;
using corvane_test::GetStaticInt;
using corvane_test::SetStaticInt;
using lvx_engine::ScreenProjectionQuenra;
using lvx_engine::VideoCaptureModule;

constexpr char kScreen[] = "com/corvane/videoengine/QuenraCaptureScreen";

// The double's picture n, computed the same way in C++.
std::vector<uint8_t> Rgba(int n, int width, int height)
{
  std::vector<uint8_t> bytes(static_cast<size_t>(width) * height * 4);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      for (int c = 0; c < 4; ++c) {
        bytes[(y * width + x) * 4 + c] =
            static_cast<uint8_t>(c == 3 ? 255 : (x * 3 + y * 7 + n * 11 + c * 50) & 0xFF);
      }
    }
  }
  return bytes;
}

// Builds the expected picture with libyuv itself, whose ABGR means the bytes R, G, B, A in memory.
// The planes lie end to end without padding: for 48 x 64, Y takes 3072 bytes, U starts at 3072, V
// at 3840, and the whole is 4608. Width and height must be even, because the chroma planes are
// halved both ways.
std::vector<uint8_t> LibyuvI420(const std::vector<uint8_t> &rgba, int w, int h)
{
  std::vector<uint8_t> out(w * h * 3 / 2);
  libyuv::ABGRToI420(rgba.data(), w * 4, out.data(), w, out.data() + w * h, w / 2,
                     out.data() + w * h * 5 / 4, w / 2, w, h);
  return out;
}

// Binds the Java objects before each test and releases them after it. The fixture owns module_: a
// test that destroys it early must set it to null, or TearDown would destroy it a second time.
class ScreenProjectionTest : public lvx_test::TracedTest {
 protected:
  void SetUp() override
  {
    TracedTest::SetUp();
    ASSERT_NE(corvane_test::Jvm(), nullptr);
    CorvanePlatform_SetProperty("ro.build.version.sdk", "29");
    CorvanePlatform_SetProperty("ro.board.platform", "kona");
    // These are static fields of a Java class, so they outlive a test. Without the reset, call
    // counts and failure answers would carry over into the next test on the same VM.
    for (const char *field :
         {"initAnswer", "startAnswer", "stopAnswer", "eglAnswer", "rowPadding", "constructed",
          "startCalls", "stopCalls", "releaseCalls", "eglCalls"}) {
      SetStaticInt(kScreen, field, 0);
    }
    SetStaticInt(kScreen, "pixelStride", 4);
    SetStaticInt(kScreen, "intervalMs", 20);
    SetStaticBoolean(kScreen, "throwFromStart", false);
    SetStaticBoolean(kScreen, "autoDeliver", true);
    context_ = NewGlobalObject("android/content/Context");
    ASSERT_EQ(ScreenProjectionQuenra::SetJavaObjects(corvane_test::Jvm(), context_), 0);
  }
  void TearDown() override
  {
    // The order mirrors SetUp backwards: the module goes while the Java binding still stands, and
    // the context's global reference is deleted only after the binding is released.
    VideoCaptureModule::Destroy(module_);
    EXPECT_EQ(ScreenProjectionQuenra::SetJavaObjects(nullptr, nullptr), 0);
    corvane_test::Env()->DeleteGlobalRef(context_);
    CorvanePlatform_ClearProperties();
    g_sceneMode = 0;
    TracedTest::TearDown();
  }
  ScreenProjectionQuenra *CreateScreen()
  {
    // Overwrites module_ without destroying the former one, so a test that calls this repeatedly
    // destroys the module in between. The cast relies on scene mode 0, which the fixture keeps; a
    // failed creation comes back as null.
    module_ = VideoCaptureModule::Create(1, nullptr, nullptr, 0);
    return static_cast<ScreenProjectionQuenra *>(module_);
  }
  VideoCaptureCapability Request(int w, int h)
  {
    VideoCaptureCapability c;
    c.width = w;
    c.height = h;
    c.maxFPS = 30;
    return c;
  }
  int Records(const std::string &needle)
  {
    // Flushing first brings records still on their way into the sink before they are counted.
    Flush();
    return sink_.Count(needle, 1);
  }
  // The native provideScreenFrame of the newest Java object, called directly.
  void CallScreenNative(jobject buffer, int w, int h, int pixelStride, int rowStride, jlong ctx)
  {
    JNIEnv *env = corvane_test::Env();
    jclass cls = env->FindClass(kScreen);
    jfieldID newest =
        env->GetStaticFieldID(cls, "newest", "Lcom/corvane/videoengine/QuenraCaptureScreen;");
    jobject object = env->GetStaticObjectField(cls, newest);
    jmethodID native =
        env->GetMethodID(cls, "provideScreenFrame", "(IILjava/nio/ByteBuffer;IIJI)V");
    env->CallVoidMethod(object, native, w, h, buffer, pixelStride, rowStride, ctx, 0);
    EXPECT_FALSE(env->ExceptionCheck());
    env->DeleteLocalRef(object);
    env->DeleteLocalRef(cls);
  }

  jobject context_ = nullptr;
  VideoCaptureModule *module_ = nullptr;
};

TEST_F(ScreenProjectionTest, FactoryChoosesByTheSceneMode)
{
  g_sceneMode = 3;
  EXPECT_EQ(VideoCaptureModule::Create(1, nullptr, nullptr, 0), nullptr);
  // Other scene modes make camera modules; with no camera classes bound their
  // Init fails and no module is left behind.
  g_sceneMode = 1;
  EXPECT_EQ(VideoCaptureModule::Create(1, nullptr, nullptr, 201), nullptr);
  EXPECT_EQ(VideoCaptureModule::Create(1, nullptr, nullptr, 0), nullptr);
  EXPECT_EQ(VideoCaptureModule::Create(1, nullptr, nullptr), nullptr);
  // None of the attempts so far built the Java screen object, so the nulls did not come from a
  // screen module that failed later.
  EXPECT_EQ(GetStaticInt(kScreen, "constructed"), 0);
  g_sceneMode = 0;
  module_ = VideoCaptureModule::Create(1, nullptr, nullptr, 201);  // camera mode ignored
  ASSERT_NE(module_, nullptr);
  EXPECT_EQ(GetStaticInt(kScreen, "constructed"), 1);
}

TEST_F(ScreenProjectionTest, TextureDeliveryDependsOnTheBoard)
{
  struct Case {
    const char *board;
    int texture;
  };
  // The board name in capitals gives the same answer as the lower-case one of SetUp: pictures in
  // memory, not textures. Only sdm845 in this list gets textures, and with them a special source
  // module.
  for (Case c : {Case{"KONA", 0}, Case{"msmnile", 0}, Case{"sdm845", 1}}) {
    SCOPED_TRACE(c.board);
    // Set before the module is created, because the choice is already visible in the Java object
    // before any capture starts.
    CorvanePlatform_SetProperty("ro.board.platform", c.board);
    ScreenProjectionQuenra *screen = CreateScreen();
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(GetStaticInt(kScreen, "deliverTexture"), c.texture);
    EXPECT_EQ(screen->GetSpecialSourceModule() != nullptr, c.texture == 1);
    if (c.texture == 1) {
      EXPECT_EQ(screen->GetSpecialSourceModule()->GetSourceType(), 1);
    }
    VideoCaptureModule::Destroy(module_);
    module_ = nullptr;
    EXPECT_EQ(GetStaticInt(kScreen, "releaseCalls"), 1);
    // Back to zero so that the next board's check counts its own release alone.
    SetStaticInt(kScreen, "releaseCalls", 0);
  }
}

TEST_F(ScreenProjectionTest, InitFailureLeavesNoModule)
{
  SetStaticInt(kScreen, "initAnswer", 3);
  EXPECT_EQ(CreateScreen(), nullptr);
  CorvanePlatform_SetProperty("ro.build.version.sdk", "20");
  SetStaticInt(kScreen, "initAnswer", 0);
  EXPECT_EQ(CreateScreen(), nullptr);
  // Only the first attempt got as far as the Java object. With SDK level 20 the second was refused
  // before constructing one, although initAnswer would have let it succeed.
  EXPECT_EQ(GetStaticInt(kScreen, "constructed"), 1);
}

TEST_F(ScreenProjectionTest, StartRequestsAPortraitProjection)
{
  SetStaticBoolean(kScreen, "autoDeliver", false);
  ScreenProjectionQuenra *screen = CreateScreen();
  ASSERT_NE(screen, nullptr);
  struct Case {
    int w, h, javaW, javaH, unaligned;
  };
  // The shorter side becomes the width: 1280 x 720 is asked of Java as 720 x 1280. In the second
  // case 1366 is also rounded up to 1368 and the unaligned flag is set. The third is portrait
  // already, so only 1279 changes, to 1280.
  for (Case c : {Case{1280, 720, 720, 1280, 0}, Case{1366, 768, 768, 1368, 1},
                 Case{720, 1279, 720, 1280, 1}}) {
    // The second and third rounds start again without a stop, which must succeed and take over the
    // new size.
    ASSERT_EQ(screen->StartCapture(Request(c.w, c.h)), 0);
    EXPECT_TRUE(screen->CaptureStarted());
    EXPECT_EQ(GetStaticInt(kScreen, "lastWidth"), c.javaW);
    EXPECT_EQ(GetStaticInt(kScreen, "lastHeight"), c.javaH);
    EXPECT_EQ(GetStaticInt(kScreen, "lastUnaligned"), c.unaligned);
    EXPECT_EQ(screen->CurrentDeviceCfgCap()->rawType, 15);
  }
  EXPECT_EQ(screen->StopCapture(), 0);
  EXPECT_EQ(screen->StopCapture(), 0);
  // Three starts and two stops make a single Java stop: restarting does not stop the Java side,
  // and stopping an idle capture succeeds without calling it.
  EXPECT_EQ(GetStaticInt(kScreen, "stopCalls"), 1);
}

TEST_F(ScreenProjectionTest, JavaFailuresAreReportedAsFailures)
{
  SetStaticBoolean(kScreen, "autoDeliver", false);
  ScreenProjectionQuenra *screen = CreateScreen();
  ASSERT_NE(screen, nullptr);
  SetStaticInt(kScreen, "startAnswer", -5);
  // Java's own code, -5, is not passed on; the caller sees -1.
  EXPECT_EQ(screen->StartCapture(Request(640, 480)), -1);
  EXPECT_FALSE(screen->CaptureStarted());
  SetStaticInt(kScreen, "startAnswer", 0);
  SetStaticBoolean(kScreen, "throwFromStart", true);
  EXPECT_EQ(screen->StartCapture(Request(640, 480)), -1);
  // The exception must be cleared on the native side, since most JNI calls are not allowed while
  // one is pending.
  EXPECT_FALSE(corvane_test::Env()->ExceptionCheck());
  SetStaticBoolean(kScreen, "throwFromStart", false);
  ASSERT_EQ(screen->StartCapture(Request(640, 480)), 0);
  SetStaticInt(kScreen, "stopAnswer", 2);
  EXPECT_EQ(screen->StopCapture(), -1);
  // A failed Java stop is reported, yet the capture counts as stopped.
  EXPECT_FALSE(screen->CaptureStarted());
  CorvanePlatform_SetProperty("ro.build.version.sdk", "20");
  // The SDK level drops after the module was created, so an unchanged call count shows that
  // StartCapture checks the level itself and returns before reaching Java.
  const int calls = GetStaticInt(kScreen, "startCalls");
  EXPECT_EQ(screen->StartCapture(Request(640, 480)), -1);
  EXPECT_EQ(GetStaticInt(kScreen, "startCalls"), calls);
}

TEST_F(ScreenProjectionTest, ProjectedPicturesArriveAsI420)
{
  // The expected picture is the same tight 48 x 64 one for both values, so padding at the end of
  // rows must not leak into the planes.
  for (int padding : {0, 64}) {
    SCOPED_TRACE(padding);
    SetStaticInt(kScreen, "rowPadding", padding);
    ScreenProjectionQuenra *screen = CreateScreen();
    ASSERT_NE(screen, nullptr);
    RecordingDataSink sink(screen);
    screen->RegisterCaptureDataCallback(sink);
    ASSERT_EQ(screen->StartCapture(Request(64, 48)), 0);  // a 48 x 64 projection
    ASSERT_TRUE(sink.WaitForFrames(4));
    // Stopped before the frames are read, so that the double is no longer projecting while they
    // are compared.
    EXPECT_EQ(screen->StopCapture(), 0);
    for (const DeliveredFrame &f : sink.Frames()) {
      EXPECT_EQ(f.codecType, lvx_engine::kVideoCodecUnknown);
      ASSERT_EQ(f.width, 48u);
      ASSERT_EQ(f.height, 64u);
      // extraValue carries the number of the double's picture, so each frame is compared with its
      // own source even when pictures in between were dropped.
      EXPECT_EQ(f.bytes, LibyuvI420(Rgba(f.extraValue, 48, 64), 48, 64)) << f.extraValue;
    }
    VideoCaptureModule::Destroy(module_);
    module_ = nullptr;
  }
}

TEST_F(ScreenProjectionTest, TexturesArriveAsFourBytesOfMetadata)
{
  CorvanePlatform_SetProperty("ro.board.platform", "sdm845");
  ScreenProjectionQuenra *screen = CreateScreen();
  ASSERT_NE(screen, nullptr);
  RecordingDataSink sink(screen);
  screen->RegisterCaptureDataCallback(sink);
  ASSERT_EQ(screen->StartCapture(Request(1280, 720)), 0);
  ASSERT_TRUE(sink.WaitForFrames(2));
  screen->StopCapture();
  // The payload is the texture's number, not pixels, copied out with memcpy because the byte
  // vector promises no int32_t access. The time stamp runs at 90 ticks per millisecond, so 20 ms
  // gives 1800.
  for (const DeliveredFrame &f : sink.Frames()) {
    ASSERT_EQ(f.bytes.size(), 4u);
    int32_t texture = 0;
    memcpy(&texture, f.bytes.data(), 4);
    EXPECT_GE(texture, 1000);
    EXPECT_EQ(f.bMetaData, 1);
    EXPECT_EQ(f.width, 720u);
    EXPECT_EQ(f.timeStamp, f.renderTimeMs * 90);
  }
  EXPECT_EQ(screen->CurrentDeviceCfgCap()->rawType, 15);
  jobject client = NewGlobalObject("com/corvane/videoengine/EglFrameCallback");
  SetStaticInt(kScreen, "eglAnswer", 9);
  // Unlike the start and stop answers, Java's value reaches the caller unchanged.
  EXPECT_EQ(screen->GetSpecialSourceModule()->RegSpecialEncoder(client), 9);
  EXPECT_EQ(GetStaticInt(kScreen, "eglCalls"), 1);
  corvane_test::Env()->DeleteGlobalRef(client);
}

TEST_F(ScreenProjectionTest, MalformedPicturesAreRefused)
{
  // With the double's own delivery off, the sink can receive only the pictures handed in below,
  // which gives the check for an empty sink its meaning.
  SetStaticBoolean(kScreen, "autoDeliver", false);
  ScreenProjectionQuenra *screen = CreateScreen();
  ASSERT_NE(screen, nullptr);
  RecordingDataSink sink(screen);
  screen->RegisterCaptureDataCallback(sink);
  ASSERT_EQ(screen->StartCapture(Request(64, 48)), 0);
  // A tight 16 x 16 picture has rows of 64 bytes and 1024 bytes in all. Each call below spoils one
  // property of it: one byte missing, a row of 60, a negative width, a zero pixel stride or no
  // data.
  std::vector<uint8_t> rgba = Rgba(1, 16, 16);
  // Refused before the picture reaches the frame path.
  EXPECT_EQ(screen->ScreenCapIncomingFrame(16, 16, rgba.data(), 16 * 16 * 4 - 1, 4, 64, 0), -1);
  EXPECT_EQ(screen->ScreenCapIncomingFrame(16, 16, rgba.data(), 16 * 16 * 4, 4, 60, 0), -1);
  EXPECT_EQ(screen->ScreenCapIncomingFrame(-16, 16, rgba.data(), 16 * 16 * 4, 4, 64, 0), -1);
  EXPECT_EQ(screen->ScreenCapIncomingFrame(16, 16, rgba.data(), 16 * 16 * 4, 0, 64, 0), -1);
  EXPECT_EQ(screen->ScreenCapIncomingFrame(16, 16, nullptr, 16 * 16 * 4, 4, 64, 0), -1);
  // The stride fits the width, but 65536 rows of 262144 bytes make 2 to the power of 34, which is
  // 0 in 32 bits. A size check in 32-bit arithmetic would let it pass.
  EXPECT_EQ(screen->ScreenCapIncomingFrame(65536, 65536, rgba.data(), 16 * 16 * 4, 4, 262144, 0),
            -1);
  EXPECT_EQ(screen->IncomingTextureFrame(5, -720, 1280, 0), -1);
  // Three bytes per pixel do not make an RGBA picture.
  EXPECT_EQ(screen->ScreenCapIncomingFrame(16, 16, rgba.data(), 16 * 16 * 4, 3, 48, 0), -1);
  // Through the native: a short direct buffer, and a heap buffer.
  JNIEnv *env = corvane_test::Env();
  // The capacity is 960 bytes, one row short of the 1024 needed, and it is all the native can
  // learn about the memory behind the buffer.
  jobject shortBuffer = env->NewDirectByteBuffer(rgba.data(), 16 * 16 * 4 - 64);
  CallScreenNative(shortBuffer, 16, 16, 4, 64, reinterpret_cast<jlong>(screen));
  jclass byteBuffer = env->FindClass("java/nio/ByteBuffer");
  // A buffer from allocate lives on the Java heap, so JNI has no direct address for it.
  jobject heap = env->CallStaticObjectMethod(
      byteBuffer, env->GetStaticMethodID(byteBuffer, "allocate", "(I)Ljava/nio/ByteBuffer;"),
      16 * 16 * 4);
  CallScreenNative(heap, 16, 16, 4, 64, reinterpret_cast<jlong>(screen));
  CallScreenNative(nullptr, 16, 16, 4, 64, reinterpret_cast<jlong>(screen));
  EXPECT_TRUE(sink.Frames().empty());
  // The same picture, well formed, is taken (once the rate decimator's
  // start-up pictures, which it always drops, are behind).
  jobject whole = env->NewDirectByteBuffer(rgba.data(), static_cast<jlong>(rgba.size()));
  for (int i = 0; i < 4; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    CallScreenNative(whole, 16, 16, 4, 64, reinterpret_cast<jlong>(screen));
  }
  ASSERT_FALSE(sink.Frames().empty());
  // All four deliveries carry the same bytes, so the first frame kept can be compared without
  // knowing how many were dropped.
  EXPECT_EQ(sink.Frames()[0].bytes, LibyuvI420(rgba, 16, 16));
  for (jobject ref : {shortBuffer, heap, whole, static_cast<jobject>(byteBuffer)}) {
    env->DeleteLocalRef(ref);
  }
}

TEST_F(ScreenProjectionTest, LateCallsWithAnOldContextDoNothing)
{
  SetStaticBoolean(kScreen, "autoDeliver", false);
  ScreenProjectionQuenra *screen = CreateScreen();
  ASSERT_NE(screen, nullptr);
  ASSERT_EQ(screen->StartCapture(Request(64, 48)), 0);
  // The context is the module's address, saved before Destroy. Afterwards it serves only as a
  // number to look up and must not be followed as a pointer.
  const jlong oldContext = reinterpret_cast<jlong>(screen);
  VideoCaptureModule::Destroy(module_);
  module_ = nullptr;
  std::vector<uint8_t> rgba = Rgba(2, 16, 16);
  JNIEnv *env = corvane_test::Env();
  // The picture is well formed, so the context is the only reason left to refuse it.
  jobject buffer = env->NewDirectByteBuffer(rgba.data(), static_cast<jlong>(rgba.size()));
  CallScreenNative(buffer, 16, 16, 4, 64, oldContext);
  CallScreenNative(buffer, 16, 16, 4, 64, 12345);
  env->DeleteLocalRef(buffer);
  // One record for the destroyed module and one for 12345, which never named a module.
  EXPECT_EQ(Records("names no live module"), 2);
}

TEST_F(ScreenProjectionTest, DestroyingWhilePicturesArriveIsSafe)
{
  // A short interval makes it likely that a picture is being delivered at the moment of Destroy;
  // the rounds repeat that chance.
  SetStaticInt(kScreen, "intervalMs", 1);
  for (int round = 0; round < 5; ++round) {
    ScreenProjectionQuenra *screen = CreateScreen();
    ASSERT_NE(screen, nullptr);
    RecordingDataSink sink(screen);
    screen->RegisterCaptureDataCallback(sink);
    ASSERT_EQ(screen->StartCapture(Request(64, 48)), 0);
    // One frame must have arrived first, otherwise Destroy might run before the Java thread has
    // delivered anything.
    ASSERT_TRUE(sink.WaitForFrames(1));
    VideoCaptureModule::Destroy(module_);  // the Java thread is still projecting
    module_ = nullptr;
  }
  EXPECT_EQ(GetStaticInt(kScreen, "releaseCalls"), 5);
}

TEST_F(ScreenProjectionTest, ReleaseWithoutBindingFails)
{
  EXPECT_EQ(ScreenProjectionQuenra::SetJavaObjects(nullptr, nullptr), 0);
  EXPECT_EQ(ScreenProjectionQuenra::SetJavaObjects(nullptr, nullptr), -1);
  // Bound again because TearDown expects its own release to succeed, and a second release in a row
  // answers -1.
  ASSERT_EQ(ScreenProjectionQuenra::SetJavaObjects(corvane_test::Jvm(), context_), 0);
}

}  // namespace
