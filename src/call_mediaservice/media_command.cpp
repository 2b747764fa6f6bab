// The command objects and how the second video's capabilities reach a block.
#define MEDIA_LOG_SOURCE "ParserImpl"
#include "media_command.h"

#include <string.h>

#include "checked_string.h"
#include "media_global.h"

namespace {

// Bits of m_uiDeviceKind. The ID and file bits replace each other, but the capture function is
// matched as the whole value, so a source kind of 0x11 does not take the capture function path.
constexpr uint32_t kDeviceCaptureFunc = 0x10;
constexpr uint32_t kDeviceId = 0x1;
constexpr uint32_t kDeviceFile = 0x4;

// Bits of m_uiParamMask as TakeRender tests them: a mask of 0x5 copies the window and the mirror
// type and leaves the target's display type, rotation and start image as they were.
constexpr uint32_t kRenderWindow = 0x1;
constexpr uint32_t kRenderDisplay = 0x2;
constexpr uint32_t kRenderMirror = 0x4;
constexpr uint32_t kRenderRotation = 0x8;
constexpr uint32_t kRenderImage = 0x10;

// Which member changes a render logs.
constexpr uint32_t kLogDisplay = 0x1;
constexpr uint32_t kLogMirror = 0x2;
constexpr uint32_t kLogRotation = 0x4;

// Copies what the source's mask selects; the mask itself always.
void TakeRender(const CMediaVideoRender &stSrc, CMediaVideoRender *pDest, bool bRemote,
                uint32_t uiLogs)
{
  const uint32_t uiMask = stSrc.m_uiParamMask;
  // Assigned, not merged. With 0x3 in the block and 0x4 in the source the block ends at 0x4: its
  // window and display type keep their values, but their bits are gone.
  pDest->m_uiParamMask = uiMask;
  if ((uiMask & kRenderWindow) != 0) {
    pDest->m_ulWindowHandle = stSrc.m_ulWindowHandle;
  }
  if ((uiMask & kRenderDisplay) != 0) {
    pDest->m_uiDisplayType = stSrc.m_uiDisplayType;
    if ((uiLogs & kLogDisplay) != 0 && bRemote) {
      MEDIA_LOGI("remote display:%u", pDest->m_uiDisplayType);
    } else if ((uiLogs & kLogDisplay) != 0) {
      MEDIA_LOGI("local display:%u", pDest->m_uiDisplayType);
    }
  }
  if ((uiMask & kRenderMirror) != 0) {
    pDest->m_uiMirrorType = stSrc.m_uiMirrorType;
    if ((uiLogs & kLogMirror) != 0 && bRemote) {
      MEDIA_LOGI("remote mirror:%u", pDest->m_uiMirrorType);
    } else if ((uiLogs & kLogMirror) != 0) {
      MEDIA_LOGI("local mirror:%u", pDest->m_uiMirrorType);
    }
  }
  if ((uiMask & kRenderRotation) != 0) {
    pDest->m_uiRotation = stSrc.m_uiRotation;
    if ((uiLogs & kLogRotation) != 0 && bRemote) {
      MEDIA_LOGI("remote rotate:%u", pDest->m_uiRotation);
    } else if ((uiLogs & kLogRotation) != 0) {
      MEDIA_LOGI("local rotate:%u", pDest->m_uiRotation);
    }
  }
  if ((uiMask & kRenderImage) != 0) {
    // With the bit set an empty name is copied too, which clears the target's start image.
    pDest->m_strStartImage = stSrc.m_strStartImage;
  }
}

// The application's capture function as the device.
void TakeCaptureFunc(const CMediaVideoDevice &stSrc, CMediaVideoDevice *pDest)
{
  // The whole kind is overwritten, so earlier ID and file bits go; m_strFileName stays in the
  // target.
  pDest->m_uiDeviceKind = kDeviceCaptureFunc;
  pDest->m_ulDeviceValue = stSrc.m_ulDeviceValue;
  pDest->m_uiNoCap = stSrc.m_uiNoCap;
}

// An empty name changes nothing, so the target keeps the device it had. Otherwise only the ID bit
// gives way to the file bit: kind 0x1 becomes 0x4, and m_ulDeviceValue stays.
void TakeFileName(const std::string &strFileName, CMediaVideoDevice *pDest)
{
  if (!strFileName.empty()) {
    pDest->m_strFileName = strFileName;
    pDest->m_uiDeviceKind = (pDest->m_uiDeviceKind & ~kDeviceId) | kDeviceFile;
  }
}

// Copied without a test: a source that leaves these two unset also resets them in the target.
void TakeDeviceExtra(const CMediaVideoDevice &stSrc, CMediaVideoDevice *pDest)
{
  pDest->m_pAirMouseSend = stSrc.m_pAirMouseSend;
  pDest->m_pAirFrameMoveState = stSrc.m_pAirFrameMoveState;
}

// A capture device selected by its ID: the kind says so, the file name goes.
void TakeDeviceId(const CMediaVideoDevice &stSrc, CMediaVideoDevice *pDest)
{
  pDest->m_uiDeviceKind = (pDest->m_uiDeviceKind & ~kDeviceFile) | kDeviceId;
  pDest->m_ulDeviceValue = stSrc.m_ulDeviceValue;
  pDest->m_uiNoCap = stSrc.m_uiNoCap;
  TakeDeviceExtra(stSrc, pDest);
  pDest->m_strFileName.clear();
}

// Byte offsets into m_aucOsd, whose first four bytes hold the enable value. The text runs from 24
// up to the switch at 56, which gives it 32 bytes.
constexpr uint32_t kOsdSwitchAt = 56;
constexpr uint32_t kOsdTextAt = 24;
constexpr uint32_t kRotationTaken = 0x20;

}  // namespace

