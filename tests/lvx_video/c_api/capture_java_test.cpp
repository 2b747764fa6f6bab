// Camera and screen handles over the Java doubles on a real Java VM: the
// camera's limit, the capability check, start and state queries, and the
// size rules of a screen handle.
#include <gtest/gtest.h>
#include <jni.h>
#include <string.h>

#include <string>
#include <vector>

#include "capture_api_fixture.h"
#include "corvane_platform.h"
#include "jvm_fixture.h"
#include "lvx_v_board.h"
#include "video_engine.h"

namespace capture_test {
namespace {

// Camera() puts this string in szCameraID, and the first test compares the record's copy with it
// byte for byte. It goes into the request unchecked, so a different string here would ask for a
// different camera.
constexpr char kCameraId[] = "Camera 0, Facing back";
constexpr int kNv21 = 17;  // Android's ImageFormat.NV21

// The engine bound to the application's Java classes, as the Java-objects
// export binds it; the Camera1 double offers 1280 x 720 and 640 x 480.
class JavaCaptureTest : public CaptureApiTest {
 protected:
  // The Java side goes up first: build version, context, engine binding and capabilities are all
  // in place before the base fixture's SetUp runs. Each ASSERT leaves SetUp at once, and gtest
  // then skips the test body but still runs TearDown.
  void SetUp() override
  {
    ASSERT_NE(nullptr, corvane_test::Jvm());
    CorvanePlatform_SetProperty("ro.build.version.sdk", "29");
    context_ = corvane_test::NewContext();
    ASSERT_NE(context_, nullptr);
    ASSERT_EQ(0, lvx_engine::VideoEngine::SetAndroidObjects(corvane_test::Jvm(), context_));
    // Flat groups of four: width, height, frame rate, pixel format. These eight ints therefore
    // describe two sizes, and the size tests below depend on 1280 x 720 being the larger one.
    SetCapabilities({1280, 720, 30, kNv21, 640, 480, 30, kNv21});
    CaptureApiTest::SetUp();
  }
  // Undoes SetUp from the inside out. The engine is unbound before the global reference is
  // deleted, so it never holds a context whose reference is already gone. Passing null takes the
  // property override away again, so the build version set here does not reach later tests.
  void TearDown() override
  {
    CaptureApiTest::TearDown();
    lvx_engine::VideoEngine::SetAndroidObjects(nullptr, nullptr);
    corvane_test::Env()->DeleteGlobalRef(context_);
    CorvanePlatform_SetProperty("ro.build.version.sdk", nullptr);
  }
  // Copies the list into a Java int[] and passes it to the double's static method; the signature
  // ([I)V means one int array in, nothing back. Because the setting is static on the Java class, a
  // new list replaces what the whole process sees, not just one object.
  static void SetCapabilities(const std::vector<int> &formats)
  {
    JNIEnv *env = corvane_test::Env();
    jclass cls = env->FindClass("com/corvane/videoengine/VideoCaptureDeviceInfoAndroid");
    jintArray array = env->NewIntArray(static_cast<jsize>(formats.size()));
    env->SetIntArrayRegion(array, 0, static_cast<jsize>(formats.size()), formats.data());
    env->CallStaticVoidMethod(cls, env->GetStaticMethodID(cls, "setCapabilities", "([I)V"), array);
    // A native thread that was not called from Java has no frame to return from, so local
    // references would pile up until it detaches. They are released by hand.
    env->DeleteLocalRef(array);
    env->DeleteLocalRef(cls);
  }
  // Creates a camera handle from a zeroed record holding only a name and an id. It uses EXPECT
  // because ASSERT returns void and cannot stand in a function with a result; after a failed
  // create the caller may get the initial null, so callers that need the handle should check it.
  LVX_V_HANDLE Camera()
  {
    LVX_V_CAMERA_INFO camera = {};
    snprintf(camera.szCameraName, sizeof(camera.szCameraName), "%s", "back");
    snprintf(camera.szCameraID, sizeof(camera.szCameraID), "%s", kCameraId);
    LVX_V_HANDLE h = nullptr;
    EXPECT_EQ(0, LVX_V_Capture_Create(&h, &camera, 0));
    return h;
  }

