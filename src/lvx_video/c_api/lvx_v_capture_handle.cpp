// Creation and deletion of capture handles, with their per-kind limits, and
// the switch of an external handle to screen capture.
#include "lvx_v_capture_handle.h"

#include <string.h>
#include <sys/system_properties.h>

#include <new>

#include "lvx_v_board.h"
#include "lvx_v_encoder_handle.h"
#include "lvx_v_capture_picture_rules.h"
#include "lvx_v_data_hook_impl.h"
#include "lvx_v_globals.h"
#include "lvx_v_handle_hooks.h"
#include "lvx_v_message_adapters.h"
#include "lvx_v_pre_recode.h"
#include "vie_capture.h"

namespace {

// Log tags of LVX_V_Capture_Create: the first marks its input trace and its refusals, the second a
// failed handle or device allocation.
const char kDfxInput[] = "Dfx_0_Bs_Cap";
const char kDfxResource[] = "Dfx_1_Bs_Cap";
// These limits apply per capture type and on top of the table size, so a create can be refused
// while slots are still free.
constexpr int kCameraLimit = 1;
constexpr int kExternalLimit = 2;
constexpr long kCamera2MinSdk = 26;
constexpr uint32_t kCameraIdSize = LVX_V_CAMERA_ID_SIZE;

// Stored unchanged: 101 to 301 and 401; anything else is no camera type.
uint32_t KeptAndroidCameraType(uint32_t type)
{
  // Both ends count: 101 and 301 are kept, while 100 and 302 become 0.
  return (type >= 101 && type <= 301) || type == 401 ? type : 0;
}

// Counts live handles by their present type. An external handle switched to screen capture
// therefore stops using up one of the two external places. The caller must hold the API mutex, as
// the table is shared.
int CountOfType(int32_t type)
{
  int count = 0;
  for (const STRU_CAPTURE_HANDLE *handle : g_stVideoEngineCtx.apCaptureHandle) {
    if (handle != nullptr && handle->eCaptureType == type) {
      ++count;
    }
  }
  return count;
}

// Runs before the camera record is copied and terminated, so the lengths in the format keep the
// print bounded for texts without an end.
void TraceCreateInput(LVX_V_HANDLE *phCapHandle, const LVX_V_CAMERA_INFO *camera,
                      uint32_t androidType)
{
  lvx_engine::Trace::ParamInput(1, "%-37s%p\r\n                %-37s%s", "phCapHandle",
                                static_cast<void *>(phCapHandle), "szCameraType",
                                camera != nullptr ? "camera" : "external");
  if (camera == nullptr) {
    lvx_engine::Trace::ParamInput(0, "%s pstCameraInfo NULL", kDfxInput);
    return;
  }
  lvx_engine::Trace::ParamInput(
      0, "%-37s%.1024s\r\n                %-37s%.256s\r\n                %-37s%u", "szCameraID",
      camera->szCameraID, "szCameraName", camera->szCameraName, "AndroidCameraType", androidType);
}

// Gives the handle an engine device according to its current type: a camera is opened by ID, any
// other type becomes an external source. Type, ID and camera record must be set beforehand.
// Creation uses it, and so does the switch to screen capture when it has to go back.
int AllocateDevice(STRU_CAPTURE_HANDLE &handle)
{
  if (handle.eCaptureType == LVX_V_CAPTURE_CAMERA) {
    return Capture().AllocateCaptureDevice(
        reinterpret_cast<const uint8_t *>(handle.stCameraInfo.szCameraID), kCameraIdSize,
        handle.iCaptureId, static_cast<int>(handle.uiAndroidCameraType));
  }
  // The engine's external-capture object is not kept: pictures go in by id.
  lvx_engine::ViEExternalCapture *external = nullptr;
  return Capture().AllocateExternalCaptureDevice(handle.iCaptureId, external);
}

void TraceCreated(const STRU_CAPTURE_HANDLE *handle)
{
  char release[PROP_VALUE_MAX] = {};
  __system_property_get("ro.build.version.release", release);
  lvx_engine::Trace::ParamOutput(1, "%-37s%p  %s  %s  %s", "hCapHandle",
                                 static_cast<const void *>(handle), "OS and version", "Android",
                                 release);
}

// Adapters and recorders go before the device: the engine must not call
// into an adapter that is about to be freed.
void RemoveAdapters(STRU_CAPTURE_HANDLE &handle)
{
  const int id = handle.iCaptureId;
  // Tells the engine which kind of input to detach from; it is 1 for an external handle and 0 for
  // a camera or a screen.
  const int external = handle.eCaptureType == LVX_V_CAPTURE_EXTERNAL ? 1 : 0;
  Capture().SetCapInputPreRecord(id, nullptr, external);
  Capture().SetCapOutPreRecord(id, nullptr);
  Capture().DeregisterCapFirFrame(id);
  // Deleted only after the engine has been told to let go above. Deleting a null pointer does
  // nothing, so an adapter that was never installed needs no test.
  delete handle.pCapInPreRecord;
  delete handle.pCapOutPreRecord;
  delete handle.pCapFirFrame;
  // Cleared because the record lives on through the disconnects and the device release that follow
  // in the deletion.
  handle.pCapInPreRecord = nullptr;
  handle.pCapOutPreRecord = nullptr;
  handle.pCapFirFrame = nullptr;
  if (handle.pDataHook == nullptr) {
    return;
  }
  // The one slot serves one point: it is removed where it was installed, or
  // the engine would keep calling a freed adapter.
  if (handle.pDataHook->HookPoint() == LVX_V_HOOK_CAPTURE_INPUT) {
    // A null callback asks for removal, and the registration functions are expected to clear
    // pDataHook themselves when it succeeds.
    VideoCapture_CaptureInput_RegisterHook(0, &handle, nullptr);
  } else {
    VideoCapture_CaptureOutput_RegisterHook(0, &handle, nullptr);
  }
  // Still there only when the engine refused: the device goes next anyway.
  delete handle.pDataHook;
  handle.pDataHook = nullptr;
}

}  // namespace

