/*
 * Creates and destroys the engine object, hands out its interfaces and passes process-wide
 * settings on to the trace, capture, codec and system-information code. Create returns the object
 * as a plain handle; each GetInterface turns that handle back into the engine and takes a
 * reference through one of its base classes. Delete reads those reference counts and refuses to
 * destroy the engine while one is above zero, so callers must release their interfaces first.
 */
#include "video_engine_impl.h"

#include "screen_projection_quenra.h"
#include "sys_info_get_wrapper.h"
#include "tazor_mediacodec_java_encoder.h"
#include "trace.h"
#include "video_capture.h"
#include "vie_trace.h"

namespace lvx_engine {

namespace {

// Live engine objects of the process; the id of Delete's and
// SetTraceCallback's records.
int gViEActiveInstanceCounter = 0;

// The downcast is valid only for handles from Create, which builds nothing but VideoEngineImpl; a
// null handle stays null.
VideoEngineImpl *EngineOf(VideoEngine *videoEngine)
{
  return static_cast<VideoEngineImpl *>(videoEngine);
}

// One interface's reference count under the name Delete reports it by.
struct HeldInterface {
  // Delete passes this as the trace format with the count as its argument, so it needs exactly one
  // %d.
  const char *refCountText;
  const ViERefCount &count;
};

// The first interface still held, in the order Delete checks them (base,
// capture, codec, encryption, network, RTP/RTCP); null when none is.
const char *FirstHeldInterface(const VideoEngineImpl &engine, int &count)
{
  // Each cast picks one interface's own count out of the several the engine inherits. An interface
  // without a row here would not stop Delete.
  const HeldInterface interfaces[] = {
      {"ViEBase ref count: %d", static_cast<const ViEBaseImpl &>(engine)},
      {"ViECapture ref count: %d", static_cast<const ViECaptureImpl &>(engine)},
      {"ViECodec ref count: %d", static_cast<const ViECodecImpl &>(engine)},
      {"ViEEncryption ref count: %d", static_cast<const ViEEncryptionImpl &>(engine)},
      {"ViENetwork ref count: %d", static_cast<const ViENetworkImpl &>(engine)},
      {"ViERTP_RTCP ref count: %d", static_cast<const ViERTP_RTCPImpl &>(engine)},
  };
  for (const HeldInterface &held : interfaces) {
    if (held.count.GetCount() > 0) {
      count = held.count.GetCount();
      return held.refCountText;
    }
  }
  return nullptr;
}

}  // namespace

VideoEngine *VideoEngine::Create()
{
  VideoEngineImpl *engine = new VideoEngineImpl();
  ++gViEActiveInstanceCounter;
  return engine;
}

// Takes the handle by reference to null it after destruction. On refusal the engine and handle
// stay as they were, so the call can be repeated once the interfaces are released.
bool VideoEngine::Delete(VideoEngine *&videoEngine)
{
  if (videoEngine == nullptr) {
    LVX_TRACE(kTraceError, gViEActiveInstanceCounter, "VideoEngine::Delete - No argument");
    return false;
  }
  LVX_TRACE(kTraceDebug, gViEActiveInstanceCounter, "VideoEngine::Delete( vie = 0x%p)",
            static_cast<void *>(videoEngine));
  VideoEngineImpl *engine = EngineOf(videoEngine);
  int count = 0;
  if (const char *held = FirstHeldInterface(*engine, count)) {
    LVX_TRACE(kTraceError, gViEActiveInstanceCounter, held, count);
    return false;
  }
  delete engine;
  videoEngine = nullptr;
  // Lowered before the last record: with two engines alive, the earlier records carry id 2 and the
  // last one reports 1.
  --gViEActiveInstanceCounter;
  LVX_TRACE(kTraceInfo, gViEActiveInstanceCounter, "instance deleted. Remaining instances: %d",
            gViEActiveInstanceCounter);
  return true;
}

int VideoEngine::SetTraceFilter(unsigned int filter)
{
  return Trace::SetLevelFilter(filter);
}

int VideoEngine::SetTraceCallback(TraceCallback *callback)
{
  LVX_TRACE(kTraceDebug, gViEActiveInstanceCounter,
            "SetTraceCallback(lvx_engine::TraceCallback = 0x%p)", static_cast<void *>(callback));
  return Trace::SetTraceCallback(callback);
}

// Binds the table's entries in order and stops at the first failure; entries bound before it stay
// bound, so -1 can mean a partial setup.
int VideoEngine::SetAndroidObjects(void *javaVM, void *javaContext)
{
  using Binder = int (*)(void *, void *);
  static const Binder kBinders[] = {
      [](void *vm, void *context) -> int {
        return VideoCaptureModule::SetAndroidObjects(vm, context);
      },
      [](void *vm, void *context) -> int {
        return TazorMediacodecJavaEncoder::SetJavaObjects(vm, context);
      },
      ScreenProjectionQuenra::SetJavaObjects,
      SysInfoGetAndroid::SetAndroidObjects,
  };
  for (Binder bind : kBinders) {
    if (bind(javaVM, javaContext) != 0) {
      return -1;
    }
  }
  return 0;
}

int VideoEngine::SetHookParams(int hookParams, char *hookFilePath)
{
  Trace::SetHookParams(hookParams, hookFilePath);
  return 0;
}

int VideoEngine::SetLogFilePath(char *path)
{
  Trace::SetLogFilePath(path);
  return 0;
}

ViEBase *ViEBase::GetInterface(VideoEngine *videoEngine)
{
  LVX_TRACE(kTraceInfo, 0xFFFF, " ViEBase::GetInterface");
  if (videoEngine == nullptr) {
    LVX_TRACE(kTraceError, 0xFFFF, " ViEBase::GetInterface");
  }
  return ViEAddInterfaceReference<ViEBaseImpl>(EngineOf(videoEngine));
}

ViECapture *ViECapture::GetInterface(VideoEngine *videoEngine)
{
  return ViEAddInterfaceReference<ViECaptureImpl>(EngineOf(videoEngine));
}

ViECodec *ViECodec::GetInterface(VideoEngine *videoEngine)
{
  return ViEAddInterfaceReference<ViECodecImpl>(EngineOf(videoEngine));
}

ViEEncryption *ViEEncryption::GetInterface(VideoEngine *videoEngine)
{
  return ViEAddInterfaceReference<ViEEncryptionImpl>(EngineOf(videoEngine));
}

ViENetwork *ViENetwork::GetInterface(VideoEngine *videoEngine)
{
  return ViEAddInterfaceReference<ViENetworkImpl>(EngineOf(videoEngine));
}

ViERTP_RTCP *ViERTP_RTCP::GetInterface(VideoEngine *videoEngine)
{
  return ViEAddInterfaceReference<ViERTP_RTCPImpl>(EngineOf(videoEngine));
}

}  // namespace lvx_engine

// Each call builds a new engine, so the caller must keep the handle for Delete.
LvxVideoEngine *GetVideoEngine(void)
{
  return lvx_engine::VideoEngine::Create();
}
