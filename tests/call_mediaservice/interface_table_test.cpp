// Every MEDIA_ export in one table: its answer and its log line before MEDIA_Init and
// after MEDIA_Uninit, with null pointers, unknown, deleted and 0 session IDs and values
// and enumerations out of range; the exports that never take the global mutex answer
// while another thread holds it, and an export that only tests the initialised flag
// does its work while the mutex is held elsewhere.
// Then what the table cannot show: the second video's capabilities without their device
// part, the statistics record byte by byte, and MEDIA_Config reaching a later session.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "fake_video.h"
#include "media_api.h"
#include "media_config.h"
#include "media_msg.h"
#include "media_notify.h"
#include "media_service.h"
#include "media_session.h"
#include "media_video.h"
#include "media_video_params.h"
#include "wait_until.h"

namespace {

// Fetches the service object behind the exports, so a test can look at the blocks and sessions a
// call changed. Callers use the pointer unchecked, also before MEDIA_Init and after MEDIA_Uninit,
// so the service object has to exist outside the initialised state too.
CMediaService *Service()
{
  return MediaServiceGlobal()->m_pMediaService;
}

// Has to stay an ID that no live session carries, since the rows using it expect the answer for a
// session that is not found. ID 0 is a different case with rows of its own, because several
// exports log another line for it.
constexpr uint32_t kUnknownSsd = 999;
// Level numbers as LogCapture::Count filters by them. Two other levels are written out where they
// are needed: 4 in the level 43 helper row and 7 for the Enter records in RunRows.
constexpr unsigned kError = 3;
constexpr unsigned kInfo = 6;

// How an export uses the global mutex; kFree rows are called while the test holds it.
// A row's name is the export's without MEDIA_, then what the row varies.
enum class Lock { kTaken, kFree };

// One export call with its expected answer. The call is stored and made later by RunRows, so
// whatever a lambda refers to has to outlive the function that built the row.
struct Row {
  // The text before the first space has to be the export's exact name without its prefix: RunRows
  // builds the trace text from it and looks it up in Traced.
  const char *pcName;
  std::function<uint32_t()> call;
  uint32_t uiResult;
  const char *pcLine;  // null: no ERROR line at all
  // Read only when pcLine is set; rows without a line put 0 here.
  unsigned uiLevel;
  // kFree is put to the proof by calling the row while the mutex is held. kTaken is not proved: it
  // only makes RunRows call the row directly, because it would block otherwise.
  Lock enLock;
};

// Calls fn on another thread while this one holds the global mutex: true when it
// returned without the mutex.
bool AnswersWhileHeld(const std::function<uint32_t()> &fn, uint32_t *puiResult)
{
  mediamutex &mutex = MediaServiceGlobal()->m_mutex;
  // Locked before the thread is started, so fn cannot slip through while the mutex is still free.
  mutex.Lock();
  std::atomic<bool> bDone{false};
  // The call needs a second thread. Made on this one, it would either block for good or, with a
  // mutex its owner may lock again, pass without showing anything.
  std::thread caller([&] {
    *puiResult = fn();
    bDone = true;
  });
  // The outcome is kept before the unlock. Once the mutex is free, an export that had been waiting
  // for it finishes too, and bDone could no longer tell the two cases apart.
  const bool bAnswered = mstest::WaitUntil([&] { return bDone.load(); });
  // The unlock has to come before the join: an export that does take the mutex ends only after it,
  // and joining first would hang the test. After the join *puiResult has been written in both
  // cases.
  mutex.Unlock();
  caller.join();
  return bAnswered;
}

// The exports that open the scope trace (its enter and leave records).
bool Traced(const std::string &strName)
{
  // Membership is a demand in both directions: an export listed here has to leave one Enter and
  // one Leave record per call, and one not listed has to leave none. Adding or removing a scope
  // trace in an export therefore means changing this set.
  static const std::set<std::string> traced = {"Init",
                                               "Uninit",
                                               "SetLog",
                                               "SetSupportLog",
                                               "CreateSession",
                                               "DeleteSession",
                                               "SetSecondVideoCaps",
                                               "SecondVideoControl",
                                               "SecondVideoOperate",
                                               "EnableVideoNetAte",
                                               "ResetOutputDevice",
                                               "GetVideoIndex",
                                               "SetEncoderMaxCap",
                                               "SetDesktopCaptureMouseShape",
                                               "GetMicInputLevel"};
  return traced.count(strName) != 0;
}

// Runs the rows in the given order on the same service, so a row may depend on what an earlier one
// left behind. For each row it checks the result, the trace records and the log line. The checks
// are EXPECTs, so one failing row does not hide the rows after it.
void RunRows(const std::vector<Row> &rows, const char *pcPhase)
{
  for (const Row &row : rows) {
    SCOPED_TRACE(std::string(pcPhase) + ": " + row.pcName);
    // A new capture for each row: the exact counts below are then those of one call.
    mstest::LogCapture log;
    uint32_t uiResult = 0xDEADu;
    if (row.enLock == Lock::kFree) {
      EXPECT_TRUE(AnswersWhileHeld(row.call, &uiResult)) << "waited for the global mutex";
    } else {
      uiResult = row.call();
    }
    EXPECT_EQ(uiResult, row.uiResult) << log.All();
    // Cuts the name at its first space: "OpenChannel type 7" gives "OpenChannel". Without a space
    // find returns npos, and substr then keeps the whole name.
    const std::string strName =
        std::string(row.pcName).substr(0, std::string(row.pcName).find(' '));
    const size_t uiTraced = Traced(strName) ? 1 : 0;
    EXPECT_EQ(log.Count("]Enter MEDIA_" + strName, 7), uiTraced) << log.All();
    EXPECT_EQ(log.Count("]Leave MEDIA_" + strName), uiTraced) << log.All();
    if (row.pcLine == nullptr) {
      // A row without a line still makes a demand: nothing at error level. Lines at other levels
      // are allowed and are not looked at.
      EXPECT_EQ(log.Count("", kError), 0u) << log.All();
    } else {
      // Exactly one line is expected, so a message logged twice by nested calls fails as well as
      // one not logged.
      EXPECT_EQ(log.Count(row.pcLine, row.uiLevel), 1u) << log.All();
    }
  }
}

// Lets an export without a result fit Row::call. The 0 is made up here, so for such rows the log
// line and the trace records carry the check.
uint32_t Void(const std::function<void()> &fn)
{
  fn();
  return 0;
}

// The service is a process-wide object that outlives each test, so the fixture undoes in TearDown
// what a test did to it. The members are arguments for the rows: they live here and not in the row
// builder, because the lambdas run after the builder has returned.
class InterfaceTable : public ::testing::Test {
 protected:
  // Runs after the test body, when its local objects are already gone. The defaults are put back
  // last; without that, the MTU of 1280 set by the configuration test would still be there for a
  // test that expects 1500.
  void TearDown() override
  {
    // Removed before anything else, because the registered user data may point to a local object
    // of the finished test.
    MEDIA_SetNotifyCallback(nullptr, nullptr);
    // The result is not checked: a test that never initialised the service, or has already shut it
    // down, ends here with the "media has not init!" line and result 0.
    MEDIA_Uninit();
    if (CMediaSessionManager *pManager = Service()->m_pSessionManager) {
      // Asks for index 1 again after each deletion instead of counting up. The loop ends when no
      // session is left at that index, so it relies on DeleteSession taking the session out of the
      // manager's list.
      while (CMediaSession *pSession = pManager->GetSessionByIndex(1)) {
        pManager->DeleteSession(pSession->m_uiSsd);
      }
    }
    *Service()->m_pConfig = CMediaServiceConfig();
    *Service()->m_pDataParams = CMediaVideoParams();
    *Service()->m_pVideoParams = CMediaVideoParams();
  }
  // Brings the service up for a test. An ASSERT in here leaves only this helper, so the calling
  // test continues with a recorded failure.
  static void Init()
  {
    MEDIA_INIT_PARAMS stInit = {0, 1, 1, 0, {}, {}};
    ASSERT_EQ(MEDIA_Init(&stInit), MEDIA_OK);
    // The return of MEDIA_Init is not taken as proof that the message thread is running. Exports
    // that post a message are refused while it is not, so their rows would depend on timing
    // without this wait.
    ASSERT_TRUE(mstest::WaitUntil([] { return g_bMainMediaRun.load() == 1; }));
  }
  // Uses EXPECT because ASSERT needs a function returning void. When the creation fails the caller
  // gets 0, which the exports do not treat as a session made by the application.
  static uint32_t Create()
  {
    uint32_t uiSsd = 0;
    EXPECT_EQ(MEDIA_CreateSession(7, 1, 0, &uiSsd), MEDIA_OK);
    return uiSsd;
  }

