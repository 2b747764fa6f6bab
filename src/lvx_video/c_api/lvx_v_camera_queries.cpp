// The cameras the engine sees, their capabilities and mounting rotation.
#include <string.h>

#include "lvx_v_frame.h"
#include "vie_capture.h"

namespace {

using lvx_engine::Trace;

// Also catches engine errors: a negative count turned unsigned is far above 100.
constexpr uint32_t kMaxCameraCount = 100;
// Both ends of the width and height ranges are accepted: width 90 and 3840 pass, 89 and 3841 are
// refused.
constexpr uint32_t kMinQueryWidth = 90;
constexpr uint32_t kMaxQueryWidth = 3840;
constexpr uint32_t kMinQueryHeight = 90;
constexpr uint32_t kMaxQueryHeight = 2160;

const uint8_t *CameraId(const LVX_V_CAMERA_INFO &camera)
{
  return reinterpret_cast<const uint8_t *>(camera.szCameraID);
}

// Looks at the first character only, so it is valid for an ID that fills its array without a
// terminator.
bool EmptyId(const LVX_V_CAMERA_INFO &camera)
{
  return camera.szCameraID[0] == '\0';
}

// The callers below use this only after their scope reports status 0, and thus with the API mutex
// held; the pointer itself is not checked here.
lvx_engine::ViECapture &Capture()
{
  return *g_stVideoEngineCtx.pViECapture;
}

}  // namespace

// Stores the engine's count and returns 0, or returns the engine's value when the count is out of
// range. The pointer is checked before the scope is built, so a null one yields the parameter
// error even when the engine is not inited.
int LVX_V_Engine_GetCameraCount(uint32_t *puiCount)
{
  if (puiCount == nullptr) {
    LVX_TRACE_API(kTraceError, "puiCount is NULL!");
    return LVX_V_ERR_PARAM;
  }
  LvxApiScope scope(__FUNCTION__, __LINE__);
  if (scope.Status() != 0) {
    return scope.Status();
  }
  Trace::ParamInput(1, "%-37s%p", "puiCount", static_cast<void *>(puiCount));
  const int count = Capture().NumberOfCaptureDevices();
  *puiCount = static_cast<uint32_t>(count);
  // One unsigned comparison covers both ends: a count of -1 becomes 4294967295, exceeds 100 and is
  // returned as -1. *puiCount already holds the converted value by then, so the caller must look
  // at the return value first.
  if (*puiCount > kMaxCameraCount) {
    LVX_TRACE_API(kTraceError, "GetCameraCount failed!,*puiCount:%d", count);
    return count;
  }
  Trace::ParamOutput(1, "%-37s%u", "*puiCount", *puiCount);
  return scope.Leave(0);
}

// Fills the name and ID of the camera at uiIndex. The index is not checked here; the engine's
// result decides whether it exists. The ID obtained this way is the key that the other queries
// take.
int LVX_V_Engine_EnumCamera(uint32_t uiIndex, LVX_V_CAMERA_INFO *pstCamera)
{
  if (pstCamera == nullptr) {
    LVX_TRACE_API(kTraceError, "pstCamera is NULL!");
    return LVX_V_ERR_PARAM;
  }
  LvxApiScope scope(__FUNCTION__, __LINE__);
  if (scope.Status() != 0) {
    return scope.Status();
  }
  Trace::ParamInput(1, "%-37s%u\r\n                %-37s%p", "uiIndex", uiIndex, "pstCamera",
                    static_cast<void *>(pstCamera));
  // Cleared before the engine writes, so the record holds nothing left over from an earlier call,
  // even when the lookup fails.
  memset(pstCamera, 0, sizeof(*pstCamera));
  const int result = Capture().GetCaptureDevice(
      uiIndex, reinterpret_cast<uint8_t *>(pstCamera->szCameraName), LVX_V_CAMERA_NAME_SIZE,
      reinterpret_cast<uint8_t *>(pstCamera->szCameraID), LVX_V_CAMERA_ID_SIZE);
  // This return skips Leave(); the scope's destructor releases the mutex.
  if (result != 0) {
    LVX_TRACE_API(kTraceError, "Get device index(%d) failed!", uiIndex);
    return result;
  }
  // The engine fills the buffers; the caller gets terminated texts either way.
  pstCamera->szCameraName[LVX_V_CAMERA_NAME_SIZE - 1] = '\0';
  pstCamera->szCameraID[LVX_V_CAMERA_ID_SIZE - 1] = '\0';
  Trace::ParamOutput(1, "%-37s%s\r\n                %-37s%s", "szCameraID", pstCamera->szCameraID,
                     "szCameraName", pstCamera->szCameraName);
  return scope.Leave(0);
}

