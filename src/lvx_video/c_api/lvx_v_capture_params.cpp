// Capture parameters of camera and screen handles: the size and frame-rate
// rules, the check against the camera's capabilities and the rotation.
#include "lvx_v_board.h"
#include "lvx_v_capture_handle.h"
#include "lvx_v_capture_picture_rules.h"
#include "vie_capture.h"

namespace {

// Carries a caller's capture settings into the engine and the handle record, and reads them back
// from that record. SetParams finds the handle and branches on its type: a screen handle passes
// the size and rate check and one device call, while a camera handle must also pass a
// running-capture check and a capability check and then gets a rotation. Both paths end in Store,
// reached after the engine calls of that path have succeeded. GetParams relies on the flag Store
// sets. SetParams may change the caller's own struct on the way.
constexpr long kBoardSdkAbove = 18;
// Handed to both capability calls as the length of the id, in place of a measured string length.
constexpr uint32_t kCameraIdSize = LVX_V_CAMERA_ID_SIZE;

// The maker's own boards cannot give 352 x 288 and take 480 x 360 instead.
void ApplyBoardRule(_LVX_V_CAPTURE_PARAMS &params)
{
  // From level 19 up. The match is exact, so 288 x 352 stays as it is, and the caller finds 480 x
  // 360 in its own struct afterwards.
  if (lvx_capi::AndroidSdkLevel() > kBoardSdkAbove && lvx_capi::IsMakerBoard() &&
      params.uiWidth == 352 && params.uiHeight == 288) {
    params.uiWidth = 480;
    params.uiHeight = 360;
  }
}

// The type is a separate argument because it comes from the handle's record, not from p; the
// caller passes -1 when no record was found.
void TraceSetInput(const void *handle, const _LVX_V_CAPTURE_PARAMS &p, int32_t type)
{
  lvx_engine::Trace::ParamInput(1, "%-37s%p", "hCapHandle", handle);
  lvx_engine::Trace::ParamInput(
      0,
      "%-37s%u\r\n                %-37s%u\r\n                %-37s%d\r\n                "
      "%-37s%u\r\n                %-37s%u\r\n                %-37s%u",
      "eRotationType", p.eRotationType, "uiFrameRate", p.uiFrameRate, "eCaptureType", type,
      "uiWidth", p.uiWidth, "uiHeight", p.uiHeight, "eCaptureSource", p.eCaptureSource);
}

int CheckSizeAndRate(const void *handle, const _LVX_V_CAPTURE_PARAMS &p)
{
  using namespace lvx_capi;
  // The area decides, the single sides only choose the message. 60 x 200 passes with 12000 against
  // the minimum of 8100. 3000 x 3000 gives 9000000, over the maximum of 8294400; its width is
  // within 90 to 3840, so the height is named.
  if (!PictureAreaValid(p.uiWidth, p.uiHeight)) {
    if (p.uiWidth < kPictureMinSide || p.uiWidth > kPictureMaxWidth) {
      LVX_TRACE_API(kTraceError, "Capture channel(%p): input width(%d) is invalid!Range[%d, %d]",
                    handle, p.uiWidth, kPictureMinSide, kPictureMaxWidth);
    } else {
      LVX_TRACE_API(kTraceError, "Capture channel(%p): input height(%d) is invalid!Range[%d, %d]",
                    handle, p.uiHeight, kPictureMinSide, kPictureMaxHeight);
    }
    return LVX_V_ERR_PARAM;
  }
  if (p.uiFrameRate < kCaptureMinFps || p.uiFrameRate > kCaptureMaxFps) {
    LVX_TRACE_API(kTraceError, "Capture channel(%p): input fps(%d) is invalid!Range[%d, %d]",
                  handle, p.uiFrameRate, kCaptureMinFps, kCaptureMaxFps);
    return LVX_V_ERR_PARAM;
  }
  return 0;
}

// Tries the size upright and turned. A 1280 x 720 capability covers 720 x 1280, but not 1000 x
// 1000, because its 720 is too short either way.
bool Covers(const lvx_engine::CaptureCapability &c, uint32_t width, uint32_t height)
{
  const uint32_t w = static_cast<uint32_t>(c.width);
  const uint32_t h = static_cast<uint32_t>(c.height);
  return (w >= width && h >= height) || (w >= height && h >= width);
}

// 0 when one of the camera's capabilities has the size in either orientation
// or is at least as large; 0xF0000001 when none is; 0xF0000004 when one
// cannot be read.
int VideoCapture_CheckCapability(const STRU_CAPTURE_HANDLE &handle, uint32_t width, uint32_t height)
{
  const uint8_t *id = reinterpret_cast<const uint8_t *>(handle.stCameraInfo.szCameraID);
  const int count = Capture().NumberOfCapabilities(id, kCameraIdSize);
  // A count of 0 or less skips the loop and ends in the parameter error below. The first entry
  // that fits ends the search, so a later entry that cannot be read does no harm.
  for (int i = 0; i < count; ++i) {
    lvx_engine::CaptureCapability c;
    if (Capture().GetCaptureCapability(id, kCameraIdSize, static_cast<uint32_t>(i), c) != 0) {
      LVX_TRACE_API(kTraceError, "GetCaptureCapability() failed!");
      return LVX_V_ERR_NOT_SUPPORTED;
    }
    const uint32_t w = static_cast<uint32_t>(c.width);
    const uint32_t h = static_cast<uint32_t>(c.height);
    if ((w == width && h == height) || (w == height && h == width)) {
      LVX_TRACE(kTraceInfo, 0, " VideoCapture_CheckCapability RET_SUCCESS!");
      return 0;
    }
    // Same result as an exact match; only the trace line differs.
    if (Covers(c, width, height)) {
      LVX_TRACE(kTraceInfo, 0,
                " Capabality isn't stardard capability,it would switch to the best "
                "match capability in the base!");
      return 0;
    }
  }
  LVX_TRACE_API(kTraceError,
                "CaptureCapability [width(%d), height(%d)] is invalid,Larger than the biggest "
                "supported capability!  ",
                width, height);
  return LVX_V_ERR_PARAM;
}

// Run after CheckSizeAndRate on both paths. That keeps the casts in range: with an area from 8100
// to 8294400 neither side can be 0 or exceed 8294400, and the rate is 1 to 60.
int SetDeviceParams(STRU_CAPTURE_HANDLE &handle, const _LVX_V_CAPTURE_PARAMS &p, int32_t source)
{
  lvx_engine::CaptureCapability capability;
  capability.width = static_cast<int32_t>(p.uiWidth);
  capability.height = static_cast<int32_t>(p.uiHeight);
  capability.maxFPS = static_cast<int32_t>(p.uiFrameRate);
  capability.captureSource = source;
  const int ret = Capture().SetCaptureParams(handle.iCaptureId, capability);
  if (ret != 0) {
    LVX_TRACE_API(kTraceError, "Capture handle(%p) SetParams failed!!",
                  static_cast<void *>(&handle));
  }
  return ret;
}

// bParamsSet is what GetParams and the start of a camera handle test, so it must not be set before
// the engine has taken the values.
void Store(STRU_CAPTURE_HANDLE &handle, const _LVX_V_CAPTURE_PARAMS &p)
{
  handle.stCapParams = p;
  handle.bParamsSet = 1;
}

// Screen handles have no capability list to match and no rotation to set here; the capture source
// sent is 0, whatever p holds.
int SetScreenParams(STRU_CAPTURE_HANDLE &handle, const _LVX_V_CAPTURE_PARAMS &p)
{
  int ret = CheckSizeAndRate(&handle, p);
  if (ret == 0) {
    ret = SetDeviceParams(handle, p, 0);
  }
  if (ret == 0) {
    Store(handle, p);
  }
  return ret;
}

// Rotation and capture source are left out on purpose of the comparison's use: they may still
// change while the camera runs.
bool SameFormat(const _LVX_V_CAPTURE_PARAMS &a, const _LVX_V_CAPTURE_PARAMS &b)
{
  return a.uiWidth == b.uiWidth && a.uiHeight == b.uiHeight && a.uiFrameRate == b.uiFrameRate;
}

// Degrees other than the four right angles become 0 instead of an error; 45, for example, gives 0
// and a configuration line. p itself is not altered.
uint32_t AppliedRotation(uint32_t rotation)
{
  if (rotation == 0 || rotation == 90 || rotation == 180 || rotation == 270) {
    return rotation;
  }
  lvx_engine::Trace::ParamConfig(1, "%-37s%u", "pstCapParams->eRotationType", 0u);
  return 0;
}

int SetCameraParams(STRU_CAPTURE_HANDLE &handle, _LVX_V_CAPTURE_PARAMS &p)
{
  const _LVX_V_CAPTURE_PARAMS &now = handle.stCapParams;
  if (handle.bStarted != 0 && !SameFormat(now, p)) {
    LVX_TRACE_API(kTraceError,
                  "hCapHandle(%p) has started already!,w:%d,h:%d,fr:%d.set w:%d,h:%d,fr:%d",
                  static_cast<void *>(&handle), now.uiWidth, now.uiHeight, now.uiFrameRate,
                  p.uiWidth, p.uiHeight, p.uiFrameRate);
    return LVX_V_ERR_ALREADY_STARTED;
  }
  // Written back into the caller's struct: 1 stays, another value such as 7 becomes 0, and that is
  // what gets stored.
  if (p.eCaptureSource != 1) {
    p.eCaptureSource = 0;
  }
  int ret = VideoCapture_CheckCapability(handle, p.uiWidth, p.uiHeight);
  if (ret == 0) {
    ret = CheckSizeAndRate(&handle, p);
  }
  if (ret == 0) {
    ret = SetDeviceParams(handle, p, static_cast<int32_t>(p.eCaptureSource));
  }
  if (ret != 0) {
    return ret;
  }
  const uint32_t rotation = AppliedRotation(p.eRotationType);
  ret = Capture().SetRotateCapturedFrames(handle.iCaptureId,
                                          static_cast<lvx_engine::RotateCapturedFrame>(rotation));
  if (ret != 0) {
    LVX_TRACE_API(kTraceError, "Capture handle(%p) SetRotateCapturedFrames failed!!",
                  static_cast<void *>(&handle));
    return ret;
  }
  // Reached only when both the size and the rotation calls returned 0, so an earlier stored set
  // survives a refusal.
  Store(handle, p);
  return 0;
}

}  // namespace