  jobject context_ = nullptr;
};

TEST_F(JavaCaptureTest, OneCameraBesideTwoExternalHandles)
{
  LVX_V_HANDLE camera = Camera();
  ASSERT_NE(nullptr, camera);
  EXPECT_EQ(LVX_V_CAPTURE_CAMERA, Record(camera).eCaptureType);
  EXPECT_STREQ(kCameraId, Record(camera).stCameraInfo.szCameraID);
  // A copy, so the second create gets a record of its own and not a pointer into the first handle.
  // It asks for exactly the camera that is already open.
  LVX_V_CAMERA_INFO again = Record(camera).stCameraInfo;
  LVX_V_HANDLE second = nullptr;
  EXPECT_EQ(LVX_V_ERR_NO_SLOT, LVX_V_Capture_Create(&second, &again, 0));
  EXPECT_NE(nullptr, External());
  EXPECT_NE(nullptr, External());
  // One camera plus two external handles. The refused second camera adds nothing to the count, and
  // the external handles still find room after it, so the camera limit is separate from theirs.
  EXPECT_EQ(3, g_stVideoEngineCtx.iCaptureCount);
  // The text is matched as the library logs it, odd spelling included; it carries the capture type
  // 11 and the limit 1.
  EXPECT_NE(std::string::npos,
            LogFile(LVX_V_LOG_API)
                .find("no free eCaptureType(11) cature channel to create,the most can be "
                      "created is:1"));
}

TEST_F(JavaCaptureTest, CameraSizesAreCheckedAgainstItsCapabilities)
{
  LVX_V_HANDLE camera = Camera();
  // The call writes back into the caller's record, so each row has a source before and a source
  // after. Source 1 is kept while 7 comes back as 0. For sizes, 480 x 640 matches 640 x 480
  // turned, 320 x 240 fits inside an offered size, and 1920 x 1080 exceeds even 1280 x 720.
  const struct {
    uint32_t width, height, rotation, source;
    int code;
    uint32_t sourceAfter;
  } cases[] = {
      {640, 480, 0, 0, 0, 0},
      {480, 640, 90, 1, 0, 1},                 // exact, either orientation
      {320, 240, 180, 7, 0, 0},                // covered by a larger one
      {1920, 1080, 0, 0, LVX_V_ERR_PARAM, 0},  // larger than any
      {720, 1280, 45, 0, 0, 0},                // rotation applied as 0
  };
  for (const auto &c : cases) {
    // Field order is width, height, frame rate, rotation, source. The record is built anew for
    // each row, so a value written back in one row cannot reach the next.
    _LVX_V_CAPTURE_PARAMS params = {c.width, c.height, 30, c.rotation, c.source};
    EXPECT_EQ(c.code, LVX_V_Capture_SetParams(camera, &params)) << c.width << "x" << c.height;
    EXPECT_EQ(c.sourceAfter, params.eCaptureSource) << c.width << "x" << c.height;
  }
  const std::string api = LogFile(LVX_V_LOG_API);
  EXPECT_NE(std::string::npos,
            api.find("CaptureCapability [width(1920), height(1080)] is invalid"));
  // The row with rotation 45 succeeds, so this log line is the only sign the caller gets that the
  // angle was not taken as given.
  EXPECT_NE(std::string::npos, api.find("pstCapParams->eRotationType"));
}

TEST_F(JavaCaptureTest, AStartedCameraKeepsItsSizeAndReportsItsState)
{
  LVX_V_HANDLE camera = Camera();
  // A camera cannot start until SetParams has given it a size. The refusal changes nothing that
  // matters later: the same handle starts normally once it has its parameters.
  EXPECT_EQ(LVX_V_ERR_PREREQUISITE, LVX_V_Capture_Start(camera));
  _LVX_V_CAPTURE_PARAMS params = {640, 480, 30, 0, 0};
  ASSERT_EQ(0, LVX_V_Capture_SetParams(camera, &params));
  LVX_V_CAPTURE_STATE state = {};
  // Having parameters is not enough for a state query; the camera must be running. The same query
  // succeeds below, after the start.
  EXPECT_EQ(LVX_V_ERR_NOT_STARTED, LVX_V_Capture_GetState(camera, &state));
  ASSERT_EQ(0, LVX_V_Capture_Start(camera));

  // While the camera runs its size is fixed, but the call itself is not barred: the next record
  // has the same 640 x 480 with rotation 90 and is accepted.
  _LVX_V_CAPTURE_PARAMS bigger = {1280, 720, 30, 0, 0};
  EXPECT_EQ(LVX_V_ERR_ALREADY_STARTED, LVX_V_Capture_SetParams(camera, &bigger));
  _LVX_V_CAPTURE_PARAMS turned = {640, 480, 30, 90, 0};
  EXPECT_EQ(0, LVX_V_Capture_SetParams(camera, &turned));

  // Still 640 x 480 at 30: the refused 1280 x 720 left no trace, and the 90 degree turn did not
  // swap the reported sides.
  ASSERT_EQ(0, LVX_V_Capture_GetState(camera, &state));
  EXPECT_EQ(640u, state.uiCapWidth);
  EXPECT_EQ(480u, state.uiCapHeight);
  EXPECT_EQ(30u, state.uiCapFrameRate);
  LVX_V_CAP_VIE_CHR_STATISTICS chr = {};
  ASSERT_EQ(0, LVX_V_Capture_GetChrStatistics(camera, &chr));
  EXPECT_EQ(640u, chr.uiCapWidth);
  _LVX_V_CAP_CHR_PARAMS chrParams = {33};
  EXPECT_EQ(0, LVX_V_Capture_SetChrParams(camera, &chrParams));
  EXPECT_EQ(0, LVX_V_Capture_Stop(camera));
  const std::string api = LogFile(LVX_V_LOG_API);
  EXPECT_NE(std::string::npos, api.find("has not set params!"));
  // The refusal logs the running size and rate first and the requested width after it, which shows
  // that the comparison was made against the values in force.
  EXPECT_NE(std::string::npos, api.find("has started already!,w:640,h:480,fr:30.set w:1280"));
  // The state queries trace in the statistics form: the io file, not the api file.
  const std::string io = LogFile(LVX_V_LOG_IO);
  EXPECT_NE(std::string::npos, io.find("uiOutFrameRate")) << io;
  EXPECT_NE(std::string::npos, io.find("uiCapOvertimeCnt"));
  // The counterpart of the io check: the same field name must be absent from the api file, so a
  // trace written to both files would fail here.
  EXPECT_EQ(std::string::npos, api.find("uiOutFrameRate"));
}

// Adds one screen handle to the Java fixture. There is no create call for this kind: an external
// handle is made first and then switched at 15 frames per second, so each test starts with the
// only screen handle already taken.
class ScreenHandleTest : public JavaCaptureTest {
 protected:
  void SetUp() override
  {
    JavaCaptureTest::SetUp();
    screen_ = External();
    ASSERT_EQ(0, LVX_V_Capture_SetWindowsDesktopGdi(screen_, 15));
  }
  LVX_V_HANDLE screen_ = nullptr;
};

TEST_F(ScreenHandleTest, TheSwitchMakesTheOneScreenHandle)
{
  EXPECT_EQ(LVX_V_CAPTURE_SCREEN, Record(screen_).eCaptureType);
  LVX_V_HANDLE other = External();
  // Two different refusals. Another external handle is of the right kind but finds the single
  // screen place taken, which gives NO_SLOT; the screen handle itself is no longer external, which
  // gives a handle error.
  EXPECT_EQ(LVX_V_ERR_NO_SLOT, LVX_V_Capture_SetWindowsDesktopGdi(other, 15));
  EXPECT_EQ(LVX_V_ERR_HANDLE, LVX_V_Capture_SetWindowsDesktopGdi(screen_, 15));
  const std::string api = LogFile(LVX_V_LOG_API);
  EXPECT_NE(std::string::npos, api.find("eCaptureType(20) is already create"));
  EXPECT_NE(std::string::npos, api.find("hCapHandle is not LVX_V_CAPTURE_EXTERNAL, set failed!"));
  // A screen handle reports the engine's capture state, which has no fields.
  LVX_V_CAPTURE_STATE_EX state;
  // Filled with ones so that the zeros checked below can only have been written by the call.
  memset(&state, 0xff, sizeof(state));
  EXPECT_EQ(0, LVX_V_Capture_GetStateEx(screen_, &state));
  EXPECT_EQ(0u, state.uiOutFrameRate);
  EXPECT_EQ(0, state.bOutFlag);
  EXPECT_EQ(0, LVX_V_Capture_Delete(screen_));
}

TEST_F(ScreenHandleTest, SizesAreJudgedByTheirAreaAndRatesByTheirRange)
{
  // Accepted sizes have an area from 90 x 90 = 8,100 to 3840 x 2160 = 8,294,400. So 4000 x 100 =
  // 400,000 passes despite its width, and 100 x 81 is exactly 8,100. Refused are 3840 x 2161 =
  // 8,298,240 and 89 x 90 = 8,010. The message still speaks of one side: the width if that is out
  // of its range, else the height, as for 3840 x 2161.
  const struct {
    uint32_t width, height, fps;
    int code;
    const char *line;
  } cases[] = {
      {4000, 100, 15, 0, nullptr},
      {100, 81, 15, 0, nullptr},
      {3840, 2160, 60, 0, nullptr},
      {4000, 3000, 15, LVX_V_ERR_PARAM, "input width(4000) is invalid!Range[90, 3840]"},
      {3840, 2161, 15, LVX_V_ERR_PARAM, "input height(2161) is invalid!Range[90, 2160]"},
      {89, 90, 15, LVX_V_ERR_PARAM, "input width(89) is invalid!Range[90, 3840]"},
      {640, 480, 0, LVX_V_ERR_PARAM, "input fps(0) is invalid!Range[1, 60]"},
      {640, 480, 61, LVX_V_ERR_PARAM, "input fps(61) is invalid!Range[1, 60]"},
  };
  for (const auto &c : cases) {
    _LVX_V_CAPTURE_PARAMS params = {c.width, c.height, c.fps, 0, 0};
    EXPECT_EQ(c.code, LVX_V_Capture_SetParams(screen_, &params)) << c.width << "x" << c.height;
    _LVX_V_CAPTURE_PARAMS stored = {};
    ASSERT_EQ(0, LVX_V_Capture_GetParams(screen_, &stored));
    if (c.code == 0) {
      EXPECT_EQ(c.width, stored.uiWidth);
      EXPECT_EQ(c.height, stored.uiHeight);
    } else {
      // Row order matters here. The last accepted row is 3840 x 2160 and the refusals all follow
      // it, so each must still find 3840 stored. An accepted row added among or after them needs
      // this number changed.
      EXPECT_EQ(3840u, stored.uiWidth) << "a refusal leaves the handle as it was";
    }
  }
  const std::string api = LogFile(LVX_V_LOG_API);
  for (const auto &c : cases) {
    if (c.line != nullptr) {
      EXPECT_NE(std::string::npos, api.find(c.line)) << c.line;
    }
  }
}

TEST_F(ScreenHandleTest, TheMakersBoardsTake480x360For352x288)
{
  // Upper case on purpose: the prefix abcdef below still matches, so the comparison ignores case.
  CorvanePlatform_SetProperty("ro.board.platform", "ABCDEF71");
  // Both conditions must hold for 480 x 360. With the matching prefix, build version 29 gives 480
  // but 18 leaves 352; with build version 29, the prefix xyzxyz leaves 352 as well.
  const struct {
    const char *prefix;
    const char *sdk;
    uint32_t width;
  } cases[] = {
      {"", "29", 352}, {"abcdef", "29", 480}, {"abcdef", "18", 352}, {"xyzxyz", "29", 352}};
  for (const auto &c : cases) {
    lvx_capi::SetMakerBoardPrefix(c.prefix);
    CorvanePlatform_SetProperty("ro.build.version.sdk", c.sdk);
    _LVX_V_CAPTURE_PARAMS params = {352, 288, 15, 0, 0};
    EXPECT_EQ(0, LVX_V_Capture_SetParams(screen_, &params));
    // The replacement size is written into the caller's record, so the caller learns of it from
    // params although the call returns 0.
    EXPECT_EQ(c.width, params.uiWidth) << c.prefix << " " << c.sdk;
    EXPECT_EQ(c.width == 480 ? 360u : 288u, params.uiHeight);
  }
  // The prefix and the board property belong to the process, not to the handle, so they are put
  // back for later tests. The build version needs no line here, since JavaCaptureTest::TearDown
  // clears it.
  lvx_capi::SetMakerBoardPrefix("");
  CorvanePlatform_SetProperty("ro.board.platform", nullptr);
}

}  // namespace
}  // namespace capture_test
