// The media service's road as an application walks it, shared by the program that
// starts a Java VM and the one that runs without it (under TSan too): the set-up of a
// process (bus, logs, notifications, MEDIA_Init), its end (MEDIA_Uninit, no thread
// left), and the two roads of a sending second video.
#pragma once

#include <gtest/gtest.h>

namespace media_road {

// Hands the application's objects to the video call library before MEDIA_Init; each
// program gives its own.
bool HandOverVideoObjects();
// Whether the air-aux send function calls a locked export of the service.
bool SendFunctionCallsService();

class MediaServiceRoad : public ::testing::Test {
 protected:
  static void SetUpTestSuite();
  static void TearDownTestSuite();
  void SetUp() override;

  // Encoded frames through the air-aux send function, decoded by ffmpeg.
  void FramesRoad();
  // RTP packets through the send function to ffmpeg on a local UDP port.
  void RtpRoad();
};

}  // namespace media_road