extern "C" int LVX_V_Capture_SetParams(LVX_V_HANDLE hCapHandle, _LVX_V_CAPTURE_PARAMS *pstCapParams)
{
  // The entry line comes before the record is looked at.
  LvxMirror::Cap(hCapHandle).WriteEnter(__FUNCTION__, __LINE__);
  if (pstCapParams == nullptr) {
    LVX_TRACE_API(kTraceError, "pstCapParams is NULL, hCapHandle(%p)", hCapHandle);
    return LVX_V_ERR_PARAM;
  }
  ApplyBoardRule(*pstCapParams);
  // The entry line is already written above, hence kEnterNone.
  LvxApiScope scope(__FUNCTION__, __LINE__,
                    LvxMirror(LvxMirror::kEnterNone, LvxMirror::kLeaveResult));
  if (scope.Status() != 0) {
    return scope.Status();
  }
  const int found = FindCapbDeletedInVideoEngine(hCapHandle);
  if (found != 0) {
    // No record may be read here, so the type is traced as -1.
    TraceSetInput(hCapHandle, *pstCapParams, -1);
    return found;
  }
  STRU_CAPTURE_HANDLE &handle = *static_cast<STRU_CAPTURE_HANDLE *>(hCapHandle);
  TraceSetInput(hCapHandle, *pstCapParams, handle.eCaptureType);
  int ret = 0;
  switch (handle.eCaptureType) {
    case LVX_V_CAPTURE_SCREEN:
      ret = SetScreenParams(handle, *pstCapParams);
      break;
    case LVX_V_CAPTURE_CAMERA:
      ret = SetCameraParams(handle, *pstCapParams);
      break;
    default:
      LVX_TRACE_API(kTraceError, "eCaptureType (%d) is not support!, hCapHandle(%p)",
                    handle.eCaptureType, hCapHandle);
      ret = LVX_V_ERR_HANDLE;
      break;
  }
  return ret != 0 ? ret : scope.Leave(0);
}

