// Starting and stopping a capture handle, and its connections to up to five
// encoder channels.
#include "lvx_v_capture_handle.h"
#include "lvx_v_encoder_handle.h"
#include "lvx_v_pre_recode.h"
#include "vie_capture.h"
#include "vie_rtp_rtcp.h"

namespace {

// Runs the device behind a capture handle and keeps the handle's record in step with the engine.
// Start and Stop share one template that opens the API scope, finds the handle and then does the
// work; bStarted makes a repeated call a harmless success. Connect and Disconnect check both
// handles, call the engine first, and then update the connection register, the slot array
// apEncHandle and iConnectCount. Those three must change together, since Connect uses the count as
// its limit and Disconnect finds the pair through its slot.
const char kDfxInput[] = "Dfx_0_Bs_Cap";
// Log prefix for failed engine calls and failed connection bookkeeping; the one above marks
// refusals caused by the state of the handles passed in.
const char kDfxResource[] = "Dfx_1_Bs_Cap";
constexpr float kSoftwareH264Scale = 0.5f;

// Turns two engine codes into API codes, a camera that did not open and one already in use; other
// codes go back to the caller unchanged.
int StartFailure(const void *handle, int ret)
{
  switch (ret) {
    case lvx_engine::kViECaptureDeviceStartFailed:
      LVX_TRACE_API(kTraceError, "%s Capture handle(%p), open camera failed!!", kDfxResource,
                    handle);
      return LVX_V_ERR_CAMERA_OPEN;
    case lvx_engine::kViECaptureDeviceStartRefused:
      LVX_TRACE_API(kTraceError, "%s Capture handle(%p), camera has used!!", kDfxResource, handle);
      return LVX_V_ERR_CAMERA_IN_USE;
    default:
      LVX_TRACE_API(kTraceError, "%s Capture handle(%p) start failed!!", kDfxResource, handle);
      return ret;
  }
}

int ReadCameraConfig(const STRU_CAPTURE_HANDLE &handle)
{
  lvx_engine::CaptureCapability c;
  const int ret = Capture().CurrentDeviceCfgCap(handle.iCaptureId, &c);
  if (ret != 0) {
    LVX_TRACE_API(kTraceError, "%s CurrentDeviceCfgCap() failed!", kDfxResource);
    return ret;
  }
  lvx_engine::Trace::ParamConfig(
      1, "%-37s%d\r\n                %-37s%d\r\n                %-37s%d\r\n                %-37s%d",
      "width", c.width, "height", c.height, "rawType", c.rawType, "maxFPS", c.maxFPS);
  return 0;
}

int StartHandle(STRU_CAPTURE_HANDLE &handle)
{
  const void *h = &handle;
  // A second Start returns 0 with a warning and does not reach the engine.
  if (handle.bStarted != 0) {
    LVX_TRACE_API(kTraceWarning, "hCapHandle(%p) has started already!", h);
    return 0;
  }
  // Only camera handles need SetParams first; the other types start without it.
  if (handle.eCaptureType == LVX_V_CAPTURE_CAMERA && handle.bParamsSet == 0) {
    LVX_TRACE_API(kTraceError, "%s hCapHandle(%p) has not set params!", kDfxInput, h);
    return LVX_V_ERR_PREREQUISITE;
  }
  const int ret = Capture().StartCapture(handle.iCaptureId);
  if (ret != 0) {
    return StartFailure(h, ret);
  }
  // Started as soon as the device runs, whatever the configuration read says.
  handle.bStarted = 1;
  // If this read fails, Start returns its error while the device runs and bStarted is 1. A new
  // Start then returns 0, and Stop is still needed to end the capture.
  return handle.eCaptureType == LVX_V_CAPTURE_CAMERA ? ReadCameraConfig(handle) : 0;
}

// Capture and encoder handles both found in their tables; else the code.
int FindPair(const void *hCapHandle, const void *hEncHandle)
{
  // The capture handle is looked up first, so its code is the one returned when both are unknown.
  const int cap = FindCapbDeletedInVideoEngine(hCapHandle);
  return cap != 0 ? cap : FindEncbDeletedInVideoEngine(hEncHandle);
}

void TracePair(const void *hCapHandle, const void *hEncHandle)
{
  lvx_engine::Trace::ParamInput(1, "%-37s%p\r\n                %-37s%p", "hCapHandle", hCapHandle,
                                "hEncHandle", hEncHandle);
}

// A failed scale is only logged: the capture still feeds the encoder.
void ApplyScaleAndOrientation(const STRU_CAPTURE_HANDLE &cap,
                              const STRU_ENCODER_CHANNEL_HANDLE &enc)
{
  const float scale =
      enc.stEncParams.params.eCodecType == LVX_V_ENCODER_H264_SW ? kSoftwareH264Scale : 1.0f;
  const int ret = Capture().SetCaptureScale(cap.iCaptureId, scale);
  if (ret != 0) {
    LVX_TRACE_API(kTraceError, "Set ScaleFactor failed, ret: %d", ret);
  }
  // Stays 0 unless GetCVO writes something else; 0 is not passed on to the capture.
  int cvo = 0;
  g_stVideoEngineCtx.pViERtpRtcp->GetCVO(enc.iChannelId, &cvo);
  if (cvo != 0) {
    Capture().EnableCVO(cap.iCaptureId, cvo);
  }
}

// Both handles must have been found by FindPair. The limit is tested before the engine call, so a
// full capture is refused with nothing connected.
int ConnectPair(STRU_CAPTURE_HANDLE &cap, STRU_ENCODER_CHANNEL_HANDLE &enc)
{
  const void *c = &cap;
  const void *e = &enc;
  if (enc.eChannelDataType == LVX_V_DATATYPE_ONLY_RTCP) {
    LVX_TRACE_API(kTraceError, "pstEncChannelHandle(%p) is LVX_V_ONLY_RTCP status channel!", e);
    return LVX_V_ERR_HANDLE;
  }
  if (cap.iConnectCount >= kLvxCaptureConnectCount) {
    LVX_TRACE_API(kTraceError, "%s pstCapHandle(%p) just support connect %d!", kDfxInput, c,
                  kLvxCaptureConnectCount);
    return LVX_V_ERR_NO_SLOT;
  }
  int ret = Capture().ConnectCaptureDevice(cap.iCaptureId, enc.iChannelId);
  if (ret != 0) {
    LVX_TRACE_API(kTraceError, "%s ConnectCaptureDevice(CapHandle:%p, EncHandle:%p) failed!",
                  kDfxResource, c, e);
    return ret;
  }
  ret = RegisterConnectCap(&cap, &enc);
  if (ret != 0) {
    LVX_TRACE_API(kTraceError, "%s RegisterConnectCap(CapHandle:%p, EncHandle:%p) failed!",
                  kDfxResource, c, e);
    return ret;
  }
  const int slot = FindEncFreeIndex(cap.apEncHandle);
  // An index equal to the array size means no free slot. The count test above has passed, so this
  // can only happen when the count and the slots disagree, hence a code of its own.
  if (slot == kLvxCaptureConnectCount) {
    LVX_TRACE_API(kTraceError, "%s FreeIndex %d must be small than %d !", kDfxResource, slot,
                  kLvxCaptureConnectCount);
    return LVX_V_ERR_SLOT_CONFLICT;
  }
  cap.apEncHandle[slot] = &enc;
  ++cap.iConnectCount;
  ApplyScaleAndOrientation(cap, enc);
  return 0;
}

// Start and Stop: the handle found in its table, then the work; a refusal
// leaves without the exit lines.
template <typename Work>
int RunOnCapHandle(const char *function, int line, LVX_V_HANDLE hCapHandle, Work work,
                   const LvxMirror &mirror = LvxMirror())
{
  // Function and line come from the export, so the scope is opened under the export's name and not
  // this template's.
  LvxApiScope scope(function, line, mirror);
  if (scope.Status() != 0) {
    return scope.Status();
  }
  lvx_engine::Trace::ParamInput(1, "%-37s%p", "hCapHandle", hCapHandle);
  int ret = FindCapbDeletedInVideoEngine(hCapHandle);
  if (ret == 0) {
    ret = work(*static_cast<STRU_CAPTURE_HANDLE *>(hCapHandle));
  }
  return ret != 0 ? ret : scope.Leave(0);
}

}  // namespace