// Asks the engine how many capabilities the camera with this ID has; of the caller's record only
// szCameraID is used.
int LVX_V_Engine_GetCapabilityCount(const LVX_V_CAMERA_INFO *pstCamera, int32_t *piCapabilityCount)
{
  if (pstCamera == nullptr) {
    LVX_TRACE_API(kTraceError, "pstCamera is NULL!");
    return LVX_V_ERR_PARAM;
  }
  if (piCapabilityCount == nullptr) {
    LVX_TRACE_API(kTraceError, "piCapabilityCount is NULL!");
    return LVX_V_ERR_PARAM;
  }
  if (EmptyId(*pstCamera)) {
    LVX_TRACE_API(kTraceError, "input captureID is invalid!");
    return LVX_V_ERR_PARAM;
  }
  LvxApiScope scope(__FUNCTION__, __LINE__);
  if (scope.Status() != 0) {
    return scope.Status();
  }
  // The precision bounds the print to the array size, because the caller's ID may come without a
  // terminator.
  Trace::ParamInput(1, "%-37s%.*s", "szCameraID", LVX_V_CAMERA_ID_SIZE, pstCamera->szCameraID);
  const int count = Capture().NumberOfCapabilities(CameraId(*pstCamera), LVX_V_CAMERA_ID_SIZE);
  // A negative count is the engine's error code: the caller gets it as the result and 0 as the
  // count, so a loop over the count does nothing. A count of 0 is a success.
  if (count < 0) {
    *piCapabilityCount = 0;
    LVX_TRACE_API(kTraceError, "GetCapabilityCount() failed!");
    return count;
  }
  *piCapabilityCount = count;
  Trace::ParamOutput(1, "%-37s%d", "*piCapabilityCount", count);
  return scope.Leave(0);
}

// Translates one engine capability into the caller's record. The output is written only after the
// engine has answered, so it keeps its old content on failure.
int LVX_V_Engine_EnumCapability(const LVX_V_CAMERA_INFO *pstCamera, uint32_t uiIndex,
                                LVX_V_CAMERA_CAPABILITY *pstCaptureCapbility)
{
  if (pstCamera == nullptr) {
    LVX_TRACE_API(kTraceError, "pstCamera is NULL!");
    return LVX_V_ERR_PARAM;
  }
  if (EmptyId(*pstCamera)) {
    LVX_TRACE_API(kTraceError, "input captureID is invalid!");
    return LVX_V_ERR_PARAM;
  }
  if (pstCaptureCapbility == nullptr) {
    LVX_TRACE_API(kTraceError, "pstCaptureCapbility is NULL!");
    return LVX_V_ERR_PARAM;
  }
  LvxApiScope scope(__FUNCTION__, __LINE__);
  if (scope.Status() != 0) {
    return scope.Status();
  }
  Trace::ParamInput(1, "%-37s%.*s\r\n                %-37s%u", "szCameraID", LVX_V_CAMERA_ID_SIZE,
                    pstCamera->szCameraID, "uiIndex", uiIndex);
  lvx_engine::CaptureCapability capability;
  // Whatever code the engine gives, the caller sees "not supported"; the other queries here pass
  // the engine's own code on.
  if (Capture().GetCaptureCapability(CameraId(*pstCamera), LVX_V_CAMERA_ID_SIZE, uiIndex,
                                     capability) != 0) {
    LVX_TRACE_API(kTraceError, "GetCaptureCapability() failed!");
    return LVX_V_ERR_NOT_SUPPORTED;
  }
  pstCaptureCapbility->uiWidth = static_cast<uint32_t>(capability.width);
  pstCaptureCapbility->uiHeight = static_cast<uint32_t>(capability.height);
  pstCaptureCapbility->uiCapFps = static_cast<uint32_t>(capability.maxFPS);
  // Preset because the conversion's result is not looked at: a raw type for which it writes
  // nothing is reported as unknown.
  _LVX_V_IMAGE_FORMAT format = LVX_V_IMAGE_UNKNOWN;
  LVX_Video_RawVideoTypeConversionFrom(capability.rawType, &format);
  pstCaptureCapbility->eFormat = format;
  Trace::ParamOutput(1,
                     "%-37s%u\r\n                %-37s%u\r\n                %-37s%u\r\n        "
                     "        %-37s%d",
                     "uiWidth", pstCaptureCapbility->uiWidth, "uiHeight",
                     pstCaptureCapbility->uiHeight, "uiCapFps", pstCaptureCapbility->uiCapFps,
                     "eFormat", pstCaptureCapbility->eFormat);
  return scope.Leave(0);
}