int FindEncFreeIndex(STRU_ENCODER_CHANNEL_HANDLE *const *slots)
{
  // Valid slots are 0 to 4; 5 means that all are taken and must not be used as an index.
  return LVX_Video_Channel_FindFreeIndex(reinterpret_cast<void *const *>(slots),
                                         kLvxCaptureConnectCount);
}

int FindEncIndex(const STRU_ENCODER_CHANNEL_HANDLE *encHandle,
                 STRU_ENCODER_CHANNEL_HANDLE *const *slots)
{
  return LVX_Video_Channel_FindHandle(reinterpret_cast<void *const *>(slots),
                                      kLvxCaptureConnectCount, encHandle);
}

void CreateThreadShowMouse() {}

// Checks the arguments, enters the scope, finds a slot, applies the limit of the type, builds the
// record, allocates its device and only then publishes it in the table. A refusal before the
// device step leaves *phCapHandle unwritten; a failed device allocation sets it to null. On
// success the caller holds an opaque pointer that LVX_V_Capture_Delete must end.
extern "C" int LVX_V_Capture_Create(LVX_V_HANDLE *phCapHandle,
                                    const LVX_V_CAMERA_INFO *pstCameraInfo,
                                    uint32_t uiAndroidCameraType)
{
  if (phCapHandle == nullptr) {
    LVX_TRACE_API(kTraceError, "%s phCapHandle is NULL!", kDfxInput);
    return LVX_V_ERR_PARAM;
  }
  const bool camera2 = uiAndroidCameraType == LVX_V_CAMERA2;
  // Camera2 needs level 26, so 25 is refused. An unset level reads as 0 and is refused as well.
  if (camera2 && lvx_capi::AndroidSdkLevel() < kCamera2MinSdk) {
    g_camera2Mode = 0;
    LVX_TRACE_API(kTraceError, "%s camera2 sdk must big than 25", kDfxInput);
    return LVX_V_ERR_PARAM;
  }
  // The mode follows the latest create call with a valid output pointer, including one that is
  // refused further down.
  g_camera2Mode = camera2 ? 1 : 0;
  LvxApiScope scope(__FUNCTION__, __LINE__);
  if (scope.Status() != 0) {
    return scope.Status();
  }
  TraceCreateInput(phCapHandle, pstCameraInfo, uiAndroidCameraType);
  void *const *table = reinterpret_cast<void *const *>(g_stVideoEngineCtx.apCaptureHandle);
  const int slot = LVX_Video_Channel_FindFreeIndex(table, kLvxCaptureHandleCount);
  // The search returns the table size when no slot is free, so this test must come before the slot
  // is used as an index.
  if (slot == kLvxCaptureHandleCount) {
    LVX_TRACE_API(kTraceError, "%s No free capture channel id to create a new capture channel!",
                  kDfxInput);
    return LVX_V_ERR_NO_SLOT;
  }
  // The camera record alone selects the type: null means an external source that the caller feeds.
  const int32_t type = pstCameraInfo != nullptr ? LVX_V_CAPTURE_CAMERA : LVX_V_CAPTURE_EXTERNAL;
  const int limit = type == LVX_V_CAPTURE_CAMERA ? kCameraLimit : kExternalLimit;
  // With one camera handle alive a second camera is refused, while up to two external handles may
  // exist beside it.
  if (CountOfType(type) >= limit) {
    LVX_TRACE_API(kTraceError,
                  "%s no free eCaptureType(%d) cature channel to create,the most can be created "
                  "is:%d  ",
                  kDfxInput, type, limit);
    return LVX_V_ERR_NO_SLOT;
  }
  // The parentheses zero the record. Deletion relies on this, as it takes a non-null encoder slot
  // or hook for one in use. The nothrow form turns a lack of memory into an error code.
  STRU_CAPTURE_HANDLE *handle = new (std::nothrow) STRU_CAPTURE_HANDLE();
  if (handle == nullptr) {
    LVX_TRACE_API(kTraceError, "%s malloc() failed! pstCapHandle is NULL!", kDfxResource);
    return LVX_V_ERR_ALLOC;
  }
  handle->uiMask = CAPTURE_HANDLE_MASK;
  handle->pstVideoEngineCtx = &g_stVideoEngineCtx;
  // The id is derived from the slot, so live handles start from different ids: slot 0 gives 4097
  // and slot 2 gives 4099.
  handle->iCaptureId = kLvxCaptureIdSeed + slot;
  handle->eCaptureType = type;
  handle->uiAndroidCameraType = KeptAndroidCameraType(uiAndroidCameraType);
  if (pstCameraInfo != nullptr) {
    handle->stCameraInfo = *pstCameraInfo;
    // The caller's ID may fill the whole array; the copy is ended here before the device
    // allocation passes it on.
    handle->stCameraInfo.szCameraID[kCameraIdSize - 1] = '\0';
  }
  const int allocated = AllocateDevice(*handle);
  // The handle is not in the table and has no recorders yet, so deleting the record undoes
  // everything done so far.
  if (allocated != 0) {
    delete handle;
    *phCapHandle = nullptr;
    LVX_TRACE_API(kTraceError, "%s Allocate CaptureDevice(eCaptureType:%d) failed!", kDfxResource,
                  type);
    // Two engine codes, device not created and device already allocated, are folded into one
    // public error; others reach the caller unchanged.
    const bool unavailable = allocated == lvx_engine::kViECaptureDeviceModeNotCreated ||
                             allocated == lvx_engine::kViECaptureDeviceAlreadyAllocated;
    return unavailable ? LVX_V_ERR_CAPTURE_ALLOC : allocated;
  }
  // Created after the device, so the failure path above has no recorders to free.
  handle->pCapInPreRecord = new DataPreRecode(gstGlobalInfo.szLogDir);
  handle->pCapOutPreRecord = new DataPreRecode(gstGlobalInfo.szLogDir);
  g_stVideoEngineCtx.apCaptureHandle[slot] = handle;
  ++g_stVideoEngineCtx.iCaptureCount;
  *phCapHandle = handle;
  TraceCreated(handle);
  return scope.Leave(0);
}