// Expects a handle already found in the table; it makes no lookup itself. When the engine refuses
// to stop, bStarted stays 1 and the pre-record objects keep their state, so Stop can be tried
// again.
int VideoCapture_Stop_Internal(STRU_CAPTURE_HANDLE *handle)
{
  if (handle->bStarted == 0) {
    LVX_TRACE_API(kTraceWarning, "hCapHandle(%p) has not started before!",
                  static_cast<void *>(handle));
    return 0;
  }
  const int ret = Capture().StopCapture(handle->iCaptureId);
  if (ret != 0) {
    LVX_TRACE_API(kTraceError, "Capture handle(%p) stop failed!!", static_cast<void *>(handle));
    return ret;
  }
  // Reset only after the device has stopped.
  handle->pCapInPreRecord->Reset();
  handle->pCapOutPreRecord->Reset();
  handle->bStarted = 0;
  return 0;
}

int VideoCapture_Disconnect_Internal(STRU_CAPTURE_HANDLE *capHandle,
                                     STRU_ENCODER_CHANNEL_HANDLE *encHandle)
{
  // Checked here and not in the export, so that callers inside the library get the same check.
  // Until it passes, neither pointer may be dereferenced.
  const int found = FindPair(capHandle, encHandle);
  if (found != 0) {
    return found;
  }
  const void *c = capHandle;
  const void *e = encHandle;
  const int slot = FindEncIndex(encHandle, capHandle->apEncHandle);
  if (slot == kLvxCaptureConnectCount) {
    LVX_TRACE_API(kTraceError, "%s hEncHandle(%p) is not connect with capHandle(%p)!", kDfxInput, e,
                  c);
    return lvx_engine::kViECaptureDeviceNotConnected;
  }
  // The engine needs only the encoder's channel. On failure the code returns before the record is
  // touched, so slot, count and register still show the pair as connected.
  const int ret = Capture().DisconnectCaptureDevice(encHandle->iChannelId);
  if (ret != 0) {
    LVX_TRACE_API(kTraceError, "%s DisconnectCaptureDevice(CapHandle:%p, EncHandle:%p) failed!",
                  kDfxResource, c, e);
    return ret;
  }
  DeregisterConnectCap(encHandle);
  capHandle->apEncHandle[slot] = nullptr;
  --capHandle->iConnectCount;
  return 0;
}