uint32_t CSetDataCaps::Parse(void *)
{
  return 0;
}

CSetDataCaps *CSetDataCaps::GetResult()
{
  return this;
}

// The block is changed in place and *ppTarget itself is only read. The members must be filled
// before the call, because Parse ignores its argument and fills nothing.
uint32_t CSetDataCaps::SetParams(CMediaVideoParams **ppTarget)
{
  if (ppTarget == nullptr || *ppTarget == nullptr) {
    MEDIA_LOGE("video param is null");
    return 0xFFFFFFFFu;
  }
  CMediaVideoParams *pTarget = *ppTarget;
  const CMediaVideoDevice &stDevice = m_stCaps.m_stDevice;
  // The device value may be the capture function: its low half is what the line shows.
  MEDIA_LOGD("device flag:%x, device id:%u", stDevice.m_uiDeviceKind,
             static_cast<unsigned>(stDevice.m_ulDeviceValue));

  CMediaVideoDevice &stTarget = pTarget->m_stDevice;
  if (stDevice.m_uiDeviceKind == kDeviceCaptureFunc) {
    TakeCaptureFunc(stDevice, &stTarget);
  } else {
    TakeFileName(m_strFileName, &stTarget);
  }
  // Only a callback that is set replaces the target's, so a null one here leaves the earlier
  // callback in force.
  if (stDevice.m_pfnResolution != nullptr) {
    stTarget.m_pfnResolution = stDevice.m_pfnResolution;
  }
  if (stDevice.m_pfnAirAuxSend != nullptr) {
    stTarget.m_pfnAirAuxSend = stDevice.m_pfnAirAuxSend;
  }
  TakeDeviceExtra(stDevice, &stTarget);

  // The rotation is still copied when the mask selects it; only its log line is left out here.
  TakeRender(m_stCaps.m_stLocalRender, &pTarget->m_stLocalRender, false, kLogMirror);
  TakeRender(m_stCaps.m_stRemoteRender, &pTarget->m_stRemoteRender, true, kLogDisplay | kLogMirror);
  return 0;
}

uint32_t CSetVideoCaps::Parse(void *)
{
  return 0;
}

CSetVideoCaps *CSetVideoCaps::GetResult()
{
  return this;
}