// The caller must hold the API mutex. The order matters: capture stops first, adapters are
// detached next, then encoders and device go, and the record is freed last because the earlier
// steps still use it.
int VideoCapture_Delete_Internal(void *hCapHandle)
{
  const int found = FindCapbDeletedInVideoEngine(hCapHandle);
  if (found != 0) {
    return found;
  }
  STRU_CAPTURE_HANDLE *const *table = g_stVideoEngineCtx.apCaptureHandle;
  // The slot index is needed to clear the table entry at the end.
  const int slot = LVX_Video_Channel_FindHandle(reinterpret_cast<void *const *>(table),
                                                kLvxCaptureHandleCount, hCapHandle);
  if (slot == kLvxCaptureHandleCount) {
    LVX_TRACE_API(kTraceError, "The capture handle=%p not save in the videoengine!", hCapHandle);
    return LVX_V_ERR_NO_SLOT;
  }
  STRU_CAPTURE_HANDLE *handle = g_stVideoEngineCtx.apCaptureHandle[slot];
  // A failed stop is only logged, and the deletion goes on.
  if (handle->bStarted != 0 && VideoCapture_Stop_Internal(handle) != 0) {
    LVX_TRACE_API(kTraceError, "Stop capture channel failed, handle=%p!", hCapHandle);
  }
  RemoveAdapters(*handle);
  // Slots can be empty, so only the encoders actually held are disconnected, while the record and
  // its device still exist.
  for (STRU_ENCODER_CHANNEL_HANDLE *encoder : handle->apEncHandle) {
    if (encoder != nullptr) {
      VideoCapture_Disconnect_Internal(handle, encoder);
    }
  }
  // The result is kept for the caller but does not halt the deletion: even with a non-zero return
  // the handle is gone and must not be used again.
  const int released = Capture().ReleaseCaptureDevice(handle->iCaptureId);
  g_stVideoEngineCtx.apCaptureHandle[slot] = nullptr;
  --g_stVideoEngineCtx.iCaptureCount;
  delete handle;
  return released;
}

