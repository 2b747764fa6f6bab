// Making, destroying and choosing capture modules.
#include <stdlib.h>
#include <strings.h>
#include <sys/system_properties.h>

#include "checked_string.h"
#include "engine_switches.h"
#include "screen_projection_quenra.h"
#include "video_capture2_android.h"
#include "video_capture_android.h"
#include "trace.h"

namespace lvx_engine {

namespace {

// __system_property_get takes no size and can write up to PROP_VALUE_MAX bytes, 92 with the
// terminator, so a smaller buffer could be overrun.
const size_t kPropertySize = 92;
const int kCamera2Mode = 201;
const int kFirstCamera2Sdk = 26;

// Reads a system property into a zeroed buffer of the property size.
void ReadProperty(const char *name, char (&value)[kPropertySize])
{
  // Zeroed first so that an unset property reads as an empty string, which matches no board name
  // and which atoi turns into 0. A failed memset_s is only logged and the read still goes on.
  if (memset_s(value, sizeof(value), 0, sizeof(value)) != 0) {
    LVX_TRACE(kTraceError, 0, "memset_s failed");
  }
  __system_property_get(name, value);
}

// A made module is kept only when its Init succeeds.
VideoCaptureModule *Initialised(VideoCaptureModule *module, int32_t result)
{
  // Callers run Init while building the arguments, so the module is already set up or has failed
  // here. On failure it is deleted and the caller gets null; a reason, if any, travels through
  // errorCode.
  if (result != 0) {
    VideoCaptureModule::Destroy(module);
    return nullptr;
  }
  return module;
}

// Boards whose screen pictures are not delivered as textures.
bool DeliversTexture()
{
  char board[kPropertySize];
  ReadProperty("ro.board.platform", board);
  // Case is ignored, so "Kona" counts as "kona". A board with no such property gives true.
  return strcasecmp(board, "kona") != 0 && strcasecmp(board, "msmnile") != 0;
}

}  // namespace

VideoCaptureModule *VideoCaptureModule::Create(int32_t id, VideoCaptureExternal *&externalCapture)
{
  VideoCaptureImpl *module = new VideoCaptureImpl(id);
  // Both pointers lead to one object, so a single Destroy ends both. Init is not called here.
  externalCapture = module;
  return module;
}

VideoCaptureModule *VideoCaptureModule::Create(int32_t id, const unsigned char *deviceUniqueIdUTF8,
                                               int *errorCode, int cameraMode)
{
  LVX_TRACE(kTraceDebug, id, "come in VideoCaptureModule::Create   id:%d,g_sceneMode:%d", id,
            SceneMode());
  // Read once, so that the checks below all decide on the same mode.
  const int8_t sceneMode = SceneMode();
  if (sceneMode == 3) {
    return nullptr;
  }
  if (sceneMode != 0) {
    if (cameraMode == kCamera2Mode) {
      VideoCapture2Android *camera2 = new VideoCapture2Android(id);
      return Initialised(camera2, camera2->Init(id, deviceUniqueIdUTF8, errorCode));
    }
    // Every cameraMode other than 201 lands here, 401 included, and is passed on for Init to tell
    // apart.
    VideoCaptureAndroid *camera1 = new VideoCaptureAndroid(id);
    return Initialised(camera1, camera1->Init(id, deviceUniqueIdUTF8, errorCode, cameraMode));
  }
  LVX_TRACE(kTraceDebug, id, "come in VideoCaptureModule::Create ScreenProjectionQuenra  id:%d",
            id);
  ScreenProjectionQuenra *module = new ScreenProjectionQuenra(id, DeliversTexture());
  return Initialised(module, module->Init(id));
}

VideoCaptureModule *VideoCaptureModule::Create(int32_t id, const unsigned char *deviceUniqueIdUTF8,
                                               void *)
{
  // This overload looks at neither the scene mode nor a camera mode, and the error code is
  // dropped, so the caller learns of a failure only by the null result.
  int errorCode = 0;
  VideoCaptureAndroid *camera1 = new VideoCaptureAndroid(id);
  return Initialised(camera1, camera1->Init(id, deviceUniqueIdUTF8, &errorCode, 0));
}

int32_t VideoCaptureModule::SetAndroidObjects(void *javaVM, void *javaContext)
{
  char sdk[kPropertySize];
  ReadProperty("ro.build.version.sdk", sdk);
  // With "25" or an unset property Camera2 is left alone. Its result is discarded, so a failed
  // Camera2 binding does not fail the call; Camera1 alone decides the result.
  if (atoi(sdk) >= kFirstCamera2Sdk) {
    (void)VideoCapture2Android::SetAndroidObjects(javaVM, javaContext);
  }
  return VideoCaptureAndroid::SetAndroidObjects(javaVM, javaContext);
}

void VideoCaptureModule::Destroy(VideoCaptureModule *module)
{
  delete module;
}

}  // namespace lvx_engine