  // The session ID the rows below name: none was ever made, or its session is gone.
  std::vector<Row> NotInitialisedRows();

  // Stays 1 in BeforeInit, where no session was created. AfterUninitAsBeforeInit stores the ID of
  // its deleted session here before it builds the rows.
  uint32_t m_uiSsd = 1;

  MEDIA_CONFIG_PARAMS m_stConfig{};
  MEDIA_CHANNEL_PARAMS m_stChannel{};
  MEDIA_CHANNEL_PARAMS m_stOther{};  // a media type out of range
  MEDIA_SECOND_VIDEO_CAPS m_stCaps{};
  MEDIA_SECOND_VIDEO_CONTROL m_stControl{kUnknownSsd, 1, 1, {}, 0};
  MEDIA_SECOND_VIDEO_OPERATE m_stOperate{kUnknownSsd, 1, 1, {}};
  MEDIA_VIDEO_STATISTIC m_stStatistic{};
  MMV_LINK_INFO m_stLink{};
  // Output shared by several rows. A row that checks what was written therefore sets its own start
  // value first.
  uint32_t m_uiOut = 0;
  // Serves as the level buffer and also as picture data: the bitmap rows pass these 16 bytes with
  // sizes far larger than they could hold.
  uint8_t m_aucLevel[16] = {};
};

// Before MEDIA_Init and after MEDIA_Uninit alike: the library is not bound.
std::vector<Row> InterfaceTable::NotInitialisedRows()
{
  // Copied while the rows are being built, whereas the lambdas read m_uiSsd itself when they are
  // called. For both to name the same session, m_uiSsd has to be set before this function runs.
  m_stCaps.m_uiSsd = m_uiSsd;
  // A media type the session does serve, so the channel rows can be refused for the session ID and
  // not for the type.
  m_stChannel.enMediaType = MEDIA_TYPE_SECOND_VIDEO;
  const uint32_t kNoInit = MEDIA_ERR_UNINIT;
  const uint32_t kFailed = MEDIA_ERR_FAILED;
  // The value with all 32 bits set: the GetLvxvPolicy row after MEDIA_Init expects it for a
  // library result of 0xFFFFFFFF.
  const uint32_t kAll = MEDIA_ERR_INTERNAL;
  // Uninitialised exports log one of two texts, although the result is the same code. This one
  // belongs to session and service calls, the next to the single settings.
  const char *kFlag = "media has not init!";
  const char *kSettingFlag = "g_bInitial false ";
  // The lambdas with [&] use members only and so hold the fixture pointer, which stays valid after
  // the return. A reference to a local of this function would dangle by the time RunRows makes the
  // call. The Init row passes null and is refused with 3, so the rows after it still meet an
  // uninitialised service.
  return {
      {"Uninit", [] { return MEDIA_Uninit(); }, 0, kFlag, kError, Lock::kTaken},
      {"Init", [] { return MEDIA_Init(nullptr); }, 3, "pstMediaInit is null!", kError,
       Lock::kTaken},
      {"SetNotifyCallback", [] { return MEDIA_SetNotifyCallback(nullptr, nullptr); }, 0, nullptr, 0,
       Lock::kTaken},
      {"SetNotifyCallbackEx", [] { return MEDIA_SetNotifyCallbackEx(nullptr, nullptr); }, 0,
       nullptr, 0, Lock::kTaken},
      {"SetLog", [] { return MEDIA_SetLog(nullptr); }, 3, nullptr, 0, Lock::kTaken},
      {"SetSupportLog", [] { return MEDIA_SetSupportLog(nullptr); }, 3, "pstSetLog is null!",
       kError, Lock::kTaken},
      {"Config", [&] { return MEDIA_Config(&m_stConfig); }, kNoInit, kFlag, kError, Lock::kTaken},
      {"CreateSession",
       [&] {
         // A start value to show that a refused call leaves the output alone. The check is folded
         // into the result: if the value changed, the lambda returns 0xBAD, which differs from the
         // expected code and fails the row.
         m_uiOut = 0xABCD;
         const uint32_t uiResult = MEDIA_CreateSession(1, 1, 0, &m_uiOut);
         return m_uiOut == 0xABCD ? uiResult : 0xBAD;  // nothing written
       },
       kNoInit, kFlag, kError, Lock::kTaken},
      {"DeleteSession", [&] { return MEDIA_DeleteSession(m_uiSsd); }, kNoInit, kFlag, kError,
       Lock::kTaken},
      {"OpenChannel", [&] { return MEDIA_OpenChannel(m_uiSsd, &m_stChannel); }, kAll,
       "ssD invalid \n", kError, Lock::kFree},
      {"CloseChannel", [&] { return MEDIA_CloseChannel(m_uiSsd, 2, 1); }, kAll, "ssD invalid \n",
       kError, Lock::kFree},
      {"StartChannel", [&] { return MEDIA_StartChannel(m_uiSsd, 2, 1); }, kAll, "ssD invalid \n",
       kError, Lock::kFree},
      {"StopChannel", [&] { return MEDIA_StopChannel(m_uiSsd, 2, 1); }, kAll, "ssD invalid \n",
       kError, Lock::kFree},
      {"UpdateChannel", [&] { return MEDIA_UpdateChannel(m_uiSsd, &m_stChannel); }, kAll,
       "ssd invalid \n", kError, Lock::kFree},
      {"SetSecondVideoCaps", [&] { return MEDIA_SetSecondVideoCaps(&m_stCaps); }, kNoInit, kFlag,
       kError, Lock::kTaken},
      {"SecondVideoControl", [&] { return MEDIA_SecondVideoControl(&m_stControl); }, kNoInit, kFlag,
       kError, Lock::kTaken},
      {"SecondVideoOperate", [&] { return MEDIA_SecondVideoOperate(&m_stOperate); }, kNoInit, kFlag,
       kError, Lock::kTaken},
      {"SetAirAuxMTU", [&] { return MEDIA_SetAirAuxMTU(m_uiSsd, 1200); }, kNoInit, kSettingFlag,
       kError, Lock::kTaken},
      // The message thread is not running: the post is refused.
      {"SetAirConfState", [] { return MEDIA_SetAirConfState(1); }, kFailed,
       "MEDIA_SetAirConfState fail", kError, Lock::kFree},
      {"SendIdr", [&] { return MEDIA_SendIdr(m_uiSsd, 2); }, kFailed, "SendKeyFrame fail", kError,
       Lock::kFree},
      {"SendMouseHiddenState", [&] { return MEDIA_SendMouseHiddenState(m_uiSsd, 1); }, kFailed,
       "Send Mouse state fail", kError, Lock::kFree},
      {"SetSporadicAntiPkt", [] { return MEDIA_SetSporadicAntiPkt(1); }, kNoInit, kSettingFlag,
       kError, Lock::kTaken},
      {"SetH264CifEncFmt", [] { return MEDIA_SetH264CifEncFmt(1); }, kNoInit, kSettingFlag, kError,
       Lock::kTaken},
      {"SetRtpBandWidthLimitMode", [] { return MEDIA_SetRtpBandWidthLimitMode(1); }, kNoInit,
       kSettingFlag, kError, Lock::kTaken},
      {"SetDecArtifactFreezeCtrlMode", [] { return MEDIA_SetDecArtifactFreezeCtrlMode(1); },
       kNoInit, kSettingFlag, kError, Lock::kTaken},
      {"SetSecCloseTime", [] { return MEDIA_SetSecCloseTime(1); }, kNoInit, kSettingFlag, kError,
       Lock::kTaken},
      {"SetAuxDelayPktMode", [] { return MEDIA_SetAuxDelayPktMode(1); }, kNoInit, kSettingFlag,
       kError, Lock::kTaken},
      {"GetSessVideoStatistic",
       [&] { return MEDIA_GetSessVideoStatistic(m_uiSsd, &m_stStatistic); }, kNoInit, kFlag, kError,
       Lock::kTaken},
      {"SetNeedRemainFrame", [&] { return MEDIA_SetNeedRemainFrame(m_uiSsd, 1, 1); }, kAll,
       "pSession is null!", kError, Lock::kFree},
      {"EnableVideoNetAte", [] { return Void([] { MEDIA_EnableVideoNetAte(3); }); }, 0,
       "MEDIA_EnableVideoNetAte:3", kInfo, Lock::kTaken},
      {"SetVideoLinkedInfo", [&] { return MEDIA_SetVideoLinkedInfo(m_uiSsd, &m_stLink, 0); },
       kFailed, "pSession is null!", kError, Lock::kFree},
      {"ResetOutputDevice", [] { return MEDIA_ResetOutputDevice(); }, kNoInit, kFlag, kError,
       Lock::kTaken},
      {"GetVideoIndex", [&] { return MEDIA_GetVideoIndex(m_uiSsd, &m_uiOut); }, kNoInit, nullptr, 0,
       Lock::kTaken},
      {"SetEncoderMaxCap", [&] { return MEDIA_SetEncoderMaxCap(m_uiSsd, 1, 2, 3, 4); }, kNoInit,
       nullptr, 0, Lock::kTaken},
      // The library is not bound: its queries are not called and answer 0.
      {"GetIsSupportH264HW", [&] { return MEDIA_GetIsSupportH264HW(&m_uiOut); }, 0,
       "function: [MMVGetIsSupportH264HW] not found", kError, Lock::kFree},
      {"GetLvxvPolicy", [] { return MEDIA_GetLvxvPolicy(); }, 0,
       "function: [MMVVideoGetLvxvPolicy] not found", kError, Lock::kFree},
      {"SetWindowsDesktopCapturePort", [] { return MEDIA_SetWindowsDesktopCapturePort(5); }, 0,
       "function: [MMVVideoSetWindowsDesktopCapturePort] not found", kError, Lock::kFree},
      {"GetEncoderCap",
       [&] {
         // The reverse of the CreateSession row: the output has to change from 0xABCD to 0
         // although no library function was there to fill it.
         m_uiOut = 0xABCD;
         const uint32_t uiResult = MEDIA_GetEncoderCap(&m_uiOut);
         return m_uiOut == 0 ? uiResult : 0xBAD;  // the query's start value is written
       },
       0, "function: [MMVGetEncoderCap] not found", kError, Lock::kFree},
      {"SetDesktopCaptureMouseShape", [] { return MEDIA_SetDesktopCaptureMouseShape(1); }, 0,
       "function: [MMVSetDesktopCaptureMouseShape] not found", kError, Lock::kFree},
      {"GetMicInputLevel", [&] { return MEDIA_GetMicInputLevel(m_aucLevel); }, kNoInit, kFlag,
       kError, Lock::kTaken},
      {"DoAudioCallBack", [] { return MEDIA_DoAudioCallBack(); }, 0, nullptr, 0, Lock::kFree},
      {"SetAndroidObjects", [] { return MEDIA_SetAndroidObjects(nullptr, nullptr, nullptr); }, 0,
       nullptr, 0, Lock::kFree},
      // The unbound slot answers 0 whatever the picture claims; nothing of it is read.
      {"SetBitmap null", [] { return MEDIA_SetBitmap(nullptr, 0, 1920, 1080); }, 0,
       "function: [MMVSetBitmap] not found", kError, Lock::kFree},
      {"SetBitmap short", [&] { return MEDIA_SetBitmap(m_aucLevel, 12, 1920, 1080); }, 0,
       "function: [MMVSetBitmap] not found", kError, Lock::kFree},
      {"SetBitmap overflow",
       [&] { return MEDIA_SetBitmap(m_aucLevel, sizeof(m_aucLevel), 0xFFFFFFFFu, 0xFFFFFFFFu); }, 0,
       "function: [MMVSetBitmap] not found", kError, Lock::kFree},
  };
}

// Needs neither a fake library nor a session. It fixes the answers that AfterUninitAsBeforeInit
// later demands again from the same row list.
TEST_F(InterfaceTable, BeforeInit)
{
  RunRows(NotInitialisedRows(), "before MEDIA_Init");
  EXPECT_EQ(Service()->IsEmpty(), 1u);

  // The H.264 helpers and the hand-back need no MEDIA_Init either.
  const std::vector<Row> helpers = {
      {"DoSecondVideoCallBack", [] { return MEDIA_DoSecondVideoCallBack(0, 10, nullptr); }, 0,
       "event:10", kInfo, Lock::kTaken},
      {"GetH264ParamByLevel",
       [] { return Void([] { MEDIA_GetH264ParamByLevel(31, nullptr, nullptr); }); }, 0,
       "pnCustomMaxFS or pnCustomMaxMBPS is null!", kError, Lock::kFree},
      {"GetH264PixByLevel", [] { return MEDIA_GetH264PixByLevel(42, nullptr, nullptr); }, 1,
       "pstPixel param is null!!", kError, Lock::kFree},
      {"GetH264PixByLevel 43", [&] { return MEDIA_GetH264PixByLevel(43, &m_uiOut, &m_uiOut); }, 0,
       "Invalid input param (Level=43).", 4, Lock::kFree},
      {"GetVideoDetail", [] { return MEDIA_GetVideoDetail(nullptr, 1) == nullptr ? 0u : 0xBADu; },
       0, "pstDetail is null!", kError, Lock::kFree},
      {"GetH264LevelByParam", [] { return uint32_t{MEDIA_GetH264LevelByParam(31, 0, 40000)}; }, 31,
       nullptr, 0, Lock::kFree},
      {"GetH264ParamByFrameRate",
       [&] { return Void([&] { MEDIA_GetH264ParamByFrameRate(0, 396, &m_uiOut); }); }, 0,
       "usH264CustomMaxFS or ucH264FrameRate is invalid!", kError, Lock::kFree},
      {"CalcH264FrameRate", [] { return MEDIA_CalcH264FrameRate(5, 0); }, 0, nullptr, 0,
       Lock::kFree},
      // Twice the remainder no longer fits 32 bits: 0xF0000000 / 0xFFFFFFFF rounds to 1.
      {"Divider", [] { return MEDIA_Divider(0xF0000000u, 0xFFFFFFFFu); }, 1, nullptr, 0,
       Lock::kFree},
  };
  RunRows(helpers, "helpers");
}

// Stop, close, delete, then MEDIA_Uninit: every export answers as before MEDIA_Init,
// a second MEDIA_Uninit too, and the deleted session's ID is unknown to all of them.
TEST_F(InterfaceTable, AfterUninitAsBeforeInit)
{
  {
    // The inner block ends the fake's life before the rows run, and MEDIA_Uninit comes before
    // that. The rows then expect the "not found" lines, which appear only when the library
    // functions are no longer bound.
    mstest::FakeVideo fake(FAKE_VIDEO_full);
    Init();
    m_uiSsd = Create();
    ASSERT_EQ(MEDIA_DeleteSession(m_uiSsd), MEDIA_OK);
    ASSERT_EQ(MEDIA_Uninit(), MEDIA_OK);
  }
  RunRows(NotInitialisedRows(), "after MEDIA_Uninit");
  EXPECT_EQ(Service()->IsEmpty(), 1u);
}

// With the service up and a session alive, the null pointer is the reason left for a refusal. The
// same exports answered with the uninitialised code before, so this shows the second check behind
// the first one.
TEST_F(InterfaceTable, NullPointersAfterInit)
{
  mstest::FakeVideo fake(FAKE_VIDEO_full);
  Init();
  const uint32_t uiSsd = Create();
  // Taken after Init and Create, since these may call the library themselves. What is added from
  // here on would come from the rows.
  const size_t uiCalls = fake.Calls().size();
  // The Init row shows the order of the checks: the same null gave 3 before initialisation and
  // gives 0 now, because an initialised service answers before it looks at the pointer.
  const std::vector<Row> rows = {
      {"Init", [] { return MEDIA_Init(nullptr); }, 0, nullptr, 0, Lock::kTaken},  // already
      {"Config", [] { return MEDIA_Config(nullptr); }, 3, "pstMediaConfig is null!", kError,
       Lock::kTaken},
      {"CreateSession", [] { return MEDIA_CreateSession(1, 1, 0, nullptr); }, 3,
       "puiSessionId is null!", kError, Lock::kTaken},
      {"SetSecondVideoCaps", [] { return MEDIA_SetSecondVideoCaps(nullptr); }, 3,
       "pstSecondVideoCaps is null!", kError, Lock::kTaken},
      {"SecondVideoControl", [] { return MEDIA_SecondVideoControl(nullptr); }, 3,
       "pstSecondVideoControl is null!", kError, Lock::kTaken},
      {"SecondVideoOperate", [] { return MEDIA_SecondVideoOperate(nullptr); }, 3,
       "pstSecondVideoOperate is null!", kError, Lock::kTaken},
      {"GetSessVideoStatistic", [=] { return MEDIA_GetSessVideoStatistic(uiSsd, nullptr); }, 3,
       "pstStatistic is null!", kError, Lock::kTaken},
      {"GetVideoIndex", [=] { return MEDIA_GetVideoIndex(uiSsd, nullptr); }, 3, "puiIndex is null",
       kError, Lock::kTaken},
      {"GetIsSupportH264HW", [] { return MEDIA_GetIsSupportH264HW(nullptr); }, 1, nullptr, 0,
       Lock::kFree},
      {"GetEncoderCap", [] { return MEDIA_GetEncoderCap(nullptr); }, 3, "puiEncoderCap is null!",
       kError, Lock::kFree},
      {"GetMicInputLevel", [] { return MEDIA_GetMicInputLevel(nullptr); }, 3, "pstLevel is null!",
       kError, Lock::kTaken},
      // The channel exports have no null frame: the session refuses.
      {"OpenChannel", [=] { return MEDIA_OpenChannel(uiSsd, nullptr); }, MEDIA_ERR_INTERNAL,
       "pstChannelParams is null", kError, Lock::kFree},
      {"UpdateChannel", [=] { return MEDIA_UpdateChannel(uiSsd, nullptr); }, MEDIA_ERR_INTERNAL,
       "pstChannelParams is null", kError, Lock::kFree},
      {"SetLog", [] { return MEDIA_SetLog(nullptr); }, 3, nullptr, 0, Lock::kTaken},
      {"SetSupportLog", [] { return MEDIA_SetSupportLog(nullptr); }, 3, "pstSetLog is null!",
       kError, Lock::kTaken},
  };
  RunRows(rows, "null pointers");
  EXPECT_EQ(fake.Calls().size(), uiCalls);  // no refusal reached the library
}

// A live session is kept next to the unknown IDs, so a refusal means "not this one" and not "none
// at all". The same session also serves the rows where the ID is good and another value is out of
// range.
TEST_F(InterfaceTable, UnknownSessionsZeroAndOutOfRangeValuesAfterInit)
{
  mstest::FakeVideo fake(FAKE_VIDEO_full);
  Init();
  const uint32_t uiSsd = Create();
  // The library's answers come back unchanged.
  fake.SetResult("MMVGetIsSupportH264HW", 7);
  // Each query gets a different result, so a row that received the answer of another query fails.
  // The keys are the library's MMV names, not those of the exports.
  fake.SetResult("MMVVideoGetLvxvPolicy", 0xFFFFFFFFu);
  fake.SetResult("MMVVideoSetWindowsDesktopCapturePort", 9);
  fake.SetResult("MMVGetEncoderCap", 11);
  fake.SetResult("MMVSetDesktopCaptureMouseShape", 13);
  m_stChannel.enMediaType = MEDIA_TYPE_SECOND_VIDEO;
  // The cast is needed because 7 is passed as an enumeration value on purpose. The session logs it
  // as unsupported but answers 0, unlike an unknown session ID, which gives the internal error
  // code.
  m_stOther.enMediaType = static_cast<decltype(m_stOther.enMediaType)>(7);
  m_stCaps.m_uiSsd = kUnknownSsd;
  const uint32_t kFailed = MEDIA_ERR_FAILED;
  const uint32_t kAll = MEDIA_ERR_INTERNAL;
  // A const integer with a constant initialiser can be read inside a lambda without being
  // captured, which the rows with an empty [] rely on. A value known only at run time would not
  // compile there.
  const uint32_t kSsd = kUnknownSsd;
  // The order of these rows matters: several second video rows change m_stControl or m_stOperate
  // in place, and later rows start from what they left.
  const std::vector<Row> rows = {
      {"DeleteSession", [] { return MEDIA_DeleteSession(kUnknownSsd); }, 0, "ReleaseRTPIndex fail",
       kError, Lock::kTaken},
      {"OpenChannel", [&] { return MEDIA_OpenChannel(kSsd, &m_stChannel); }, kAll, "ssD invalid \n",
       kError, Lock::kFree},
      {"OpenChannel 0", [&] { return MEDIA_OpenChannel(0, &m_stChannel); }, kAll, "ssD invalid \n",
       kError, Lock::kFree},
      {"CloseChannel", [] { return MEDIA_CloseChannel(kSsd, 2, 1); }, kAll, "ssD invalid \n",
       kError, Lock::kFree},
      {"StartChannel", [] { return MEDIA_StartChannel(kSsd, 2, 1); }, kAll, "ssD invalid \n",
       kError, Lock::kFree},
      {"StopChannel", [] { return MEDIA_StopChannel(kSsd, 2, 1); }, kAll, "ssD invalid \n", kError,
       Lock::kFree},
      {"UpdateChannel", [&] { return MEDIA_UpdateChannel(kSsd, &m_stChannel); }, kAll,
       "ssd invalid \n", kError, Lock::kFree},
      // A media type the session does not serve is its answer: logged, 0.
      {"StartChannel type 7", [=] { return MEDIA_StartChannel(uiSsd, 7, 1); }, 0,
       "enMediaType not support, enMediaType : 7", kError, Lock::kFree},
      {"OpenChannel type 7", [&] { return MEDIA_OpenChannel(uiSsd, &m_stOther); }, 0,
       "enMediaType not support, enMediaType : 7", kError, Lock::kFree},
      {"UpdateChannel type 7", [&] { return MEDIA_UpdateChannel(uiSsd, &m_stOther); }, 0,
       "enMediaType not support, enMediaType : 7", kError, Lock::kFree},
      {"CloseChannel type 7", [=] { return MEDIA_CloseChannel(uiSsd, 7, 1); }, 0,
       "enMediaType not support, enMediaType : 7", kError, Lock::kFree},
      {"StopChannel type 7", [=] { return MEDIA_StopChannel(uiSsd, 7, 1); }, 0,
       "enMediaType not support, enMediaType : 7", kError, Lock::kFree},
      // A direction out of range selects no stream.
      {"StartChannel direction 9", [=] { return MEDIA_StartChannel(uiSsd, 2, 9); }, kAll,
       "the enMediaDir[9] is invalid!", kError, Lock::kTaken},
      {"CloseChannel direction 9", [=] { return MEDIA_CloseChannel(uiSsd, 2, 9); }, kAll,
       "the enMediaDir[9] is invalid!", kError, Lock::kTaken},
      {"SendIdr stream 99", [=] { return MEDIA_SendIdr(uiSsd, 99); }, kFailed, "SendKeyFrame fail",
       kError, Lock::kFree},
      {"SecondVideoControl option 99",
       [&] {
         // Replaces the whole record: the control rows after this one change the session ID only
         // and so keep option and module 99.
         m_stControl = {uiSsd, 99, 99, {}, 0};
         return MEDIA_SecondVideoControl(&m_stControl);
       },
       kFailed, "DataControl fail", kError, Lock::kTaken},
      {"SetNeedRemainFrame 99", [=] { return MEDIA_SetNeedRemainFrame(uiSsd, 99, 99); }, kAll,
       "handle is null!", kError, Lock::kFree},
      {"SetSecondVideoCaps", [&] { return MEDIA_SetSecondVideoCaps(&m_stCaps); }, kFailed,
       "SetDataCaps fail", kError, Lock::kTaken},
      {"SecondVideoControl",
       [&] {
         m_stControl.uiSsd = kUnknownSsd;
         return MEDIA_SecondVideoControl(&m_stControl);
       },
       kFailed, "DataControl fail", kError, Lock::kTaken},
      {"SecondVideoControl 0",
       [&] {
         // ID 0 gives the same code as an unknown ID but logs "pSsn is null", so the row pins down
         // which check refused it.
         m_stControl.uiSsd = 0;
         return MEDIA_SecondVideoControl(&m_stControl);
       },
       kFailed, "pSsn is null", kError, Lock::kTaken},
      {"SecondVideoOperate",
       [&] {
         m_stOperate.uiSsd = kUnknownSsd;
         return MEDIA_SecondVideoOperate(&m_stOperate);
       },
       kFailed, "The Ssn is not found", kError, Lock::kTaken},
      {"SecondVideoOperate 0",
       [&] {
         // The 0 stays in the record for the next row, whose expected info line names "ssD: 0".
         // Moving or removing this row changes what that one logs.
         m_stOperate.uiSsd = 0;
         return MEDIA_SecondVideoOperate(&m_stOperate);
       },
       kFailed, "The Ssn id is not correct", kError, Lock::kTaken},
      {"SecondVideoOperate log", [&] { return MEDIA_SecondVideoOperate(&m_stOperate); }, kFailed,
       "DataOperate ssD: 0, direction: 1, switch: 1", kInfo, Lock::kTaken},
      {"SetAirAuxMTU", [] { return MEDIA_SetAirAuxMTU(kSsd, 1200); }, kFailed, "SetAirAuxMTU fail",
       kError, Lock::kTaken},
      {"SetAirConfState", [] { return MEDIA_SetAirConfState(1); }, 0, nullptr, 0, Lock::kFree},
      {"SendIdr", [] { return MEDIA_SendIdr(kSsd, 2); }, kFailed, "SendKeyFrame fail", kError,
       Lock::kFree},
      // Stream type 3 selects the main video, which the session has no instance of.
      {"SendIdr stream 3", [=] { return MEDIA_SendIdr(uiSsd, 3); }, kFailed,
       "pHandle((nil)) or pVideo(", kError, Lock::kFree},
      {"SendMouseHiddenState", [] { return MEDIA_SendMouseHiddenState(kSsd, 1); }, kFailed,
       "Send Mouse state fail", kError, Lock::kFree},
      {"GetSessVideoStatistic", [&] { return MEDIA_GetSessVideoStatistic(kSsd, &m_stStatistic); },
       kFailed, "GetSessDataStatistic fail", kError, Lock::kTaken},
      {"GetSessVideoStatistic 0", [&] { return MEDIA_GetSessVideoStatistic(0, &m_stStatistic); },
       kFailed, "GetSessVideoStatistic fail, iRet -1", kError, Lock::kTaken},
      {"SetNeedRemainFrame", [] { return MEDIA_SetNeedRemainFrame(kSsd, 1, 1); }, kAll,
       "pSession is null!", kError, Lock::kFree},
      {"SetVideoLinkedInfo", [&] { return MEDIA_SetVideoLinkedInfo(kSsd, &m_stLink, 0); }, kFailed,
       "pSession is null!", kError, Lock::kFree},
      {"SetVideoLinkedInfo no instance",
       [&] { return MEDIA_SetVideoLinkedInfo(uiSsd, &m_stLink, 0); }, kFailed, "handle is null!",
       kError, Lock::kFree},
      {"GetVideoIndex", [&] { return MEDIA_GetVideoIndex(kSsd, &m_uiOut); }, kFailed,
       "GetVideoIndex fail! iRet:-1", kError, Lock::kTaken},
      {"GetVideoIndex 0", [&] { return MEDIA_GetVideoIndex(0, &m_uiOut); }, 0,
       "get video index from service", kInfo, Lock::kTaken},
      {"SetEncoderMaxCap", [] { return MEDIA_SetEncoderMaxCap(kSsd, 1, 2, 3, 4); }, kFailed,
       "SetEncoderMaxCap fail! iRet:-1", kError, Lock::kTaken},
      {"SetSporadicAntiPkt", [] { return MEDIA_SetSporadicAntiPkt(1); }, 0,
       "MEDIA_SetSporadicAntiPkt bSporadicAntiPkt: 1", kInfo, Lock::kTaken},
      {"SetH264CifEncFmt", [] { return MEDIA_SetH264CifEncFmt(2); }, 0,
       "MEDIA_SetH264CifEncFmt bH264CifEnc: 2", kInfo, Lock::kTaken},
      {"SetRtpBandWidthLimitMode", [] { return MEDIA_SetRtpBandWidthLimitMode(3); }, 0, nullptr, 0,
       Lock::kTaken},
      {"SetDecArtifactFreezeCtrlMode",
       [] { return MEDIA_SetDecArtifactFreezeCtrlMode(0xFFFFFFFFu); }, 0,
       "MEDIA_SetDecArtifactFreezeCtrlMode mode: 4294967295", kInfo, Lock::kTaken},
      {"SetSecCloseTime", [] { return MEDIA_SetSecCloseTime(5); }, 0,
       "MEDIA_SetSecCloseTime uiCloseTime: 5", kInfo, Lock::kTaken},
      {"SetAuxDelayPktMode", [] { return MEDIA_SetAuxDelayPktMode(6); }, 0,
       "MEDIA_SetAuxDelayPktMode bAuxDelayPktMode: 6", kInfo, Lock::kTaken},
      {"EnableVideoNetAte", [] { return Void([] { MEDIA_EnableVideoNetAte(0); }); }, 0,
       "MEDIA_EnableVideoNetAte:0", kInfo, Lock::kTaken},
      {"ResetOutputDevice", [] { return MEDIA_ResetOutputDevice(); }, 0, nullptr, 0, Lock::kTaken},
      {"GetIsSupportH264HW", [&] { return MEDIA_GetIsSupportH264HW(&m_uiOut); }, 7, nullptr, 0,
       Lock::kFree},
      {"GetLvxvPolicy", [] { return MEDIA_GetLvxvPolicy(); }, kAll, nullptr, 0, Lock::kFree},
      {"SetWindowsDesktopCapturePort", [] { return MEDIA_SetWindowsDesktopCapturePort(80); }, 9,
       nullptr, 0, Lock::kFree},
      {"GetEncoderCap", [&] { return MEDIA_GetEncoderCap(&m_uiOut); }, 11, nullptr, 0, Lock::kFree},
      {"SetDesktopCaptureMouseShape", [] { return MEDIA_SetDesktopCaptureMouseShape(2); }, 13,
       nullptr, 0, Lock::kFree},
      {"GetMicInputLevel",
       [&] {
         // The fake library records the call and writes nothing through the pointer. Seeing 0x5A
         // still in the first and the last of the 16 bytes shows that the export does not clear or
         // fill the buffer by itself.
         memset(m_aucLevel, 0x5A, sizeof(m_aucLevel));
         const uint32_t uiResult = MEDIA_GetMicInputLevel(m_aucLevel);
         return m_aucLevel[0] == 0x5A && m_aucLevel[15] == 0x5A ? uiResult : 0xBAD;
       },
       0, nullptr, 0, Lock::kTaken},
      {"DoAudioCallBack", [] { return MEDIA_DoAudioCallBack(); }, 0, nullptr, 0, Lock::kFree},
      {"SetAndroidObjects", [] { return MEDIA_SetAndroidObjects(nullptr, nullptr, nullptr); }, 0,
       nullptr, 0, Lock::kFree},
  };
  RunRows(rows, "after MEDIA_Init");
  // The row list deletes an unknown ID and sends many refused calls; the real session has to
  // survive them.
  EXPECT_NE(Service()->GetSessionById(uiSsd), nullptr);
}

// Every session export of one session, in one order: the answers of one round.
std::vector<uint32_t> OneSessionRound(uint32_t uiSsd)
{
  // 16 by 9 pixels at 3 bytes each make 432 bytes, which matches the size passed to
  // MEDIA_SetBitmap. It is built once and then only read, so both threads can share it.
  static const std::vector<uint8_t> picture(16 * 9 * 3, 0x40);
  MEDIA_SECOND_VIDEO_CAPS stCaps{};
  stCaps.m_uiSsd = uiSsd;
  MEDIA_SECOND_VIDEO_CONTROL stControl{uiSsd, 1, 1, {}, 0};
  MEDIA_SECOND_VIDEO_OPERATE stOperate{uiSsd, 1, 1, {}};
  MEDIA_VIDEO_STATISTIC stStatistic{};
  MMV_LINK_INFO stLink{};
  uint32_t uiIndex = 0;
  // The entries of a braced list are evaluated from left to right, which ordinary function
  // arguments are not. That guarantees the order of the calls, with start before stop before
  // close, and makes position n mean the same export in each round.
  return {MEDIA_SetSecondVideoCaps(&stCaps),
          MEDIA_SecondVideoControl(&stControl),
          MEDIA_SecondVideoOperate(&stOperate),
          MEDIA_SetAirAuxMTU(uiSsd, 1200),
          MEDIA_SendIdr(uiSsd, 2),
          MEDIA_SendMouseHiddenState(uiSsd, 1),
          MEDIA_GetSessVideoStatistic(uiSsd, &stStatistic),
          MEDIA_GetVideoIndex(uiSsd, &uiIndex),
          MEDIA_SetEncoderMaxCap(uiSsd, 1, 2, 3, 4),
          MEDIA_SetNeedRemainFrame(uiSsd, 1, 1),
          MEDIA_SetVideoLinkedInfo(uiSsd, &stLink, 0),
          MEDIA_StartChannel(uiSsd, MEDIA_TYPE_SECOND_VIDEO, MEDIA_DIR_OUT),
          MEDIA_StopChannel(uiSsd, MEDIA_TYPE_SECOND_VIDEO, MEDIA_DIR_OUT),
          MEDIA_CloseChannel(uiSsd, MEDIA_TYPE_SECOND_VIDEO, MEDIA_DIR_OUT),
          MEDIA_SetBitmap(picture.data(), picture.size(), 16, 9)};
}

// Two application threads, each on a session of its own, call every session export at
// once, each session made and deleted again in every round: each thread gets the
// answers a lone thread gets, and the sanitizers see no race between them.
TEST_F(InterfaceTable, TwoThreadsOnTwoSessionsAnswerAsOneAlone)
{
  mstest::FakeVideo fake(FAKE_VIDEO_full);
  Init();
  const uint32_t uiAlone = Create();
  // The expected answers are recorded from a round with no other thread instead of being written
  // down, so the test compares behaviour with and without concurrency and does not judge the
  // answers themselves.
  const std::vector<uint32_t> expected = OneSessionRound(uiAlone);
  // Deleted before the threads start, so the sessions alive during the rounds are those of the two
  // workers.
  ASSERT_EQ(MEDIA_DeleteSession(uiAlone), MEDIA_OK);
  constexpr int kRounds = 100;
  // Returns nothing because ASSERT_EQ needs a void function. A failed creation ends this worker
  // alone; the other one goes on, and both are still joined.
  auto worker = [&](uint32_t uiType) {
    for (int i = 0; i < kRounds; i++) {
      uint32_t uiSsd = 0;
      ASSERT_EQ(MEDIA_CreateSession(uiType, 1, 0, &uiSsd), MEDIA_OK);
      EXPECT_EQ(OneSessionRound(uiSsd), expected) << "round " << i;
      EXPECT_EQ(MEDIA_DeleteSession(uiSsd), MEDIA_OK);
    }
  };
  std::thread first(worker, 7);
  std::thread second(worker, 7);
  first.join();
  second.join();
}

// Holds the library call it hooks until released; every wait is bounded.
class HeldCall {
 public:
  // Runs on the thread that makes the library call. It is static because the fake takes a plain
  // function and an argument. The fake calls it outside its own lock and before the call is
  // recorded, so a held call shows up in the record only after it has been let go.
  static void Hook(void *pArg)
  {
    auto *pSelf = static_cast<HeldCall *>(pArg);
    std::unique_lock<std::mutex> lock(pSelf->m_lock);
    pSelf->m_bInCall = true;
    pSelf->m_cv.notify_all();
    // wait_for gives up m_lock while waiting, which lets WaitInCall and Release get in. The
    // predicate also covers a Release that came first, and after five seconds the call continues
    // anyway, so a failing test does not hang.
    pSelf->m_cv.wait_for(lock, std::chrono::seconds(5), [pSelf] { return pSelf->m_bRelease; });
  }
  // Returns true as soon as a call has reached the hook, also when that happened before the wait
  // began, and false when none arrives within five seconds.
  bool WaitInCall()
  {
    std::unique_lock<std::mutex> lock(m_lock);
    return m_cv.wait_for(lock, std::chrono::seconds(5), [this] { return m_bInCall; });
  }
  // The flag is never reset, so later calls through the same hook pass without stopping.
  void Release()
  {
    std::lock_guard<std::mutex> lock(m_lock);
    m_bRelease = true;
    m_cv.notify_all();
  }

