// Every capture export refuses what it cannot use with its code and names the
// cause in the api file: calls before init, null, unknown, freed and
// wrong-kind handles, null records.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "capture_api_fixture.h"

namespace capture_test {
namespace {

using Call = std::function<int(LVX_V_HANDLE)>;

// Wraps an export so that only the handle remains open. Exports with different signatures can then
// run in one loop, and the name tells which one failed.
struct Export {
  const char *name;
  Call call;
};

// Shared arguments for the calls below. They are valid on purpose: with a good record, a refusal
// can only come from the handle or from the library's state. Being globals, they can be used by
// lambdas that capture nothing, and they outlive every stored call.
_LVX_V_CAPTURE_PARAMS g_params = {640, 480, 15, 0, 0};
LVX_V_CAPTURE_STATE g_state;
LVX_V_CAPTURE_STATE_EX g_stateEx;
LVX_V_CAP_VIE_CHR_STATISTICS g_chr;
_LVX_V_CAP_CHR_PARAMS g_chrParams = {33};
LVX_V_CAPTURE_PROCESS_PARAMS g_process = {1, 0, 1};
// RGB24 takes three bytes a pixel, so 96 x 96 needs 27,648 bytes. The frame below states exactly
// this length through sizeof, so changing the picture size means changing both lines.
uint8_t g_pixels[96 * 96 * 3];
_LVX_V_FRAME g_frame = {LVX_V_IMAGE_RGB24, 96, 96, g_pixels, sizeof(g_pixels)};

// Does nothing; it exists to be a callback that is not null, because SetMoveSateCallback refuses a
// null one as a parameter error before it gets to the handle.
int MoveState(unsigned int)
{
  return 0;
}

// The exports that look a handle up, each with records it accepts.
std::vector<Export> HandleExports()
{
  // Every row must pass the parameter checks, or the loops below would see a parameter error in
  // place of the handle error. That is why the desktop rate is 15, inside 1 to 60, and why the
  // mouse transport mode is 0: mode 1 demands a callback, while mode 0 takes null. Delete stands
  // first, so the list suits handles that are refused; on a live handle the later rows would find
  // it gone.
  return {
      {"Delete", [](LVX_V_HANDLE h) { return LVX_V_Capture_Delete(h); }},
      {"SetParams", [](LVX_V_HANDLE h) { return LVX_V_Capture_SetParams(h, &g_params); }},
      {"GetParams", [](LVX_V_HANDLE h) { return LVX_V_Capture_GetParams(h, &g_params); }},
      {"SetWindowsDesktopGdi",
       [](LVX_V_HANDLE h) { return LVX_V_Capture_SetWindowsDesktopGdi(h, 15); }},
      {"Start", [](LVX_V_HANDLE h) { return LVX_V_Capture_Start(h); }},
      {"Stop", [](LVX_V_HANDLE h) { return LVX_V_Capture_Stop(h); }},
      {"GetState", [](LVX_V_HANDLE h) { return LVX_V_Capture_GetState(h, &g_state); }},
      {"GetStateEx", [](LVX_V_HANDLE h) { return LVX_V_Capture_GetStateEx(h, &g_stateEx); }},
      {"GetChrStatistics",
       [](LVX_V_HANDLE h) { return LVX_V_Capture_GetChrStatistics(h, &g_chr); }},
      {"SetChrParams", [](LVX_V_HANDLE h) { return LVX_V_Capture_SetChrParams(h, &g_chrParams); }},
      {"SetProcessParams",
       [](LVX_V_HANDLE h) { return LVX_V_Capture_SetProcessParams(h, &g_process); }},
      {"FixLayout", [](LVX_V_HANDLE h) { return LVX_V_Capture_FixLayout(h, 1, 0); }},
      {"OpenFlashLight", [](LVX_V_HANDLE h) { return LVX_V_Capture_OpenFlashLight(h, 1); }},
      {"SetMouseTransportMode",
       [](LVX_V_HANDLE h) { return LVX_V_Capture_SetMouseTransportMode(h, 0, 10, nullptr); }},
      {"SetMoveSateCallback",
       [](LVX_V_HANDLE h) { return LVX_V_Capture_SetMoveSateCallback(h, MoveState); }},
      {"InputData", [](LVX_V_HANDLE h) { return LVX_V_Capture_InputData(h, &g_frame); }},
  };
}

// A plain TEST, with no fixture to initialise the library. The ASSERT guards the precondition,
// since the answers below mean nothing once the library is up.
TEST(CaptureBeforeInit, EveryExportAnswersNotInitedWithoutTheMutex)
{
  ASSERT_FALSE(LVX_Video_IsInited());
  // Its address serves as a handle that is neither null nor real. The answer is NOT_INITED and not
  // a handle error, so the init check comes before the handle is looked up.
  int dummy = 0;
  for (const Export &e : HandleExports()) {
    EXPECT_EQ(LVX_V_ERR_NOT_INITED, e.call(&dummy)) << e.name;
  }
  // Starts out pointing at dummy, so the comparison after the call shows that a refused create
  // leaves the caller's handle variable untouched.
  LVX_V_HANDLE out = &dummy;
  EXPECT_EQ(LVX_V_ERR_NOT_INITED, LVX_V_Capture_Create(&out, nullptr, 0));
  EXPECT_EQ(&dummy, out);
  EXPECT_EQ(LVX_V_ERR_NOT_INITED, LVX_V_Capture_Connect(&dummy, &dummy));
  EXPECT_EQ(LVX_V_ERR_NOT_INITED, LVX_V_Capture_Disconnect(&dummy, &dummy));
  EXPECT_EQ(LVX_V_ERR_NOT_INITED, LVX_V_Capture_SetMouseState(&dummy, 1));
}

// Runs each bad handle through each handle export, then reads the log once at the end. The refused
// Delete at the head of the list changes nothing, so the rows after it meet the same handle.
TEST_F(CaptureApiTest, NullUnknownAndFreedHandlesAreRefusedAndNamed)
{
  LVX_V_HANDLE freed = External();
  ASSERT_EQ(0, LVX_V_Capture_Delete(freed));
  // Only an int lies behind this address, not a handle record, yet the answer must be the same
  // handle error as for a freed handle, and with the same log line.
  int unknown = 0;
  const struct {
    const char *what;
    LVX_V_HANDLE handle;
    const char *line;
  } cases[] = {
      {"null", nullptr, "hCapHandle is NULL!"},
      {"unknown", &unknown, "has been deleted by another thread"},
      {"freed", freed, "has been deleted by another thread"},
  };
  for (const auto &c : cases) {
    for (const Export &e : HandleExports()) {
      EXPECT_EQ(LVX_V_ERR_HANDLE, e.call(c.handle)) << e.name << " " << c.what;
    }
  }
  // A real encoder, so that the capture handle is the only thing wrong in these two calls. Connect
  // is tried with the unknown handle and Disconnect with the freed one.
  LVX_V_HANDLE encoder = Encoder();
  EXPECT_EQ(LVX_V_ERR_HANDLE, LVX_V_Capture_Connect(&unknown, encoder));
  EXPECT_EQ(LVX_V_ERR_HANDLE, LVX_V_Capture_Disconnect(freed, encoder));
  const std::string api = LogFile(LVX_V_LOG_API);
  for (const auto &c : cases) {
    EXPECT_NE(std::string::npos, api.find(c.line)) << c.what;
  }
}

TEST_F(CaptureApiTest, NullRecordsAreRefusedBeforeTheHandleIsLookedAt)
{
  LVX_V_HANDLE h = External();
  // The handle is live throughout, so only the argument can cause the refusal, and the code is
  // PARAM, not HANDLE. The two rates, 0 and 61, are the nearest values outside 1 to 60. Create has
  // no handle to pass, so its lambda captures nothing; the others keep a copy of h.
  const struct {
    const char *line;
    std::function<int()> call;
  } cases[] = {
      {"phCapHandle is NULL!", [] { return LVX_V_Capture_Create(nullptr, nullptr, 0); }},
      {"pstCapParams is NULL", [h] { return LVX_V_Capture_SetParams(h, nullptr); }},
      {"pstCapParams is NULL", [h] { return LVX_V_Capture_GetParams(h, nullptr); }},
      {"pstState is NULL!", [h] { return LVX_V_Capture_GetState(h, nullptr); }},
      {"pstState is NULL!", [h] { return LVX_V_Capture_GetStateEx(h, nullptr); }},
      {"pstState is NULL!", [h] { return LVX_V_Capture_GetChrStatistics(h, nullptr); }},
      {"pstCapParams is NULL", [h] { return LVX_V_Capture_SetChrParams(h, nullptr); }},
      {"pstParams is NULL!", [h] { return LVX_V_Capture_SetProcessParams(h, nullptr); }},
      {"callback is NULL!", [h] { return LVX_V_Capture_SetMouseTransportMode(h, 1, 10, nullptr); }},
      {"MoveStateCallback is NULL!", [h] { return LVX_V_Capture_SetMoveSateCallback(h, nullptr); }},
      {"uiCapFps(0) is not in range [1,60]!",
       [h] { return LVX_V_Capture_SetWindowsDesktopGdi(h, 0); }},
      {"uiCapFps(61) is not in range [1,60]!",
       [h] { return LVX_V_Capture_SetWindowsDesktopGdi(h, 61); }},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(LVX_V_ERR_PARAM, c.call()) << c.line;
  }
  const std::string api = LogFile(LVX_V_LOG_API);
  for (const auto &c : cases) {
    EXPECT_NE(std::string::npos, api.find(c.line)) << c.line;
  }
}

TEST_F(CaptureApiTest, ExternalHandlesRefuseTheCameraOnlyCalls)
{
  LVX_V_HANDLE h = External();
  // Started first, so the state queries below cannot be refused merely because the capture is not
  // running; what remains is its kind.
  ASSERT_EQ(0, LVX_V_Capture_Start(h));
  // A handle of the wrong kind gets the same code as an unknown one; only the log line tells them
  // apart, by giving the capture type 10. GetStateEx logs the text of GetState, so the two rows
  // share one line.
  const struct {
    const char *line;
    std::function<int()> call;
  } cases[] = {
      {"eCaptureType (10) is not support!", [h] { return LVX_V_Capture_SetParams(h, &g_params); }},
      {"not support GetState with capture type(10)!",
       [h] { return LVX_V_Capture_GetState(h, &g_state); }},
      {"not support GetState with capture type(10)!",
       [h] { return LVX_V_Capture_GetStateEx(h, &g_stateEx); }},
      {"not support GetChrStatistics with capture type(10)!",
       [h] { return LVX_V_Capture_GetChrStatistics(h, &g_chr); }},
      {"eCaptureType (10) is not support!",
       [h] { return LVX_V_Capture_SetChrParams(h, &g_chrParams); }},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(LVX_V_ERR_HANDLE, c.call()) << c.line;
  }
  const std::string api = LogFile(LVX_V_LOG_API);
  for (const auto &c : cases) {
    EXPECT_NE(std::string::npos, api.find(c.line)) << c.line;
  }
}

// Two groups of calls: those that report success on an external handle, and those that answer
// NOT_SUPPORTED.
TEST_F(CaptureApiTest, InertExportsAnswerAsThisPlatformDoes)
{
  LVX_V_HANDLE h = External();
  EXPECT_EQ(0, LVX_V_Capture_SetStartImage(h, &g_frame));
  EXPECT_EQ(0, LVX_V_Capture_GetSnapshot(h, &g_frame));
  EXPECT_EQ(0, LVX_V_Capture_TouchEvent(h, 1, 2));
  EXPECT_EQ(0, LVX_V_Capture_SetMouseState(h, 1));
  // The calls run here, in the order written, while the array is filled; the loop only compares
  // the stored codes. Null arguments in three of them still bring NOT_SUPPORTED, not a parameter
  // error.
  const int notSupported[] = {
      LVX_V_Capture_SetVideoPreview(h, nullptr),
      LVX_V_Capture_ShowSettingsDialogBox(h, nullptr),
      LVX_V_Capture_SetWindowsDesktopCapturePort(h, 0, 0, 640, 480),
      LVX_V_Capture_SetWindowsDesktopCaptureMouseShape(h, 1),
      LVX_V_Capture_GetWindowsDesktopCaptureInfo(h, nullptr),
      LVX_V_Capture_SetDeinterleave(h, 1),
      LVX_V_Capture_SetPreviewDisplayMode(h, 1),
  };
  for (int code : notSupported) {
    EXPECT_EQ(LVX_V_ERR_NOT_SUPPORTED, code);
  }
  const std::string api = LogFile(LVX_V_LOG_API);
  EXPECT_NE(std::string::npos, api.find("SetVideoPreview not support on current platform!"));
  EXPECT_NE(std::string::npos, api.find("only support for Windows"));
}

}  // namespace
}  // namespace capture_test
