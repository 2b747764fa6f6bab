// Android device information and the camera back ends' device-information
// access against the Java doubles on a real Java VM.
#include <string>
#include <thread>
#include <vector>

#include "capture_test_support.h"
#include "device_info_android.h"
#include "jni_test_support.h"
#include "jvm_attach.h"
#include "lvx_v_globals.h"
#include "trace_sink.h"
#include "video_capture2_android.h"
#include "video_capture_android.h"

namespace {

using corvane_test::GetStaticInt;
using corvane_test::SetStaticInt;
using lvx_engine::DeviceInfoAndroid;
using lvx_engine::VideoCapture2Android;
using lvx_engine::VideoCaptureAndroid;
using lvx_engine::VideoCaptureCapability;

// FindClass takes names with slashes, not dots.
constexpr char kDevInfo[] = "com/corvane/videoengine/VideoCaptureDeviceInfoAndroid";
constexpr char kCamera2[] = "com/corvane/videoengine/Camera2Characteristic";
constexpr char kCapability[] = "com/corvane/videoengine/CaptureCapabilityAndroid";

// Turns the local reference from FindClass into a global one, which stays valid across calls and
// threads. The caller owns the result and has to delete it; TearDown does so for this fixture.
jclass GlobalClass(JNIEnv *env, const char *name)
{
  jclass local = env->FindClass(name);
  jclass global = static_cast<jclass>(env->NewGlobalRef(local));
  env->DeleteLocalRef(local);
  return global;
}

// Binds the class-wide references as the camera back ends' binding does.
class DeviceInfoJniTest : public lvx_test::TracedTest {
 protected:
  void SetUp() override
  {
    TracedTest::SetUp();
    ASSERT_NE(corvane_test::Jvm(), nullptr);
    JNIEnv *env = corvane_test::Env();
    // The Java doubles keep their answers in static fields, which outlive a single test while the
    // class stays loaded. Each test therefore starts by setting them again.
    SetStaticInt(kDevInfo, "numberOfDevicesAnswer", 2);
    SetStaticInt(kDevInfo, "orientationAnswer", 270);
    SetStaticInt(kDevInfo, "reInitAnswer", 0);
    SetStaticInt(kDevInfo, "capabilityCalls", 0);
    capture_test::SetStaticBoolean(kDevInfo, "throwFromCapabilities", false);
    // Every format takes four numbers: width, height, frame rate and Java format code. This
    // default list gives two formats, 640x480 and 1280x720.
    SetFormats({640, 480, 30, 17, 1280, 720, 30, 17});
    devInfoClass_ = GlobalClass(env, kDevInfo);
    capabilityClass_ = GlobalClass(env, kCapability);
    // The device information object comes from the class's static factory, here with id -1 and no
    // context, while the Camera2 object below is built through its constructor.
    jmethodID create = env->GetStaticMethodID(
        devInfoClass_, "createVideoCaptureDeviceInfoAndroid",
        "(ILandroid/content/Context;)Lcom/corvane/videoengine/VideoCaptureDeviceInfoAndroid;");
    jobject local = env->CallStaticObjectMethod(devInfoClass_, create, -1, nullptr);
    devInfoObject_ = env->NewGlobalRef(local);
    env->DeleteLocalRef(local);
    camera2Class_ = GlobalClass(env, kCamera2);
    jobject camera2 = env->NewObject(
        camera2Class_, env->GetMethodID(camera2Class_, "<init>", "(Landroid/content/Context;)V"),
        nullptr);
    camera2Object_ = env->NewGlobalRef(camera2);
    env->DeleteLocalRef(camera2);
  }
  void TearDown() override
  {
    // The back ends' static pointers are cleared before the global references are deleted, so they
    // do not point at dead references.
    Unbind();
    // Both modes are process-wide globals, so a value left by one test would steer the next one.
    g_camera2Mode = 0;
    g_sceneMode = 0;
    JNIEnv *env = corvane_test::Env();
    // The casts give the list a single element type; without them the mix of jclass and jobject
    // would not deduce.
    for (jobject ref : {static_cast<jobject>(devInfoClass_), static_cast<jobject>(capabilityClass_),
                        devInfoObject_, static_cast<jobject>(camera2Class_), camera2Object_}) {
      env->DeleteGlobalRef(ref);
    }
    TracedTest::TearDown();
  }
  // Sets the back end's static members directly. They borrow the fixture's global references,
  // which the fixture still owns and deletes. Tests call this themselves, so that one of them can
  // check the unbound state.
  void BindCamera1()
  {
    VideoCaptureAndroid::g_jvm = corvane_test::Jvm();
    VideoCaptureAndroid::g_javaCmDevInfoClass = devInfoClass_;
    VideoCaptureAndroid::g_javaCmDevInfoObject = devInfoObject_;
    VideoCaptureAndroid::g_javaCmCapabilityClass = capabilityClass_;
  }
  // Binds only the Camera2 back end and leaves Camera1 unbound. The capability class is the same
  // one that Camera1 uses.
  void BindCamera2()
  {
    VideoCapture2Android::g_jvm = corvane_test::Jvm();
    VideoCapture2Android::g_jclass_camera2Charac = camera2Class_;
    VideoCapture2Android::g_jobject_camera2Charac = camera2Object_;
    VideoCapture2Android::g_javaCmCapabilityClass = capabilityClass_;
  }
  void Unbind()
  {
    VideoCaptureAndroid::g_jvm = nullptr;
    VideoCaptureAndroid::g_javaCmDevInfoClass = nullptr;
    VideoCaptureAndroid::g_javaCmDevInfoObject = nullptr;
    VideoCaptureAndroid::g_javaCmCapabilityClass = nullptr;
    VideoCapture2Android::g_jvm = nullptr;
    VideoCapture2Android::g_jclass_camera2Charac = nullptr;
    VideoCapture2Android::g_jobject_camera2Charac = nullptr;
    VideoCapture2Android::g_javaCmCapabilityClass = nullptr;
  }
  // Passes the flat list to a static Java method taking an int array. The method name is a
  // parameter, so a test can choose another setter with the same signature.
  void SetFormats(const std::vector<int> &formats, const char *method = "setCapabilities")
  {
    JNIEnv *env = corvane_test::Env();
    jclass cls = env->FindClass(kDevInfo);
    jintArray array = env->NewIntArray(static_cast<jsize>(formats.size()));
    env->SetIntArrayRegion(array, 0, static_cast<jsize>(formats.size()), formats.data());
    env->CallStaticVoidMethod(cls, env->GetStaticMethodID(cls, method, "([I)V"), array);
    env->DeleteLocalRef(array);
    env->DeleteLocalRef(cls);
  }
  // Flushes first, so that records still waiting in the trace are counted too.
  int Records(const std::string &needle)
  {
    Flush();
    return sink_.Count(needle, 1);
  }

