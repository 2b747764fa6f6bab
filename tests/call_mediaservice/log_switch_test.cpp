// The service's logging: MEDIA_SetLog opens, changes and closes the service log file or
// routes lines to the application's function; MEDIA_SetSupportLog stores the video
// logs' settings. The log file is read back as written.
#include <gtest/gtest.h>
#include <stdarg.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "fake_video.h"
#include "keb_mask_keyword.h"
#include "media_api.h"
#include "media_global.h"
#include "media_log_switch.h"
#include "media_msg.h"
#include "media_service.h"
#include "scratch_dir.h"
#include "wait_until.h"

namespace {

struct CapturedLine {
  unsigned uiLevel;
  std::string strModule;
  std::string strText;
};
// Lines reach the function from the message thread as well.
std::mutex g_captureLock;
std::vector<CapturedLine> g_captured;

void Capture(unsigned uiLevel, const char *pcModule, const char *pcFormat, ...)
{
  char acLine[8192];
  va_list args;
  va_start(args, pcFormat);
  vsnprintf(acLine, sizeof(acLine), pcFormat, args);
  va_end(args);
  std::lock_guard<std::mutex> lock(g_captureLock);
  g_captured.push_back({uiLevel, pcModule, acLine});
}

void ClearCaptured()
{
  std::lock_guard<std::mutex> lock(g_captureLock);
  g_captured.clear();
}

size_t CapturedCount()
{
  std::lock_guard<std::mutex> lock(g_captureLock);
  return g_captured.size();
}

// The captured lines that hold the text.
std::vector<CapturedLine> CapturedWith(const std::string &strText)
{
  std::lock_guard<std::mutex> lock(g_captureLock);
  std::vector<CapturedLine> lines;
  for (const CapturedLine &stLine : g_captured) {
    if (stLine.strText.find(strText) != std::string::npos)
      lines.push_back(stLine);
  }
  return lines;
}

std::string ReadText(const std::string &strPath)
{
  std::ifstream in(strPath, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

bool Contains(const std::string &strText, const std::string &strPart)
{
  return strText.find(strPart) != std::string::npos;
}

struct LogSettings {
  uint32_t uiSwitch = 1;
  uint8_t ucMode = 0;
  MEDIA_LOG_FUNC pfnLog = nullptr;
  std::string strDir;
  uint8_t ucLevel = 4;  // none given
  uint32_t uiSizeMB = 0;
  uint32_t uiFileNum = 0;
};

uint32_t SetLog(const LogSettings &stSettings)
{
  MEDIA_LOG_PARAMS stParams;
  memset(&stParams, 0, sizeof(stParams));
  stParams.uiSwitch = stSettings.uiSwitch;
  stParams.ucMode = stSettings.ucMode;
  stParams.pfnLogFunc = stSettings.pfnLog;
  memcpy(stParams.acLogDir, stSettings.strDir.data(),
         std::min(stSettings.strDir.size(), sizeof(stParams.acLogDir)));
  stParams.ucLevel = stSettings.ucLevel;
  stParams.uiSizeMB = stSettings.uiSizeMB;
  stParams.uiFileNum = stSettings.uiFileNum;
  return MEDIA_SetLog(&stParams);
}

uint32_t SetSupportLog(const std::string &strDir, int32_t iLevel, int32_t iSize)
{
  MEDIA_SUPPORT_LOG_PARAMS stParams;
  memset(&stParams, 0, sizeof(stParams));
  memcpy(stParams.acVideoLogDir, strDir.data(),
         std::min(strDir.size(), sizeof(stParams.acVideoLogDir) - 1));
  stParams.iVideoLogLevel = iLevel;
  stParams.iVideoLogSize = iSize;
  return MEDIA_SetSupportLog(&stParams);
}

class ServiceLog : public ::testing::Test {
 protected:
  void SetUp() override
  {
    LogSettings stOff;
    stOff.uiSwitch = 0;
    ASSERT_EQ(SetLog(stOff), 0u);
    ClearCaptured();
    m_strDir = m_scratch.File("logs");
    ASSERT_EQ(mkdir(m_strDir.c_str(), 0755), 0);
    m_strFile = m_strDir + "/keb_mediaservice.log";
  }
  void TearDown() override
  {
    LogSettings stOff;
    stOff.uiSwitch = 0;
    SetLog(stOff);
  }

  corvane_test::ScratchDir m_scratch;
  std::string m_strDir;
  std::string m_strFile;
};

// The file, its name and the settings it is opened with.
TEST_F(ServiceLog, SetLogOpensTheServiceLogFile)
{
  struct Case {
    const char *what;
    bool bSlash;  // the directory is given with its "/"
    uint8_t ucLevel;
    uint32_t uiSizeMB, uiFileNum;
    const char *pcLine;      // the settings line, when the level lets it through
    bool bDefaultLevelLine;  // "CMediaServiceManager::E_LOG_INFO"
    bool bScopeTraces;       // enter and leave records: print level DEBUG
  };
  const Case cases[] = {
      {"defaults", false, 4, 0, 0, "switch:1, mode:0, func:(nil), size:5120, file num:2, level:-1",
       true, false},
      {"level above 3 is none", true, 200, 0, 0, "size:5120, file num:2, level:-1", true, false},
      {"size in MB, debug level", true, 3, 3, 5, "size:3072, file num:5, level:3", false, true},
      {"error level", false, 0, 1, 1, nullptr, false, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    corvane_test::ScratchDir stScratch;
    const std::string strDir = stScratch.path() + (c.bSlash ? "/" : "");
    const std::string strFile = stScratch.path() + "/keb_mediaservice.log";
    LogSettings stSettings;
    stSettings.strDir = strDir;
    stSettings.ucLevel = c.ucLevel;
    stSettings.uiSizeMB = c.uiSizeMB;
    stSettings.uiFileNum = c.uiFileNum;
    ASSERT_EQ(SetLog(stSettings), 0u);
    EXPECT_EQ(MediaLogFile(), LogOne_Open(strFile.c_str()));

    // What the video call library's logs get at the next start.
    const MediaLogParams &stSaved = MediaSavedLogParams();
    EXPECT_EQ(stSaved.uiSwitch, 1u);
    EXPECT_EQ(std::string(stSaved.acLogDir), stScratch.path() + "/");
    EXPECT_EQ(stSaved.uiMaxSizeKB, c.uiSizeMB != 0 ? c.uiSizeMB * 1024 : 5120u);
    EXPECT_EQ(stSaved.uiFileCount, c.uiFileNum != 0 ? c.uiFileNum : 2u);
    EXPECT_EQ(stSaved.iLevel, c.ucLevel <= 3 ? c.ucLevel : -1);
    EXPECT_EQ(stSaved.iPause, -1);
    EXPECT_EQ(stSaved.uiLogMode, 0u);

    const std::string strLog = ReadText(strFile);
    if (c.pcLine != nullptr) {
      EXPECT_TRUE(Contains(strLog, c.pcLine)) << strLog;
      EXPECT_TRUE(Contains(strLog, "[KebMediaInterface:")) << strLog;
      EXPECT_TRUE(Contains(strLog, " MEDIA_SetLog]")) << strLog;
      char acOpened[64];
      snprintf(acOpened, sizeof(acOpened), "Open log sucess! MediaServiceGlobal(%p)",
               reinterpret_cast<void *>(&MediaServiceGlobal));
      EXPECT_TRUE(Contains(strLog, acOpened)) << strLog;
      EXPECT_TRUE(Contains(strLog, "[MediaServiceImpl:")) << strLog;
      EXPECT_TRUE(Contains(strLog, " OnLogSwitch]")) << strLog;
    } else {
      EXPECT_FALSE(Contains(strLog, "Open log sucess!")) << strLog;
      EXPECT_FALSE(Contains(strLog, "switch:1")) << strLog;
    }
    EXPECT_EQ(Contains(strLog, "CMediaServiceManager::E_LOG_INFO"), c.bDefaultLevelLine) << strLog;
    EXPECT_EQ(Contains(strLog, "[Leave]"), c.bScopeTraces) << strLog;

    LogSettings stOff;
    stOff.uiSwitch = 0;
    ASSERT_EQ(SetLog(stOff), 0u);
  }
}

// An empty directory takes the default path. The level ERROR keeps lines out of it, and
// what the test made there goes again.
TEST_F(ServiceLog, EmptyDirectoryTakesTheDefaultPath)
{
  const char *pcDir = "/log";
  const char *pcPath = "/log/corvane_call_mediaservice.log";
  struct stat stInfo;
  const bool bDirBefore = stat(pcDir, &stInfo) == 0;
  const bool bFileBefore = stat(pcPath, &stInfo) == 0;
  LogSettings stSettings;
  stSettings.ucLevel = 0;
  ASSERT_EQ(SetLog(stSettings), 0u);
  EXPECT_NE(MediaLogFile(), nullptr);
  EXPECT_EQ(MediaLogFile(), LogOne_Open(pcPath));
  EXPECT_STREQ(MediaSavedLogParams().acLogDir, "");
  EXPECT_EQ(MediaSavedLogParams().uiMaxSizeKB, 5120u);
  EXPECT_EQ(MediaSavedLogParams().uiFileCount, 2u);
  LogSettings stOff;
  stOff.uiSwitch = 0;
  ASSERT_EQ(SetLog(stOff), 0u);
  if (!bFileBefore)
    unlink(pcPath);
  if (!bDirBefore)
    rmdir(pcDir);
}

// An open log keeps its file, size and count: a second call changes only the level, and
// only when one is given.
TEST_F(ServiceLog, SecondSetLogChangesOnlyTheLevel)
{
  LogSettings stFirst;
  stFirst.strDir = m_strDir;
  ASSERT_EQ(SetLog(stFirst), 0u);
  LogOne *pOpened = MediaLogFile();

  corvane_test::ScratchDir stOther;
  LogSettings stSecond;
  stSecond.strDir = stOther.path();
  stSecond.ucLevel = 0;
  stSecond.uiSizeMB = 9;
  ASSERT_EQ(SetLog(stSecond), 0u);
  EXPECT_EQ(MediaLogFile(), pOpened);
  struct stat stInfo;
  EXPECT_NE(stat((stOther.path() + "/keb_mediaservice.log").c_str(), &stInfo), 0);
  std::string strLog = ReadText(m_strFile);
  EXPECT_TRUE(Contains(strLog, "Change log param")) << strLog;
  EXPECT_FALSE(Contains(strLog, "size:9216")) << "written after the level went to ERROR";

  // Level ERROR: INFO lines stay out, ERROR lines go in.
  ASSERT_EQ(SetSupportLog("", 2, 10), 0u);
  EXPECT_EQ(MEDIA_SetSupportLog(nullptr), MEDIA_ERR_NULL_PARAM);
  strLog = ReadText(m_strFile);
  EXPECT_FALSE(Contains(strLog, "video(level:2, size:10)")) << strLog;
  EXPECT_TRUE(Contains(strLog, "pstSetLog is null!")) << strLog;

  // No level given: the level stays ERROR.
  LogSettings stThird = stFirst;
  ASSERT_EQ(SetLog(stThird), 0u);
  ASSERT_EQ(SetSupportLog("", 2, 11), 0u);
  strLog = ReadText(m_strFile);
  EXPECT_FALSE(Contains(strLog, "video(level:2, size:11)")) << strLog;

  stThird.ucLevel = 2;
  ASSERT_EQ(SetLog(stThird), 0u);
  ASSERT_EQ(SetSupportLog("", 2, 12), 0u);
  EXPECT_TRUE(Contains(ReadText(m_strFile), "video(level:2, size:12)"));
}

// Switching off closes the file and stops every service line; switching on again opens
// the same log.
TEST_F(ServiceLog, SwitchOffPausesTheFileAndClearsTheFunction)
{
  LogSettings stOn;
  stOn.strDir = m_strDir;
  ASSERT_EQ(SetLog(stOn), 0u);
  LogOne *pOpened = MediaLogFile();
  LogSettings stOff;
  stOff.uiSwitch = 0;
  ASSERT_EQ(SetLog(stOff), 0u);
  EXPECT_EQ(MediaLogFile(), nullptr);
  std::string strLog = ReadText(m_strFile);
  EXPECT_TRUE(Contains(strLog, "Close log")) << strLog;
  EXPECT_EQ(MediaSavedLogParams().uiSwitch, 0u);

  ASSERT_EQ(MEDIA_SetSupportLog(nullptr), MEDIA_ERR_NULL_PARAM);
  EXPECT_EQ(ReadText(m_strFile), strLog);

  ASSERT_EQ(SetLog(stOn), 0u);
  EXPECT_EQ(MediaLogFile(), pOpened);
  ASSERT_EQ(MEDIA_SetSupportLog(nullptr), MEDIA_ERR_NULL_PARAM);
  strLog = ReadText(m_strFile);
  EXPECT_TRUE(Contains(strLog.substr(strLog.find("Close log")), "pstSetLog is null!")) << strLog;

  // The application's function is cleared as well; the mode stays 1.
  LogSettings stToApp;
  stToApp.ucMode = 1;
  stToApp.pfnLog = Capture;
  ASSERT_EQ(SetLog(stToApp), 0u);
  ASSERT_EQ(SetLog(stOff), 0u);
  ClearCaptured();
  ASSERT_EQ(MEDIA_SetSupportLog(nullptr), MEDIA_ERR_NULL_PARAM);
  EXPECT_EQ(CapturedCount(), 0u);
  EXPECT_EQ(MediaServiceGlobal()->m_uiLogMode.load(), 1u);
  EXPECT_EQ(MediaServiceGlobal()->m_pfnLogFunc.load(), nullptr);
}

// Log mode 1: lines go to the application's function, once, and not to the file.
TEST_F(ServiceLog, ModeOneRoutesLinesToTheApplication)
{
  LogSettings stFile;
  stFile.strDir = m_strDir;
  ASSERT_EQ(SetLog(stFile), 0u);
  LogSettings stToApp;
  stToApp.ucMode = 1;
  stToApp.pfnLog = Capture;
  ASSERT_EQ(SetLog(stToApp), 0u);
  EXPECT_NE(MediaLogFile(), nullptr) << "the file stays open";
  const std::string strBefore = ReadText(m_strFile);

  ClearCaptured();
  ASSERT_EQ(MEDIA_SetSupportLog(nullptr), MEDIA_ERR_NULL_PARAM);
  ASSERT_EQ(SetSupportLog("", 2, 10), 0u);
  const std::vector<CapturedLine> errors = CapturedWith("pstSetLog is null!");
  ASSERT_EQ(errors.size(), 1u) << "written once";
  EXPECT_EQ(errors[0].uiLevel, 3u);
  EXPECT_EQ(errors[0].strModule, "");
  EXPECT_TRUE(Contains(errors[0].strText, "[MEDIA_SetSupportLog:")) << errors[0].strText;
  const std::vector<CapturedLine> infos = CapturedWith("video(level:2, size:10)");
  ASSERT_EQ(infos.size(), 1u);
  EXPECT_EQ(infos[0].uiLevel, 6u);
  EXPECT_EQ(ReadText(m_strFile), strBefore);

  // Mode 0 again: the file takes the lines, the function none.
  ASSERT_EQ(SetLog(stFile), 0u);
  ClearCaptured();
  ASSERT_EQ(MEDIA_SetSupportLog(nullptr), MEDIA_ERR_NULL_PARAM);
  EXPECT_EQ(CapturedCount(), 0u);
  EXPECT_NE(ReadText(m_strFile), strBefore);
}

// Refused settings change nothing and log nothing.
TEST_F(ServiceLog, RefusedSettings)
{
  LogSettings stFile;
  stFile.strDir = m_strDir;
  ASSERT_EQ(SetLog(stFile), 0u);
  const MediaLogParams stSavedBefore = MediaSavedLogParams();
  const std::string strBefore = ReadText(m_strFile);

  EXPECT_EQ(MEDIA_SetLog(nullptr), MEDIA_ERR_NULL_PARAM);
  LogSettings stLongDir;
  stLongDir.strDir = std::string(256, 'd');  // no terminating zero in the record
  EXPECT_EQ(SetLog(stLongDir), MEDIA_ERR_NULL_PARAM);
  LogSettings stNoFunction;
  stNoFunction.ucMode = 1;
  EXPECT_EQ(SetLog(stNoFunction), MEDIA_ERR_NULL_PARAM);
  EXPECT_EQ(MediaLogFile(), LogOne_Open(m_strFile.c_str()));
  EXPECT_EQ(memcmp(&MediaSavedLogParams(), &stSavedBefore, sizeof(stSavedBefore)), 0);
  EXPECT_EQ(MediaServiceGlobal()->m_uiLogMode.load(), 0u);
  const std::string strAfter = ReadText(m_strFile);
  EXPECT_FALSE(Contains(strAfter.substr(strBefore.size()), "MEDIA_SetLog]")) << strAfter;

  // Switching off checks neither.
  LogSettings stOff = stLongDir;
  stOff.uiSwitch = 0;
  EXPECT_EQ(SetLog(stOff), 0u);
}

// A directory of 255 characters is taken, but its saved copy with the "/" does not fit.
TEST_F(ServiceLog, OverlongDirectoryIsNotSavedForTheVideoLogs)
{
  LogSettings stToApp;
  stToApp.ucMode = 1;
  stToApp.pfnLog = Capture;
  ASSERT_EQ(SetLog(stToApp), 0u);
  ClearCaptured();
  stToApp.strDir = std::string(255, 'd');
  EXPECT_EQ(SetLog(stToApp), 0u);
  EXPECT_STREQ(MediaSavedLogParams().acLogDir, "");
  const std::vector<CapturedLine> lines = CapturedWith("strcpy_s fail!");
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].uiLevel, 3u);
}

// A size whose KB would pass 32 bits stays at the largest size the log takes.
TEST_F(ServiceLog, HugeSizeStaysAtTheLargestTheLogTakes)
{
  LogSettings stToApp;
  stToApp.ucMode = 1;
  stToApp.pfnLog = Capture;
  stToApp.uiSizeMB = 0x400000;  // 2^32 KB
  ASSERT_EQ(SetLog(stToApp), 0u);
  EXPECT_EQ(MediaSavedLogParams().uiMaxSizeKB, 0x7FFFFFFFu);
  stToApp.uiSizeMB = 0x1FFFFF;  // the largest that fits
  ASSERT_EQ(SetLog(stToApp), 0u);
  EXPECT_EQ(MediaSavedLogParams().uiMaxSizeKB, 0x1FFFFFu * 1024u);
}

// The video logs' settings: the size only with a level of 1 or more, else 5; reported
// with the level held before.
TEST_F(ServiceLog, SupportLogSizeRuleAndDirectory)
{
  LogSettings stToApp;
  stToApp.ucMode = 1;
  stToApp.pfnLog = Capture;
  ASSERT_EQ(SetLog(stToApp), 0u);
  struct Case {
    const char *pcDir;
    int32_t iLevel, iSize;
    const char *pcStoredDir;
    int32_t iStoredSize;
  };
  const Case cases[] = {
      {"", 0, 10, "", 5},
      {"/sdcard/v", 2, 10, "/sdcard/v/", 10},
      {"/sdcard/v/", 1, 0, "/sdcard/v/", 5},
      {"/sdcard/v", 1, 1, "/sdcard/v/", 1},
      {"", -1, 10, "", 5},
      {"d", 3, -2, "d/", 5},
  };
  int32_t iHeld = g_LVXLogParams.iVideoLogLevel;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.pcDir + std::to_string(c.iLevel) + "/" + std::to_string(c.iSize));
    ClearCaptured();
    ASSERT_EQ(SetSupportLog(c.pcDir, c.iLevel, c.iSize), 0u);
    EXPECT_EQ(g_LVXLogParams.iVideoLogLevel, c.iLevel);
    EXPECT_EQ(g_LVXLogParams.iVideoMaxSize, c.iStoredSize);
    ASSERT_NE(MediaServiceGlobal()->m_pMediaService, nullptr);
    EXPECT_EQ(MediaServiceGlobal()->m_pMediaService->m_strVideoLogDir, c.pcStoredDir);
    const std::string strVideo =
        "video(level:" + std::to_string(c.iLevel) + ", size:" + std::to_string(c.iStoredSize) + ")";
    EXPECT_EQ(CapturedWith(strVideo).size(), 1u) << strVideo;
    const std::vector<CapturedLine> held = CapturedWith("pPrs is#### " + std::to_string(iHeld));
    ASSERT_EQ(held.size(), 1u);
    EXPECT_EQ(held[0].uiLevel, 3u);
    iHeld = c.iLevel;
  }
  EXPECT_EQ(MEDIA_SetSupportLog(nullptr), MEDIA_ERR_NULL_PARAM);
  EXPECT_EQ(g_LVXLogParams.iVideoLogLevel, iHeld);
}

