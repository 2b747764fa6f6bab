// The capture steps of a video call instance: the engine capture handle is
// created, sized, connected to the encoder channel and deleted here. Every
// handle is an external device fed with the application's pictures.
#include <string.h>

#include <algorithm>

#include "checked_string.h"

#include "mmv_bitmap_source.h"
#include "mmv_capture.h"
#include "mmv_encoder.h"
#include "mmv_events.h"
#include "mmv_log.h"
#include "mmv_start_stop.h"
#include "mmv_state.h"
#include "mmv_threads.h"

namespace mmv {

// One record shared by all instances: opening a second camera overwrites the first. pstOwner tells
// whose camera is held, so that closing some other instance leaves it alone.
MmvCaptureName g_stCaptureName = {};

namespace {

// Bits of the same layout in several masks: ulOpenSwitch holds what is wanted open, ulOpenedStatus
// what is open, and ulStartSwitch and StartedStatus do the same for starting. Open and close
// compare the wanted bit with the actual one.
constexpr uint64_t kCaptureBit = 0x01;
constexpr uint64_t kEncoderBit = 0x04;
constexpr uint32_t kCaptureChrInterval = 33;
constexpr uint32_t kLocalRenderFrameRate = 15;

// Goes through uintptr_t so that the pointer widens to 64 bits without sign extension on a 32-bit
// platform.
uint64_t UserId(MMV_INSTANCE *pstMmv)
{
  return static_cast<uint64_t>(reinterpret_cast<uintptr_t>(pstMmv));
}

// Another instance's camera stays remembered.
void ClearCaptureNameOf(const MMV_INSTANCE *pstMmv)
{
  if (g_stCaptureName.pstOwner == pstMmv) {
    memset(&g_stCaptureName, 0, sizeof(g_stCaptureName));
  }
}

// Looks up the instance's camera and remembers its name and ID for it. Captures of another type
// return without touching the remembered camera.
void EnumerateCamera(MMV_INSTANCE &mmv)
{
  LVX_V_CAMERA_INFO camera;
  (void)memset_s(&camera, sizeof(camera), 0, sizeof(camera));
  if (mmv.enCaptureType != MMV_CAPTURE_TYPE_CAMERA) {
    return;
  }
  MMV_LOGI("OpenCapture", "LVX_V_Engine_EnumCamera:uiCaptureId(%d)",
           static_cast<int>(mmv.uiCaptureId));
  const int ret = LVX_V_Engine_EnumCamera(mmv.uiCaptureId, &camera);
  MMV_LOGI("OpenCapture", "LVX_V_Engine_EnumCamera:ret(%d)", ret);
  if (ret != 0) {
    MMV_LOGE("OpenCapture", "err>capture change:from %d to %d", static_cast<int>(mmv.enCaptureType),
             1);
    // A camera the engine cannot enumerate does not fail the open. The type is changed for good on
    // this instance, and OpenCapture's later steps decide by the new type.
    mmv.enCaptureType = MMV_CAPTURE_TYPE_DEFAULT;
    return;
  }
  (void)memcpy_s(g_stCaptureName.stCamera.szCameraName, LVX_V_CAMERA_NAME_SIZE, camera.szCameraName,
                 LVX_V_CAMERA_NAME_SIZE);
  (void)memcpy_s(g_stCaptureName.stCamera.szCameraID, LVX_V_CAMERA_ID_SIZE, camera.szCameraID,
                 LVX_V_CAMERA_ID_SIZE);
  // The arrays were copied at full length, so a name that fills its array would arrive without a
  // terminator, and the %s logs below would read past it.
  g_stCaptureName.stCamera.szCameraName[LVX_V_CAMERA_NAME_SIZE - 1] = '\0';
  g_stCaptureName.stCamera.szCameraID[LVX_V_CAMERA_ID_SIZE - 1] = '\0';
  g_stCaptureName.pstOwner = &mmv;
  MMV_LOGI("OpenCapture", "stCaptureName:%s, ID:%s", g_stCaptureName.stCamera.szCameraName,
           g_stCaptureName.stCamera.szCameraID);
  MMV_LOGI("OpenCapture", "stCaptureName.szCameraName: %s", g_stCaptureName.stCamera.szCameraName);
  MMV_LOGI("OpenCapture", "stCaptureName.szCameraID: %s", g_stCaptureName.stCamera.szCameraID);
}

// Creates the engine handle and publishes it through SetCaptureOf. False leaves the handle null
// and the opened bit clear, so a later OpenCapture tries again from the start.
bool CreateCapture(MMV_INSTANCE *pstMmv)
{
  MMV_INSTANCE &mmv = *pstMmv;
  MMV_LOGI("OpenCapture", "LVX_V_Capture_Create:");
  LVX_V_HANDLE hCapture = nullptr;
  const int ret = LVX_V_Capture_Create(&hCapture, nullptr, 0);
  // The instance's threads read the handle while it changes.
  SetCaptureOf(pstMmv, ret == 0 ? hCapture : nullptr);
  if (ret != 0) {
    if (EventCallbackOf(&mmv) != nullptr) {
      RaiseEvent(pstMmv, MMV_ERROR_START_SEND_ERROR, nullptr, 0);
    }
    MMV_LOGE("OpenCapture", "err>LVX_V_Capture_Create:ret(%d)", ret);
    return false;
  }
  MMV_LOGI("OpenCapture", "LVX_V_Capture_Create ok! pstMmv->hCapture:%p", mmv.hCapture);
  if (mmv.iEncCodNo == 4) {
    MMV_LOGI("OpenCapture", "g_bSupportH264HdEncoder \xA3\xBA %d",
             static_cast<int>(g_bH264HwEncoder));
    (void)LVX_V_Capture_SetWindowsDesktopGdi(mmv.hCapture, mmv.uiEncFrameRate);
  }
  // Only a data capture starts the bitmap store, and CloseCapture stops it under the same type
  // test, so the type has to stay the same between the two. The result can be ignored because
  // MDSetBitmap and MDGetData start the store themselves when it is not running.
  if (mmv.enCaptureType == MMV_CAPTURE_TYPE_DATA) {
    (void)MDInit();
  }
  // Set last, so the bit stands only for a capture whose handle was created.
  mmv.ulOpenedStatus |= kCaptureBit;
  return true;
}

// Takes the larger of source and encoder on each axis separately: a 640x1080 source with a
// 1280x720 encoder gives 1280x1080, a shape neither of them has. pResolutionFunc wins over
// fnGetData; with neither, the source counts as 0 x 0 and the encoder size is used.
void SizeFromSource(MMV_INSTANCE &mmv)
{
  int64_t width = 0;
  int64_t height = 0;
  if (mmv.pResolutionFunc != nullptr) {
    mmv.pResolutionFunc(&width, &height);
  } else if (mmv.fnGetData != nullptr) {
    // The null buffer makes this a size query. Both values start at 0 because the getter may
    // return without writing them, as MDGetData does when its lock is not to be had.
    uint64_t dataWidth = 0;
    uint64_t dataHeight = 0;
    (void)mmv.fnGetData(nullptr, &dataWidth, &dataHeight);
    width = static_cast<int64_t>(dataWidth);
    height = static_cast<int64_t>(dataHeight);
  }
  // Compared as signed 64-bit values.
  const int64_t w = std::max(width, static_cast<int64_t>(mmv.uiEncWidth));
  const int64_t h = std::max(height, static_cast<int64_t>(mmv.uiEncHeight));
  mmv.uiCaptureWidth = static_cast<uint32_t>(w);
  mmv.uiCaptureHeight = static_cast<uint32_t>(h);
  mmv.uiCaptureFrameRate = mmv.uiEncFrameRate;
  MMV_LOGI("OpenCapture", "data size:%d x %d, rate %d", static_cast<int>(mmv.uiCaptureWidth),
           static_cast<int>(mmv.uiCaptureHeight), static_cast<int>(mmv.uiCaptureFrameRate));
}

}  // namespace

// Closes only when the capture is open and no longer wanted, so the caller clears the capture bit
// in ulOpenSwitch first. Engine failures on the way are logged and the teardown goes on; 0 is
// returned for a null instance only, so 1 does not prove that each step succeeded.
uint32_t CloseCapture(MMV_INSTANCE *pstMmv)
{
  if (pstMmv == nullptr) {
    MMV_LOGE("CloseCapture", "err>pstMmv is null");
    return 0;
  }
  MMV_INSTANCE &mmv = *pstMmv;
  MMV_LOGI("CloseCapture", "%s", CaptureTypeText(mmv.enCaptureType));
  const bool opened = (mmv.ulOpenedStatus & kCaptureBit) != 0;
  const bool wanted = (mmv.ulOpenSwitch & kCaptureBit) != 0;
  if (!opened) {
    MMV_LOGI("CloseCapture", "%s", wanted ? "Closed, not Closing" : "Closed, Closing");
    return 1;
  }
  if (wanted) {
    MMV_LOGI("CloseCapture", "not Closed, not Closing");
    return 1;
  }
  MMV_LOGI("CloseCapture", "not Closed, Closing");

  // Registering a null callback takes the frame hook off. It comes first because it needs the
  // handle, which is deleted further down.
  const int hookRet =
      LVX_V_DFX_SetHookCallback(mmv.hCapture, UserId(pstMmv), LVX_V_HOOK_CAPTURE_OUTPUT, nullptr);
  if (hookRet != 0) {
    MMV_LOGE("DeRegisterLocalFrameCallback", "Return : %d", hookRet);
  } else {
    MMV_LOGI("DeRegisterLocalFrameCallback", "%p OK", static_cast<void *>(pstMmv));
  }
  // Only the capture bit is cleared; start requests for the instance's other parts stay. This
  // happens before StopCapture gets the instance.
  mmv.ulStartSwitch &= ~kCaptureBit;
  const uint32_t stopped = StopCapture(pstMmv);
  if (stopped != 1) {
    MMV_LOGE("CloseCapture", "err>StopCapture:ret(%d)", static_cast<int>(stopped));
  }
  // Comes after StopCapture. It frees the stored picture but keeps the store's lock, and a picture
  // handed over later starts the store again.
  if (mmv.enCaptureType == MMV_CAPTURE_TYPE_DATA) {
    (void)MDUninit();
  }
  // Needs both handles and must run before the delete below, while the capture handle still
  // exists. An instance without an encoder channel skips it.
  if (mmv.hCapture != nullptr && mmv.hEncChannel != nullptr) {
    MMV_LOGI("CloseCapture",
             "LVX_V_Capture_Disconnect pstMmv->hCapture:(%p), pstMmv->hEncChannel:(%p)",
             mmv.hCapture, mmv.hEncChannel);
    const int ret = LVX_V_Capture_Disconnect(mmv.hCapture, mmv.hEncChannel);
    if (ret != 0) {
      MMV_LOGE("CloseCapture", "err>LVX_V_Capture_Disconnect(capture,encoder):ret(%d)", ret);
    }
    MMV_LOGI("CloseCapture", "LVX_V_Capture_Disconnect succ!");
    mmv.bCaptureConnected = 0;
  }
  if (mmv.hCapture != nullptr) {
    MMV_LOGI("EngineCaptureClose",
             "LVX_V_Capture_Delete &pstMmv->hCapture:(%p), pstMmv->hCapture:(%p)",
             static_cast<void *>(&mmv.hCapture), mmv.hCapture);
    const int ret = LVX_V_Capture_Delete(mmv.hCapture);
    if (ret != 0) {
      MMV_LOGE("EngineCaptureClose", "err>LVX_V_Capture_Delete:ret(%d)", ret);
    } else {
      MMV_LOGI("EngineCaptureClose", "LVX_V_Capture_Delete (%p) ok", mmv.hCapture);
      // Reached only after a successful delete: the handle is cleared for the instance's threads,
      // and the remembered camera goes too if this instance owns it.
      SetCaptureOf(pstMmv, nullptr);
      ClearCaptureNameOf(pstMmv);
    }
  }
  mmv.ulOpenedStatus &= ~kCaptureBit;
  return 1;
}

// Creates the capture when it is wanted and not yet open, then sizes and connects it. An open
// capture skips creation but goes through the rest again, so a repeated call brings it to the
// current encoder or source size. Returns 0 for a null instance or a failed creation, otherwise 1.
uint32_t OpenCapture(MMV_INSTANCE *pstMmv)
{
  if (pstMmv == nullptr) {
    MMV_LOGE("OpenCapture", "err>pstMmv is null");
    return 0;
  }
  MMV_INSTANCE &mmv = *pstMmv;
  MMV_LOGI("OpenCapture", "%s", CaptureTypeText(mmv.enCaptureType));
  const bool opened = (mmv.ulOpenedStatus & kCaptureBit) != 0;
  const bool wanted = (mmv.ulOpenSwitch & kCaptureBit) != 0;
  if (opened) {
    MMV_LOGI("OpenCapture", "%s", wanted ? "Opened, Opening" : "Opened, not Opening");
  } else if (!wanted) {
    MMV_LOGI("OpenCapture", "not Opened, not Opening");
    return 1;
  } else {
    MMV_LOGI("OpenCapture", "not Opened, Opening");
    // Has to precede CreateCapture and the switch below, since it may change the capture type both
    // of them test.
    EnumerateCamera(mmv);
    if (!CreateCapture(pstMmv)) {
      return 0;
    }
  }

  switch (mmv.enCaptureType) {
    case MMV_CAPTURE_TYPE_DATA:
    case MMV_CAPTURE_TYPE_AIRAUX:
      SizeFromSource(mmv);
      break;
    // No size is chosen here; the fields keep their earlier values.
    case MMV_CAPTURE_TYPE_EMPTY:
      break;
    default:
      // Follows the encoder whenever its channel is wanted, open or not. With 1280x720 at 30 fps
      // wanted the capture takes exactly that; without an encoder, a 320x240 local window gives
      // 320x240 at 15 fps.
      if ((mmv.ulOpenSwitch & kEncoderBit) != 0) {
        mmv.uiCaptureWidth = mmv.uiEncWidth;
        mmv.uiCaptureHeight = mmv.uiEncHeight;
        mmv.uiCaptureFrameRate = mmv.uiEncFrameRate;
        MMV_LOGI("OpenCapture", "capture is using ENCODER size:%dx%d %dfps",
                 static_cast<int>(mmv.uiCaptureWidth), static_cast<int>(mmv.uiCaptureHeight),
                 static_cast<int>(mmv.uiCaptureFrameRate));
      } else {
        mmv.uiCaptureWidth = static_cast<uint32_t>(mmv.stLclRenderRect.lWidth);
        mmv.uiCaptureHeight = static_cast<uint32_t>(mmv.stLclRenderRect.lHeight);
        mmv.uiCaptureFrameRate = kLocalRenderFrameRate;
        MMV_LOGI("OpenCapture", "capture is using LCLRENDER size:%dx%d",
                 static_cast<int>(mmv.uiCaptureWidth), static_cast<int>(mmv.uiCaptureHeight));
      }
      break;
  }
  // Other types get their size in the instance fields only; nothing is sent to the engine here. A
  // refusal is logged and the open still counts as done.
  if (mmv.enCaptureType == MMV_CAPTURE_TYPE_CAMERA) {
    const uint32_t ret = CaptureSetParams(pstMmv);
    if (ret != 0) {
      MMV_LOGE("OpenCapture", "err>CaptureSetParams:ret(%d)", static_cast<int>(ret));
    }
  }
  ConnectCaptureToEncoder(mmv);
  return 1;
}

// Sends the instance's capture size and rate to the engine, stopping and restarting a running
// capture when it has to grow. Returns 4 for a null instance, 1 when the stop or restart fails,
// and 0 otherwise, even if the engine refused the parameters.
uint32_t CaptureSetParams(MMV_INSTANCE *pstMmv)
{
  if (pstMmv == nullptr) {
    MMV_LOGE("CaptureSetParams", "pstMmv is null!");
    return 4;
  }
  MMV_INSTANCE &mmv = *pstMmv;
  _LVX_V_CAPTURE_PARAMS wanted = {};
  wanted.uiWidth = mmv.uiCaptureWidth;
  wanted.uiHeight = mmv.uiCaptureHeight;
  wanted.uiFrameRate = mmv.uiCaptureFrameRate;
  wanted.eRotationType = 0;
  wanted.eCaptureSource = 0;

  // Zeroed because the query's result is ignored: if nothing is filled in, the current size counts
  // as 0x0 at 0 fps, and a started capture with any non-zero wish is restarted.
  _LVX_V_CAPTURE_PARAMS current = {};
  (void)LVX_V_Capture_GetParams(mmv.hCapture, &current);
  MMV_LOGI("CaptureSetParams", "old resolution is %ux%u@%ufps", current.uiWidth, current.uiHeight,
           current.uiFrameRate);

  bool restart = false;
  // One larger value is enough. From 1280x720 at 30 fps, a change to 640x480 at 60 fps restarts
  // because of the rate, while 640x480 at 15 fps is applied to the running capture.
  if ((StartedStatus(pstMmv) & kCaptureBit) != 0 &&
      (wanted.uiWidth > current.uiWidth || wanted.uiHeight > current.uiHeight ||
       wanted.uiFrameRate > current.uiFrameRate)) {
    MMV_LOGI("CaptureSetParams", "resolution change bigger! need restart");
    MMV_LOGI("CaptureSetParams", "LVX_V_Capture_Stop:");
    const int ret = LVX_V_Capture_Stop(mmv.hCapture);
    if (ret != 0) {
      MMV_LOGE("CaptureSetParams", "err>LVX_V_Capture_Stop:%d", ret);
      // Leaves before anything is set, so the engine keeps its old parameters.
      return 1;
    }
    MMV_LOGI("CaptureSetParams", "LVX_V_Capture_Stop ok");
    restart = true;
  }
  MMV_LOGI("CaptureSetParams", "Capture Rotation choose %d, Rotation:%d, iRet:%d",
           static_cast<int>(mmv.uiRotation), 0, 0);
  MMV_LOGI("CaptureSetParams", "Capture Param is %ux%u @%ufps, CaptureSource %d", wanted.uiWidth,
           wanted.uiHeight, wanted.uiFrameRate, static_cast<int>(wanted.eCaptureSource));
  // A failure must not return here: a capture stopped above would then stay stopped. The same
  // holds for the call after it.
  const int setRet = LVX_V_Capture_SetParams(mmv.hCapture, &wanted);
  if (setRet != 0) {
    MMV_LOGE("CaptureSetParams", "err>LVX_V_Capture_SetParams:%d", setRet);
  } else {
    MMV_LOGI("CaptureSetParams", "LVX_V_Capture_SetParams ok");
  }
  const _LVX_V_CAP_CHR_PARAMS chr = {kCaptureChrInterval};
  const int chrRet = LVX_V_Capture_SetChrParams(mmv.hCapture, &chr);
  if (chrRet != 0) {
    MMV_LOGE("CaptureSetParams", "err>LVX_V_Capture_SetChrParams:%d", chrRet);
  }
  // True only when this call did the stopping, so a capture that was not running is not started by
  // a mere change of size.
  if (restart) {
    MMV_LOGI("CaptureSetParams", "LVX_V_Capture_Start:");
    const int ret = LVX_V_Capture_Start(mmv.hCapture);
    if (ret != 0) {
      MMV_LOGE("CaptureSetParams", "err>LVX_V_Capture_Start:%d", ret);
      return 1;
    }
    MMV_LOGI("CaptureSetParams", "LVX_V_Capture_Start ok");
  }
  return 0;
}

}  // namespace mmv
