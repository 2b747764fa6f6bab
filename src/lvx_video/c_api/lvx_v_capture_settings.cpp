// The smaller capture settings passed to the engine (processing switches,
// camera layout, flash light, cursor and move-state callbacks) and the capture
// exports that do nothing on this platform.
#include <functional>

#include "lvx_v_capture_handle.h"
#include "vie_capture.h"

namespace {

// Passes single settings straight to the engine without keeping them in the handle record. The
// exports that reach the engine follow one order: refuse a missing argument, open the API scope
// and test its status, trace the inputs, then give ApplySetting one function that makes the engine
// call and one that logs its refusal. The remaining exports never look the handle up and answer
// with a fixed result, either 0 or LVX_V_ERR_NOT_SUPPORTED.
const char kNotSupported[] = "not support on current platform";

// The discipline around one engine setting of a capture handle: the caller
// has traced its inputs; apply gets the capture id, failure names the refusal.
int ApplySetting(LvxApiScope &scope, const void *hCapHandle, const std::function<int(int)> &apply,
                 const std::function<void()> &failure)
{
  // A handle that is not found returns here, so neither function runs and failure logs nothing.
  // The record may be read only past this point.
  const int found = FindCapbDeletedInVideoEngine(hCapHandle);
  if (found != 0) {
    return found;
  }
  // Both functions run before this call returns, which is why the exports may capture their locals
  // by reference in them.
  const int ret = apply(static_cast<const STRU_CAPTURE_HANDLE *>(hCapHandle)->iCaptureId);
  if (ret != 0) {
    failure();
    return ret;
  }
  // Reached on success only; a refusal returns the engine's own code without Leave.
  return scope.Leave(0);
}

// The name is passed in because __FUNCTION__ inside the lambda would name the lambda and not the
// export. Both values are captured by copy, as the returned function outlives this call's
// arguments.
std::function<void()> SetParamsFailed(const char *function, const void *hCapHandle)
{
  return [function, hCapHandle] {
    LVX_TRACE_API_AS(function, kTraceError, "Capture handle(%p) SetParams failed!!", hCapHandle);
  };
}

}  // namespace

extern "C" int LVX_V_Capture_SetProcessParams(LVX_V_HANDLE hCapHandle,
                                              const LVX_V_CAPTURE_PROCESS_PARAMS *pstParams)
{
  // Tested before the scope is opened, since the trace below already reads the fields.
  if (pstParams == nullptr) {
    LVX_TRACE_API(kTraceError, "pstParams is NULL!");
    return LVX_V_ERR_PARAM;
  }
  LvxApiScope scope(__FUNCTION__, __LINE__);
  if (scope.Status() != 0) {
    return scope.Status();
  }
  lvx_engine::Trace::ParamInput(
      1, "%-37s%p\r\n                %-37s%u\r\n                %-37s%u\r\n                %-37s%u",
      "hEncHandle", hCapHandle, "bDenoise", pstParams->bDenoise, "bContrastEnhancement",
      pstParams->bContrastEnhancement, "bMultFrameDenoise", pstParams->bMultFrameDenoise);
  // The engine has its own struct with signed fields; the switches are copied as they are, without
  // reducing them to 0 or 1.
  lvx_engine::CaptureProcessParams params;
  params.denoise = static_cast<int32_t>(pstParams->bDenoise);
  params.multiFrameDenoise = static_cast<int32_t>(pstParams->bMultFrameDenoise);
  params.contrastEnhancement = static_cast<int32_t>(pstParams->bContrastEnhancement);
  return ApplySetting(
      scope, hCapHandle, [&](int id) { return Capture().SetCaptureProcessParams(id, params); },
      SetParamsFailed(__FUNCTION__, hCapHandle));
}

