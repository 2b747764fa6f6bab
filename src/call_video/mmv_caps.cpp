// The codecs the library offers and what the engine's camera list says of one
// camera: no state of its own, every answer goes into the caller's record.
#include "mmv_caps.h"

#include <string.h>

#include "checked_string.h"
#include "include/mmv_api.h"
#include "mmv_log.h"
#include "mmv_state.h"

namespace mmv {
namespace {

// Both MMVGetCodecsCount and the range check in MMVGetCodecCaps use this value. A caller looping
// over it asks for ID 0, which is described, and ID 1, which ends in MMV_ERR_FAILED, so such a
// loop has to go on past a failed ID.
constexpr uint32_t kCodecsCount = 2;
constexpr uint32_t kH264PayloadType = 106;

// The 256 steps of the reflected CRC-32, one per byte value.
struct CrcTable {
  uint32_t step[256];
  // The array is value-initialised because a constexpr constructor had to initialise every member
  // before C++20. Being constexpr, it lets the table be built at compile time, with no start-up
  // order to mind.
  constexpr CrcTable() : step()
  {
    for (uint32_t n = 0; n < 256; ++n) {
      uint32_t c = n;
      for (int k = 0; k < 8; ++k) {
        // A set low bit means the polynomial is mixed in after the shift. For n = 1 the first
        // round gives 0 ^ 0xEDB88320, and seven more rounds turn that into 0x77073096, the value
        // asserted below.
        c = (c & 1u) != 0 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      }
      step[n] = c;
    }
  }
};
constexpr CrcTable kCrcTable;
// A changed polynomial, shift direction or round count stops the build here instead of silently
// giving cameras other device IDs.
static_assert(kCrcTable.step[1] == 0x77073096u, "the standard table");
static_assert(kCrcTable.step[255] == 0x2D02EF8Du, "the standard table");

// The engine's camera at that index; its result.
int EnumCamera(uint32_t uiIndex, LVX_V_CAMERA_INFO *pstCamera)
{
  // Cleared first, so fields the engine leaves alone read as zeros and empty strings rather than
  // stack contents.
  memset(pstCamera, 0, sizeof(*pstCamera));
  return LVX_V_Engine_EnumCamera(uiIndex, pstCamera);
}

}  // namespace

// Works through the ID byte by byte with kCrcTable. For "123456789" the usual CRC-32 is
// 0xCBF43926; without the final inversion the register is 0x340BC6D9, and since bit 31 is clear
// that is also the device ID. Changing the preset, the missing inversion or the mask would change
// the IDs callers get for the same camera.
uint32_t MMVGetDeviceIDFromName(char (&acCameraId)[LVX_V_CAMERA_ID_SIZE])
{
  // Written into the caller's array: it guarantees that the loop below meets a terminator inside
  // the array, even when the ID fills it completely.
  acCameraId[LVX_V_CAMERA_ID_SIZE - 1] = '\0';
  if (acCameraId[0] == '\0') {
    MMV_LOGI("MMVGetDeviceIDFromName", "GetDeviceIDFromName, DeviceName=NULL");
    return 0;
  }
  uint32_t crc = 0xFFFFFFFFu;
  for (const char *p = acCameraId; *p != '\0'; ++p) {
    // The register's low byte, mixed with the character, picks the table step; the other 24 bits
    // move down by eight.
    crc = kCrcTable.step[(crc ^ static_cast<unsigned char>(*p)) & 0xFFu] ^ (crc >> 8);
  }
  // Without bit 31 the ID stays non-negative when read as a signed 32-bit value: a register of
  // 0x80000005 gives 5.
  const uint32_t uiDeviceId = crc & 0x7FFFFFFFu;
  // A non-empty ID can in principle end at 0, which a caller cannot tell from an empty one. It is
  // only logged, and 0 is still returned.
  if (uiDeviceId == 0) {
    MMV_LOGI("MMVGetDeviceIDFromName", "GetDeviceIDFromName, iDeviceID = 0");
  }
  return uiDeviceId;
}

}  // namespace mmv

extern "C" uint32_t MMVGetCodecsCount(uint32_t *puiCodecsCount)
{
  if (puiCodecsCount == nullptr) {
    MMV_LOGE("MMVGetCodecsCount", "puiCodecsCount is null!");
    return MMV_ERR_NULL_PARAM;
  }
  *puiCodecsCount = mmv::kCodecsCount;
  return MMV_OK;
}

