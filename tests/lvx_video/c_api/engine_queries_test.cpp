// Engine-wide queries and registrations on a running engine: the codec list,
// the cameras of the Java doubles, message callbacks, data hooks, pre-record
// dumps and the last error line; and every refusal with its code and line.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "android_log_sink.h"
#include "engine_fixture.h"
#include "jvm_fixture.h"
#include "lvx_v_capture_handle.h"
#include "lvx_v_encoder_handle.h"
#include "lvx_v_frame.h"
#include "lvx_v_globals.h"

namespace lvx_capi_test {
namespace {

// Both callbacks have empty bodies because the tests look at whether a registration fills or
// clears its slot, or at the code and line of its refusal. None of them waits for a delivery.
void Notice(uint64_t, _LVX_V_MSG_TYPE, void *) {}
void Hook(uint64_t, _LVX_V_DATA_HOOK_PID, _LVX_V_FRAME *) {}

// The cameras' formats as the Java double reports them.
void SetCameraFormats(std::initializer_list<int> formats)
{
  // The list is flat, four ints to a format: width, height, rate and a fourth value. {640, 480,
  // 30, 0, 1280, 720, 15, 0} therefore reads back as two capabilities. The setter is static, so
  // the formats stay with the Java class until the next call. A failed ASSERT in here leaves only
  // this helper, and the calling test goes on.
  JNIEnv *env = corvane_test::Env();
  jclass cls = env->FindClass("com/corvane/videoengine/VideoCaptureDeviceInfoAndroid");
  ASSERT_NE(cls, nullptr);
  jintArray array = env->NewIntArray(static_cast<jsize>(formats.size()));
  std::vector<jint> values(formats.begin(), formats.end());
  env->SetIntArrayRegion(array, 0, static_cast<jsize>(values.size()), values.data());
  env->CallStaticVoidMethod(cls, env->GetStaticMethodID(cls, "setCapabilities", "([I)V"), array);
  // Local references made on a native thread that stays attached are not freed when a C++ function
  // returns, so both are dropped by hand.
  env->DeleteLocalRef(array);
  env->DeleteLocalRef(cls);
}

// Adds two bad handles to the live capture and encoder: one that was issued and then deleted, and
// one that was never issued. The refusal tests need both, because neither is null and so neither
// is stopped by the plain null check.
class EngineQueries : public EngineWithHandles {
 protected:
  void SetUp() override
  {
    // The base comes first, since creating the extra encoder needs the running engine. Deleting
    // takes the handle by value, so freed_ keeps its old non-null value and must only be passed to
    // calls that are expected to refuse it.
    EngineWithHandles::SetUp();
    ASSERT_EQ(LVX_V_Encoder_Create(&freed_, 1, LVX_V_DATATYPE_RTP_RTCP), 0);
    ASSERT_EQ(LVX_V_Encoder_Delete(freed_), 0);
  }