extern "C" int LVX_V_Capture_Delete(LVX_V_HANDLE hCapHandle)
{
  LvxApiScope scope(__FUNCTION__, __LINE__,
                    LvxMirror(LvxMirror::kEnterCapNoComma, LvxMirror::kLeaveResult, hCapHandle));
  if (scope.Status() != 0) {
    return scope.Status();
  }
  lvx_engine::Trace::ParamInput(1, "%-37s%p", "hCapHandle", hCapHandle);
  // A deletion error also goes through Leave(), so the mutex is released and the result handed
  // back in the same way as on success.
  return scope.Leave(VideoCapture_Delete_Internal(hCapHandle));
}

// Turns an external handle into a screen source in place, so the caller keeps the same pointer.
// The external device is released, a screen device takes over and the frame rate is set as its
// upper limit.
extern "C" int LVX_V_Capture_SetWindowsDesktopGdi(LVX_V_HANDLE hCapHandle, uint32_t uiCapFps)
{
  if (uiCapFps < lvx_capi::kCaptureMinFps || uiCapFps > lvx_capi::kCaptureMaxFps) {
    LVX_TRACE_API(kTraceError, "uiCapFps(%u) is not in range [%d,%d]!", uiCapFps,
                  lvx_capi::kCaptureMinFps, lvx_capi::kCaptureMaxFps);
    return LVX_V_ERR_PARAM;
  }
  LvxApiScope scope(__FUNCTION__, __LINE__);
  if (scope.Status() != 0) {
    return scope.Status();
  }
  lvx_engine::Trace::ParamInput(1, "%-37s%p\r\n                %-37s%u", "hCapHandle", hCapHandle,
                                "uiCapFps", uiCapFps);
  const int found = FindCapbDeletedInVideoEngine(hCapHandle);
  if (found != 0) {
    return found;
  }
  // The cast relies on the handle check just above, so it must not be moved before it.
  STRU_CAPTURE_HANDLE *handle = static_cast<STRU_CAPTURE_HANDLE *>(hCapHandle);
  // A handle that has already been switched has the screen type and is refused here too.
  if (handle->eCaptureType != LVX_V_CAPTURE_EXTERNAL) {
    LVX_TRACE_API(kTraceError, "hCapHandle is not LVX_V_CAPTURE_EXTERNAL, set failed!");
    return LVX_V_ERR_HANDLE;
  }
  if (CountOfType(LVX_V_CAPTURE_SCREEN) != 0) {
    LVX_TRACE_API(kTraceError, "eCaptureType(%d) is already create", LVX_V_CAPTURE_SCREEN);
    return LVX_V_ERR_NO_SLOT;
  }
  // The device is about to be replaced, so the caller has to disconnect the encoders first.
  if (handle->iConnectCount != 0) {
    LVX_TRACE_API(kTraceError, "LVX_V_Capture_Disconnect first");
    return LVX_V_ERR_SLOT_CONFLICT;
  }
  // The old device is given up before the new one is requested; if the release fails, the handle
  // keeps its external type.
  int ret = Capture().ReleaseCaptureDevice(handle->iCaptureId);
  if (ret != 0) {
    LVX_TRACE_API(kTraceError, "Release capture(%p) failed!", hCapHandle);
    return ret;
  }
  ret = Capture().AllocateScreenCaptureDevice(handle->iCaptureId);
  if (ret != 0) {
    LVX_TRACE_API(kTraceError, "Allocate CaptureDevice failed!");
    // The handle stays an external one with a device of its own.
    AllocateDevice(*handle);
    return ret;
  }
  // Set only once the screen device exists: the fallback above reads the type and must still find
  // the external one.
  handle->eCaptureType = LVX_V_CAPTURE_SCREEN;
  lvx_engine::CaptureCapability capability;
  capability.maxFPS = static_cast<int32_t>(uiCapFps);
  ret = Capture().SetCaptureParams(handle->iCaptureId, capability);
  if (ret != 0) {
    LVX_TRACE_API(kTraceError, "SetCaptureParams(%d) failed!", ret);
    return ret;
  }
  return scope.Leave(0);
}
