// Engine start-up and exit through the C calls: the Java objects first, the
// init counted by reference, the init record's clamps and log budget, and
// the last exit taking every handle with it.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>
#include <string>

#include "android_log_sink.h"
#include "engine_fixture.h"
#include "jvm_fixture.h"
#include "enc_params_fixture.h"
#include "lvx_v_encoder_handle.h"
#include "lvx_v_frame.h"
#include "lvx_v_globals.h"
#include "lvx_v_send_sessions.h"
#include "qm_resolution.h"

namespace lvx_capi_test {
namespace {

// Drives the engine through whole lives of init, use and exit, and checks the global state, the
// api log file and the values read back. Java objects must be handed over before the first init;
// later inits only raise a count, and the exit that brings it to zero tears the engine down and
// forgets the objects. Tests that need several engines therefore go through the handover again for
// each one. The log and CPU settings are compared with what the engine reports as in force, which
// can differ from what was asked.
int InitCount()
{
  // Starts at -1, so a query that wrote nothing could not pass for a count of 0.
  int32_t count = -1;
  EXPECT_EQ(LVX_V_Engine_GetInitCount(&count), 0);
  return count;
}

class EngineInit : public EngineTest {};

TEST_F(EngineInit, NeedsBothJavaObjectsBeforeInit)
{
  lvx_test::AndroidLog android;
  const _LVX_V_INIT_PARAMS params = InitParams(4, 8 * kMiB, dir_.path());
  EXPECT_EQ(LVX_V_Engine_Init(&params), -1);
  EXPECT_EQ(android.Count("err! must set java obj first!"), 1);
  EXPECT_EQ(InitCount(), 0);

  // One object without the other is refused and leaves the flag at 0, while two nulls are a valid
  // release and return 0.
  EXPECT_EQ(LVX_V_Engine_SetAndroidObjects(corvane_test::Jvm(), nullptr), -1);
  EXPECT_EQ(LVX_V_Engine_SetAndroidObjects(nullptr, context_), -1);
  EXPECT_EQ(g_uiSetJavaObjFlag, 0u);
  EXPECT_EQ(LVX_V_Engine_SetAndroidObjects(nullptr, nullptr), 0);
  EXPECT_EQ(android.Count("java obj not config in LVX_VideoEngine_SetAndroidObjects!"), 1);

  ASSERT_EQ(HandOverJavaObjects(), 0);
  EXPECT_EQ(g_uiSetJavaObjFlag, 1u);
  EXPECT_EQ(g_JavaVM, corvane_test::Jvm());
  // Released, the VM stays known to the threads that detach from it.
  EXPECT_EQ(LVX_V_Engine_SetAndroidObjects(nullptr, nullptr), 0);
  EXPECT_EQ(g_uiSetJavaObjFlag, 0u);
  EXPECT_EQ(g_JavaVM, corvane_test::Jvm());

  // An exit while not initialised forgets the objects too.
  ASSERT_EQ(HandOverJavaObjects(), 0);
  EXPECT_EQ(LVX_V_Engine_Exit(), LVX_V_ERR_NOT_INITED);
  // The record is valid, so the -1 shows that the objects are gone. The null record below gets the
  // same -1, because the Java objects are checked before the record; once they are handed over
  // again, the same null is reported as LVX_V_ERR_PARAM.
  EXPECT_EQ(LVX_V_Engine_Init(&params), -1);
  EXPECT_EQ(LVX_V_Engine_Init(nullptr), -1);
  ASSERT_EQ(HandOverJavaObjects(), 0);
  EXPECT_EQ(LVX_V_Engine_Init(nullptr), LVX_V_ERR_PARAM);
  EXPECT_EQ(InitCount(), 0);
}

TEST_F(EngineInit, EveryInitNeedsItsExit)
{
  ASSERT_EQ(Start(), 0);
  EXPECT_TRUE(LVX_Video_IsInited());
  EXPECT_EQ(InitCount(), 1);
  lvx_engine::ViEBase *base = g_stVideoEngineCtx.pViEBase;
  ASSERT_NE(base, nullptr);
  const _LVX_V_INIT_PARAMS params = InitParams(4, 8 * kMiB, dir_.path());
  // No new handover is needed here: the engine is running, so this init only takes the count from
  // 1 to 2 and the record sets up no second engine.
  EXPECT_EQ(LVX_V_Engine_Init(&params), 0);
  EXPECT_EQ(InitCount(), 2);
  EXPECT_EQ(ApiLines("Reference Count=2!"), 1);
  EXPECT_EQ(g_stVideoEngineCtx.pViEBase, base);  // the same engine

  // The first exit only lowers the count from 2 to 1. The second reaches 0 and does the real
  // teardown.
  EXPECT_EQ(LVX_V_Engine_Exit(), 0);
  EXPECT_TRUE(LVX_Video_IsInited());
  EXPECT_EQ(InitCount(), 1);
  EXPECT_EQ(LVX_V_Engine_Exit(), 0);
  EXPECT_FALSE(LVX_Video_IsInited());
  EXPECT_EQ(InitCount(), 0);
  EXPECT_EQ(g_stVideoEngineCtx.pVideoEngine, nullptr);
  EXPECT_EQ(g_stVideoEngineCtx.pTraceCallback, nullptr);
  EXPECT_EQ(g_uiSetJavaObjFlag, 0u);
  EXPECT_EQ(ApiLines("--> LVX_VideoEngine exit OK"), 1);
  EXPECT_EQ(LVX_V_Engine_Exit(), LVX_V_ERR_NOT_INITED);
  // A new engine after new Java objects.
  ASSERT_EQ(Start(), 0);
  EXPECT_EQ(InitCount(), 1);
}

// Shares in bytes of the api, error, io, all and trace files.
struct BudgetCase {
  uint32_t level;
  uint32_t size;
  // Indexed from 0 while the log kinds start at 1, so kind k is found at share[k - 1].
  uint32_t share[5];
  // The level read back after init: a request for 7 comes back as 3.
  uint32_t reportedLevel;
};

TEST_F(EngineInit, TheLogBudgetIsSplitByTheLevelInForce)
{
  const uint32_t s25 = 25 * kMiB;
  // Levels 2 and 3 split the budget in eighths as 1, 1, 3, 0, 3, with the size held between 8 and
  // 25 MiB: 1 MiB is treated as 8, and 40 as 25, which makes an eighth 3276800 bytes. Level 4
  // gives 1 MiB each to api and error and splits the rest 1:2:1, so 16 MiB leaves 14 for 3.5, 7
  // and 3.5. Level 1 gives everything to the api file and level 0 gives nothing.
  const BudgetCase cases[] = {
      {3, 1 * kMiB, {kMiB, kMiB, 3 * kMiB, 0, 3 * kMiB}, 3},
      {2, 8 * kMiB, {kMiB, kMiB, 3 * kMiB, 0, 3 * kMiB}, 2},
      {7, 8 * kMiB, {kMiB, kMiB, 3 * kMiB, 0, 3 * kMiB}, 3},
      {3, 40 * kMiB, {s25 / 8, s25 / 8, 3 * (s25 / 8), 0, 3 * (s25 / 8)}, 3},
      {4, 16 * kMiB, {kMiB, kMiB, 7 * kMiB / 2, 7 * kMiB, 7 * kMiB / 2}, 4},
      {4, 8 * kMiB, {kMiB, kMiB, 3 * kMiB / 2, 3 * kMiB, 3 * kMiB / 2}, 4},
      {1, 20 * kMiB, {20 * kMiB, 0, 0, 0, 0}, 1},
      {0, 20 * kMiB, {0, 0, 0, 0, 0}, 0},
  };
  for (const BudgetCase &c : cases) {
    SCOPED_TRACE(testing::Message() << "level " << c.level << " size " << c.size);
    ASSERT_EQ(Start(c.level, c.size), 0);
    uint32_t total = 0;
    for (int kind = 1; kind <= 5; ++kind) {
      EXPECT_EQ(gstGlobalInfo.auiLogFileSize[kind], c.share[kind - 1]) << kind;
      total += c.share[kind - 1];
    }
    _LVX_V_INIT_PARAMS inForce = {};
    ASSERT_EQ(LVX_V_Engine_GetInitParams(&inForce), 0);
    EXPECT_EQ(inForce.eLogLevel, c.reportedLevel);
    // The size reported is the sum of the shares, not the request: 1 MiB at level 3 reads back as
    // 8 MiB, and 20 MiB at level 0 as 0.
    EXPECT_EQ(inForce.uiLogSize, total);
    EXPECT_STREQ(inForce.szLogPath, dir_.path().c_str());
    // Ending the engine in each round makes the next Start a first init, which applies its record,
    // rather than a counted one.
    ASSERT_EQ(LVX_V_Engine_Exit(), 0);
  }
}

TEST_F(EngineInit, TheRecordIsClampedInTheEnginesCopyOnly)
{
  struct Case {
    uint32_t optimization, threshold;
    uint32_t keptOptimization, keptThreshold;
  };
  // An optimization of 3 is not accepted and becomes 0, while 1, 8 and 16 are kept. A threshold of
  // 20 or 96 becomes 95, so a value that is too low is also replaced by the upper figure and not
  // by the nearest one; 30 and 95 stay.
  const Case cases[] = {{3, 20, 0, 95}, {16, 30, 16, 30}, {8, 96, 8, 95}, {1, 95, 1, 95}};
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.optimization << " " << c.threshold);
    ASSERT_EQ(HandOverJavaObjects(), 0);
    _LVX_V_INIT_PARAMS params = InitParams(3, 8 * kMiB, dir_.path());
    params.uiCpuLoadOptimization = c.optimization;
    params.uiCpuLoadThreshold = c.threshold;
    params.bEnableOnlineDebug = 1;
    const _LVX_V_INIT_PARAMS given = params;
    ASSERT_EQ(LVX_V_Engine_Init(&params), 0);
    EXPECT_EQ(memcmp(&params, &given, sizeof(params)), 0);
    _LVX_V_INIT_PARAMS inForce = {};
    ASSERT_EQ(LVX_V_Engine_GetInitParams(&inForce), 0);
    EXPECT_EQ(inForce.uiCpuLoadOptimization, c.keptOptimization);
    EXPECT_EQ(inForce.uiCpuLoadThreshold, c.keptThreshold);
    // Asked for as 1 in each case, yet reads back as 0.
    EXPECT_EQ(inForce.bEnableOnlineDebug, 0u);
    // The coding module's resolution adaptation runs on the kept threshold.
    EXPECT_EQ(lvx_engine::VCMQmResolution::GetCpuThreshold(), c.keptThreshold);
    ASSERT_EQ(LVX_V_Engine_Exit(), 0);
  }
}