// Asks for the frame rate of a given picture size on one camera. The size is checked before the
// scope, so an out-of-range request never reaches the engine or waits for the mutex.
int LVX_V_Engine_QueryCameraCapability(const LVX_V_CAMERA_INFO *pstCamera, uint32_t uiWidth,
                                       uint32_t uiHeight, uint32_t *puiFrameRate)
{
  if (pstCamera == nullptr) {
    LVX_TRACE_API(kTraceError, "pstCamera is NULL!");
    return LVX_V_ERR_PARAM;
  }
  if (puiFrameRate == nullptr) {
    LVX_TRACE_API(kTraceError, "puiFrameRate is NULL!");
    return LVX_V_ERR_PARAM;
  }
  if (EmptyId(*pstCamera)) {
    LVX_TRACE_API(kTraceError, "input captureID is invalid!");
    return LVX_V_ERR_PARAM;
  }
  if (uiWidth < kMinQueryWidth || uiWidth > kMaxQueryWidth) {
    LVX_TRACE_API(kTraceError, "uiWidth(%d) is not in range[%d, %d]!", uiWidth, kMinQueryWidth,
                  kMaxQueryWidth);
    return LVX_V_ERR_PARAM;
  }
  if (uiHeight < kMinQueryHeight || uiHeight > kMaxQueryHeight) {
    LVX_TRACE_API(kTraceError, "uiHeight(%d) is not in range[%d, %d]!", uiHeight, kMinQueryHeight,
                  kMaxQueryHeight);
    return LVX_V_ERR_PARAM;
  }
  LvxApiScope scope(__FUNCTION__, __LINE__);
  if (scope.Status() != 0) {
    return scope.Status();
  }
  Trace::ParamInput(1, "%-37s%.*s\r\n                %-37s%u\r\n                %-37s%u",
                    "szCameraID", LVX_V_CAMERA_ID_SIZE, pstCamera->szCameraID, "uiWidth", uiWidth,
                    "uiHeight", uiHeight);
  // The engine writes to a local, so *puiFrameRate stays untouched when the query fails.
  unsigned frameRate = 0;
  const int result = Capture().QueryCameraCapability(CameraId(*pstCamera), LVX_V_CAMERA_ID_SIZE,
                                                     uiWidth, uiHeight, frameRate);
  // Only negative results count as failure; 0 and positive ones go on to store the rate and return
  // 0.
  if (result < 0) {
    LVX_TRACE_API(kTraceError, "QueryCameraCapability failed with:(%d) !", result);
    return result;
  }
  *puiFrameRate = frameRate;
  Trace::ParamOutput(1, "%-37s%u\r\n                %-37s%u\r\n                %-37s%u",
                     "uiCapFrameRate", frameRate, "uiCapWidth", uiWidth, "uiCapHeight", uiHeight);
  return scope.Leave(0);
}

int LVX_V_Engine_GetOrientation(const LVX_V_CAMERA_INFO *pstCamera, int32_t *piOrientation)
{
  if (piOrientation == nullptr) {
    LVX_TRACE_API(kTraceError, "piOrientation is NULL!\n");
    return LVX_V_ERR_PARAM;
  }
  if (pstCamera == nullptr) {
    LVX_TRACE_API(kTraceError, "pstCamera is NULL!\n");
    return LVX_V_ERR_PARAM;
  }
  LvxApiScope scope(__FUNCTION__, __LINE__);
  if (scope.Status() != 0) {
    return scope.Status();
  }
  // The engine fills this local, and the caller receives its numeric enum value; on failure
  // *piOrientation is left as it was.
  lvx_engine::RotateCapturedFrame orientation{};
  const int result = Capture().GetOrientation(CameraId(*pstCamera), orientation);
  if (result != 0) {
    LVX_TRACE_API(kTraceError, " getOrientation fail!");
    return result;
  }
  *piOrientation = static_cast<int32_t>(orientation);
  return result;
}