extern "C" int LVX_V_Capture_GetParams(LVX_V_HANDLE hCapHandle, _LVX_V_CAPTURE_PARAMS *pstCapParams)
{
  if (pstCapParams == nullptr) {
    LVX_TRACE_API(kTraceError, "pstCapParams is NULL, hCapHandle(%p)", hCapHandle);
    return LVX_V_ERR_PARAM;
  }
  LvxApiScope scope(__FUNCTION__, __LINE__);
  if (scope.Status() != 0) {
    return scope.Status();
  }
  lvx_engine::Trace::ParamInput(1, "%-37s%p", "hCapHandle", hCapHandle);
  const int found = FindCapbDeletedInVideoEngine(hCapHandle);
  if (found != 0) {
    return found;
  }
  const STRU_CAPTURE_HANDLE &handle = *static_cast<STRU_CAPTURE_HANDLE *>(hCapHandle);
  // A record that never went through Store holds nothing to report, so the caller's struct is left
  // untouched.
  if (handle.bParamsSet == 0) {
    LVX_TRACE_API(kTraceError, "LVX_V_Capture_SetParams first");
    return LVX_V_ERR_PREREQUISITE;
  }
  *pstCapParams = handle.stCapParams;
  const _LVX_V_CAPTURE_PARAMS &p = *pstCapParams;
  lvx_engine::Trace::ParamOutput(
      1,
      "%-37s%u\r\n                %-37s%u\r\n                %-37s%u\r\n                "
      "%-37s%u\r\n                %-37s%u",
      "pstCapParams->eRotationType", p.eRotationType, "pstCapParams->uiFrameRate", p.uiFrameRate,
      "pstCapParams->uiWidth", p.uiWidth, "pstCapParams->uiHeight", p.uiHeight,
      "pstCapParams->eCaptureSource", p.eCaptureSource);
  return scope.Leave(0);
}
