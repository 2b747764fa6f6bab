// The media service's road as an application walks it, shared by the program that
// starts a Java VM and the one that runs without it (under TSan too): the set-up of a
// process (bus, logs, notifications, MEDIA_Init), its end (MEDIA_Uninit, no thread
// left), and the two roads of a sending second video.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "media_api.h"

namespace media_road {

// Hands the application's objects to the video call library before MEDIA_Init; each
// program gives its own.
bool HandOverVideoObjects();
// Whether the air-aux send function calls a locked export of the service.
bool SendFunctionCallsService();

// What the air-aux send function took during one share.
struct ShareFrames {
  std::vector<uint8_t> stream;  // frames back to back
  std::vector<size_t> starts;   // where each frame begins in the stream
  std::vector<MEDIA_AIR_AUX_FRAME_INFO> infos;
  std::vector<std::chrono::steady_clock::time_point> at;
};

// What the application does to a running share, on its own thread: before picture n
// goes in, and once every frame has come, before the stop.
struct ShareHooks {
  std::function<void(int n, uint32_t uiSsd)> picture;
  std::function<void(uint32_t uiSsd)> drained;
};

// Called inside the notification function with every record, raw or translated, before
// the road keeps it; the road keeps only raw second-video records.
using NoteHook = void (*)(uint64_t ulUserData, MEDIA_NOTIFY_INFO *pstInfo);
void SetNoteHook(NoteHook pfnHook);

class MediaServiceRoad : public ::testing::Test {
 protected:
  static void SetUpTestSuite();
  static void TearDownTestSuite();
  void SetUp() override;

  // Encoded frames through the air-aux send function, decoded by ffmpeg.
  void FramesRoad();
  // RTP packets through the send function to ffmpeg on a local UDP port.
  void RtpRoad();

  // The frames road's sending channel: the application's pictures, 640 x 480 at 30 fps.
  static MEDIA_CHANNEL_PARAMS FramesChannel();
  // One session's share of that channel record through the send function, fed with
  // `pictures` desktop pictures at 30 fps; stopped, closed and deleted.
  static void RunShare(const MEDIA_CHANNEL_PARAMS &stChannel, int pictures, const ShareHooks &hooks,
                       ShareFrames *frames);
  // The service's log lines so far.
  static std::string Log();
  // A file of the suite's scratch directory holding the bytes.
  static std::string WriteFile(const std::string &name, const std::vector<uint8_t> &bytes);
};

}  // namespace media_road
