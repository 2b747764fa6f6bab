// The library-wide settings, queries, registrations and requests on the real engine:
// before MMVInit (the library taken down for the test) and after it, judged by what
// the engine reports back, the library's state and its log lines.
#include <gtest/gtest.h>
#include <jni.h>
#include <stdio.h>
#include <string.h>

#include <functional>
#include <string>
#include <vector>

#include "corvane_platform.h"
#include "jvm_fixture.h"
#include "log_events.h"
#include "lvx_v_engine_api.h"
#include "mmv_api.h"
#include "mmv_instance.h"
#include "mmv_state.h"
#include "open_fixture.h"
#include "scratch_dir.h"

namespace {

constexpr uint32_t kRefused = 0xFFFFFFFFu;
constexpr int32_t kNotSupported = static_cast<int32_t>(0xF0000004u);

std::string PointerText(const void *p)
{
  char text[32];
  snprintf(text, sizeof(text), "%p", p);
  return text;
}

// The lines of the video channel as "function: message", without time, thread and line.
std::vector<std::string> Messages(const open_test::LogLines &log)
{
  std::vector<std::string> messages;
  for (const std::string &line : log.All()) {
    const size_t open = line.find("][T:");
    const size_t name = open == std::string::npos ? open : line.find("][", open + 1);
    const size_t colon = name == std::string::npos ? name : line.find(':', name);
    const size_t close = colon == std::string::npos ? colon : line.find(']', colon);
    if (close == std::string::npos) {
      messages.push_back(line);
      continue;
    }
    messages.push_back(line.substr(name + 2, colon - name - 2) + ": " + line.substr(close + 1));
  }
  return messages;
}

// Hands the Java objects to the engine as the media service's caller does, with a
// fresh local reference to the application's context.
uint32_t HandOver(JNIEnv *env)
{
  static const jobject context = corvane_test::NewContext();
  return MMVSetAndroidObjects(env, nullptr, env->NewLocalRef(context));
}

// The library not initialised for the scope: taken down, then brought up again as the
// service brings it up (the engine gives the Java objects back at its last exit).
class Uninitialised {
 public:
  Uninitialised()
  {
    EXPECT_EQ(MMVExit(), 0u);
    EXPECT_EQ(g_bMmvInited.load(), 0);
  }
  ~Uninitialised()
  {
    EXPECT_EQ(HandOver(corvane_test::Env()), 0u);
    static corvane_test::ScratchDir dir;
    std::string path = dir.path();
    MMV_INIT_PARAMS stInit = {&path[0]};
    EXPECT_EQ(MMVInit(&stInit), 0u);
  }
  Uninitialised(const Uninitialised &) = delete;
  Uninitialised &operator=(const Uninitialised &) = delete;
};

// Three functions with bodies of their own, so that no folding gives them one address.
int g_aiCallbackCalls[3] = {};
void CallbackA()
{
  ++g_aiCallbackCalls[0];
}
void CallbackB()
{
  g_aiCallbackCalls[1] += 2;
}
void CallbackC()
{
  g_aiCallbackCalls[2] += 3;
}

int g_iStoredEventCalls = 0;
int StoredEventCallback(MMV_HANDLE, uint32_t, uint64_t, void *, uint32_t)
{
  ++g_iStoredEventCalls;
  return 0;
}

// The five registrations that keep nothing, and the one that answers 0 always.
struct Registration {
  const char *name;
  uint32_t (*set)(MMV_CALLBACK_FUNC);
  uint32_t uninitialised;
  bool logsPointer;
};
const Registration kDropping[] = {
    {"MMVSetCodecActionResCallback", MMVSetCodecActionResCallback, 2, true},
    {"MMVSetDecDuccCallback", MMVSetDecDuccCallback, 2, true},
    {"MMVSetAirIFrameCallBack", MMVSetAirIFrameCallBack, 2, true},
    {"MMVSetAirSecCapsCallBack", MMVSetAirSecCapsCallBack, 2, true},
    {"MMVSetMTUCallBack", MMVSetMTUCallBack, 2, true},
    {"MMVSetDataAuxEncCodecCallBack", MMVSetDataAuxEncCodecCallBack, 0, false},
};

TEST(Registration, OnlyTheEventCallbackExternalRenderAndTakePictureAreKept)
{
  const uint64_t kUser = 0x1234567890ull;
  const MMV_STORED_FUNC before = g_pfnTakePicture;
  {
    Uninitialised down;
    open_test::LogLines log;
    g_pfnMmvEventCallback = nullptr;
    g_ulMmvEventUser = 0;
    EXPECT_EQ(MMVSetCallback(StoredEventCallback, kUser), 2u);
    EXPECT_EQ(g_pfnMmvEventCallback, nullptr);
    EXPECT_EQ(g_ulMmvEventUser, 0u);
    EXPECT_TRUE(log.Has("MMVSetCallback(" +
                        PointerText(reinterpret_cast<void *>(StoredEventCallback)) + "," +
                        PointerText(reinterpret_cast<void *>(kUser)) + ")"));
    for (const Registration &row : kDropping) {
      log.Clear();
      EXPECT_EQ(row.set(CallbackA), row.uninitialised) << row.name;
      const std::string name = row.name;
      if (row.logsPointer) {
        EXPECT_EQ(Messages(log), (std::vector<std::string>{
                                     name + ": " + name + "(" +
                                         PointerText(reinterpret_cast<void *>(CallbackA)) + ")",
                                     name + ": mmv is uninit!"}));
      } else {
        EXPECT_EQ(Messages(log), std::vector<std::string>{name + ": RETURN"});
      }
    }
    // These two store without any test, also before the library is up, and log nothing.
    log.Clear();
    MMVSetExRenderCallBack(CallbackA, CallbackB, CallbackC);
    MMVSetTakePictureCallBack(CallbackB);
    EXPECT_TRUE(log.All().empty());
    EXPECT_EQ(g_apfnExRender[0], CallbackA);
    EXPECT_EQ(g_apfnExRender[1], CallbackB);
    EXPECT_EQ(g_apfnExRender[2], CallbackC);
    EXPECT_EQ(g_pfnTakePicture, CallbackB);
  }
  // MMVExit and MMVInit leave the stored ones alone.
  EXPECT_EQ(g_apfnExRender[1], CallbackB);
  EXPECT_EQ(g_pfnTakePicture, CallbackB);

  open_test::LogLines log;
  EXPECT_EQ(MMVSetCallback(StoredEventCallback, kUser), 0u);
  EXPECT_EQ(g_pfnMmvEventCallback, StoredEventCallback);
  EXPECT_EQ(g_ulMmvEventUser, kUser);
  for (const Registration &row : kDropping) {
    EXPECT_EQ(row.set(CallbackC), 0u) << row.name;
  }
  EXPECT_EQ(log.With("RETURN").size(), 7u);
  EXPECT_TRUE(log.With("mmv is uninit!").empty());
  // Nothing of the dropped pointers was kept anywhere the kept ones live.
  EXPECT_EQ(g_apfnExRender[2], CallbackC);
  EXPECT_EQ(g_pfnTakePicture, CallbackB);

  MMVSetExRenderCallBack(nullptr, nullptr, nullptr);
  for (MMV_STORED_FUNC pfn : g_apfnExRender) {
    EXPECT_EQ(pfn, nullptr);
  }
  MMVSetTakePictureCallBack(reinterpret_cast<MMV_CALLBACK_FUNC>(before));
}

// Every export that accepts its arguments without effect, with a call of ordinary
// arguments and one of extreme ones.
struct Inert {
  const char *name;
  std::function<uint32_t(bool)> call;
};
uint32_t g_uiWord = 0;
std::vector<Inert> InertExports()
{
  static char text[] = "H264";
  auto u = [](bool extreme) { return extreme ? 0xFFFFFFFFu : 1u; };
  auto i = [](bool extreme) { return extreme ? INT32_MIN : 10; };
  auto p = [](bool extreme) -> void * { return extreme ? nullptr : &g_uiWord; };
  return {
      {"MMVSetExtendRtpHeadId", [](bool) { return MMVSetExtendRtpHeadId(); }},
      {"MMVSetBT2020", [](bool) { return MMVSetBT2020(); }},
      {"MMVSetSporadicAntiPkt", [=](bool x) { return MMVSetSporadicAntiPkt(u(x)); }},
      {"MMVSetH264CIFEncFmt", [=](bool x) { return MMVSetH264CIFEncFmt(u(x)); }},
      {"MMVSetSecCloseTime", [=](bool x) { return MMVSetSecCloseTime(u(x)); }},
      {"MMVSetMultiSliceMode", [](bool) { return MMVSetMultiSliceMode(); }},
      {"MMVSetRtpFlowCtrlMode", [=](bool x) { return MMVSetRtpFlowCtrlMode(u(x)); }},
      {"MMVSetDelayedPktMode", [](bool) { return MMVSetDelayedPktMode(); }},
      {"MMVSetReDecMode", [](bool) { return MMVSetReDecMode(); }},
      {"MMVSetSuperDecMode", [](bool) { return MMVSetSuperDecMode(); }},
      {"MMVSetDecArtifactFreezeCtrlMode",
       [=](bool x) { return MMVSetDecArtifactFreezeCtrlMode(u(x)); }},
      {"MMVSetAuxDelayPktMode", [=](bool x) { return MMVSetAuxDelayPktMode(u(x)); }},
      {"MMVSetAuxRemotePort", [](bool) { return MMVSetAuxRemotePort(); }},
      {"MMVSetSendQos", [](bool) { return MMVSetSendQos(); }},
      {"MMVSetReqIdrUpdateDataWin", [=](bool x) { return MMVSetReqIdrUpdateDataWin(u(x)); }},
      {"MMVSetAppState", [=](bool x) { return MMVSetAppState(u(x)); }},
      {"MMVSetNeedRemainFrame", [=](bool x) { return MMVSetNeedRemainFrame(p(x), u(x), u(x)); }},
      {"MMVSetEncoderMaxCap",
       [=](bool x) { return MMVSetEncoderMaxCap(x ? nullptr : text, u(x), u(x), u(x), u(x)); }},
      {"MMVSvcSetSsrcRange", [](bool) { return MMVSvcSetSsrcRange(); }},
      {"MMVSetLineBandWidth", [=](bool x) { return MMVSetLineBandWidth(u(x), u(x)); }},
      {"MMVGetNoStream", [=](bool x) { return MMVGetNoStream(u(x), p(x)); }},
      {"MMVSetRmtAuxDetectAddr", [](bool) { return MMVSetRmtAuxDetectAddr(); }},
      {"MMVideoTouchEvent", [=](bool x) { return MMVideoTouchEvent(i(x), u(x), i(x), p(x)); }},
  };
}

void ExpectInert(const char *when)
{
  open_test::LogLines log;
  g_uiWord = 0x5A5A5A5A;
  for (const Inert &row : InertExports()) {
    for (bool extreme : {false, true}) {
      EXPECT_EQ(row.call(extreme), 0u) << row.name << " " << when;
    }
  }
  // Only the first two say anything; nothing wrote through the pointer handed in.
  EXPECT_EQ(Messages(log), (std::vector<std::string>{
                               "MMVSetExtendRtpHeadId: RETURN", "MMVSetExtendRtpHeadId: RETURN",
                               "MMVSetBT2020: RETURN", "MMVSetBT2020: RETURN"}))
      << when;
  EXPECT_EQ(g_uiWord, 0x5A5A5A5Au);
}

TEST(InertExports, AnswerZeroWhateverTheArgumentsBeforeAndAfterInit)
{
  ASSERT_EQ(InertExports().size(), 23u);
  {
    Uninitialised down;
    ExpectInert("before MMVInit");
  }
  ExpectInert("after MMVInit");
}

// The four conference stubs answer 0 whether or not the library is up; the two
// flow-control requests check their handle and change nothing.
TEST(Conference, StubsAnswerZeroAndFlowControlChecksTheHandle)
{
  const std::function<uint32_t(MMV_HANDLE)> stubs[] = {
      [](MMV_HANDLE h) { return MMVSetLocalLoopInConf(h, 5); },
      [](MMV_HANDLE) { return MMVStartVQConf(); },
      [](MMV_HANDLE) { return MMVEndVQConf(); },
      [](MMV_HANDLE) { return MMVSetRemoteLoop(); },
  };
  const struct {
    const char *name;
    uint32_t (*request)(MMV_HANDLE, uint32_t);
  } requests[] = {{"MMVEncoderSendFlowCtrlInd", MMVEncoderSendFlowCtrlInd},
                  {"MMVEncoderSendFlowCtrlReq", MMVEncoderSendFlowCtrlReq}};
  static int stranger = 0;  // an address that is no instance
  MMV_HANDLE const hStranger = &stranger;
  {
    Uninitialised down;
    open_test::LogLines log;
    for (const auto &stub : stubs) {
      EXPECT_EQ(stub(nullptr), 0u);
    }
    EXPECT_EQ(Messages(log),
              (std::vector<std::string>{"MMVSetLocalLoopInConf: RETURN", "MMVStartVQConf: RETURN",
                                        "MMVEndVQConf: RETURN", "MMVSetRemoteLoop: RETURN"}));
    log.Clear();
    for (const auto &row : requests) {
      EXPECT_EQ(row.request(hStranger, 1), 2u) << row.name;
    }
    EXPECT_EQ(Messages(log),
              (std::vector<std::string>{"MMVEncoderSendFlowCtrlInd: err>MMV not inited",
                                        "MMVEncoderSendFlowCtrlReq: err>MMV not inited"}));
  }
  open_test::Instance mmv;
  ASSERT_NE(mmv.get(), nullptr);
  for (const auto &stub : stubs) {
    EXPECT_EQ(stub(mmv.get()), 0u);
  }
  std::vector<unsigned char> before(sizeof(MMV_INSTANCE));
  memcpy(before.data(), static_cast<const void *>(mmv.get()), before.size());
  for (const auto &row : requests) {
    open_test::LogLines log;
    EXPECT_EQ(row.request(nullptr, 1), 3u) << row.name;
    EXPECT_EQ(row.request(hStranger, 1), 1u) << row.name;
    for (uint32_t uiValue : {0u, 1u, 0xFFFFFFFFu}) {
      EXPECT_EQ(row.request(mmv.get(), uiValue), 0u) << row.name;
    }
    const std::string name = row.name;
    EXPECT_EQ(Messages(log),
              (std::vector<std::string>{name + ": err>NULL == hMmv",
                                        name + ": err>FALSE == CheckInstance(pstMmv)",
                                        name + ": RETURN", name + ": RETURN", name + ": RETURN"}));
  }
  EXPECT_EQ(memcmp(before.data(), static_cast<const void *>(mmv.get()), before.size()), 0);
}

_LVX_V_ENC_PARAMS EncoderRecord(const MMV_INSTANCE *pstMmv)
{
  _LVX_V_ENC_PARAMS read = {};
  EXPECT_EQ(LVX_V_Encoder_GetParams(pstMmv->hEncChannel, &read), 0);
  return read;
}

// The conference state is taken by the next parameter build of an open encoder, not
// before; the event callback stored by MMVSetCallback never hears of the instance.
TEST(Settings, ConferenceStateReachesTheNextEncoderParameters)
{
  g_iStoredEventCalls = 0;
  ASSERT_EQ(MMVSetCallback(StoredEventCallback, 1), 0u);
  open_test::Instance mmv;
  ASSERT_NE(mmv.get(), nullptr);
  MMV_OPEN_PARAMS record = open_test::AirAuxRecord();
  ASSERT_EQ(MMVOpenWithSwitch(mmv.get(), &record, MMV_SWITCH_CAPTURE | MMV_SWITCH_ENCODER), 0u);
  ASSERT_NE(mmv->hEncChannel, nullptr);
  EXPECT_EQ(EncoderRecord(mmv.get()).isInConf, 0);

  EXPECT_EQ(MMVSetConfState(1), 0u);
  EXPECT_EQ(EncoderRecord(mmv.get()).isInConf, 0);
  EXPECT_EQ(MMVSetAirAuxMTUValue(mmv.get(), 1100), 0u);
  _LVX_V_ENC_PARAMS enc = EncoderRecord(mmv.get());
  EXPECT_EQ(enc.isInConf, 1);
  EXPECT_EQ(enc.uiMaxPktLen, 1100u);

  EXPECT_EQ(MMVSetConfState(0), 0u);
  EXPECT_EQ(MMVSetAirAuxMTUValue(mmv.get(), 1200), 0u);
  EXPECT_EQ(EncoderRecord(mmv.get()).isInConf, 0);
  EXPECT_EQ(g_iStoredEventCalls, 0);
}

TEST(Settings, BackgroundStateIsStoredAndLogged)
{
  open_test::LogLines log;
  EXPECT_EQ(MMVSetBackgrounded(1), 0u);
  EXPECT_EQ(g_bBackground, 1u);
  EXPECT_EQ(MMVSetBackgrounded(0), 0u);
  EXPECT_EQ(g_bBackground, 0u);
  EXPECT_EQ(log.With("MMVSetBackground : ").size(), 2u);
  EXPECT_TRUE(log.Has("MMVSetBackground : 1"));
}

// The engine's codec list as the engine itself reports it.
std::vector<int32_t> EngineCodecTypes()
{
  uint32_t uiCount = 0;
  EXPECT_EQ(LVX_V_Engine_GetCodecCount(&uiCount), 0);
  std::vector<int32_t> types;
  for (uint32_t uiIndex = 0; uiIndex < uiCount; ++uiIndex) {
    _LVX_V_CODEC_CAPABILITY stCodec = {};
    (void)LVX_V_Engine_EnumCodec(uiIndex, &stCodec);
    types.push_back(stCodec.eCodecType);
  }
  return types;
}

// A MediaTek device of SDK 28, on which the engine offers the hardware encoder.
class HardwareDevice {
 public:
  HardwareDevice()
  {
    EXPECT_EQ(CorvanePlatform_SetProperty("ro.board.platform", "mt6785"), 0);
    EXPECT_EQ(CorvanePlatform_SetProperty("ro.build.version.sdk", "28"), 0);
  }
  ~HardwareDevice()
  {
    CorvanePlatform_SetProperty("ro.board.platform", nullptr);
    CorvanePlatform_SetProperty("ro.build.version.sdk", nullptr);
    g_bH264HwEncoder = 0;
  }
};

size_t HardwareEncoderPlace(const std::vector<int32_t> &types)
{
  for (size_t i = 0; i < types.size(); ++i) {
    if (types[i] == LVX_V_ENCODER_H264_HW)
      return i;
  }
  return types.size();
}

TEST(Settings, CodecPolicyAndHardwareFlagFollowTheEngineCodecList)
{
  uint32_t uiSupport = 7;
  const std::vector<int32_t> host = EngineCodecTypes();
  ASSERT_FALSE(host.empty());
  ASSERT_EQ(HardwareEncoderPlace(host), host.size());
  EXPECT_EQ(MMVVideoGetLvxvPolicy(), 0u);
  EXPECT_EQ(MMVGetIsSupportH264HW(&uiSupport), 0u);
  EXPECT_EQ(uiSupport, 0u);
  EXPECT_EQ(MMVGetIsSupportH264HW(nullptr), 2u);

  HardwareDevice device;
  const std::vector<int32_t> hardware = EngineCodecTypes();
  ASSERT_LT(HardwareEncoderPlace(hardware), hardware.size());
  ASSERT_GT(HardwareEncoderPlace(hardware), 0u) << "listed after the software encoders";
  open_test::LogLines log;
  EXPECT_EQ(MMVVideoGetLvxvPolicy(), 1u);
  // It stops at the hardware encoder.
  EXPECT_EQ(log.With("CodecCapbility = ").size(), HardwareEncoderPlace(hardware) + 1);
  // The flag is the one MMVInit found: 0 until the library starts on this device.
  EXPECT_EQ(MMVGetIsSupportH264HW(&uiSupport), 0u);
  EXPECT_EQ(uiSupport, 0u);
  {
    Uninitialised down;
  }
  EXPECT_EQ(MMVGetIsSupportH264HW(&uiSupport), 0u);
  EXPECT_EQ(uiSupport, 1u);
  EXPECT_TRUE(log.Has("MMVGetIsSupportH264HW IsSupport: 1"));
}

TEST(Settings, EngineQueriesAnswerWhatTheEngineAnswers)
{
  uint32_t uiValue = 77;
  EXPECT_EQ(MMVGetEncoderCap(&uiValue), -1);
  EXPECT_EQ(uiValue, 0u);
  uiValue = 77;
  EXPECT_EQ(MMVGetHdEncoderMaxCount(&uiValue), 0u);
  EXPECT_EQ(uiValue, 0u);
  // Refused, not written through.
  EXPECT_EQ(MMVGetEncoderCap(nullptr), 2);
  EXPECT_EQ(MMVGetHdEncoderMaxCount(nullptr), 2u);

  open_test::LogLines log;
  EXPECT_EQ(MMVSetDesktopCaptureMouseShape(3), kNotSupported);
  EXPECT_TRUE(log.Has("MMVSetDesktopCaptureMouseShape : 3"));
  EXPECT_EQ(MMVVideoSetWindowsDesktopCapturePort(nullptr, 0, 0, 1280, 720), kNotSupported);
}

// The pointers of the hand-over's line, as the library printed them.
bool HandedPointers(const open_test::LogLines &log, void **vm, void **ref)
{
  int found = 0;
  for (const std::string &message : Messages(log)) {
    found += sscanf(message.c_str(),
                    "MMVSetAndroidObjects: SetAndroidObjectsForVideo, java vm: %p, java obj: %p",
                    vm, ref) == 2;
  }
  return found == 1;
}

TEST(AndroidObjects, AcceptedObjectsLetTheEngineStartRefusedOnesDoNot)
{
  JNIEnv *env = corvane_test::Env();
  corvane_test::ScratchDir dir;
  Uninitialised down;
  std::string path = dir.path();
  MMV_INIT_PARAMS stInit = {&path[0]};
  EXPECT_EQ(g_bVideoCallbackInited, 0);

  open_test::LogLines log;
  EXPECT_EQ(MMVSetAndroidObjects(nullptr, nullptr, nullptr), kRefused);
  // The engine refuses a VM without a context.
  EXPECT_EQ(MMVSetAndroidObjects(env, nullptr, nullptr), kRefused);
  EXPECT_EQ(log.With("SetAndroidObjectsForVideo fail").size(), 1u);
  EXPECT_EQ(g_bVideoCallbackInited, 0);
  EXPECT_EQ(MMVInit(&stInit), 1u);  // the engine has no Java objects

  log.Clear();
  jobject context = corvane_test::NewContext();
  ASSERT_NE(context, nullptr);
  EXPECT_EQ(MMVSetAndroidObjects(env, reinterpret_cast<void *>(0x1), env->NewLocalRef(context)),
            0u);
  void *vm = nullptr;
  void *ref = nullptr;
  ASSERT_TRUE(HandedPointers(log, &vm, &ref));
  EXPECT_EQ(vm, static_cast<void *>(corvane_test::Jvm()));
  EXPECT_EQ(env->GetObjectRefType(static_cast<jobject>(ref)), JNIGlobalRefType);
  EXPECT_TRUE(env->IsSameObject(static_cast<jobject>(ref), context));
  EXPECT_FALSE(log.Has("SetAndroidObjectsForVideo fail"));
  EXPECT_EQ(g_bVideoCallbackInited, 1);  // the codec-change set-up ran
  EXPECT_EQ(MMVInit(&stInit), 0u);
  EXPECT_EQ(MMVExit(), 0u);

  // A global reference handed in stays the caller's: usable after the call.
  EXPECT_EQ(MMVSetAndroidObjects(env, nullptr, context), 0u);
  EXPECT_EQ(env->GetObjectRefType(context), JNIGlobalRefType);
  EXPECT_FALSE(env->IsSameObject(context, nullptr));  // still refers to the object
  EXPECT_FALSE(env->ExceptionCheck());
}

}  // namespace
