// The command objects and how the second video's capabilities reach a block.
#define MEDIA_LOG_SOURCE "ParserImpl"
#include "media_command.h"

#include "media_global.h"

namespace {

constexpr uint32_t kDeviceCaptureFunc = 0x10;
constexpr uint32_t kDeviceId = 0x1;
constexpr uint32_t kDeviceFile = 0x4;

constexpr uint32_t kRenderWindow = 0x1;
constexpr uint32_t kRenderDisplay = 0x2;
constexpr uint32_t kRenderMirror = 0x4;
constexpr uint32_t kRenderRotation = 0x8;
constexpr uint32_t kRenderImage = 0x10;

// Copies what the source's mask selects; the mask itself always. The two log texts
// name the members this render logs ("local" logs only the mirror).
void TakeRender(const CMediaVideoRender &stSrc, CMediaVideoRender *pDest, bool bRemote)
{
  const uint32_t uiMask = stSrc.m_uiParamMask;
  pDest->m_uiParamMask = uiMask;
  if ((uiMask & kRenderWindow) != 0) {
    pDest->m_ulWindowHandle = stSrc.m_ulWindowHandle;
  }
  if ((uiMask & kRenderDisplay) != 0) {
    pDest->m_uiDisplayType = stSrc.m_uiDisplayType;
    if (bRemote) {
      MEDIA_LOGI("remote display:%u", pDest->m_uiDisplayType);
    }
  }
  if ((uiMask & kRenderMirror) != 0) {
    pDest->m_uiMirrorType = stSrc.m_uiMirrorType;
    if (bRemote) {
      MEDIA_LOGI("remote mirror:%u", pDest->m_uiMirrorType);
    } else {
      MEDIA_LOGI("local mirror:%u", pDest->m_uiMirrorType);
    }
  }
  if ((uiMask & kRenderRotation) != 0) {
    pDest->m_uiRotation = stSrc.m_uiRotation;
  }
  if ((uiMask & kRenderImage) != 0) {
    pDest->m_strStartImage = stSrc.m_strStartImage;
  }
}

}  // namespace

uint32_t CSetDataCaps::Parse(void *)
{
  return 0;
}

CSetDataCaps *CSetDataCaps::GetResult()
{
  return this;
}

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
    stTarget.m_uiDeviceKind = kDeviceCaptureFunc;
    stTarget.m_ulDeviceValue = stDevice.m_ulDeviceValue;
    stTarget.m_uiNoCap = stDevice.m_uiNoCap;
  } else if (!m_strFileName.empty()) {
    stTarget.m_strFileName = m_strFileName;
    stTarget.m_uiDeviceKind = (stTarget.m_uiDeviceKind & ~kDeviceId) | kDeviceFile;
  }
  if (stDevice.m_pfnResolution != nullptr) {
    stTarget.m_pfnResolution = stDevice.m_pfnResolution;
  }
  if (stDevice.m_pfnAirAuxSend != nullptr) {
    stTarget.m_pfnAirAuxSend = stDevice.m_pfnAirAuxSend;
  }
  stTarget.m_pAirMouseSend = stDevice.m_pAirMouseSend;
  stTarget.m_pAirFrameMoveState = stDevice.m_pAirFrameMoveState;

  TakeRender(m_stCaps.m_stLocalRender, &pTarget->m_stLocalRender, false);
  TakeRender(m_stCaps.m_stRemoteRender, &pTarget->m_stRemoteRender, true);
  return 0;
}