TEST_F(EngineInit, LevelOneWritesTheApiFileOnly)
{
  ASSERT_EQ(Start(1, 8 * kMiB), 0);
  uint32_t count = 0;
  EXPECT_EQ(LVX_V_Engine_GetCodecCount(&count), 0);
  // The null argument produces an error line, which at this level has to land in the api file.
  EXPECT_EQ(LVX_V_Engine_GetCodecCount(nullptr), LVX_V_ERR_PARAM);
  ASSERT_EQ(LVX_V_Engine_Exit(), 0);
  EXPECT_NE(LogFile(LVX_V_LOG_API).find("puiCount is NULL!"), std::string::npos);
  for (int kind = 2; kind <= 5; ++kind) {
    struct stat st = {};
    // The other four files must exist and be empty; a file that was never created fails here.
    ASSERT_EQ(stat((dir_.path() + kLvxLogFileNames[kind]).c_str(), &st), 0) << kind;
    EXPECT_EQ(st.st_size, 0) << kind;
  }
}

TEST_F(EngineInit, SetParamsKeepsTheFilesUnlessSomethingChanged)
{
  ASSERT_EQ(Start(3, 8 * kMiB), 0);
  _LVX_V_INIT_PARAMS params = InitParams(3, 8 * kMiB, dir_.path());
  ASSERT_EQ(LVX_V_Engine_SetParams(&params), 0);
  // An unchanged record is recognised and the files stay open as they are, with no new opening
  // line.
  EXPECT_EQ(ApiLines("isSameDirectory"), 1);
  EXPECT_EQ(ApiLines("enter LVX"), 0);
  EXPECT_EQ(ApiLines("OS and version"), 1);  // the init's lines are still there
  EXPECT_EQ(gstGlobalInfo.auiLogFileSize[LVX_V_LOG_ALL], 0u);

  params.eLogLevel = 4;
  ASSERT_EQ(LVX_V_Engine_SetParams(&params), 0);
  EXPECT_EQ(gstGlobalInfo.uiLogLevel, 4u);
  // The all file had no share at level 3. At level 4, 8 MiB less the two fixed 1 MiB shares leaves
  // 6, and half of that is 3 MiB.
  EXPECT_EQ(gstGlobalInfo.auiLogFileSize[LVX_V_LOG_ALL], 3 * kMiB);
  EXPECT_EQ(ApiLines("isSameDirectory"), 1);

  snprintf(params.szLogPath, sizeof(params.szLogPath), "%s/missing", dir_.path().c_str());
  EXPECT_EQ(LVX_V_Engine_SetParams(&params), -1);
  EXPECT_EQ(ApiLines("checkPath(CANONICAL_FILEPATH) failed"), 1);
}