extern "C" int LVX_V_Capture_Start(LVX_V_HANDLE hCapHandle)
{
  return RunOnCapHandle(__FUNCTION__, __LINE__, hCapHandle, StartHandle,
                        LvxMirror::Cap(hCapHandle));
}

extern "C" int LVX_V_Capture_Stop(LVX_V_HANDLE hCapHandle)
{
  // Adapts the internal function, which takes a pointer, to the reference the template hands over.
  return RunOnCapHandle(__FUNCTION__, __LINE__, hCapHandle, [](STRU_CAPTURE_HANDLE &handle) {
    return VideoCapture_Stop_Internal(&handle);
  });
}

extern "C" int LVX_V_Capture_Connect(LVX_V_HANDLE hCapHandle, LVX_V_HANDLE hEncHandle)
{
  LvxApiScope scope(
      __FUNCTION__, __LINE__,
      LvxMirror(LvxMirror::kEnterCapEnc, LvxMirror::kLeaveResult, hCapHandle, hEncHandle));
  if (scope.Status() != 0) {
    return scope.Status();
  }
  TracePair(hCapHandle, hEncHandle);
  int ret = FindPair(hCapHandle, hEncHandle);
  if (ret == 0) {
    ret = ConnectPair(*static_cast<STRU_CAPTURE_HANDLE *>(hCapHandle),
                      *static_cast<STRU_ENCODER_CHANNEL_HANDLE *>(hEncHandle));
  }
  return ret != 0 ? ret : scope.Leave(0);
}

extern "C" int LVX_V_Capture_Disconnect(LVX_V_HANDLE hCapHandle, LVX_V_HANDLE hEncHandle)
{
  LvxApiScope scope(__FUNCTION__, __LINE__);
  if (scope.Status() != 0) {
    return scope.Status();
  }
  TracePair(hCapHandle, hEncHandle);
  // The casts read nothing; the internal function looks both pointers up before using them.
  const int ret =
      VideoCapture_Disconnect_Internal(static_cast<STRU_CAPTURE_HANDLE *>(hCapHandle),
                                       static_cast<STRU_ENCODER_CHANNEL_HANDLE *>(hEncHandle));
  return ret != 0 ? ret : scope.Leave(0);
}