uint32_t CSetVideoCaps::SetParams(CMediaVideoParams **ppTarget, uint32_t bConfigDeviceOnly)
{
  if (ppTarget == nullptr || *ppTarget == nullptr) {
    MEDIA_LOGE("video param is null");
    return 0xFFFFFFFFu;
  }
  CMediaVideoParams *pTarget = *ppTarget;
  const CMediaVideoDevice &stDevice = m_stCaps.m_stDevice;
  CMediaVideoDevice &stTarget = pTarget->m_stDevice;
  // Kept for the log lines, which print the new and the old rotation even when flag 0x20 is clear
  // and the old one stays in the block.
  const uint32_t uiOldRotation = stTarget.m_uiDeviceSetting;
  const bool bTakeRotation = (m_uiDeviceFlags & kRotationTaken) != 0;

  // This path selects by ID without looking at the kind or at m_uiDeviceID, and returns before the
  // renders, the SSRC pairs and the OSD, which keep their values in the block.
  if (bConfigDeviceOnly != 0) {
    TakeDeviceId(stDevice, &stTarget);
    stTarget.m_uiUniDeviceID = m_uiUniDeviceID;
    // clang-format off
    MEDIA_LOGI("bConfigDeviceOnly Set Use DeviceID: %u, m_uiUniDeviceID:%u, Set LargeView Capture Rotation,new:%u, old:%u",
        static_cast<unsigned>(stDevice.m_ulDeviceValue), m_uiUniDeviceID,
        stDevice.m_uiDeviceSetting, uiOldRotation);
    // clang-format on
    if (bTakeRotation) {
      stTarget.m_uiDeviceSetting = stDevice.m_uiDeviceSetting;
    }
    return 0;
  }

  // The order decides: a capture function wins even when m_uiDeviceID is set, and the file name
  // counts only when there is neither.
  if (stDevice.m_uiDeviceKind == kDeviceCaptureFunc) {
    TakeCaptureFunc(stDevice, &stTarget);
    TakeDeviceExtra(stDevice, &stTarget);
  } else if (m_uiDeviceID == 0xFFFFFFFFu) {
    TakeFileName(m_strFileName, &stTarget);
  } else {
    TakeDeviceId(stDevice, &stTarget);
    stTarget.m_uiUniDeviceID = m_uiUniDeviceID;
    MEDIA_LOGI("Set Use DeviceID: %u, m_uiUniDeviceID:%u",
               static_cast<unsigned>(stDevice.m_ulDeviceValue), m_uiUniDeviceID);
    MEDIA_LOGI("Set LargeView Capture Rotation,new:%u, old:%u", stDevice.m_uiDeviceSetting,
               uiOldRotation);
    if (bTakeRotation) {
      stTarget.m_uiDeviceSetting = stDevice.m_uiDeviceSetting;
    }
  }

  const uint32_t uiAllLogs = kLogDisplay | kLogMirror | kLogRotation;
  TakeRender(m_stCaps.m_stLocalRender, &pTarget->m_stLocalRender, false, uiAllLogs);
  TakeRender(m_stCaps.m_stRemoteRender, &pTarget->m_stRemoteRender, true, uiAllLogs);

  for (uint32_t i = 0; i < 7; i++) {
    const uint32_t *puiPair = m_stCaps.m_auiRenderSsrc[i];  // (render, SSRC)
    // A render of 0 marks an unused entry: the target keeps its old pair at that index. Entries
    // are not moved up, so a pair at index 2 lands at index 2 even when 0 and 1 are unused.
    if (puiPair[0] != 0) {
      pTarget->m_auiRenderSsrc[i][0] = puiPair[0];
      pTarget->m_auiRenderSsrc[i][1] = puiPair[1];
      MEDIA_LOGI("(ssrc:%u, render:%u,index:%u)", puiPair[1], puiPair[0], i);
    }
  }

  uint32_t uiOsdSwitch = 0;
  // m_aucOsd is raw bytes, so the value is read with memcpy rather than through a cast pointer. A
  // switch of 0 leaves the block's OSD untouched; otherwise the whole record is copied, even with
  // an enable value of 0.
  memcpy(&uiOsdSwitch, m_stCaps.m_aucOsd + kOsdSwitchAt, sizeof(uiOsdSwitch));
  if (uiOsdSwitch != 0) {
    if (memcpy_s(pTarget->m_aucOsd, sizeof(pTarget->m_aucOsd), m_stCaps.m_aucOsd,
                 sizeof(m_stCaps.m_aucOsd)) != 0) {
      MEDIA_LOGE("mem cpy fail!");
    }
    // The text ends at the switch at the latest.
    char acText[kOsdSwitchAt - kOsdTextAt + 1] = {};
    // The buffer has 56 - 24 + 1 = 33 bytes and 32 are copied, so the last one stays 0 and ends
    // the string for %s even when the text fills its field.
    memcpy(acText, m_stCaps.m_aucOsd + kOsdTextAt, sizeof(acText) - 1);
    uint32_t uiEnable = 0;
    memcpy(&uiEnable, m_stCaps.m_aucOsd, sizeof(uiEnable));
    MEDIA_LOGI("set OSD param, acOsdString:%s, bEnable:%u", acText, uiEnable);
  }
  return 0;
}

