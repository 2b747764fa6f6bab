// MEDIA_Init and MEDIA_Uninit against a recording stand-in of the video call library:
// which MMV calls are made, in which order and with which arguments, what the results
// and the initialised flag are, and that the message thread runs between the two.
#include <dirent.h>
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "fake_video.h"
#include "media_api.h"
#include "media_bind.h"
#include "media_config.h"
#include "media_log_switch.h"
#include "media_msg.h"
#include "media_notify.h"
#include "media_service.h"
#include "media_video.h"
#include "scratch_dir.h"
#include "wait_until.h"

namespace {

// How many threads of this process carry the name (as the kernel keeps it: 15
// characters).
size_t ThreadsNamed(const std::string &fullName)
{
  // "MediaMainProcess" has 16 characters, so the kernel reports "MediaMainProces"; compared uncut,
  // the name would match no thread and every wait for 1 would time out.
  const std::string name = fullName.substr(0, 15);
  size_t n = 0;
  DIR *pDir = opendir("/proc/self/task");
  if (pDir == nullptr) {
    return 0;
  }
  while (struct dirent *pEntry = readdir(pDir)) {
    std::ifstream comm(std::string("/proc/self/task/") + pEntry->d_name + "/comm");
    std::string line;
    // A thread may end between readdir and the open of its comm file; getline then fails and the
    // entry is not counted.
    if (std::getline(comm, line) && line == name) {
      n++;
    }
  }
  closedir(pDir);
  return n;
}

// A 32-bit argument: the stand-in widens each by its type (a signed one sign-extended).
uint32_t U32(const mstest::MmvCall &call, size_t k)
{
  // Dropping the upper half undoes the widening: -1 arrives as 0xFFFFFFFFFFFFFFFF, becomes
  // 0xFFFFFFFF here, and a cast to int32_t gives -1 again.
  return static_cast<uint32_t>(call.args[k]);
}

// MMVLogSwitch (switch, directory, size, count, level, pause, function, mode) all 0;
// the start hands the saved directory (empty), the stop none.
void ExpectLogSwitchOff(const mstest::MmvCall &call, bool bStop)
{
  EXPECT_EQ(call.name, "MMVLogSwitch");
  // Arguments 1 and 6 are pointers and are left out: cut to 32 bits, a non-null pointer could pass
  // for 0, so they are checked separately.
  for (size_t k : {0, 2, 3, 4, 5, 7}) {
    EXPECT_EQ(U32(call, k), 0u) << k;
  }
  if (bStop) {
    EXPECT_EQ(call.args[1], 0u);
  } else {
    EXPECT_EQ(call.text, "");
  }
  EXPECT_EQ(call.args[6], 0u);
}

// Waits (bounded) until n threads carry the name: a new thread names itself.
bool WaitThreadsNamed(const std::string &name, size_t n)
{
  // The test is for equality, so the same wait serves a start (n = 1) and a stop (n = 0).
  return mstest::WaitUntil([&] { return ThreadsNamed(name) == n; });
}

// The tests compare this list in order with the recorded calls after MMVInit, so a registration
// that is added or moved in the service must take the same place here.
const std::vector<std::string> kRegistrations = {
    "MMVSetCallback",           "MMVSetCodecActionResCallback",
    "MMVSetAirIFrameCallBack",  "MMVSetDataAuxEncCodecCallBack",
    "MMVSetAirSecCapsCallBack", "MMVSetMTUCallBack",
    "MMVSetExRenderCallBack",   "MMVSetTakePictureCallBack"};

// Takes the first list by value, so a braced list can be passed and appended to while
// kRegistrations stays unchanged.
std::vector<std::string> Concat(std::vector<std::string> a, const std::vector<std::string> &b)
{
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// The service, its settings and the library handle are process-wide, so a test would inherit what
// the previous one left. SetUp resets the log settings and TearDown stops the service, also after
// a test that failed halfway.
class LifeCycle : public ::testing::Test {
 protected:
  void SetUp() override
  {
    // As loaded: MEDIA_SetLog and MEDIA_SetSupportLog never called.
    g_stMediaLogParams = MediaLogParams{};
    // With 0/0 the start logs the pair as invalid and skips MMVSetLog, which the expected call
    // lists rely on.
    g_LVXLogParams = {0, 0};
    Service()->m_strVideoLogDir.clear();
  }
  void TearDown() override
  {
    // Also runs after tests that stopped the service themselves; a stop while it is down just logs
    // and returns 0. The test body's FakeVideo and LogCapture are already destroyed by now, so
    // this stop can be checked through the globals but not through them.
    MEDIA_Uninit();
    EXPECT_FALSE(g_bInitial);
    EXPECT_EQ(hLibVideo, nullptr);
    EXPECT_TRUE(WaitThreadsNamed("MediaMainProcess", 0));
  }
  // MEDIA_Init, then a bounded wait until the message thread serves the bus, which is
  // what every test here goes on from.
  uint32_t Init()
  {
    const uint32_t uiResult = MEDIA_Init(&m_stInit);
    // A stop that comes before the message thread serves the bus cannot reach it, so returning
    // earlier would make the following MEDIA_Uninit unreliable. On a repeated start the flag is
    // already 1 and the wait ends at once.
    EXPECT_TRUE(mstest::WaitUntil([] { return g_bMainMediaRun.load() == 1; }));
    return uiResult;
  }
  static CMediaService *Service()
  {
    return MediaServiceGlobal()->m_pMediaService;
  }

  // Main video is on by default, so that a start goes as far as the library; tests that need just
  // the message thread clear bMainVideo.
  MEDIA_INIT_PARAMS m_stInit = {0, 1, 0, 0, {}, {}};
};

TEST_F(LifeCycle, StartCallsInOrderWithoutLogSettings)
{
  mstest::FakeVideo fake(FAKE_VIDEO_full);
  mstest::LogCapture log;
  ASSERT_EQ(Init(), 0u);
  EXPECT_TRUE(g_bInitial);
  EXPECT_TRUE(WaitThreadsNamed("MediaMainProcess", 1));

  const std::vector<mstest::MmvCall> calls = fake.Calls();
  // A fatal check, because the fixed indexes into calls below depend on this order: 0 is the log
  // switch, 1 MMVInit, 2 the first registration.
  ASSERT_EQ(fake.CallNames(), Concat({"MMVLogSwitch", "MMVInit"}, kRegistrations));
  // MMVLogSwitch with switch 0 and everything else zero or null.
  ExpectLogSwitchOff(calls[0], false);
  EXPECT_EQ(calls[1].text, "");  // MMVInit: an empty directory
  EXPECT_EQ(calls[2].args[0], reinterpret_cast<uintptr_t>(&Media_VideoEventCallback));
  EXPECT_EQ(calls[2].args[1], reinterpret_cast<uintptr_t>(Service()->m_pVideo));
  EXPECT_EQ(log.Count("g_LVXLogParams iVideoLogLevel or iVideoMaxSize is invalid!"), 1u);
  EXPECT_EQ(log.Count("MMVInit succeeded"), 1u);
  EXPECT_EQ(CVideo::SendMsgToSelfCallBack(), &MediaSendAsynMsgToSelfCallBack);
  EXPECT_EQ(Service()->m_pVideo->m_strLogDir, "");

  // A second start changes nothing, even with a null record.
  EXPECT_EQ(MEDIA_Init(nullptr), 0u);
  EXPECT_EQ(Init(), 0u);
  // An unchanged number of calls shows that the repeated starts neither initialised the library
  // nor registered the callbacks again.
  EXPECT_EQ(fake.Calls().size(), calls.size());
  EXPECT_TRUE(WaitThreadsNamed("MediaMainProcess", 1));

  EXPECT_EQ(MEDIA_Uninit(), 0u);
  EXPECT_FALSE(g_bInitial);
  const std::vector<mstest::MmvCall> after = fake.Calls();
  // The start made 10 calls, so the stop's two are at indexes 10 and 11: MMVExit first, then the
  // log switch.
  ASSERT_EQ(after.size(), calls.size() + 2);
  EXPECT_EQ(after[calls.size()].name, "MMVExit");
  EXPECT_EQ(after[calls.size() + 1].name, "MMVLogSwitch");
  ExpectLogSwitchOff(after[calls.size() + 1], true);
  EXPECT_EQ(hLibVideo, nullptr);
  EXPECT_TRUE(WaitThreadsNamed("MediaMainProcess", 0));
}

TEST_F(LifeCycle, LogSettingsReachTheLibrary)
{
  // MMVSetLog is expected for a level of 0 or more together with a size of 1 or more. 0/1 is the
  // smallest pair that passes; -1/5 fails by its level and 3/0 by its size.
  const struct {
    int32_t iLevel;
    int32_t iSize;
    bool bSetLog;
  } cases[] = {{2, 10, true}, {0, 1, true}, {-1, 5, false}, {3, 0, false}};
  for (const auto &c : cases) {
    SCOPED_TRACE(testing::Message() << c.iLevel << "/" << c.iSize);
    mstest::FakeVideo fake(FAKE_VIDEO_full);
    g_LVXLogParams = {c.iLevel, c.iSize};
    Service()->m_strVideoLogDir = "/sdcard/video/";
    g_stMediaLogParams.uiSwitch = 1;
    g_stMediaLogParams.uiMaxSizeKB = 3072;
    g_stMediaLogParams.uiFileCount = 4;
    g_stMediaLogParams.iLevel = 2;
    g_stMediaLogParams.iPause = -1;
    g_stMediaLogParams.uiLogMode = 0;
    snprintf(g_stMediaLogParams.acLogDir, sizeof(g_stMediaLogParams.acLogDir), "/sdcard/log/");
    ASSERT_EQ(Init(), 0u);

    const std::vector<mstest::MmvCall> calls = fake.Calls();
    ASSERT_GE(calls.size(), 3u);
    EXPECT_EQ(calls[0].name, "MMVLogSwitch");
    EXPECT_EQ(U32(calls[0], 0), 1u);
    EXPECT_EQ(calls[0].text, "/sdcard/log/");
    EXPECT_EQ(U32(calls[0], 2), 3072u);
    EXPECT_EQ(U32(calls[0], 3), 4u);
    EXPECT_EQ(static_cast<int32_t>(U32(calls[0], 4)), 2);
    EXPECT_EQ(static_cast<int32_t>(U32(calls[0], 5)), -1);
    EXPECT_EQ(calls[0].args[6], 0u);
    EXPECT_EQ(U32(calls[0], 7), 0u);
    // MMVInit follows whatever log calls were made: index 2 when MMVSetLog was sent, index 1 when
    // it was skipped.
    size_t next = 1;
    if (c.bSetLog) {
      EXPECT_EQ(calls[1].name, "MMVSetLog");
      EXPECT_EQ(U32(calls[1], 0), static_cast<uint32_t>(c.iLevel));
      EXPECT_EQ(U32(calls[1], 1), static_cast<uint32_t>(c.iSize));
      next = 2;
    }
    EXPECT_EQ(calls[next].name, "MMVInit");
    EXPECT_EQ(calls[next].text, "/sdcard/video/");
    EXPECT_EQ(Service()->m_pData->m_strLogDir, "/sdcard/video/");
    // Needed in each round: with the service still up, the next Init would return 0 without
    // calling the library, and the new fake would record nothing.
    EXPECT_EQ(MEDIA_Uninit(), 0u);
  }
}

TEST_F(LifeCycle, NullRecordLeavesTheServiceDown)
{
  mstest::FakeVideo fake(FAKE_VIDEO_full);
  mstest::LogCapture log;
  // Result 3 applies while the service is down; once it is up, a null record gets 0, as the
  // repeated start above shows.
  EXPECT_EQ(MEDIA_Init(nullptr), 3u);
  EXPECT_FALSE(g_bInitial);
  EXPECT_EQ(log.Count("pstMediaInit is null!"), 1u);
  EXPECT_TRUE(fake.Calls().empty());
  EXPECT_EQ(MEDIA_Uninit(), 0u);
  EXPECT_EQ(log.Count("media has not init!"), 1u);
  // A later start with a record goes ahead.
  EXPECT_EQ(Init(), 0u);
  EXPECT_TRUE(g_bInitial);
}

// A failing MMVInit does not cut the start short: the eight registrations are still attempted and
// the message thread runs. The result is 1, yet g_bInitial is set, so MEDIA_Uninit does its full
// work instead of stopping at "media has not init!".
TEST_F(LifeCycle, FailedMMVInitFailsTheStartButMarksItInitialised)
{
  mstest::FakeVideo fake(FAKE_VIDEO_full);
  mstest::LogCapture log;
  // The library not initialised: the registrations that need it answer 2.
  fake.SetResult("MMVInit", 1);
  for (const char *pcName :
       {"MMVSetCallback", "MMVSetCodecActionResCallback", "MMVSetAirIFrameCallBack",
        "MMVSetAirSecCapsCallBack", "MMVSetMTUCallBack"}) {
    fake.SetResult(pcName, 2);
  }
  EXPECT_EQ(Init(), 1u);
  EXPECT_TRUE(g_bInitial);
  EXPECT_EQ(log.Count("MMVInit failed:1"), 1u);
  EXPECT_EQ(log.Count("MMVSetMTUCallBack return failed.[2]."), 1u);
  // Counts the common tail of the messages: five registrations were set to answer 2, so five lines
  // are expected, the MMVSetMTUCallBack one included.
  EXPECT_EQ(log.Count("return failed.[2]."), 5u) << log.All();
  EXPECT_EQ(log.Count("MediaServiceInit fail"), 1u);
  EXPECT_EQ(fake.CallNames(), Concat({"MMVLogSwitch", "MMVInit"}, kRegistrations));
  EXPECT_TRUE(WaitThreadsNamed("MediaMainProcess", 1));
  // The stop still ends the thread and unbinds the library (checked on tear-down).
}

// Without main video the library is not bound at all, although a fake is present. The stop still
// looks up MMVExit, logs that it is not found and returns 0.
TEST_F(LifeCycle, MainVideoDisabledStartsOnlyTheMessageThread)
{
  mstest::FakeVideo fake(FAKE_VIDEO_full);
  mstest::LogCapture log;
  m_stInit.bMainVideo = 0;
  m_stInit.bSecondVideo = 1;
  m_stInit.uiThirdSwitch = 7;
  EXPECT_EQ(Init(), 0u);
  EXPECT_TRUE(WaitThreadsNamed("MediaMainProcess", 1));
  EXPECT_EQ(Service()->m_pConfig->m_bMainVideo, 0u);
  EXPECT_EQ(Service()->m_pConfig->m_bSecondVideo, 1u);
  EXPECT_EQ(Service()->m_pConfig->m_uiThirdSwitch, 7u);
  EXPECT_EQ(hLibVideo, nullptr);
  EXPECT_EQ(MEDIA_Uninit(), 0u);
  EXPECT_TRUE(fake.Calls().empty());
  EXPECT_EQ(log.Count("function: [MMVExit] not found"), 1u);
}

// A function that cannot be found is logged but does not fail the start, unlike an MMVInit that is
// found and returns 1.
TEST_F(LifeCycle, NoLibraryEveryStepLogsWhatItMisses)
{
  mstest::LogCapture log;
  EXPECT_EQ(Init(), 0u);
  EXPECT_TRUE(g_bInitial);
  EXPECT_TRUE(WaitThreadsNamed("MediaMainProcess", 1));
  for (const std::string &name : Concat({"MMVLogSwitch", "MMVInit"}, kRegistrations)) {
    EXPECT_EQ(log.Count("function: [" + name + "] not found"), 1u) << name;
  }
}

TEST_F(LifeCycle, StopClosesTheServiceLog)
{
  corvane_test::ScratchDir dir;
  const std::string path = dir.File("keb_mediaservice.log");
  LogOne *pLog = LogOne_Open(path.c_str());
  ASSERT_NE(pLog, nullptr);
  // The closing line looked for below is written only if the print level lets it through.
  pLog->SetPrintLevel(E_LOG_INFO);
  MediaLogSetFile(pLog);
  m_stInit.bMainVideo = 0;
  ASSERT_EQ(Init(), 0u);
  EXPECT_EQ(MEDIA_Uninit(), 0u);
  EXPECT_EQ(MediaLogFile(), nullptr);
  // Paused: what comes later is dropped.
  pLog->TraceOut("", "test", "test", 1, E_LOG_ERROR, "after the stop");
  // Flushed before reading, so that the missing line means it was dropped and not that it is still
  // buffered.
  pLog->FlushLogToFile();
  std::ifstream file(path);
  const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  EXPECT_NE(text.find("UnInitialize Close log"), std::string::npos) << text;
  EXPECT_EQ(text.find("after the stop"), std::string::npos);
}

TEST_F(LifeCycle, AVideoLogDirectoryThatDoesNotFitReachesMMVInitEmpty)
{
  mstest::FakeVideo fake(FAKE_VIDEO_full);
  mstest::LogCapture log;
  Service()->m_strVideoLogDir = "/" + std::string(255, 'd') + "/";  // 257 characters
  ASSERT_EQ(Init(), 0u);
  EXPECT_EQ(log.Count("strncpy_s failed!"), 1u);
  const std::vector<mstest::MmvCall> calls = fake.Calls();
  // Ten calls are the log switch, MMVInit and the eight registrations; MMVSetLog is absent because
  // SetUp left the level and size at 0.
  ASSERT_EQ(calls.size(), 10u);
  EXPECT_EQ(calls[1].name, "MMVInit");
  EXPECT_EQ(calls[1].text, "");
}

TEST_F(LifeCycle, MainVideoEvent20RunsTheDeferredNotifyOnTheMessageThread)
{
  mstest::FakeVideo fake(FAKE_VIDEO_full);
  ASSERT_EQ(Init(), 0u);
  const size_t before = fake.Calls().size();
  unsigned char aucBody[16] = {9};
  // Called directly on the test's thread, in place of the library. It returns 0 without waiting
  // for the notify, which is why the recorded calls are polled next.
  EXPECT_EQ(Media_VideoEventCallback(nullptr, 20, 1, aucBody, sizeof(aucBody)), 0);
  EXPECT_TRUE(mstest::WaitUntil([&] { return fake.Calls().size() > before; }));
  const std::vector<std::string> names = fake.CallNames();
  ASSERT_EQ(names.size(), before + 1);
  EXPECT_EQ(names[before], "MMVDoLvxNotify");
}

TEST_F(LifeCycle, FailedLogSwitchesAndLogAreLoggedAndTheStartGoesOn)
{
  mstest::FakeVideo fake(FAKE_VIDEO_full);
  mstest::LogCapture log;
  fake.SetResult("MMVLogSwitch", 1);
  fake.SetResult("MMVSetLog", 1);
  // A valid pair is needed here, otherwise MMVSetLog would be skipped and its failure could not
  // show.
  g_LVXLogParams = {2, 10};
  EXPECT_EQ(Init(), 0u);
  // The second argument selects the log level, which tells the start's warning (4) from the stop's
  // error (3) although both have the same text.
  EXPECT_EQ(log.Count("MMVLogSwitch fail", 4), 1u);  // warning at the start
  EXPECT_EQ(log.Count("MMVSetLog fail", 4), 1u);
  EXPECT_EQ(log.Count("MMVInit succeeded", 6), 1u);
  EXPECT_EQ(MEDIA_Uninit(), 0u);
  EXPECT_EQ(log.Count("MMVLogSwitch fail", 3), 1u);  // error at the stop
}

}  // namespace