 private:
  std::mutex m_lock;
  std::condition_variable m_cv;
  bool m_bInCall = false;
  bool m_bRelease = false;
};

// The application's notification function: one synchronous control of the session's
// second video from the library's event thread.
struct ControlFromNotification {
  // Filled by the test before the callback is registered, since the event thread reads it without
  // a lock.
  MEDIA_SECOND_VIDEO_CONTROL stControl{};
  // The start value is not a result the test expects, so a notification that never arrived cannot
  // pass for a success.
  std::atomic<uint32_t> uiResult{0xDEAD};
  std::atomic<bool> bReturned{false};

  // The user data is the object's address as a 64-bit integer. The test passes the same address
  // both when registering and with the raw event. The step through uintptr_t brings it to pointer
  // size on 32-bit platforms.
  static void Notify(uint64_t ulUserData, MEDIA_NOTIFY_INFO *)
  {
    auto *pSelf = reinterpret_cast<ControlFromNotification *>(static_cast<uintptr_t>(ulUserData));
    // The result is stored before the flag: whoever sees bReturned true also sees the final
    // result.
    pSelf->uiResult = MEDIA_SecondVideoControl(&pSelf->stControl);
    pSelf->bReturned = true;
  }
};

// MEDIA_SecondVideoControl tests the flag under the global mutex and then works without
// it: while its control waits in the library, another thread takes the mutex, and the
// export returns while that thread still holds it.
TEST_F(InterfaceTable, AFlagTestedExportWorksWhileTheMutexIsHeldElsewhere)
{
  mstest::FakeVideo fake(FAKE_VIDEO_full);
  Init();
  const uint32_t uiSsd = Create();
  // Its address serves as a non-null handle that is easy to recognise. The fake records the number
  // and does not read what it points to.
  int iInstance = 0;
  const MMV_HANDLE hData = reinterpret_cast<MMV_HANDLE>(&iInstance);
  // Gives the session a second video instance without opening a channel, so the control has a
  // handle to pass to the library. The check at the end compares the recorded first argument with
  // it.
  Service()->GetSessionById(uiSsd)->SetDataHandle(hData);
  HeldCall held;
  fake.SetHook("MMVVideoControl", &HeldCall::Hook, &held);
  ControlFromNotification app;
  // Session, option 1, module 2 and Sync 1, as the log line checked below prints them.
  app.stControl = {uiSsd, 1, 2, {}, 1};
  ASSERT_EQ(MEDIA_SetNotifyCallback(&ControlFromNotification::Notify, &app), MEDIA_OK);
  mstest::LogCapture log;

  // A raw event as the library raises it on a thread of its own.
  uint32_t uiParam = 3;
  // From here until the joins the test uses EXPECT only. An ASSERT would return and destroy a
  // std::thread that is still joinable, which terminates the process.
  std::thread library([&] {
    Media_DataEventCallback(hData, 13, reinterpret_cast<uintptr_t>(&app), &uiParam,
                            sizeof(uiParam));
  });
  // The holder may start only once the control is inside the library. If it took the mutex
  // earlier, the export would already wait at its flag test, and the test would measure that
  // instead.
  const bool bInCall = held.WaitInCall();
  EXPECT_TRUE(bInCall) << log.All();

  std::mutex stateLock;
  std::condition_variable stateCv;
  bool bLocked = false;
  bool bUnlock = false;
  // Takes the global mutex first and reports it afterwards. If the export kept the mutex during
  // its work, this thread would stop at Lock, bLocked would stay false, and the wait below would
  // run out after five seconds.
  std::thread holder([&] {
    MediaServiceGlobal()->m_mutex.Lock();
    std::unique_lock<std::mutex> lock(stateLock);
    bLocked = true;
    stateCv.notify_all();
    stateCv.wait_for(lock, std::chrono::seconds(5), [&] { return bUnlock; });
    lock.unlock();
    MediaServiceGlobal()->m_mutex.Unlock();
  });
  {
    std::unique_lock<std::mutex> lock(stateLock);
    EXPECT_TRUE(stateCv.wait_for(lock, std::chrono::seconds(5), [&] { return bLocked; }))
        << "the export held the global mutex during its work";
  }
  // Released only after the wait for the holder, so the way back from the library to the
  // application runs while another thread owns the mutex.
  held.Release();
  EXPECT_TRUE(mstest::WaitUntil([&] { return app.bReturned.load(); }));
  {
    std::lock_guard<std::mutex> lock(stateLock);
    EXPECT_FALSE(bUnlock);  // still held when the export returned
    bUnlock = true;
    stateCv.notify_all();
  }
  holder.join();
  library.join();
  // Removed while held still exists, because the fake keeps its address for the next call of that
  // name.
  fake.SetHook("MMVVideoControl", nullptr, nullptr);
  // The handle points to a local variable of this test, while the session lives on until TearDown
  // deletes it. It has to be cleared before the variable goes away.
  Service()->GetSessionById(uiSsd)->SetDataHandle(nullptr);

  EXPECT_EQ(app.uiResult.load(), MEDIA_OK) << log.All();
  EXPECT_EQ(
      log.Count("DataControl ssd: " + std::to_string(uiSsd) + ", option: 1, module: 2, Sync: 1",
                kInfo),
      1u);
  // Filters by name, since the initialisation and other steps may have recorded calls of their
  // own. One control from the application has to give one library call, on this session's handle.
  size_t uiControls = 0;
  for (const mstest::MmvCall &call : fake.Calls()) {
    if (call.name == "MMVVideoControl") {
      EXPECT_EQ(call.args[0], reinterpret_cast<uintptr_t>(hData));
      uiControls++;
    }
  }
  EXPECT_EQ(uiControls, 1u);
}

// Never meant to be called here: the test needs an address that is not null to store and compare.
void AirMouseSend() {}

// Without bit 0x1 the device part is not read: SetDataCaps runs with the session ID
// alone. Device bit 0x200 stores the mouse function also when it is null.
TEST_F(InterfaceTable, SecondVideoCapsWithoutTheDevicePartAndANullMouseFunction)
{
  mstest::FakeVideo fake(FAKE_VIDEO_full);
  Init();
  // The service's own second video block, not that of a session. With session ID 0 the
  // capabilities are stored here, so the test needs no session and can read the effect directly.
  CMediaVideoDevice &stBlock = Service()->m_pDataParams->m_stDevice;
  MEDIA_SECOND_VIDEO_CAPS stCaps{};
  stCaps.m_uiSsd = 0;
  // Bits of the inner mask are set while the outer mask is still 0. The first call shows that
  // inner bits alone have no effect.
  stCaps.stSecondVideoDevice.uiParamMask = MEDIA_DEV_AIR_MOUSE_SEND | MEDIA_DEV_CAPTURE_FUNC;
  stCaps.stSecondVideoDevice.pAirMouseSendFunc = reinterpret_cast<void *>(&AirMouseSend);
  stCaps.stSecondVideoDevice.pCaptureFunc = reinterpret_cast<void *>(&AirMouseSend);
  stCaps.stSecondVideoDevice.m_uiNoCap = 1;
  {
    mstest::LogCapture log;
    ASSERT_EQ(MEDIA_SetSecondVideoCaps(&stCaps), MEDIA_OK);
    EXPECT_EQ(log.Count("SetDataCaps, set common params!", kInfo), 1u);
    EXPECT_EQ(log.Count("pstSecondVideoCaps->uiParamMask:0x0", kInfo), 1u);
    EXPECT_EQ(log.Count("stSecondVideoDevice.uiParamMask"), 0u);
    EXPECT_EQ(stBlock.m_pAirMouseSend, nullptr);
    EXPECT_EQ(stBlock.m_uiDeviceKind & 0x10u, 0u);
    EXPECT_EQ(stBlock.m_uiNoCap, 0u);
  }

  // The one change since the first call, so the values now found in the block are due to this bit.
  stCaps.uiParamMask = MEDIA_CAPS_DEVICE;
  ASSERT_EQ(MEDIA_SetSecondVideoCaps(&stCaps), MEDIA_OK);
  EXPECT_EQ(stBlock.m_pAirMouseSend, reinterpret_cast<void *>(&AirMouseSend));
  EXPECT_EQ(stBlock.m_uiNoCap, 1u);

  // The block still holds the function from the previous call. That makes a null that is stored
  // distinguishable from a null that is skipped, which would leave the old pointer in place.
  stCaps.stSecondVideoDevice.uiParamMask = MEDIA_DEV_AIR_MOUSE_SEND;
  stCaps.stSecondVideoDevice.pAirMouseSendFunc = nullptr;
  mstest::LogCapture log;
  ASSERT_EQ(MEDIA_SetSecondVideoCaps(&stCaps), MEDIA_OK);
  EXPECT_EQ(log.Count("pAirMouseSendFunc:(nil)", kInfo), 1u) << log.All();
  EXPECT_EQ(stBlock.m_pAirMouseSend, nullptr);
}

// The statistics record at the byte places the application reads: the main part from
// the session's main-video block, the second part from its second-video block, nothing
// else written; a text that does not fit is cleared and logged once for its part.
TEST_F(InterfaceTable, StatisticsFillTheRecordAtItsBytePlaces)
{
  mstest::FakeVideo fake(FAKE_VIDEO_full);
  Init();
  const uint32_t uiSsd = Create();
  CMediaSession *pSession = Service()->GetSessionById(uiSsd);
  ASSERT_NE(pSession->GetVideoParams(), nullptr);
  ASSERT_NE(pSession->GetDataParams(), nullptr);
  // Run-time number k (1..13) of block b is b * 1000 + k.
  auto fill = [](CMediaVideoParams *pBlock, uint32_t uiBase, const std::string &strEnc) {
    CMediaVideoRTInfo &stRT = pBlock->m_stRTInfo;
    // Gives each number a value that names its source: index 2 of the main block becomes 1003,
    // that of the second block 2003. A field filled from the wrong index or block then shows in
    // the comparison.
    for (uint32_t k = 0; k < 13; k++) {
      stRT.m_auiValues[k] = uiBase + 1 + k;
    }
    // The main block gets the bytes 0x10 to 0x1F and the second one 0x20 to 0x2F, so the high
    // digit tells the block and the low digit the place.
    for (uint8_t i = 0; i < 16; i++) {
      stRT.m_aucBlock[i] = static_cast<uint8_t>(uiBase / 1000 * 16 + i);
      stRT.m_aucClosing[i] = static_cast<uint8_t>(0xC0 | i);
    }
    stRT.m_astrTexts[0] = "first";
    stRT.m_astrTexts[1] = "sec";
    stRT.m_astrTexts[2] = "third";
    stRT.m_astrTexts[3] = "four";
    stRT.m_ulClosingValue = 0x0102030405060708ull;
    pBlock->m_stEncoder.m_strCodecName = strEnc;
    pBlock->m_stDecoder.m_strCodecName = "dec";
    pBlock->m_stTrans.m_bSrtp = 1;
    pBlock->m_stTrans.m_stRemoteAddr.m_strAddr = "192.168.7.9";
  };
  // 31 characters do not fit the 31-byte name field.
  fill(pSession->GetVideoParams(), 1000, std::string(31, 'x'));
  fill(pSession->GetDataParams(), 2000, "H264");
  // The helper gave both blocks the same remote address. A different one is set here so that the
  // two address fields at the end of the record cannot be swapped unnoticed.
  pSession->GetDataParams()->m_stTrans.m_stRemoteAddr.m_strAddr = "10.0.0.2";

  // The expected record starts as a copy of the same fill pattern. Each byte not listed below
  // therefore has to keep 0xA5, which catches writes to padding and reserved places.
  std::vector<uint8_t> record(sizeof(MEDIA_VIDEO_STATISTIC), 0xA5);
  std::vector<uint8_t> expected = record;
  auto put32 = [&](size_t uiAt, uint32_t uiValue) { memcpy(&expected[uiAt], &uiValue, 4); };
  // Copies the text with its end zero and nothing behind it; the rest of the field is evened out
  // before the comparison.
  auto putText = [&](size_t uiAt, const char *pcText) {
    memcpy(&expected[uiAt], pcText, strlen(pcText) + 1);
  };
  for (size_t uiPart = 0; uiPart < 2; uiPart++) {
    // The two parts have the same layout, 232 bytes apart: the number expected at 128 is 1003 for
    // the main part, and its counterpart at 360 is 2003.
    const size_t uiAt = uiPart * 232;
    const uint32_t uiBase = static_cast<uint32_t>(uiPart + 1) * 1000;
    const uint8_t ucBlock = static_cast<uint8_t>((uiPart + 1) * 16);
    // The main part's codec name needs 32 bytes with its zero, one more than the field has, so an
    // empty text is expected there.
    putText(uiAt + 0, uiPart == 0 ? "" : "H264");
    putText(uiAt + 31, "dec");
    putText(uiAt + 62, "first");
    putText(uiAt + 94, "third");
    put32(uiAt + 128, uiBase + 3);
    put32(uiAt + 132, uiBase + 11);
    put32(uiAt + 136, uiBase + 5);
    // The 16 source bytes do not arrive as one run: 0 to 3 go to 140, 8 to 11 to 172 and 12 to 15
    // to 176, while 4 to 7 are not expected anywhere. In the second part, byte 404 is 0x28.
    for (uint8_t i = 0; i < 4; i++) {
      expected[uiAt + 140 + i] = static_cast<uint8_t>(ucBlock + i);
      expected[uiAt + 172 + i] = static_cast<uint8_t>(ucBlock + 8 + i);
      expected[uiAt + 176 + i] = static_cast<uint8_t>(ucBlock + 12 + i);
    }
    putText(uiAt + 144, "sec");
    putText(uiAt + 152, "four");
    put32(uiAt + 160, uiBase + 6);
    put32(uiAt + 164, uiBase + 7);
    put32(uiAt + 168, uiBase + 8);
    put32(uiAt + 180, uiBase + 13);
    put32(uiAt + 184, 1);
  }
  const uint64_t ulClosing = 0x0102030405060708ull;
  // The closing value and the 16 bytes after it fill the main part from 208 up to its end at 232.
  // The same span of the second part, 440 to 463, is not listed and has to keep the fill.
  memcpy(&expected[208], &ulClosing, 8);
  for (uint8_t i = 0; i < 16; i++) {
    expected[216 + i] = static_cast<uint8_t>(0xC0 | i);
  }
  putText(6032, "192.168.7.9");
  putText(6072, "10.0.0.2");

  mstest::LogCapture log;
  auto *pstRecord = reinterpret_cast<MEDIA_VIDEO_STATISTIC *>(record.data());
  ASSERT_EQ(MEDIA_GetSessVideoStatistic(uiSsd, pstRecord), MEDIA_OK) << log.All();
  // One line in total: the long codec name is the only text here that does not fit, and a part
  // that fails on a text still leaves the call successful.
  EXPECT_EQ(log.Count("strcpy_s fail!", kError), 1u) << log.All();
  // Text fields are compared up to their end zero; what strcpy_s leaves after it is free.
  const size_t aTextEnds[][2] = {{0, 31},    {31, 62},   {62, 94},     {94, 126},
                                 {144, 152}, {152, 160}, {6032, 6072}, {6072, 6112}};
  for (size_t uiPart = 0; uiPart < 2; uiPart++) {
    for (const auto &field : aTextEnds) {
      // Offsets below 6032 are relative to a part and move by 232 for the second one. The two
      // address fields lie outside the parts and are simply treated twice with the same outcome.
      const size_t uiFrom = field[0] < 6032 ? field[0] + uiPart * 232 : field[0];
      const size_t uiTo = field[0] < 6032 ? field[1] + uiPart * 232 : field[1];
      const size_t uiLen = strnlen(reinterpret_cast<const char *>(&expected[uiFrom]), 64);
      // Takes over the record's own bytes behind the end zero, so they always compare equal. For
      // "dec" at 31 these are the bytes 35 to 61; the zero at 34 is still checked.
      for (size_t i = uiFrom + uiLen + 1; i < uiTo; i++) {
        expected[i] = record[i];
      }
    }
  }
  for (size_t i = 0; i < record.size(); i++) {
    ASSERT_EQ(record[i], expected[i]) << "byte " << i;
  }

  // An unknown session: both parts fail, the record stays as it was.
  const std::vector<uint8_t> before = record;
  EXPECT_EQ(MEDIA_GetSessVideoStatistic(kUnknownSsd, pstRecord), MEDIA_ERR_FAILED);
  EXPECT_EQ(record, before);
  EXPECT_EQ(log.Count("GetSessVideoStatistic fail, iRet -1", kError), 1u);
  EXPECT_EQ(log.Count("GetSessDataStatistic fail", kError), 1u);
}

// MEDIA_Config changes only the masked fields of a copy of the configuration, keeps the
// switches of MEDIA_Init, and the new values reach the next session's blocks.
TEST_F(InterfaceTable, ConfigMasksReachTheConfigurationAndTheNextSession)
{
  mstest::FakeVideo fake(FAKE_VIDEO_full);
  Init();
  // Created before the configuration changes, to show later that an existing session is not
  // touched by it.
  const uint32_t uiBefore = Create();
  MEDIA_CONFIG_PARAMS stConfig{};
  stConfig.uiTopMask = 0x2 | 0x4;  // the main and second groups
  // Bit 0x1 covers both port limits and 0x800 the MTU. The QoS value is filled in below without
  // its bit and must be ignored.
  stConfig.uiVideoMask = 0x1 | 0x800;
  stConfig.usVideoPortMin = 41000;
  stConfig.usVideoPortMax = 41010;
  stConfig.uiVideoMtu = 1280;
  stConfig.uiVideoQos = 46;  // not masked
  stConfig.uiDataMask = 0x2;
  stConfig.uiDataQos = 34;
  stConfig.uiDataMtu = 900;  // not masked
  ASSERT_EQ(MEDIA_Config(&stConfig), MEDIA_OK);

  const CMediaServiceConfig &stCfg = *Service()->m_pConfig;
  EXPECT_EQ(stCfg.m_bMainVideo, 1u);
  EXPECT_EQ(stCfg.m_bSecondVideo, 1u);
  EXPECT_EQ(stCfg.m_usVideoPortMin, 41000);
  EXPECT_EQ(stCfg.m_uiVideoMtu, 1280u);
  // Stays 0 although the caller passed 46, and the second video MTU below stays at its default
  // 1500 although the caller passed 900: both lacked their mask bit.
  EXPECT_EQ(stCfg.m_uiVideoQos, 0u);
  EXPECT_EQ(stCfg.m_uiDataQos, 34u);
  EXPECT_EQ(stCfg.m_uiDataMtu, 1500u);

  // A session made before keeps its blocks; the next one takes the new values.
  EXPECT_EQ(Service()->GetSessionById(uiBefore)->GetVideoParams()->m_stTrans.m_uiMtu, 1500u);
  // A session takes its values when it is created, so the new settings are looked for in this
  // one's blocks.
  const uint32_t uiAfter = Create();
  const CMediaVideoParams *pVideo = Service()->GetSessionById(uiAfter)->GetVideoParams();
  const CMediaVideoParams *pData = Service()->GetSessionById(uiAfter)->GetDataParams();
  EXPECT_EQ(pVideo->m_stTrans.m_uiMtu, 1280u);
  EXPECT_EQ(pVideo->m_usFirstPort, 41000);
  EXPECT_EQ(pVideo->m_usLastPort, 41010);
  EXPECT_EQ(pData->m_stTrans.m_sQos, 34);
  EXPECT_EQ(pData->m_stTrans.m_uiMtu, 1500u);
}

// Two applications' threads configuring different groups at once keep each other's
// values: the copy, the masks and the store are one step.
TEST_F(InterfaceTable, ConcurrentConfigsKeepEachOthersFields)
{
  mstest::FakeVideo fake(FAKE_VIDEO_full);
  Init();
  constexpr uint32_t kRounds = 300;
  // Only this thread writes its own group's MTU: any other value it reads back is an
  // older copy stored over its own.
  auto configure = [](bool bData) {
    uint32_t uiLost = 0;
    for (uint32_t i = 1; i <= kRounds; i++) {
      {
        // Held for the read only. The block ends before MEDIA_Config is called, which takes the
        // same mutex itself.
        MEDIA_GLOBAL_LOCK();
        const CMediaServiceConfig &stCfg = *Service()->m_pConfig;
        const uint32_t uiOwn = bData ? stCfg.m_uiDataMtu : stCfg.m_uiVideoMtu;
        // In round 1 the default 1500 is expected, afterwards the value this thread stored one
        // round before: for the main group in round 5 that is 1004. Anything else adds one to the
        // losses.
        uiLost += uiOwn == (i == 1 ? 1500u : (bData ? 2000u : 1000u) + i - 1) ? 0 : 1;
      }
      MEDIA_CONFIG_PARAMS stConfig{};
      // Both groups' masks and values are filled in below, but the top mask selects one group. A
      // call of the main thread therefore must not change the second group's MTU, nor the other
      // way round.
      stConfig.uiTopMask = bData ? 0x4 : 0x2;
      stConfig.uiVideoMask = 0x800;
      stConfig.uiDataMask = 0x800;
      stConfig.uiVideoMtu = 1000 + i;
      stConfig.uiDataMtu = 2000 + i;
      EXPECT_EQ(MEDIA_Config(&stConfig), MEDIA_OK);
    }
    EXPECT_EQ(uiLost, 0u) << (bData ? "second" : "main") << " video values overwritten";
  };
  std::thread video(configure, false);
  std::thread data(configure, true);
  video.join();
  data.join();
  // The last round of each thread has to remain, 1300 here and 2300 for the second video,
  // whichever thread finished last.
  EXPECT_EQ(Service()->m_pConfig->m_uiVideoMtu, 1000 + kRounds);
  EXPECT_EQ(Service()->m_pConfig->m_uiDataMtu, 2000 + kRounds);
}

// A main-video setting that cannot be posted never reaches the library: 1, not 0.
TEST_F(InterfaceTable, AMainVideoSettingTheBusRefusesAnswersOne)
{
  mstest::FakeVideo fake(FAKE_VIDEO_full);
  Init();
  const std::vector<std::function<uint32_t()>> settings = {
      [] { return MEDIA_SetSporadicAntiPkt(1); },
      [] { return MEDIA_SetH264CifEncFmt(1); },
      [] { return MEDIA_SetRtpBandWidthLimitMode(1); },
      [] { return MEDIA_SetDecArtifactFreezeCtrlMode(1); },
      [] { return MEDIA_SetSecCloseTime(1); },
      [] { return MEDIA_SetAuxDelayPktMode(1); },
  };
  mstest::LogCapture log;
  // Without this function the settings have no way to post their message. It is shared by the
  // whole process, so it has to be put back below; the EXPECTs in between cannot leave the test
  // early.
  CVideo::SetSendMsgToSelfCallBack(nullptr);
  for (size_t i = 0; i < settings.size(); i++) {
    EXPECT_EQ(settings[i](), MEDIA_ERR_FAILED) << i;
  }
  CVideo::SetSendMsgToSelfCallBack(MediaSendAsynMsgToSelfCallBack);
  // One line for each setting: the failure is logged once per call and not repeated on the way up.
  EXPECT_EQ(log.Count("err>video Asyn msg send fail!", kError), settings.size());
  // The same calls succeed once the function is back, which shows that the missing post caused the
  // refusals and not the values passed.
  for (size_t i = 0; i < settings.size(); i++) {
    EXPECT_EQ(settings[i](), MEDIA_OK) << i;
  }
}

}  // namespace
