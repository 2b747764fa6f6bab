// Capture handles: the per-kind limits, what a handle keeps from its
// creation, deletion, the parameter rules and the switch to screen capture.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "capture_api_fixture.h"
#include "corvane_platform.h"
#include "lvx_v_board.h"
#include "lvx_v_globals.h"

namespace capture_test {
namespace {

// Ids follow the slot, not a running count: slot 0 gives the seed and slot 1 the seed plus one.
// That is why the handle made after the deletion has the first one's id again.
TEST_F(CaptureApiTest, TwoExternalHandlesAtMostEachWithItsSeededIdAndFreshRecorders)
{
  LVX_V_HANDLE first = External();
  LVX_V_HANDLE second = External();
  ASSERT_NE(nullptr, second);
  EXPECT_EQ(2, g_stVideoEngineCtx.iCaptureCount);
  EXPECT_EQ(kLvxCaptureIdSeed, Record(first).iCaptureId);
  EXPECT_EQ(kLvxCaptureIdSeed + 1, Record(second).iCaptureId);
  EXPECT_EQ(CAPTURE_HANDLE_MASK, Record(first).uiMask);
  EXPECT_EQ(&g_stVideoEngineCtx, Record(first).pstVideoEngineCtx);
  EXPECT_EQ(LVX_V_CAPTURE_EXTERNAL, Record(first).eCaptureType);
  EXPECT_NE(nullptr, Record(first).pCapInPreRecord);
  EXPECT_NE(nullptr, Record(first).pCapOutPreRecord);

  LVX_V_HANDLE third = nullptr;
  // Both external slots are taken here, so the create is refused and third keeps its null.
  EXPECT_EQ(LVX_V_ERR_NO_SLOT, LVX_V_Capture_Create(&third, nullptr, 0));
  EXPECT_EQ(nullptr, third);
  EXPECT_NE(std::string::npos,
            LogFile(LVX_V_LOG_API)
                .find("no free eCaptureType(10) cature channel to create,the most can be "
                      "created is:2"));

  // Deleting frees the slot for a new handle, which takes the slot's id.
  EXPECT_EQ(0, LVX_V_Capture_Delete(first));
  EXPECT_EQ(1, g_stVideoEngineCtx.iCaptureCount);
  EXPECT_EQ(nullptr, g_stVideoEngineCtx.apCaptureHandle[0]);
  LVX_V_HANDLE again = External();
  EXPECT_EQ(kLvxCaptureIdSeed, Record(again).iCaptureId);
}

TEST_F(CaptureApiTest, TheAndroidCameraTypeIsKeptOnlyInItsRanges)
{
  // Camera2 is refused below SDK 26, so a newer SDK is set for the row that asks for it to
  // succeed.
  CorvanePlatform_SetProperty("ro.build.version.sdk", "29");
  // A type outside the ranges does not fail the create; it is kept as 0. So 100, 302 and 402
  // succeed but read back as 0, while 101, 201, 301 and 401 are kept as given.
  const struct {
    uint32_t given;
    uint32_t kept;
  } cases[] = {{0, 0},     {100, 0}, {101, 101}, {201, 201},
               {301, 301}, {302, 0}, {401, 401}, {402, 0}};
  for (const auto &c : cases) {
    LVX_V_HANDLE h = nullptr;
    ASSERT_EQ(0, LVX_V_Capture_Create(&h, nullptr, c.given)) << c.given;
    EXPECT_EQ(c.kept, Record(h).uiAndroidCameraType) << c.given;
    EXPECT_EQ(c.given == LVX_V_CAMERA2 ? 1 : 0, g_camera2Mode) << c.given;
    // Deleted in each round, since the eight rows would otherwise run out of the two external
    // slots.
    EXPECT_EQ(0, LVX_V_Capture_Delete(h));
  }
  // Take the property away again, so that tests run later in this process do not see SDK 29.
  CorvanePlatform_SetProperty("ro.build.version.sdk", nullptr);
}

TEST_F(CaptureApiTest, Camera2NeedsSdk26)
{
  // The limit from both sides: 25 is refused and 26 accepted. A missing property counts as too
  // old.
  const struct {
    const char *sdk;
    int code;
  } cases[] = {{nullptr, LVX_V_ERR_PARAM}, {"25", LVX_V_ERR_PARAM}, {"26", 0}};
  for (const auto &c : cases) {
    CorvanePlatform_SetProperty("ro.build.version.sdk", c.sdk);
    // Set before each create, so a refused row that reads 0 afterwards shows that the create
    // cleared the mode, not that it was 0 all along.
    g_camera2Mode = 1;
    LVX_V_HANDLE h = nullptr;
    EXPECT_EQ(c.code, LVX_V_Capture_Create(&h, nullptr, LVX_V_CAMERA2)) << c.sdk;
    EXPECT_EQ(c.code == 0 ? 1 : 0, g_camera2Mode);
    if (h != nullptr) {
      EXPECT_EQ(0, LVX_V_Capture_Delete(h));
    }
  }
  CorvanePlatform_SetProperty("ro.build.version.sdk", nullptr);
  EXPECT_NE(std::string::npos, LogFile(LVX_V_LOG_API).find("camera2 sdk must big than 25"));
}

TEST_F(CaptureApiTest, ACameraTheEngineCannotAllocateLeavesNoHandle)
{
  LVX_V_CAMERA_INFO camera = {};
  snprintf(camera.szCameraName, sizeof(camera.szCameraName), "%s", "front");
  snprintf(camera.szCameraID, sizeof(camera.szCameraID), "%s", "no-such-camera");
  // Starts as a non-null address, so the null found after the call must have been written by the
  // failing create.
  LVX_V_HANDLE h = &camera;
  const int ret = LVX_V_Capture_Create(&h, &camera, 0);
  EXPECT_NE(0, ret);
  EXPECT_EQ(nullptr, h);
  // The failed create must not use up a slot: the count is back at zero.
  EXPECT_EQ(0, g_stVideoEngineCtx.iCaptureCount);
  EXPECT_NE(std::string::npos,
            LogFile(LVX_V_LOG_API).find("Allocate CaptureDevice(eCaptureType:11) failed!"));
}

TEST_F(CaptureApiTest, GetParamsNeedsParametersSet)
{
  LVX_V_HANDLE h = External();
  _LVX_V_CAPTURE_PARAMS params = {};
  // A handle fresh from its creation has no parameters to return, and the log line names the call
  // that has to come first.
  EXPECT_EQ(LVX_V_ERR_PREREQUISITE, LVX_V_Capture_GetParams(h, &params));
  EXPECT_NE(std::string::npos, LogFile(LVX_V_LOG_API).find("LVX_V_Capture_SetParams first"));
}

TEST_F(CaptureApiTest, AFailedSwitchToTheScreenLeavesAWorkingExternalHandle)
{
  // Without the Java side the engine has no screen capturer to give.
  LVX_V_HANDLE h = External();
  // The switch gets as far as asking the engine for a screen device and fails there. The handle
  // must come out of it with its old type and still able to start and take pictures.
  EXPECT_NE(0, LVX_V_Capture_SetWindowsDesktopGdi(h, 15));
  EXPECT_EQ(LVX_V_CAPTURE_EXTERNAL, Record(h).eCaptureType);
  ASSERT_EQ(0, LVX_V_Capture_Start(h));
  // One I420 picture: 96 x 96 luma bytes and half as many again for chroma, 13824 in all.
  std::vector<uint8_t> picture(96 * 96 * 3 / 2, 0x80);
  _LVX_V_FRAME frame = {LVX_V_IMAGE_I420, 96, 96, picture.data(),
                        static_cast<uint32_t>(picture.size())};
  EXPECT_EQ(0, LVX_V_Capture_InputData(h, &frame));
  EXPECT_NE(std::string::npos, LogFile(LVX_V_LOG_API).find("Allocate CaptureDevice failed!"));
}

TEST_F(CaptureApiTest, AConnectedExternalHandleCannotTurnToTheScreen)
{
  LVX_V_HANDLE h = External();
  LVX_V_HANDLE encoder = Encoder();
  ASSERT_EQ(0, LVX_V_Capture_Connect(h, encoder));
  // The encoder connection blocks the switch, with a code of its own, and the type stays external.
  // The log tells the caller to disconnect first.
  EXPECT_EQ(LVX_V_ERR_SLOT_CONFLICT, LVX_V_Capture_SetWindowsDesktopGdi(h, 15));
  EXPECT_EQ(LVX_V_CAPTURE_EXTERNAL, Record(h).eCaptureType);
  EXPECT_NE(std::string::npos, LogFile(LVX_V_LOG_API).find("LVX_V_Capture_Disconnect first"));
}

}  // namespace
}  // namespace capture_test
