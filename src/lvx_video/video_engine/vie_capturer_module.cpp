// What a capturer answers about its device and passes on to its capture
// module: camera controls, CVO and metadata, device queries, CHR statistics
// and the module's own settings. App-fed and pull capturers have no module.
#include <string.h>

#include <type_traits>

#include "engine_switches.h"
#include "video_capture.h"
#include "vie_capturer.h"
#include "vie_trace.h"

namespace lvx_engine {

// Without a module the request is dropped and answered with 0, so a result of 0 does not prove
// that a camera was turned.
int32_t ViECapturer::RotateCamera(int fixedLayout, int rotatePreview)
{
  LVX_TRACE(kTraceInfo, TraceId(), "bFixedLayout:%d bRotatePreview:%d", fixedLayout, rotatePreview);
  return _captureModule != nullptr ? _captureModule->RotateCamera(fixedLayout, rotatePreview) : 0;
}

int32_t ViECapturer::OpenFlashLight(int on)
{
  LVX_TRACE(kTraceInfo, TraceId(), "bOpenFlashLight:%d ", on);
  return _captureModule != nullptr ? _captureModule->OpenFlashLight(on) : 0;
}

int32_t ViECapturer::GetCameraOrientation(const unsigned char *deviceUniqueIdUTF8)
{
  // A null name is replaced for the trace alone, because %s must not be given a null pointer. The
  // module receives the caller's pointer unchanged, null included.
  LVX_TRACE(
      kTraceInfo, TraceId(), "GetCameraOrientation deviceUniqueIdUTF8:%s",
      deviceUniqueIdUTF8 != nullptr ? reinterpret_cast<const char *>(deviceUniqueIdUTF8) : "");
  return _captureModule != nullptr ? _captureModule->GetCameraOrientation(deviceUniqueIdUTF8) : 0;
}

// A missing module is an error here, unlike for the camera controls above. _cvoEnabled is set
// before the module answers, so it records what was asked for and not whether the module agreed.
int32_t ViECapturer::EnableCVO(int on)
{
  if (_captureModule == nullptr) {
    LVX_TRACE(kTraceError, TraceId(), "external capture not support cvo");
    return -1;
  }
  _cvoEnabled = on;
  return _captureModule->EnableCVO(on);
}

// Reaches the module only in scene mode 1. In other modes, or without a module, it returns 0 and
// changes nothing.
int32_t ViECapturer::EnableMetaData(int on)
{
  if (SceneMode() != 1 || _captureModule == nullptr) {
    return 0;
  }
  return _captureModule->EnableMetaDataMode(on);
}

// The result is null when there is no module, so callers must test it before using it as a string.
const char *ViECapturer::CurrentDeviceName()
{
  if (_captureModule == nullptr) {
    LVX_TRACE(kTraceError, TraceId(), "_captureModule is NULL");
    return nullptr;
  }
  return _captureModule->CurrentDeviceName();
}

// The answer has two sources: the module's current setting or, without a module, the configured
// input of the capturer. In the second case maxFPS is not written, so the caller should set it
// beforehand.
int32_t ViECapturer::CurrentDeviceCfgCap(CaptureCapability *capability)
{
  if (capability == nullptr) {
    LVX_TRACE(kTraceError, TraceId(), "pstVideoCaptureCap is NULL");
    return -1;
  }
  if (_captureModule == nullptr) {
    capability->codecType = kVideoCodecUnknown;
    capability->rawType = _inputRawType;
    capability->width = _inputWidth;
    capability->height = _inputHeight;
    return 0;
  }
  const VideoCaptureCapability *current = _captureModule->CurrentDeviceCfgCap();
  // The module may have no current setting; the caller's record is then left untouched and -1
  // returned.
  if (current == nullptr) {
    LVX_TRACE(kTraceError, TraceId(), "pstVideoCaptureCap is NULL");
    return -1;
  }
  capability->codecType = current->codecType;
  capability->rawType = current->rawType;
  capability->width = current->width;
  capability->height = current->height;
  capability->maxFPS = current->maxFPS;
  return 0;
}

int32_t ViECapturer::CurrentCaptureState(CaptureState *state)
{
  if (_captureModule == nullptr) {
    return -1;
  }
  if (state == nullptr) {
    LVX_TRACE(kTraceError, TraceId(), "pstVideoCaptureCap is NULL");
    return -1;
  }
  // The assertion covers size and trivial copying but not field order. A field moved or retyped in
  // one record must be changed the same way in the other, or the memcpy below would put values
  // under the wrong names.
  static_assert(sizeof(CaptureState) == sizeof(VideoCaptureState) &&
                    std::is_trivially_copyable<CaptureState>::value &&
                    std::is_trivially_copyable<VideoCaptureState>::value,
                "CaptureState mirrors the module's record field for field");
  // Cleared first, so a field the module does not fill reaches the caller as zero and not as
  // leftover stack contents.
  VideoCaptureState current = {};
  _captureModule->CurrentCaptureState(&current);
  memcpy(state, &current, sizeof(*state));
  return 0;
}

// Returns -1 without a module and leaves the caller's record unwritten, so its contents count only
// after a successful result.
int32_t ViECapturer::GetChrCapStatistics(LVX_V_CAP_VIE_CHR_STATISTICS *statistics)
{
  return _captureModule != nullptr ? _captureModule->GetChrCapStatistics(statistics) : -1;
}

int32_t ViECapturer::SetChrCapStatistics(_LVX_V_CAP_CHR_PARAMS *params)
{
  return _captureModule != nullptr ? _captureModule->SetChrCapStatistics(params) : -1;
}

SpecialSourceModule *ViECapturer::GetSpecialSourceModule()
{
  return _captureModule != nullptr ? _captureModule->GetSpecialSourceModule() : nullptr;
}

// Null for a capturer without a module; callers must check before using it.
VideoCaptureModule *ViECapturer::GetVideoCaptureModule()
{
  return _captureModule;
}

// This and the module settings that follow, up to SetCaptureMoveSateCallback, return 0 without a
// module and do not keep the value. It has to be set again if it is to reach a module later.
int32_t ViECapturer::SetVieDeinterleave(int deinterleave)
{
  return _captureModule != nullptr ? _captureModule->SetCaptureDSDeinterleave(deinterleave) : 0;
}

int32_t ViECapturer::SetInputDataHook(DataHook *hook)
{
  return _captureModule != nullptr ? _captureModule->SetCaptureDSInputDataHook(hook) : 0;
}

int32_t ViECapturer::SetInputPreRecord(DataHook *hook)
{
  return _captureModule != nullptr ? _captureModule->SetCaptureDSInputPreRecord(hook) : 0;
}

int32_t ViECapturer::SetCaptureCursorParams(CaptureCursorParams params)
{
  return _captureModule != nullptr ? _captureModule->SetCaptureCursorParams(params) : 0;
}

int32_t ViECapturer::SetCaptureScale(float scale)
{
  return _captureModule != nullptr ? _captureModule->SetCaptureScale(scale) : 0;
}

int32_t ViECapturer::SetCaptureMoveSateCallback(int (*callback)(unsigned int))
{
  return _captureModule != nullptr ? _captureModule->SetCaptureMoveSateCallback(callback) : 0;
}

// Unlike the settings above, a preview without a module is reported as a failure.
int32_t ViECapturer::SetCapturePreview(void *view)
{
  LVX_TRACE(kTraceInfo, TraceId(), "pView (%p)", view);
  return _captureModule != nullptr ? _captureModule->SetCapturePreview(view) : -1;
}

}  // namespace lvx_engine