uint32_t CStartVideoPreview::Parse(void *)
{
  return 0;
}

CStartVideoPreview *CStartVideoPreview::GetResult()
{
  return this;
}

uint32_t CStartVideoPreview::SetParams(CMediaVideoParams **ppTarget)
{
  if (ppTarget == nullptr || *ppTarget == nullptr) {
    MEDIA_LOGI("video param is null");
    return 0xFFFFFFFFu;
  }
  CMediaVideoParams *pTarget = *ppTarget;
  const CMediaVideoDevice &stDevice = m_stCaps.m_stDevice;
  CMediaVideoDevice &stTarget = pTarget->m_stDevice;
  // Same order as in CSetVideoCaps, but m_lDeviceID starts at 0, so a command whose ID was never
  // set selects by ID; the file name needs a negative value.
  if (stDevice.m_uiDeviceKind == kDeviceCaptureFunc) {
    TakeCaptureFunc(stDevice, &stTarget);
    TakeDeviceExtra(stDevice, &stTarget);
  } else if (m_lDeviceID < 0) {
    TakeFileName(m_strFileName, &stTarget);
  } else {
    TakeDeviceId(stDevice, &stTarget);
    // Taken without a flag, unlike in CSetVideoCaps::SetParams, where 0x20 must be set.
    stTarget.m_uiDeviceSetting = stDevice.m_uiDeviceSetting;
    MEDIA_LOGI("Set Use DeviceID: %u, Orient:%u", static_cast<unsigned>(stDevice.m_ulDeviceValue),
               stDevice.m_uiDeviceSetting);
  }

  const CMediaVideoRender &stLocal = m_stCaps.m_stLocalRender;
  CMediaVideoRender &stTargetLocal = pTarget->m_stLocalRender;
  // The window handle decides for the whole group: without one the target's render stays, with one
  // all these members are copied whatever the mask selects.
  if (stLocal.m_ulWindowHandle != 0) {
    stTargetLocal.m_uiParamMask = stLocal.m_uiParamMask;
    stTargetLocal.m_ulWindowHandle = stLocal.m_ulWindowHandle;
    stTargetLocal.m_stRect = stLocal.m_stRect;
    stTargetLocal.m_stSourceRect = stLocal.m_stSourceRect;
    stTargetLocal.m_uiDisplayType = stLocal.m_uiDisplayType;
    stTargetLocal.m_uiMirrorType = stLocal.m_uiMirrorType;
    stTargetLocal.m_uiRotation = stLocal.m_uiRotation;
  }
  // Outside the window test, so the start image is replaced even without a window, and an empty
  // one clears it.
  stTargetLocal.m_strStartImage = stLocal.m_strStartImage;

  // The preview loops back to the local address.
  CMediaVideoTrans &stTrans = pTarget->m_stTrans;
  // The local address and port must already be in the block, since they are read once here; the
  // previous remote ones are overwritten.
  stTrans.m_stRemoteAddr.m_strAddr = stTrans.m_stLocalAddr.m_strAddr;
  stTrans.m_stRemoteAddr.m_usRtpPort = stTrans.m_stLocalAddr.m_usRtpPort;
  return 0;
}