TEST_F(EngineInit, TheLastExitDeletesEveryHandle)
{
  ASSERT_EQ(Start(), 0);
  LVX_V_HANDLE capture = nullptr;
  ASSERT_EQ(LVX_V_Capture_Create(&capture, nullptr, 0), 0);
  LVX_V_HANDLE encoders[3] = {};
  const _LVX_V_CHANNEL_DATATYPE types[3] = {LVX_V_DATATYPE_RTP_RTCP, LVX_V_DATATYPE_ONLY_RTCP,
                                            LVX_V_DATATYPE_RTP_RTCP};
  for (int i = 0; i < 3; ++i) {
    ASSERT_EQ(LVX_V_Encoder_Create(&encoders[i], 1, types[i]), 0);
  }
  ASSERT_EQ(LVX_V_Capture_Connect(capture, encoders[0]), 0);
  ASSERT_EQ(LVX_V_Engine_Exit(), 0);
  // The whole table is walked, not just the slot used, so a handle left anywhere would show.
  for (STRU_CAPTURE_HANDLE *slot : g_stVideoEngineCtx.apCaptureHandle) {
    EXPECT_EQ(slot, nullptr);
  }
  for (STRU_ENCODER_CHANNEL_HANDLE *slot : g_stVideoEngineCtx.apEncoderHandle) {
    EXPECT_EQ(slot, nullptr);
  }
  EXPECT_EQ(ApiLines("failed"), 0);
  // The handle is stale by now, but the call is turned down for the missing engine and not for the
  // handle.
  EXPECT_EQ(LVX_V_Encoder_Delete(encoders[0]), LVX_V_ERR_NOT_INITED);
}

