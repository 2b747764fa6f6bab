// The media service's road with the Java side as an application has it: the Java VM
// loads the video call library and hands its objects to the library's JNI entry.
#include "jvm_fixture.h"
#include "media_service_road.h"

namespace media_road {

bool HandOverVideoObjects()
{
  return corvane_test::CallJniEntry() == 0;
}

bool SendFunctionCallsService()
{
  return true;
}

namespace {

TEST_F(MediaServiceRoad, DesktopPicturesLeaveThroughTheAirAuxSendFunctionAsDecodableH264)
{
  FramesRoad();
}

TEST_F(MediaServiceRoad, RtpPacketsOfTheSendFunctionDecodeAsFfmpegReceivesThemOverUdp)
{
  RtpRoad();
}

}  // namespace

}  // namespace media_road
