// The media service's road without a Java VM, so that it runs under TSan: the service,
// its message thread, the video call library it loads and the engine's threads are
// all instrumented. The pictures come from the application (stream source type 3), so
// no Java-backed part of the engine is bound; the engine is only told that the
// application's objects were handed over, which its init asks for first.
#include "lvx_v_globals.h"
#include "media_service_road.h"

namespace media_road {

bool HandOverVideoObjects()
{
  g_uiSetJavaObjFlag = 1;
  return true;
}

// Not here: the encoder thread calls the send function inside the engine's hook lock,
// which the engine's API lock takes while the service's mutex is held (MEDIA_Init,
// MEDIA_Uninit); a locked export called from the send function closes that ring.
bool SendFunctionCallsService()
{
  return false;
}

namespace {

class MediaServiceThreads : public MediaServiceRoad {};

TEST_F(MediaServiceThreads, FramesLeaveAsDecodableH264)
{
  FramesRoad();
}

TEST_F(MediaServiceThreads, RtpPacketsDecodeAsFfmpegReceivesThem)
{
  RtpRoad();
}

}  // namespace

}  // namespace media_road
