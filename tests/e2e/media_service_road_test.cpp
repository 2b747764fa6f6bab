// The screen-sharing road of an application of the media service, through the MEDIA_
// exports only: the Java side hands its objects to the video call library's JNI entry,
// MEDIA_Init loads that library by its bare name, a session's second video gets an
// air-aux send function, a sending channel of the application's pictures is opened and
// started, desktop pictures go in through MEDIA_SetBitmap at 30 fps, and the frames
// that leave through the send function decode with ffmpeg at their size. Stop, close,
// session delete and MEDIA_Uninit leave no thread of the service running.
#include <dirent.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "desktop_scene.h"
#include "jvm_fixture.h"
#include "media_api.h"
#include "scratch_dir.h"
#include "test_support.h"
#include "xpal_msg.h"

namespace {

constexpr uint32_t kWidth = 640;
constexpr uint32_t kHeight = 480;
constexpr int kPictures = 90;

struct Frames {
  std::mutex mutex;
  std::vector<uint8_t> stream;
  std::vector<MEDIA_AIR_AUX_FRAME_INFO> infos;
};
// Outlives the test: the library's threads may still report while the process ends.
Frames &g_frames = *new Frames;

int TakeFrame(const uint8_t *pucData, uint32_t uiDataLen, MEDIA_AIR_AUX_FRAME_INFO *pstInfo, void *)
{
  // The application may call a locked export from its send function: the service holds
  // its mutex across no call that waits for this thread.
  const uint32_t uiLocked = MEDIA_CreateSession(0, 0, 0, nullptr);
  EXPECT_TRUE(uiLocked == MEDIA_ERR_NULL_PARAM || uiLocked == MEDIA_ERR_UNINIT) << uiLocked;
  std::lock_guard<std::mutex> lock(g_frames.mutex);
  g_frames.stream.insert(g_frames.stream.end(), pucData, pucData + uiDataLen);
  g_frames.infos.push_back(*pstInfo);
  return 0;
}

size_t FramesTaken()
{
  std::lock_guard<std::mutex> lock(g_frames.mutex);
  return g_frames.infos.size();
}

// The service's log lines, through the application's output function.
std::mutex &g_logMutex = *new std::mutex;
std::string &g_log = *new std::string;

void LogLine(unsigned uiLevel, const char *, const char *pcFormat, ...)
{
  char acLine[2048];
  va_list args;
  va_start(args, pcFormat);
  vsnprintf(acLine, sizeof(acLine), pcFormat, args);
  va_end(args);
  std::lock_guard<std::mutex> lock(g_logMutex);
  g_log += std::to_string(uiLevel) + " " + acLine + "\n";
}

std::string Log()
{
  std::lock_guard<std::mutex> lock(g_logMutex);
  return g_log;
}

size_t ThreadsNamed(const std::string &name)
{
  size_t n = 0;
  DIR *pDir = opendir("/proc/self/task");
  if (pDir == nullptr) {
    return 0;
  }
  while (struct dirent *pEntry = readdir(pDir)) {
    std::ifstream comm(std::string("/proc/self/task/") + pEntry->d_name + "/comm");
    std::string line;
    n += std::getline(comm, line) && line == name.substr(0, 15) ? 1 : 0;
  }
  closedir(pDir);
  return n;
}

template <typename F>
bool WaitUntil(F done, std::chrono::milliseconds bound)
{
  const auto until = std::chrono::steady_clock::now() + bound;
  while (!done()) {
    if (std::chrono::steady_clock::now() > until) {
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

TEST(MediaServiceRoad, DesktopPicturesLeaveThroughTheAirAuxSendFunctionAsDecodableH264)
{
  REQUIRE_TOOL("ffmpeg");
  REQUIRE_TOOL("ffprobe");
  // The bus daemon, as the embedding application runs it before the service starts.
  std::thread daemon([] { XPAL_MSGP_Main(); });
  ASSERT_TRUE(WaitUntil([] { return XPAL_MSGP_IsRuning() != 0; }, std::chrono::seconds(10)));

  MEDIA_LOG_PARAMS stLog{};
  stLog.uiSwitch = 1;
  stLog.ucMode = 1;
  stLog.pfnLogFunc = &LogLine;
  stLog.ucLevel = 3;
  ASSERT_EQ(MEDIA_SetLog(&stLog), MEDIA_OK);
  corvane_test::ScratchDir dir;
  MEDIA_SUPPORT_LOG_PARAMS stVideoLog{};
  snprintf(stVideoLog.acVideoLogDir, sizeof(stVideoLog.acVideoLogDir), "%s", dir.path().c_str());
  stVideoLog.iVideoLogLevel = 1;
  stVideoLog.iVideoLogSize = 4;
  ASSERT_EQ(MEDIA_SetSupportLog(&stVideoLog), MEDIA_OK);

  // The Java side loads the library and hands its objects to the JNI entry; the
  // service then finds that library by its bare name.
  ASSERT_EQ(corvane_test::CallJniEntry(), 0);
  MEDIA_INIT_PARAMS stInit = {0, 1, 1, 0, {}, {}};
  ASSERT_EQ(MEDIA_Init(&stInit), MEDIA_OK) << Log();
  ASSERT_TRUE(
      WaitUntil([] { return ThreadsNamed("MediaMainProcess") == 1; }, std::chrono::seconds(10)));

  uint32_t uiSsd = 0;
  ASSERT_EQ(MEDIA_CreateSession(1, 1, 0, &uiSsd), MEDIA_OK) << Log();
  MEDIA_SECOND_VIDEO_CAPS stCaps{};
  stCaps.m_uiSsd = uiSsd;
  stCaps.uiParamMask = MEDIA_CAPS_DEVICE;
  stCaps.stSecondVideoDevice.uiParamMask = MEDIA_DEV_AIR_AUX_SEND;
  stCaps.stSecondVideoDevice.pAirAuxSendFunc = &TakeFrame;
  ASSERT_EQ(MEDIA_SetSecondVideoCaps(&stCaps), MEDIA_OK) << Log();

  // A sending second video fed by the application's pictures.
  MEDIA_CHANNEL_PARAMS stChannel{};
  stChannel.enMediaType = MEDIA_TYPE_SECOND_VIDEO;
  stChannel.enMediaDir = MEDIA_DIR_OUT;
  stChannel.StreamSrcType = 3;
  stChannel.uiBandwidth = 1500;
  stChannel.uiMinDataRate = 200;
  stChannel.uiMaxDataRate = 2000;
  stChannel.pt = 106;
  stChannel.profile = 66;
  stChannel.width = kWidth;
  stChannel.height = kHeight;
  stChannel.rate = 30;
  stChannel.uiMinFrameRate = 5;
  ASSERT_EQ(MEDIA_OpenChannel(uiSsd, &stChannel), MEDIA_OK) << Log();
  ASSERT_EQ(MEDIA_StartChannel(uiSsd, MEDIA_TYPE_SECOND_VIDEO, MEDIA_DIR_OUT), MEDIA_OK) << Log();

  // The application's thread hands a picture every frame period.
  example::DesktopScene scene(static_cast<int>(kWidth), static_cast<int>(kHeight));
  const auto period = std::chrono::microseconds(1000000 / 30);
  auto next = std::chrono::steady_clock::now();
  for (int n = 0; n < kPictures; n++) {
    const std::vector<uint8_t> &rgb = scene.Draw(n);
    EXPECT_EQ(MEDIA_SetBitmap(rgb.data(), rgb.size(), kWidth, kHeight), MEDIA_OK);
    next += period;
    std::this_thread::sleep_until(next);
  }
  EXPECT_TRUE(WaitUntil([] { return FramesTaken() >= kPictures / 2; }, std::chrono::seconds(10)))
      << FramesTaken() << " frames\n"
      << Log();

  EXPECT_EQ(MEDIA_StopChannel(uiSsd, MEDIA_TYPE_SECOND_VIDEO, MEDIA_DIR_OUT), MEDIA_OK) << Log();
  EXPECT_EQ(MEDIA_CloseChannel(uiSsd, MEDIA_TYPE_SECOND_VIDEO, MEDIA_DIR_OUT), MEDIA_OK) << Log();
  EXPECT_EQ(MEDIA_DeleteSession(uiSsd), MEDIA_OK);
  EXPECT_EQ(MEDIA_Uninit(), MEDIA_OK);
  EXPECT_TRUE(
      WaitUntil([] { return ThreadsNamed("MediaMainProcess") == 0; }, std::chrono::seconds(10)));
  // Nothing of the service answers any more: the session is gone.
  EXPECT_EQ(MEDIA_StartChannel(uiSsd, MEDIA_TYPE_SECOND_VIDEO, MEDIA_DIR_OUT), MEDIA_ERR_INTERNAL);
  const std::string log = Log();
  EXPECT_EQ(log.find("function: ["), std::string::npos) << log;
  const size_t closeAt = log.find("wait for close end (");
  ASSERT_NE(closeAt, std::string::npos) << log;
  RecordProperty("close_wait_ms", atoi(log.c_str() + closeAt + strlen("wait for close end (")));

  std::vector<uint8_t> stream;
  std::vector<MEDIA_AIR_AUX_FRAME_INFO> infos;
  {
    std::lock_guard<std::mutex> lock(g_frames.mutex);
    stream = g_frames.stream;
    infos = g_frames.infos;
  }
  ASSERT_FALSE(infos.empty());
  RecordProperty("frames_sent", static_cast<int>(infos.size()));
  for (size_t i = 0; i < infos.size(); i++) {
    EXPECT_EQ(infos[i].uiWidth, kWidth) << "frame " << i;
    EXPECT_EQ(infos[i].uiHeight, kHeight) << "frame " << i;
    EXPECT_EQ(infos[i].uiTimeStamp, 9000u * i) << "frame " << i;
  }

  // The frames, back to back, are an Annex-B stream that decodes without error.
  const std::string file = dir.path() + "/media_service_road.h264";
  {
    std::ofstream out(file, std::ios::binary);
    out.write(reinterpret_cast<const char *>(stream.data()),
              static_cast<std::streamsize>(stream.size()));
  }
  bool ok = false;
  const std::string said =
      corvane_test::Shell("ffmpeg -nostdin -v error -xerror -i '" + file + "' -f null - 2>&1", &ok);
  EXPECT_TRUE(ok && said.empty()) << said;
  const std::string probed = corvane_test::Shell(
      "ffprobe -v error -select_streams v:0 -show_entries frame=width,height -of csv=p=0 '" + file +
      "'");
  size_t decoded = 0;
  size_t pos = 0;
  const std::string size = std::to_string(kWidth) + "," + std::to_string(kHeight);
  while ((pos = probed.find(size, pos)) != std::string::npos) {
    decoded++;
    pos += size.size();
  }
  EXPECT_EQ(decoded, infos.size()) << probed;

  XPAL_MSGP_Uninit();
  daemon.join();
}

}  // namespace