extern "C" uint32_t MMVGetCodecCaps(uint32_t uiCodecID, MMV_CODEC_CAPS *pstCodecCaps)
{
  if (pstCodecCaps == nullptr) {
    MMV_LOGE("MMVGetCodecCaps", "pstCodecCaps is null!");
    return MMV_ERR_NULL_PARAM;
  }
  // An ID out of range gets the same code as a null record, so the result alone does not tell the
  // two apart. ID 2 stops here, ID 1 at the next check.
  if (uiCodecID >= mmv::kCodecsCount) {
    MMV_LOGE("MMVGetCodecCaps", "uiCodecID is invalid!");
    return MMV_ERR_NULL_PARAM;
  }
  if (uiCodecID != 0) {
    MMV_LOGE("MMVGetCodecCaps", "uiCodecID is not found!");
    return MMV_ERR_FAILED;
  }
  // A failed copy does not end the call: payload type and encoder flag are still delivered with
  // MMV_OK.
  if (strcpy_s(pstCodecCaps->acCodecName, sizeof(pstCodecCaps->acCodecName), "H264") != TRL_OK) {
    MMV_LOGE("MMVGetCodecCaps", "strcpy_s fail!");
  }
  pstCodecCaps->uiPayloadType = mmv::kH264PayloadType;
  pstCodecCaps->usHardEncoder = g_bH264HwEncoder.load();
  MMV_LOGI("MMVGetCodecCaps", "pt:%d, name:%s, hd-encoder:%u, hd-decoder:%u",
           static_cast<int>(pstCodecCaps->uiPayloadType), pstCodecCaps->acCodecName,
           static_cast<unsigned>(pstCodecCaps->usHardEncoder),
           static_cast<unsigned>(pstCodecCaps->usHardDecoder));
  return MMV_OK;
}

// Reports success with a count of 0 without asking the engine. The camera queries below do not
// consult this count; they pass the caller's index straight to the engine.
extern "C" uint32_t MMVGetCaptureCount(uint32_t *puiCaptureCount)
{
  if (puiCaptureCount == nullptr) {
    MMV_LOGE("MMVGetCaptureCount", "err>input error");
    return MMV_ERR_NULL_PARAM;
  }
  *puiCaptureCount = 0;
  return MMV_OK;
}

// The record is both input and output: uiIndex selects the camera, then name, ID and capability
// count are filled in that order. A camera the engine cannot enumerate leaves the record as it
// was.
extern "C" uint32_t MMVGetCaptureCapsCount(MMV_CAPTURE_INFO *pstCaptureInfo)
{
  static const char *const pszFunc = "MMVGetCaptureCapsCount";
  MMV_LOGI(pszFunc, "MMVGetCaptureCapsCount(%p)", static_cast<void *>(pstCaptureInfo));
  if (pstCaptureInfo == nullptr) {
    MMV_LOGE(pszFunc, "pstCaptureInfo is null!");
    return MMV_ERR_NULL_PARAM;
  }
  LVX_V_CAMERA_INFO stCamera;
  int ret = mmv::EnumCamera(pstCaptureInfo->uiIndex, &stCamera);
  if (ret != 0) {
    MMV_LOGE(pszFunc, "err>LVX_V_Engine_EnumCamera:ret(%d)", ret);
    return MMV_ERR_FAILED;
  }
  MMV_LOGI(pszFunc, "LVX_V_Engine_EnumCamera ok");
  // Each copy goes on whatever the other gave.
  if (strcpy_s(pstCaptureInfo->acName, sizeof(pstCaptureInfo->acName), stCamera.szCameraName) !=
      TRL_OK) {
    MMV_LOGE(pszFunc, "strcpy_s fail!");
  }
  if (strcpy_s(pstCaptureInfo->acCaptureId, sizeof(pstCaptureInfo->acCaptureId),
               stCamera.szCameraID) != TRL_OK) {
    MMV_LOGE(pszFunc, "strcpy_s fail!");
  }
  int32_t iCount = 0;
  ret = LVX_V_Engine_GetCapabilityCount(&stCamera, &iCount);
  // Sorting out zero and negative counts here keeps the conversion to unsigned below from turning
  // -1 into 4294967295.
  if (ret != 0 || iCount <= 0) {
    MMV_LOGE(pszFunc, "err>LVX_V_Engine_GetCapabilityCount:ret(%d), count:%d", ret,
             static_cast<int>(iCount));
    // Still a success, because name and ID are already in the record. uiCapsCount is not written
    // on this path and keeps what the caller had in it, so preset it to 0.
    return MMV_OK;
  }
  MMV_LOGI(pszFunc, "LVX_V_Engine_GetCapabilityCount ret:%d, count:%u", ret,
           static_cast<unsigned>(iCount));
  uint32_t uiCount = static_cast<uint32_t>(iCount);
  // Capabilities beyond the limit are left out of the count, not treated as an error.
  if (uiCount > MMV_MAX_CAPTURE_CAPS) {
    MMV_LOGE(pszFunc, "err>camera caps num change:%d to %d", static_cast<int>(uiCount),
             MMV_MAX_CAPTURE_CAPS);
    uiCount = MMV_MAX_CAPTURE_CAPS;
  }
  pstCaptureInfo->uiCapsCount = uiCount;
  MMV_LOGI(pszFunc, "MMVGetCaptureCapsCount(%d, %s, %d)", static_cast<int>(pstCaptureInfo->uiIndex),
           pstCaptureInfo->acName, static_cast<int>(uiCount));
  MMV_LOGD(pszFunc, "RETURN");
  return MMV_OK;
}