extern "C" int LVX_V_Capture_FixLayout(LVX_V_HANDLE hCapHandle, int32_t bFixed,
                                       int32_t bRotatePreview)
{
  LvxApiScope scope(__FUNCTION__, __LINE__);
  if (scope.Status() != 0) {
    return scope.Status();
  }
  lvx_engine::Trace::ParamInput(1, "%-37s%p\r\n                %-37s%d\r\n                %-37s%d",
                                "hCapHandle", hCapHandle, "bFixed", bFixed, "bRotatePreview",
                                bRotatePreview);
  // Filled in by the first function so that the second can print it. The failure function runs
  // only after the first one, so the -1 never reaches the log.
  int captureId = -1;
  return ApplySetting(
      scope, hCapHandle,
      [&](int id) {
        captureId = id;
        return Capture().RotateCamera(id, bFixed, bRotatePreview);
      },
      [&, function = __FUNCTION__] {
        LVX_TRACE_API_AS(function, kTraceError,
                         "Capture handle(%p) RotatCamera(CaptureId[%d], bFixedLayout[%d], "
                         "bRotatePreview[%d]) failed!\n",
                         hCapHandle, captureId, bFixed, bRotatePreview);
      });
}

extern "C" int LVX_V_Capture_OpenFlashLight(LVX_V_HANDLE hCapHandle, int32_t bOpenFlashLight)
{
  LvxApiScope scope(__FUNCTION__, __LINE__,
                    LvxMirror(LvxMirror::kEnterNone, LvxMirror::kLeaveNone));
  if (scope.Status() != 0) {
    return scope.Status();
  }
  lvx_engine::Trace::ParamInput(1, "%-37s%p\r\n                %-37s%d", "hCapHandle", hCapHandle,
                                "bOpenFlashLight", bOpenFlashLight);
  return ApplySetting(
      scope, hCapHandle,
      [&](int id) { return Capture().OpenFlashLight(id, bOpenFlashLight != 0 ? 1 : 0); },
      [function = __FUNCTION__] {
        LVX_TRACE_API_AS(function, kTraceError, "OpenFlashLight failed!");
      });
}

extern "C" int LVX_V_Capture_SetMouseTransportMode(LVX_V_HANDLE hCapHandle, int32_t isIndependent,
                                                   uint32_t mouseCapRate,
                                                   LVX_V_MOUSE_CALLBACK pfnCallback)
{
  // A callback is required only for the independent mode; with isIndependent 0 a null one is
  // accepted.
  if (isIndependent != 0 && pfnCallback == nullptr) {
    LVX_TRACE_API(kTraceError, "callback is NULL!");
    return LVX_V_ERR_PARAM;
  }
  LvxApiScope scope(__FUNCTION__, __LINE__);
  if (scope.Status() != 0) {
    return scope.Status();
  }
  lvx_engine::Trace::ParamInput(1, "%-37s%p\r\n                %-37s%d\r\n                %-37s%u",
                                "hCapHandle", hCapHandle, "isIndependent", isIndependent,
                                "mouseCapRate", mouseCapRate);
  // The engine's cursor record has room for the two values and whether a
  // cursor function is there, not for the function itself.
  lvx_engine::CaptureCursorParams params{isIndependent, static_cast<int32_t>(mouseCapRate),
                                         pfnCallback != nullptr ? 1 : 0};
  return ApplySetting(
      scope, hCapHandle, [&](int id) { return Capture().SetCaptureCursorParams(id, params); },
      SetParamsFailed(__FUNCTION__, hCapHandle));
}

extern "C" int LVX_V_Capture_SetMoveSateCallback(LVX_V_HANDLE hCapHandle,
                                                 LVX_V_MOVE_STATE_CALLBACK pfnMoveStateCallback)
{
  // Null is refused, so this export cannot be used to remove a callback. Here the function pointer
  // itself goes to the engine.
  if (pfnMoveStateCallback == nullptr) {
    LVX_TRACE_API(kTraceError, "MoveStateCallback is NULL!");
    return LVX_V_ERR_PARAM;
  }
  LvxApiScope scope(__FUNCTION__, __LINE__);
  if (scope.Status() != 0) {
    return scope.Status();
  }
  lvx_engine::Trace::ParamInput(1, "%-37s%p", "hCapHandle", hCapHandle);
  return ApplySetting(
      scope, hCapHandle,
      [&](int id) { return Capture().SetCaptureMoveSateCallback(id, pfnMoveStateCallback); },
      SetParamsFailed(__FUNCTION__, hCapHandle));
}