// The last calls' settings are what the next start hands the video call library.
TEST_F(ServiceLog, LastSettingsReachTheNextStart)
{
  LogSettings stToApp;
  stToApp.ucMode = 1;
  stToApp.pfnLog = Capture;
  stToApp.strDir = "/sdcard/log";
  stToApp.ucLevel = 1;
  stToApp.uiSizeMB = 3;
  stToApp.uiFileNum = 4;
  ASSERT_EQ(SetLog(stToApp), 0u);
  stToApp.ucLevel = 2;
  ASSERT_EQ(SetLog(stToApp), 0u);
  ASSERT_EQ(SetSupportLog("/sdcard/video", 0, 10), 0u);
  ASSERT_EQ(SetSupportLog("/sdcard/video", 2, 10), 0u);

  mstest::FakeVideo stFake(FAKE_VIDEO_full);
  MEDIA_INIT_PARAMS stInit = {0, 1, 0, 0, {}, {}};
  ASSERT_EQ(MEDIA_Init(&stInit), 0u);
  // A stop that comes before the message thread serves the bus cannot reach it.
  EXPECT_TRUE(mstest::WaitUntil([] { return g_bMainMediaRun.load() == 1; }));
  const std::vector<mstest::MmvCall> calls = stFake.Calls();
  EXPECT_EQ(MEDIA_Uninit(), 0u);
  ASSERT_GE(calls.size(), 3u);
  const mstest::MmvCall &stSwitch = calls[0];
  ASSERT_EQ(stSwitch.name, "MMVLogSwitch");
  EXPECT_EQ(static_cast<uint32_t>(stSwitch.args[0]), 1u);
  EXPECT_EQ(stSwitch.text, "/sdcard/log/");
  EXPECT_EQ(static_cast<uint32_t>(stSwitch.args[2]), 3072u);
  EXPECT_EQ(static_cast<uint32_t>(stSwitch.args[3]), 4u);
  EXPECT_EQ(static_cast<int32_t>(stSwitch.args[4]), 2);
  EXPECT_EQ(static_cast<int32_t>(stSwitch.args[5]), -1);
  EXPECT_EQ(stSwitch.args[6], reinterpret_cast<uintptr_t>(&Capture));
  EXPECT_EQ(static_cast<uint32_t>(stSwitch.args[7]), 1u);
  ASSERT_EQ(calls[1].name, "MMVSetLog");
  EXPECT_EQ(static_cast<uint32_t>(calls[1].args[0]), 2u);
  EXPECT_EQ(static_cast<uint32_t>(calls[1].args[1]), 10u);
  ASSERT_EQ(calls[2].name, "MMVInit");
  EXPECT_EQ(calls[2].text, "/sdcard/video/");
}

// The service carries its own copy of the address masking.
TEST(ServiceMasking, TheServicesCopyMasksAddresses)
{
  char acDest[46];
  EXPECT_EQ(keb_mask_keyword("192.168.10.25", acDest, sizeof(acDest)), 0);
  EXPECT_STREQ(acDest, "192.**.**.25");
  EXPECT_EQ(keb_mask_keyword("fe80:0:0:0:1:2:3:4", acDest, sizeof(acDest)), 0);
  EXPECT_STREQ(acDest, "fe80:0:****:****:****:****:3:4");
}

}  // namespace