TEST_F(EngineInit, TheLastExitStopsAStartedChannelBeforeDeletingIt)
{
  ASSERT_EQ(Start(), 0);
  LVX_V_HANDLE encoder = nullptr;
  ASSERT_EQ(LVX_V_Encoder_Create(&encoder, 1, LVX_V_DATATYPE_ONLY_RTP), 0);
  _LVX_V_ENC_PARAMS params = lvx_capi::ValidEncParams();
  ASSERT_EQ(LVX_V_Encoder_SetParams(encoder, &params), 0);
  // Stands in for the packet callback of the packet-output family.
  static_cast<STRU_ENCODER_CHANNEL_HANDLE *>(encoder)->bTransportSet = 1;
  ASSERT_EQ(LVX_V_Encoder_Start(encoder), 0);
  // There is no Stop before this exit on purpose: the exit itself has to stop the channel, and the
  // two counts below show that neither step failed.
  ASSERT_EQ(LVX_V_Engine_Exit(), 0);
  EXPECT_EQ(ApiLines("EncoderChannel_Stop_Internal failed"), 0);
  EXPECT_EQ(ApiLines("Delete encoder channel failed"), 0);
  EXPECT_EQ(g_stVideoEngineCtx.apEncoderHandle[0], nullptr);
  EXPECT_EQ(g_sessionInfo.ucSessionSendNum, 0);  // the exit frees the summaries
}

TEST_F(EngineInit, TheVersionTextNeedsAHundredBytes)
{
  char text[LVX_V_VERSION_SIZE] = {};
  EXPECT_EQ(LVX_V_Engine_GetVersion(nullptr, sizeof(text)), LVX_V_ERR_PARAM);
  EXPECT_EQ(LVX_V_Engine_GetVersion(text, sizeof(text) - 1), LVX_V_ERR_PARAM);
  // A refused call leaves the buffer untouched.
  EXPECT_EQ(text[0], '\0');
  ASSERT_EQ(LVX_V_Engine_GetVersion(text, sizeof(text)), 0);  // before init
  EXPECT_STREQ(
      text, "LVX Video Android Pravik LOG-Pravik Video BUSINESS 1.2.3.B010 Aug 17 2021 20:03:54");
}

}  // namespace
}  // namespace lvx_capi_test