// Only traces its inputs: isHide reaches neither the engine nor the record, and the handle is not
// looked up, so an unknown one also gives 0 once the scope's status is 0.
extern "C" int LVX_V_Capture_SetMouseState(LVX_V_HANDLE hCapHandle, int32_t isHide)
{
  LvxApiScope scope(__FUNCTION__, __LINE__);
  if (scope.Status() != 0) {
    return scope.Status();
  }
  lvx_engine::Trace::ParamInput(1, "%-37s%p\r\n                %-37s%d", "hCapHandle", hCapHandle,
                                "isHide", isHide);
  return scope.Leave(0);
}

// Answers 0 without opening a scope, so the result is the same before initialisation and for a
// null handle.
extern "C" int LVX_V_Capture_SetStartImage(LVX_V_HANDLE, const _LVX_V_FRAME *)
{
  return 0;
}

// The frame is not written. A result of 0 does not mean that it holds a picture.
extern "C" int LVX_V_Capture_GetSnapshot(LVX_V_HANDLE, _LVX_V_FRAME *)
{
  return 0;
}

// Accepts and drops the event; the coordinates or other values passed are not even traced.
extern "C" int LVX_V_Capture_TouchEvent(LVX_V_HANDLE, int32_t, int32_t)
{
  return 0;
}

// Refused without a scope or a handle lookup, so the caller gets this code whatever state the
// library is in.
extern "C" int LVX_V_Capture_SetVideoPreview(LVX_V_HANDLE, void *)
{
  LVX_TRACE_API(kTraceError, "SetVideoPreview not support on current platform!");
  return LVX_V_ERR_NOT_SUPPORTED;
}

extern "C" int LVX_V_Capture_ShowSettingsDialogBox(LVX_V_HANDLE, void *)
{
  LVX_TRACE_API(kTraceError, "only support for Windows");
  return LVX_V_ERR_NOT_SUPPORTED;
}

// This export and the four after it share one message and one code, and ignore their arguments.
extern "C" int LVX_V_Capture_SetWindowsDesktopCapturePort(LVX_V_HANDLE, int32_t, int32_t, uint32_t,
                                                          uint32_t)
{
  LVX_TRACE_API(kTraceError, "%s", kNotSupported);
  return LVX_V_ERR_NOT_SUPPORTED;
}

extern "C" int LVX_V_Capture_SetWindowsDesktopCaptureMouseShape(LVX_V_HANDLE, int32_t)
{
  LVX_TRACE_API(kTraceError, "%s", kNotSupported);
  return LVX_V_ERR_NOT_SUPPORTED;
}

// The output pointer is left unwritten, so its contents must not be read after this call.
extern "C" int LVX_V_Capture_GetWindowsDesktopCaptureInfo(LVX_V_HANDLE, void *)
{
  LVX_TRACE_API(kTraceError, "%s", kNotSupported);
  return LVX_V_ERR_NOT_SUPPORTED;
}

extern "C" int LVX_V_Capture_SetDeinterleave(LVX_V_HANDLE, int32_t)
{
  LVX_TRACE_API(kTraceError, "%s", kNotSupported);
  return LVX_V_ERR_NOT_SUPPORTED;
}

extern "C" int LVX_V_Capture_SetPreviewDisplayMode(LVX_V_HANDLE, int32_t)
{
  LVX_TRACE_API(kTraceError, "%s", kNotSupported);
  return LVX_V_ERR_NOT_SUPPORTED;
}