  LVX_V_HANDLE freed_ = nullptr;
  // Only its address is used, as a non-null handle that is in no table.
  int unknown_ = 0;
};

TEST_F(EngineQueries, TheCodecListStartsWithTheSoftwareEncoders)
{
  uint32_t count = 0;
  ASSERT_EQ(LVX_V_Engine_GetCodecCount(&count), 0);
  // This has to be an ASSERT: the loop below indexes two arrays of four with i, and a larger count
  // would read past their ends.
  ASSERT_EQ(count, 4u) << "this host offers no hardware encoder";
  // The engine-wide table maps a public position to an internal codec index, and the two differ
  // after the first entry: position 1 is internal 5, position 2 is 4 and position 3 is 23.
  const int expectedIndex[] = {0, 5, 4, 23};
  const int expectedType[] = {LVX_V_ENCODER_H264_SW, LVX_V_ENCODER_SVC_SW, LVX_V_ENCODER_H263_SW,
                              LVX_V_ENCODER_H265_SW};
  for (uint32_t i = 0; i < count; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(gstGlobalInfo.aiCodecIndex[i], expectedIndex[i]);
    // Zeroed on each pass, so the type and rate checked below come from this call and not from the
    // codec before. At i == 3 they must be filled in even though the call returns -1.
    _LVX_V_CODEC_CAPABILITY codec = {};
    // H.265 has no size rule here: filled, but refused.
    EXPECT_EQ(LVX_V_Engine_EnumCodec(i, &codec), i == 3 ? -1 : 0);
    EXPECT_EQ(codec.eCodecType, expectedType[i]);
    EXPECT_GT(codec.uiMaxFps, 0u);
  }
  _LVX_V_CODEC_CAPABILITY codec = {};
  // Index 4 equals the count, so it is the first one past the end. It is stopped by the range
  // check and adds no conversion line; the single conversion failure counted below is the one from
  // i == 3 in the loop.
  EXPECT_EQ(LVX_V_Engine_EnumCodec(4, &codec), LVX_V_ERR_PARAM);
  EXPECT_EQ(ApiLines("Codec index(4) >= total codec num(4)!"), 1);
  EXPECT_EQ(ApiLines("Convert internal codec capabilty to interface failed!"), 1);
}

TEST_F(EngineQueries, CamerasComeFromTheJavaDeviceList)
{
  uint32_t count = 0;
  ASSERT_EQ(LVX_V_Engine_GetCameraCount(&count), 0);
  ASSERT_EQ(count, 2u);
  LVX_V_CAMERA_INFO camera = {};
  // The ID filled in here is what the capability and orientation calls below use to find the
  // camera, so a failure has to end the test.
  ASSERT_EQ(LVX_V_Engine_EnumCamera(1, &camera), 0);
  EXPECT_STREQ(camera.szCameraName, "Camera 1, Facing front");
  EXPECT_NE(camera.szCameraID[0], '\0');

  SetCameraFormats({640, 480, 30, 0, 1280, 720, 15, 0});
  // Starts at -1, a value the call cannot leave behind unnoticed, since two capabilities are
  // expected.
  int32_t capabilities = -1;
  ASSERT_EQ(LVX_V_Engine_GetCapabilityCount(&camera, &capabilities), 0);
  ASSERT_EQ(capabilities, 2);
  LVX_V_CAMERA_CAPABILITY capability = {};
  ASSERT_EQ(LVX_V_Engine_EnumCapability(&camera, 1, &capability), 0);
  EXPECT_EQ(capability.uiWidth, 1280u);
  EXPECT_EQ(capability.uiHeight, 720u);
  EXPECT_EQ(capability.uiCapFps, 15u);
  // Only indexes 0 and 1 exist. An index past the end is reported as not supported, unlike the
  // codec list, which answers the same mistake with a parameter error.
  EXPECT_EQ(LVX_V_Engine_EnumCapability(&camera, 5, &capability), LVX_V_ERR_NOT_SUPPORTED);
  EXPECT_EQ(ApiLines("GetCaptureCapability() failed!"), 1);
  // The formats are static on the Java side and would otherwise carry over into later tests in the
  // same process.
  SetCameraFormats({});

  int32_t orientation = -1;
  ASSERT_EQ(LVX_V_Engine_GetOrientation(&camera, &orientation), 0);
  EXPECT_EQ(orientation, 270);
}

TEST_F(EngineQueries, MessageCallbacksByType)
{
  // A device change belongs to the whole engine, so it takes a null handle and its adapter sits in
  // the global context. The capture and encoder messages below need their own handle and are kept
  // in that handle's record. Passing a null function clears the slot.
  EXPECT_EQ(LVX_V_Engine_SetMsgCallback(1, LVX_V_MSG_DEVICE_CHANGE, nullptr, Notice), 0);
  EXPECT_NE(g_stVideoEngineCtx.pDeviceChange, nullptr);
  EXPECT_EQ(LVX_V_Engine_SetMsgCallback(1, LVX_V_MSG_DEVICE_CHANGE, nullptr, nullptr), 0);
  EXPECT_EQ(g_stVideoEngineCtx.pDeviceChange, nullptr);

  EXPECT_EQ(LVX_V_Engine_SetMsgCallback(2, LVX_V_MSG_CAPTURE_FIRST_FRAME, capture_, Notice), 0);
  EXPECT_NE(Capture().pCapFirFrame, nullptr);
  EXPECT_EQ(LVX_V_Engine_SetMsgCallback(3, LVX_V_MSG_ENCODER_UP_RESAMPLE, encoder_, Notice), 0);
  EXPECT_NE(Encoder().pUpResample, nullptr);
  EXPECT_EQ(LVX_V_Engine_SetMsgCallback(3, LVX_V_MSG_ENCODER_UP_RESAMPLE, encoder_, nullptr), 0);
  EXPECT_EQ(Encoder().pUpResample, nullptr);

  // Accepted and ignored.
  EXPECT_EQ(LVX_V_Engine_SetMsgCallback(4, LVX_V_MSG_SENDER_TMMBR, encoder_, Notice), 0);
  // The slot was emptied just above, so still finding it null shows that the ignored type did not
  // land in the encoder's resample slot.
  EXPECT_EQ(Encoder().pUpResample, nullptr);
  EXPECT_EQ(LVX_V_Engine_SetMsgCallback(5, LVX_V_MSG_BITRATE_REPORT, nullptr, Notice), 0);
  // The device-change adapter still held at exit goes with the engine.
  EXPECT_EQ(LVX_V_Engine_SetMsgCallback(6, LVX_V_MSG_DEVICE_CHANGE, nullptr, Notice), 0);
}

TEST_F(EngineQueries, DataHooksTakeAndLeaveTheirSlots)
{
  struct Case {
    LVX_V_HANDLE *handle;
    _LVX_V_DATA_HOOK_PID pid;
    // Read through a function because the slot's content changes between steps; a pointer copied
    // into the table would go stale. The void pointer lets hooks of different types share one
    // table.
    std::function<void *()> slot;
  };
  const Case cases[] = {
      {&capture_, LVX_V_HOOK_CAPTURE_OUTPUT, [this] { return Capture().pDataHook; }},
      {&encoder_, LVX_V_HOOK_ENCODER_INPUT, [this] { return Encoder().pEncInputHook; }},
      {&encoder_, LVX_V_HOOK_ENCODER_OUTPUT, [this] { return Encoder().pEncOutputHook; }},
      {&encoder_, LVX_V_HOOK_SEND, [this] { return Encoder().pSendHook; }},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.pid);
    ASSERT_EQ(LVX_V_DFX_SetHookCallback(*c.handle, 7, c.pid, Hook), 0);
    void *first = c.slot();
    ASSERT_NE(first, nullptr);
    ASSERT_EQ(LVX_V_DFX_SetHookCallback(*c.handle, 8, c.pid, Hook), 0);
    // A second registration over a live one must succeed and leave the slot filled. Whether the
    // adapter is a new one or the old one reused is left open.
    EXPECT_NE(c.slot(), nullptr);
    EXPECT_EQ(LVX_V_DFX_SetHookCallback(*c.handle, 8, c.pid, nullptr), 0);
    EXPECT_EQ(c.slot(), nullptr);
    // Held at delete: the handle's deletion takes it along.
    ASSERT_EQ(LVX_V_DFX_SetHookCallback(*c.handle, 9, c.pid, Hook), 0);
  }
}

TEST_F(EngineQueries, PreRecordsAreArmedBeforeStartOnly)
{
  EXPECT_EQ(LVX_V_DFX_SetPreRecorde(capture_, 11), 0);
  EXPECT_EQ(LVX_V_DFX_SetPreRecorde(encoder_, 12), 0);
  EXPECT_EQ(LVX_V_DFX_SetPreRecorde(&unknown_, 13), 0);  // in no table: nothing to arm
  // The same capture handle was armed a moment ago, so being started is the only thing that has
  // changed when the next call is refused.
  ASSERT_EQ(LVX_V_Capture_Start(capture_), 0);
  EXPECT_EQ(LVX_V_DFX_SetPreRecorde(capture_, 14), LVX_V_ERR_ALREADY_STARTED);
  EXPECT_EQ(ApiLines("is already started! It must be call before start"), 1);
  EXPECT_EQ(LVX_V_Capture_Stop(capture_), 0);
}

TEST_F(EngineQueries, TheLastErrorLineIsKept)
{
  // Any refused call would do; this one leaves a known text as the most recent error line.
  EXPECT_EQ(LVX_V_Engine_GetCodecCount(nullptr), LVX_V_ERR_PARAM);
  char line[LVX_V_LAST_ERROR_SIZE] = {};
  ASSERT_EQ(LVX_V_DFX_GetLastErrorMsg(line, sizeof(line)), 0);
  EXPECT_NE(std::string(line).find("puiCount is NULL!"), std::string::npos);
}

TEST_F(EngineQueries, SettingsOfTheRunningEngine)
{
  for (_LVX_V_APP_STATE state :
       {LVX_V_APPSTATE_BACKGROUND, LVX_V_APPSTATE_INACTIVE, LVX_V_APPSTATE_ACTIVE}) {
    EXPECT_EQ(LVX_V_Engine_SetAppState(state), 0) << state;
  }
  EXPECT_EQ(LVX_V_DFX_SetChannelSnapshot(nullptr), 0);
  // The call reports success for 3, yet the global mode reads 0 afterwards, so the return code
  // alone does not show that a mode was taken.
  EXPECT_EQ(LVX_V_Engine_SetSceneMode(3), 0);
  EXPECT_EQ(g_sceneMode, 0);
  // The setting is kept as a flag: 5 goes in and 1 is stored. OpenLogcat(7) below does the same.
  EXPECT_EQ(LVX_V_Engine_SetVTConversationMode(5), 0);
  EXPECT_EQ(g_bIsVTConversation, 1);
  EXPECT_EQ(LVX_V_Engine_SetNetATEMode(1), 0);
  // Null is accepted here while the engine runs. The first two of these calls return the
  // not-initialised code once it has exited, as the test before init checks.
  EXPECT_EQ(LVX_V_Engine_SetNetErrCallbackSensitive(nullptr), 0);
  EXPECT_EQ(LVX_V_Engine_SetCHRCallback(nullptr), 0);
  EXPECT_EQ(LVX_V_Engine_SetBWEParam(nullptr), 0);
  EXPECT_EQ(LVX_V_Engine_GetEncoderCapability(nullptr), -1);
  lvx_test::AndroidLog android;
  uint32_t count = 0;
  EXPECT_EQ(LVX_V_Engine_OpenLogcat(0), 0);
  // Made with logcat off, to show that the switch silences the trace lines. The count of 1 further
  // down, after the same call with logcat on, confirms that this one added nothing.
  EXPECT_EQ(LVX_V_Engine_GetCodecCount(&count), 0);
  EXPECT_EQ(android.Count("enter func:LVX_V_Engine_GetCodecCount"), 0);
  EXPECT_EQ(LVX_V_Engine_OpenLogcat(7), 0);
  EXPECT_EQ(g_bOpenLogcat, 1);
  EXPECT_EQ(LVX_V_Engine_GetCodecCount(&count), 0);
  EXPECT_EQ(android.Count("enter func:LVX_V_Engine_GetCodecCount"), 1);
  EXPECT_EQ(android.Count("leave func:LVX_V_Engine_GetCodecCount"), 1);
  ASSERT_EQ(LVX_V_Engine_Exit(), 0);
  // The last exit puts the switches back.
  EXPECT_EQ(g_bIsVTConversation, 0);
  EXPECT_EQ(g_bEnableNetATE, 0);
}

int Encrypted(uint64_t, const char *, int, char *out, int *outLength)
{
  // Whatever the length of the input, the output is a single 'x', so each encrypted write can be
  // recognised in the file. No terminator is written; the length goes back through outLength.
  out[0] = 'x';
  *outLength = 1;
  return 0;
}

TEST_F(EngineQueries, TheFirstInitClearsTheEncryptCallback)
{
  // Only a first init clears the callback, so the engine from SetUp has to be gone before the
  // callback is set and the engine started again.
  ASSERT_EQ(LVX_V_Engine_Exit(), 0);
  LVX_V_Engine_SetLogEncryptCallback(5, Encrypted);
  ASSERT_EQ(Start(), 0);
  EXPECT_EQ(gstGlobalInfo.pfnLogEncrypt, nullptr);
  // The init has already written plain text, because the callback was cleared by then. The size
  // marks where the encrypted part begins.
  const size_t before = LogFile(LVX_V_LOG_API).size();
  LVX_V_Engine_SetLogEncryptCallback(5, Encrypted);
  EXPECT_EQ(LVX_V_Engine_GetCodecCount(nullptr), LVX_V_ERR_PARAM);
  const std::string api = LogFile(LVX_V_LOG_API);
  // Everything after the mark must be 'x'. If the file grew from 1000 to 1003 bytes, the tail is
  // compared with "xxx". With no growth both sides would be empty and equal, which is why the next
  // check asks for a larger file.
  EXPECT_EQ(api.substr(before), std::string(api.size() - before, 'x'));
  EXPECT_GT(api.size(), before);
  // The pointer is held in global state that outlives this fixture, so it is taken back here.
  LVX_V_Engine_SetLogEncryptCallback(0, nullptr);
}

// Refusals on a running engine: each its code and its line in the api file.
struct Refusal {
  // The name labels a failure, the call is deferred so the log can be counted before it runs, and
  // line is a substring to look for, not the full text.
  const char *name;
  std::function<int()> call;
  int code;
  const char *line;
};

TEST_F(EngineQueries, RefusalsCarryTheirCodeAndLine)
{
  char buffer[LVX_V_LAST_ERROR_SIZE] = {};
  uint32_t count = 0;
  int32_t value = 0;
  LVX_V_CAMERA_INFO camera = {};
  // Left all zero, so its camera ID is empty; that is what the "captureID is invalid" cases depend
  // on.
  LVX_V_CAMERA_INFO empty = {};
  // A real camera is needed so that the cases passing it fail on the argument under test and not
  // on the ID.
  ASSERT_EQ(LVX_V_Engine_EnumCamera(0, &camera), 0);
  LVX_V_CAMERA_CAPABILITY capability = {};
  const Refusal refusals[] = {
      {"version", [&] { return LVX_V_Engine_GetVersion(nullptr, 100); }, LVX_V_ERR_PARAM,
       "pszVersion is NULL!"},
      {"version short", [&] { return LVX_V_Engine_GetVersion(buffer, 99); }, LVX_V_ERR_PARAM,
       "uiVersionLength[99] is < 100!"},
      {"init count", [&] { return LVX_V_Engine_GetInitCount(nullptr); }, LVX_V_ERR_PARAM,
       "LVX_V_Engine_GetCountOfInit---INVALID PARAM:piCount:"},
      {"get params", [&] { return LVX_V_Engine_GetInitParams(nullptr); }, LVX_V_ERR_PARAM,
       "pstInitParams is NULL"},
      {"set params", [&] { return LVX_V_Engine_SetParams(nullptr); }, LVX_V_ERR_PARAM,
       "pstInitParams is NULL!"},
      {"app state", [&] { return LVX_V_Engine_SetAppState(static_cast<_LVX_V_APP_STATE>(3)); },
       LVX_V_ERR_PARAM,
       "LVX_V_APPSTATE_ACTIVE > eAppState or LVX_V_APPSTATE_BACKGROUND < eAppState"},
      {"dll directory", [&] { return LVX_V_Engine_SetDllDirectory("/x"); }, LVX_V_ERR_NOT_SUPPORTED,
       "not support on current platform"},
      {"performance", [&] { return LVX_V_Engine_DetectPerformance(nullptr); }, LVX_V_ERR_PARAM,
       "fuc not support"},
      {"enum codec", [&] { return LVX_V_Engine_EnumCodec(0, nullptr); }, LVX_V_ERR_PARAM,
       "pstCodec is NULL!"},
      {"camera count", [&] { return LVX_V_Engine_GetCameraCount(nullptr); }, LVX_V_ERR_PARAM,
       "puiCount is NULL!"},
      {"enum camera", [&] { return LVX_V_Engine_EnumCamera(0, nullptr); }, LVX_V_ERR_PARAM,
       "pstCamera is NULL!"},
      {"capability count camera", [&] { return LVX_V_Engine_GetCapabilityCount(nullptr, &value); },
       LVX_V_ERR_PARAM, "pstCamera is NULL!"},
      {"capability count out", [&] { return LVX_V_Engine_GetCapabilityCount(&camera, nullptr); },
       LVX_V_ERR_PARAM, "piCapabilityCount is NULL!"},
      {"capability count id", [&] { return LVX_V_Engine_GetCapabilityCount(&empty, &value); },
       LVX_V_ERR_PARAM, "input captureID is invalid!"},
      {"enum capability id", [&] { return LVX_V_Engine_EnumCapability(&empty, 0, &capability); },
       LVX_V_ERR_PARAM, "input captureID is invalid!"},
      {"enum capability out", [&] { return LVX_V_Engine_EnumCapability(&camera, 0, nullptr); },
       LVX_V_ERR_PARAM, "pstCaptureCapbility is NULL!"},
      {"query width 89",
       [&] { return LVX_V_Engine_QueryCameraCapability(&camera, 89, 480, &count); },
       LVX_V_ERR_PARAM, "uiWidth(89) is not in range[90, 3840]!"},
      {"query height 2161",
       [&] { return LVX_V_Engine_QueryCameraCapability(&camera, 640, 2161, &count); },
       LVX_V_ERR_PARAM, "uiHeight(2161) is not in range[90, 2160]!"},
      {"query rate", [&] { return LVX_V_Engine_QueryCameraCapability(&camera, 640, 480, nullptr); },
       LVX_V_ERR_PARAM, "puiFrameRate is NULL!"},
      {"query id", [&] { return LVX_V_Engine_QueryCameraCapability(&empty, 640, 480, &count); },
       LVX_V_ERR_PARAM, "input captureID is invalid!"},
      {"orientation out", [&] { return LVX_V_Engine_GetOrientation(&camera, nullptr); },
       LVX_V_ERR_PARAM, "piOrientation is NULL!"},
      {"msg null handle",
       [&] {
         return LVX_V_Engine_SetMsgCallback(1, LVX_V_MSG_CAPTURE_FIRST_FRAME, nullptr, Notice);
       },
       LVX_V_ERR_HANDLE, "hHandle is NULL"},
      {"msg type",
       [&] {
         // The handle is a live capture, which leaves the type as the only thing wrong.
         return LVX_V_Engine_SetMsgCallback(1, static_cast<_LVX_V_MSG_TYPE>(555), capture_, Notice);
       },
       LVX_V_ERR_PARAM, "Notify type(555) is invalid!"},
      {"msg unknown capture",
       [&] {
         return LVX_V_Engine_SetMsgCallback(1, LVX_V_MSG_CAPTURE_FIRST_FRAME, &unknown_, Notice);
       },
       LVX_V_ERR_HANDLE, "Dfx_0_Bs_Cap hCapHandle("},
      {"msg encoder for capture",
       [&] {
         // A live encoder is not found among the captures and gets the same wording as a deleted
         // handle, so that line in a log does not prove the handle was ever freed.
         return LVX_V_Engine_SetMsgCallback(1, LVX_V_MSG_CAPTURE_FIRST_FRAME, encoder_, Notice);
       },
       LVX_V_ERR_HANDLE, "has been deleted by another thread, or hCapHandle is not invalid"},
      {"msg freed encoder",
       [&] {
         return LVX_V_Engine_SetMsgCallback(1, LVX_V_MSG_ENCODER_UP_RESAMPLE, freed_, Notice);
       },
       LVX_V_ERR_HANDLE, "has been deleted by another thread, or hEncHandle is not invalid"},
      {"hook null handle",
       [&] { return LVX_V_DFX_SetHookCallback(nullptr, 1, LVX_V_HOOK_SEND, Hook); },
       LVX_V_ERR_HANDLE, "hHandle is NULL"},
      {"hook capture input",
       [&] { return LVX_V_DFX_SetHookCallback(capture_, 1, LVX_V_HOOK_CAPTURE_INPUT, Hook); },
       LVX_V_ERR_PARAM, "Notify ePID(0) is not support!"},
      {"hook pid",
       [&] {
         // 5 is outside the known hooks and is called invalid, while capture input, with value 0,
         // is known but called unsupported. Both return the parameter error, so only the line
         // tells them apart.
         return LVX_V_DFX_SetHookCallback(encoder_, 1, static_cast<_LVX_V_DATA_HOOK_PID>(5), Hook);
       },
       LVX_V_ERR_PARAM, "Notify ePID(5) is invalid!"},
      {"hook capture for encoder",
       [&] { return LVX_V_DFX_SetHookCallback(capture_, 1, LVX_V_HOOK_ENCODER_OUTPUT, Hook); },
       LVX_V_ERR_HANDLE, "register  ePID("},
      {"hook freed encoder",
       [&] { return LVX_V_DFX_SetHookCallback(freed_, 1, LVX_V_HOOK_SEND, Hook); },
       LVX_V_ERR_HANDLE, "hEncHandle is not invalid"},
      {"hook encoder for capture",
       [&] { return LVX_V_DFX_SetHookCallback(encoder_, 1, LVX_V_HOOK_CAPTURE_OUTPUT, Hook); },
       LVX_V_ERR_HANDLE, "hCapHandle is not invalid"},
      {"pre-record null", [&] { return LVX_V_DFX_SetPreRecorde(nullptr, 1); }, LVX_V_ERR_HANDLE,
       "hHandle is NULL"},
      {"last error short", [&] { return LVX_V_DFX_GetLastErrorMsg(buffer, 399); }, LVX_V_ERR_PARAM,
       "uiVersionLength < 400"},
      {"last error null", [&] { return LVX_V_DFX_GetLastErrorMsg(nullptr, 400); }, LVX_V_ERR_PARAM,
       "pszMsg is NULL"},
  };
  for (const Refusal &r : refusals) {
    SCOPED_TRACE(r.name);
    // Several cases share a line, such as "hHandle is NULL" in the message, hook and pre-record
    // cases, so a fixed count would not work. Each case must raise its own count by exactly one:
    // the first from 0 to 1, the next from 1 to 2.
    const int before = ApiLines(r.line);
    EXPECT_EQ(r.call(), r.code);
    EXPECT_EQ(ApiLines(r.line), before + 1);
  }
  EXPECT_EQ(Capture().pDataHook, nullptr);  // the refused PID touched nothing
}

TEST_F(EngineQueries, BeforeInitEveryCallIsRefused)
{
  ASSERT_EQ(LVX_V_Engine_Exit(), 0);
  uint32_t count = 0;
  LVX_V_CAMERA_INFO camera = {};
  // With a non-empty ID the camera calls cannot be refused for a bad ID, so the code they return
  // has to come from the missing engine.
  camera.szCameraID[0] = 'c';
  LVX_V_CAMERA_CAPABILITY capability = {};
  _LVX_V_CODEC_CAPABILITY codec = {};
  _LVX_V_INIT_PARAMS params = InitParams(3, 8 * kMiB, dir_.path());
  int32_t value = 0;
  // The arguments are mostly ones a running engine would get past its null checks.
  // GetCodecCount(nullptr) is the exception: it returns the parameter error on a running engine
  // and the not-initialised code here, so the engine check must come first. The leading Exit is a
  // second one, after the engine has already gone.
  const std::function<int()> calls[] = {
      [&] { return LVX_V_Engine_Exit(); },
      [&] { return LVX_V_Engine_SetParams(&params); },
      [&] { return LVX_V_Engine_GetInitParams(&params); },
      [&] { return LVX_V_Engine_SetAppState(LVX_V_APPSTATE_ACTIVE); },
      [&] { return LVX_V_Engine_GetCodecCount(&count); },
      [&] { return LVX_V_Engine_GetCodecCount(nullptr); },
      [&] { return LVX_V_Engine_EnumCodec(0, &codec); },
      [&] { return LVX_V_Engine_GetCameraCount(&count); },
      [&] { return LVX_V_Engine_EnumCamera(0, &camera); },
      [&] { return LVX_V_Engine_GetCapabilityCount(&camera, &value); },
      [&] { return LVX_V_Engine_EnumCapability(&camera, 0, &capability); },
      [&] { return LVX_V_Engine_QueryCameraCapability(&camera, 640, 480, &count); },
      [&] { return LVX_V_Engine_GetOrientation(&camera, &value); },
      [&] { return LVX_V_Engine_SetMsgCallback(1, LVX_V_MSG_DEVICE_CHANGE, nullptr, Notice); },
      [&] { return LVX_V_DFX_SetHookCallback(&value, 1, LVX_V_HOOK_SEND, Hook); },
      [&] { return LVX_V_DFX_SetPreRecorde(&value, 1); },
      [&] { return LVX_V_DFX_SetChannelSnapshot(nullptr); },
      [&] { return LVX_V_Engine_SetNetErrCallbackSensitive(nullptr); },
      [&] { return LVX_V_Engine_SetCHRCallback(nullptr); },
  };
  int i = 0;
  for (const std::function<int()> &call : calls) {
    EXPECT_EQ(call(), LVX_V_ERR_NOT_INITED) << i++;
  }
  // The calls that need no engine.
  EXPECT_EQ(LVX_V_Engine_GetInitCount(&value), 0);
  EXPECT_EQ(value, 0);
  char line[LVX_V_LAST_ERROR_SIZE];
  EXPECT_EQ(LVX_V_DFX_GetLastErrorMsg(line, sizeof(line)), 0);
}

// Run alone, this is the process's first call: no init has made the mutexes yet.
TEST(EngineQueriesBeforeAnyInit, TheLastErrorIsReadWithoutAnEngine)
{
  // Seeded with 'x' so that the empty string expected below has to be written by the call; an
  // untouched buffer would read "x".
  char line[LVX_V_LAST_ERROR_SIZE] = {'x'};
  EXPECT_EQ(LVX_V_DFX_GetLastErrorMsg(line, sizeof(line)), 0);
  EXPECT_STREQ(line, "");
}

}  // namespace
}  // namespace lvx_capi_test