  jclass devInfoClass_ = nullptr;
  jclass capabilityClass_ = nullptr;
  jobject devInfoObject_ = nullptr;
  jclass camera2Class_ = nullptr;
  jobject camera2Object_ = nullptr;
  DeviceInfoAndroid info_{-1};
};

TEST_F(DeviceInfoJniTest, AccessPairBeforeBindingFailsAndWritesNothing)
{
  // These made-up pointers are compared and not dereferenced. They are there to show that a
  // failing call leaves the caller's variables as they were.
  JNIEnv *env = reinterpret_cast<JNIEnv *>(0x1);
  jclass cls = reinterpret_cast<jclass>(0x2);
  jobject obj = reinterpret_cast<jobject>(0x3);
  jclass cap = reinterpret_cast<jclass>(0x4);
  int attached = 7;
  EXPECT_EQ(VideoCaptureAndroid::AttachAndUseAndroidDeviceInfoObjects(env, cls, obj, cap, attached),
            -1);
  EXPECT_EQ(
      VideoCapture2Android::AttachAndUseAndroidDeviceInfoObjects(env, cls, obj, cap, attached), -1);
  EXPECT_EQ(env, reinterpret_cast<JNIEnv *>(0x1));
  EXPECT_EQ(attached, 7);
  // One record from each back end makes two. The count is taken before the queries below, so it
  // covers just the two calls above.
  EXPECT_EQ(Records("SetAndroidObjects not called with a valid JVM."), 2);
  // The unbound state shows differently in each query: no devices, a refresh that returns 0, and
  // -1 for the capability count.
  EXPECT_EQ(info_.NumberOfDevices(), 0u);
  EXPECT_EQ(info_.RefreshDevices(), 0);
  EXPECT_EQ(info_.NumberOfCapabilities("Camera 0, Facing back"), -1);
}

TEST_F(DeviceInfoJniTest, AccessPairAttachesOnlyThreadsWithoutAnEnvironment)
{
  BindCamera1();
  JNIEnv *env = nullptr;
  jclass cls = nullptr, cap = nullptr;
  jobject obj = nullptr;
  int attached = 5;
  // The test thread already has a JNI environment, so the call hands that one out and sets the
  // flag to 0 in place of the starting 5. The flag tells the release call whether it has to detach
  // the thread.
  ASSERT_EQ(VideoCaptureAndroid::AttachAndUseAndroidDeviceInfoObjects(env, cls, obj, cap, attached),
            0);
  EXPECT_EQ(attached, 0);
  EXPECT_EQ(env, corvane_test::Env());
  EXPECT_EQ(obj, devInfoObject_);
  EXPECT_EQ(VideoCaptureAndroid::ReleaseAndroidDeviceInfoObjects(attached), 0);
  // A new std::thread is unknown to the VM, so here the access call attaches it and reports 1. An
  // ASSERT that fails inside the lambda leaves only the lambda, not the test.
  std::thread native([&] {
    JavaVM *vm = corvane_test::Jvm();
    JNIEnv *threadEnv = nullptr;
    int flag = 0;
    ASSERT_EQ(
        VideoCaptureAndroid::AttachAndUseAndroidDeviceInfoObjects(threadEnv, cls, obj, cap, flag),
        0);
    EXPECT_EQ(flag, 1);
    EXPECT_NE(threadEnv, nullptr);
    EXPECT_EQ(VideoCaptureAndroid::ReleaseAndroidDeviceInfoObjects(flag), 0);
    void *probe = nullptr;
    // JNI_EDETACHED proves that the release with flag 1 really detached the thread, which its
    // return value alone would not show.
    EXPECT_EQ(vm->GetEnv(&probe, lvx_engine::kLvxJniVersion), JNI_EDETACHED);
    // Released after the VM was unbound: the thread stays attached.
    ASSERT_EQ(
        VideoCaptureAndroid::AttachAndUseAndroidDeviceInfoObjects(threadEnv, cls, obj, cap, flag),
        0);
    // The release finds no VM to detach through, yet still returns 0. The thread then has to be
    // detached by hand through the saved vm pointer before it ends.
    VideoCaptureAndroid::g_jvm = nullptr;
    EXPECT_EQ(VideoCaptureAndroid::ReleaseAndroidDeviceInfoObjects(flag), 0);
    EXPECT_EQ(vm->GetEnv(&probe, lvx_engine::kLvxJniVersion), JNI_OK);
    vm->DetachCurrentThread();
  });
  // The lambda uses the test's locals by reference, and TearDown clears the same bindings, so the
  // thread must be finished before the test returns.
  native.join();
}

TEST_F(DeviceInfoJniTest, JavaFormatCodesBecomeRawTypes)
{
  BindCamera1();
  // Twenty-eight numbers make seven formats. The format codes map in order: 98 to raw type 99 with
  // codec 1 and source 1, 35 to 12, 4 to 7, 17 to 12, 20 to 2, 256 to 10 and 842094169 to 1. All
  // but the first have codec 23 and source 0.
  SetFormats({1920, 1080, 30,  98,  640, 480, 15,  35,  320, 240, 30,  4,   320, 240,
              30,   17,   320, 240, 30,  20,  320, 240, 30,  256, 320, 240, 30,  842094169});
  ASSERT_EQ(info_.NumberOfCapabilities("Camera 0, Facing back"), 7);
  struct Expected {
    int rawType, codecType, source;
  };
  const std::vector<Expected> expected = {{99, 1, 1}, {12, 23, 0}, {7, 23, 0}, {12, 23, 0},
                                          {2, 23, 0}, {10, 23, 0}, {1, 23, 0}};
  for (size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(i);
    VideoCaptureCapability c;
    ASSERT_EQ(info_.GetCapability("Camera 0, Facing back", static_cast<uint32_t>(i), c), 0);
    EXPECT_EQ(c.rawType, expected[i].rawType);
    EXPECT_EQ(c.codecType, expected[i].codecType);
    EXPECT_EQ(c.eCapSource, expected[i].source);
  }
  VideoCaptureCapability first;
  info_.GetCapability("Camera 0, Facing back", 0, first);
  EXPECT_EQ(first.width, 1920);
  EXPECT_EQ(first.maxFPS, 30);
  // Code 35 is the one entry in the list without a mapping. It falls back to 12, the same raw type
  // that code 17 gets by its own mapping, so the trace record is what tells the two apart.
  EXPECT_EQ(Records("not find iRawVideoType:35 , change to kVideoNV21:12"), 1);
  // The count and the eight GetCapability calls name the same camera, so they share one list
  // fetched from Java.
  EXPECT_EQ(GetStaticInt(kDevInfo, "capabilityCalls"), 1);
}

TEST_F(DeviceInfoJniTest, BestMatchOverTheJavaFormatList)
{
  BindCamera1();
  // Goes through the public factory rather than info_, so the test also covers creation and
  // destruction. The object must go back through DestroyDeviceInfo.
  lvx_engine::VideoCaptureModule::DeviceInfo *info =
      lvx_engine::VideoCaptureModule::CreateDeviceInfo(-1);
  VideoCaptureCapability request;
  request.width = 1000;
  request.height = 600;
  request.maxFPS = 30;
  request.rawType = lvx_engine::kVideoNV21;
  VideoCaptureCapability result;
  // 640x480 does not cover the requested 1000x600, while 1280x720 does, so the second entry, index
  // 1, wins.
  EXPECT_EQ(info->GetBestMatchedCapability("Camera 0, Facing back", request, result), 1);
  EXPECT_EQ(result.width, 1280);
  lvx_engine::VideoCaptureModule::DestroyDeviceInfo(info);
}

TEST_F(DeviceInfoJniTest, BadFormatListsFailCleanly)
{
  BindCamera1();
  capture_test::SetStaticBoolean(kDevInfo, "throwFromCapabilities", true);
  EXPECT_EQ(info_.NumberOfCapabilities("Camera 0, Facing back"), -1);
  // The native side has to clear the Java exception itself. With one pending, most further JNI
  // calls on this thread are not allowed, including those made below.
  EXPECT_FALSE(corvane_test::Env()->ExceptionCheck());
  EXPECT_EQ(Records("Failed to call java GetCapabilityArray."), 1);
  capture_test::SetStaticBoolean(kDevInfo, "throwFromCapabilities", false);
  // Feeds the same two formats through the other setter. The count must still be 2, and index 1
  // must still be the 1280 wide format, so the numbering has no gap.
  SetFormats({640, 480, 30, 17, 1280, 720, 30, 17}, "setCapabilitiesWithNull");
  EXPECT_EQ(info_.NumberOfCapabilities("Camera 0, Facing back"), 2);
  VideoCaptureCapability c;
  EXPECT_EQ(info_.GetCapability("Camera 0, Facing back", 1, c), 0);
  EXPECT_EQ(c.width, 1280);
}

TEST_F(DeviceInfoJniTest, SceneModeOneKeepsTheMapWithoutAskingJava)
{
  BindCamera1();
  ASSERT_EQ(info_.NumberOfCapabilities("Camera 0, Facing back"), 2);
  g_sceneMode = 1;
  // This names another camera than the one cached, which would normally mean a new list. With
  // scene mode 1 the map of camera 0 stays, so the size is still 2 and the Java call count below
  // is still 1.
  EXPECT_EQ(info_.CreateCapabilityMap("Camera 1, Facing front"), 2);
  EXPECT_EQ(GetStaticInt(kDevInfo, "capabilityCalls"), 1);
}

TEST_F(DeviceInfoJniTest, OrientationCodes)
{
  BindCamera1();
  struct Case {
    int degrees;
    int result;
    int rotation;  // starting from code 10
  };
  // Rotation starts at code 10 to separate a written value from an untouched one. 270 gives 15 and
  // 90 gives 5. 45 is no quarter turn: the call succeeds and leaves the 10 in place. -1 fails but
  // still sets 0, and 360 counts as 0.
  for (Case c : {Case{270, 0, 15}, Case{45, 0, 10}, Case{-1, -1, 0}, Case{0, 0, 0}, Case{360, 0, 0},
                 Case{90, 0, 5}, Case{180, 0, 10}}) {
    SCOPED_TRACE(c.degrees);
    SetStaticInt(kDevInfo, "orientationAnswer", c.degrees);
    lvx_engine::VideoCaptureRotation rotation = lvx_engine::kCameraRotate180;
    EXPECT_EQ(info_.GetOrientation("Camera 1, Facing front", rotation), c.result);
    EXPECT_EQ(rotation, c.rotation);
  }
  lvx_engine::VideoCaptureRotation rotation = lvx_engine::kCameraRotate0;
  EXPECT_EQ(info_.GetOrientation(nullptr, rotation), -1);
}

TEST_F(DeviceInfoJniTest, DeviceNamesAndCounts)
{
  BindCamera1();
  EXPECT_EQ(info_.NumberOfDevices(), 2u);
  // A negative answer must become 0, because the return type is unsigned and -3 would otherwise
  // read as 4294967293 devices.
  SetStaticInt(kDevInfo, "numberOfDevicesAnswer", -3);
  EXPECT_EQ(info_.NumberOfDevices(), 0u);
  // The answer of the Java side is passed through unchanged as the result of the refresh.
  SetStaticInt(kDevInfo, "reInitAnswer", 4);
  EXPECT_EQ(info_.RefreshDevices(), 4);
  char name[64] = {};
  char id[64] = {};
  EXPECT_EQ(info_.GetDeviceName(1, name, sizeof(name), id, sizeof(id), nullptr, 0), 0);
  EXPECT_STREQ(id, "Camera 1, Facing front");
  EXPECT_STREQ(name, "Camera 1, Facing front");
  // A unique name of 20 characters does not fit 20 bytes; the name still does.
  JNIEnv *env = corvane_test::Env();
  jclass cls = env->FindClass(kDevInfo);
  jstring twenty = env->NewStringUTF("ABCDEFGHIJKLMNOPQRST");
  env->CallStaticVoidMethod(
      cls, env->GetStaticMethodID(cls, "setDeviceName", "(ILjava/lang/String;)V"), 0, twenty);
  // Twenty characters need 21 bytes with the terminator, one more than this buffer has. The name
  // buffer has room, so only the id fails.
  char shortId[20] = {};
  char longName[64] = {};
  EXPECT_EQ(
      info_.GetDeviceName(0, longName, sizeof(longName), shortId, sizeof(shortId), nullptr, 0), -1);
  // The name is written even though the call as a whole returns -1, while the id buffer stays
  // empty rather than holding a cut-off id.
  EXPECT_STREQ(longName, "ABCDEFGHIJKLMNOPQRST");
  EXPECT_EQ(shortId[0], '\0');
  EXPECT_EQ(Records("deviceUniqueIdUTF8 to short."), 1);
  EXPECT_EQ(info_.GetDeviceName(9, name, sizeof(name), id, sizeof(id), nullptr, 0), -1);
  // Restores the name of device 0. SetUp does not reset device names, and other tests look up
  // their formats under this one.
  jstring back = env->NewStringUTF("Camera 0, Facing back");
  env->CallStaticVoidMethod(
      cls, env->GetStaticMethodID(cls, "setDeviceName", "(ILjava/lang/String;)V"), 0, back);
  // The test thread stays attached to the VM, so its local references are not released by a return
  // to Java and are deleted here.
  for (jobject ref :
       {static_cast<jobject>(twenty), static_cast<jobject>(back), static_cast<jobject>(cls)}) {
    env->DeleteLocalRef(ref);
  }
}

TEST_F(DeviceInfoJniTest, Camera2ModeUsesTheCamera2Binding)
{
  BindCamera2();
  g_camera2Mode = 1;
  // Camera1 is not bound in this test, so a count of 2 can come only from the Camera2 objects.
  EXPECT_EQ(info_.NumberOfDevices(), 2u);
  EXPECT_EQ(info_.NumberOfCapabilities("Camera 0, Facing back"), 2);
  // The camera list is re-read through Camera1 whatever the mode.
  EXPECT_EQ(info_.RefreshDevices(), 0);
  // Back in the default mode the same object turns to the unbound Camera1 side and finds no
  // devices, which shows that the mode is read at each call.
  g_camera2Mode = 0;
  EXPECT_EQ(info_.NumberOfDevices(), 0u);
}

}  // namespace