extern "C" uint32_t MMVEnumCaptureCaps(uint32_t uiCameraIndex, uint32_t uiCapsIndex,
                                       MMV_CAPTURE_CAPS *pstCaps)
{
  static const char *const pszFunc = "MMVEnumCaptureCaps";
  // The only query here that requires an initialised library; the others answer without that
  // check.
  if (g_bMmvInited.load() == 0) {
    MMV_LOGE(pszFunc, "mmv is uninit!");
    return MMV_ERR_UNINIT;
  }
  if (pstCaps == nullptr) {
    MMV_LOGE(pszFunc, "pstCaps is null!");
    return MMV_ERR_NULL_PARAM;
  }
  MMV_LOGI(pszFunc, "MMVEnumCaptureCaps(camera:%u, capability:%u)", uiCameraIndex, uiCapsIndex);
  LVX_V_CAMERA_INFO stCamera;
  int ret = mmv::EnumCamera(uiCameraIndex, &stCamera);
  if (ret != 0) {
    MMV_LOGE(pszFunc, "err>LVX_V_Engine_EnumCamera:ret(%d)", ret);
    return MMV_ERR_FAILED;
  }
  // A capability the engine does not fill reaches the caller as 0 x 0 at 0 fps.
  LVX_V_CAMERA_CAPABILITY stCapability;
  memset(&stCapability, 0, sizeof(stCapability));
  // The index goes to the engine unchecked. A failure is logged only, and the cleared record is
  // then delivered with MMV_OK, so callers should test for a zero size.
  ret = LVX_V_Engine_EnumCapability(&stCamera, uiCapsIndex, &stCapability);
  if (ret != 0) {
    MMV_LOGE(pszFunc, "err>LVX_V_Engine_EnumCapability:ret(%d)", ret);
  }
  pstCaps->uiWidth = stCapability.uiWidth;
  pstCaps->uiHeight = stCapability.uiHeight;
  pstCaps->uiFrameRate = stCapability.uiCapFps;
  MMV_LOGI(pszFunc, "LVX_V_Engine_EnumCapability:%ux%u@%ufps, type:%u, index: %d, %dx%d@%d",
           stCapability.uiWidth, stCapability.uiHeight, stCapability.uiCapFps,
           static_cast<unsigned>(stCapability.eFormat), static_cast<int>(uiCapsIndex),
           static_cast<int>(pstCaps->uiWidth), static_cast<int>(pstCaps->uiHeight),
           static_cast<int>(pstCaps->uiFrameRate));
  return MMV_OK;
}

extern "C" uint32_t MMVGetCaptureCaps(uint32_t uiIndex, MMV_DEVICE_CAPS *pstDeviceCaps)
{
  static const char *const pszFunc = "MMVGetCaptureCaps";
  if (pstDeviceCaps == nullptr) {
    MMV_LOGE(pszFunc, "pstDeviceCaps is null!");
    return MMV_ERR_NULL_PARAM;
  }
  // Emptied before the engine is asked, so a failed call leaves an empty name. Device ID and
  // orientation are not touched in that case.
  pstDeviceCaps->acName[0] = '\0';
  LVX_V_CAMERA_INFO stCamera;
  const int ret = mmv::EnumCamera(uiIndex, &stCamera);
  if (ret != 0) {
    MMV_LOGE(pszFunc, "LVX_V_Engine_EnumCamera fail! ret(%d)", ret);
    return MMV_ERR_FAILED;
  }
  if (strcpy_s(pstDeviceCaps->acName, sizeof(pstDeviceCaps->acName), stCamera.szCameraName) !=
      TRL_OK) {
    MMV_LOGE(pszFunc, "strcpy_s fail!");
  }
  pstDeviceCaps->uiDeviceId = mmv::MMVGetDeviceIDFromName(stCamera.szCameraID);
  // The value reported when the engine fails without writing an orientation; that failure does not
  // fail the call.
  int32_t iOrientation = 0;
  const int orientRet = LVX_V_Engine_GetOrientation(&stCamera, &iOrientation);
  if (orientRet != 0) {
    MMV_LOGE(pszFunc, "err>LVX_V_Engine_GetOrientation:ret(%d)", orientRet);
  } else {
    MMV_LOGI(pszFunc, "LVX_V_Engine_GetOrientation:%d", static_cast<int>(iOrientation));
  }
  pstDeviceCaps->uiOrientation = static_cast<uint32_t>(iOrientation);
  MMV_LOGI(pszFunc, "index(%u)name(%s)ID(%u)", uiIndex, pstDeviceCaps->acName,
           pstDeviceCaps->uiDeviceId);
  return MMV_OK;
}
