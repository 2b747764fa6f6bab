// The service object's session-level operations: sessions made and deleted, channel
// operations routed to their session, the second video's capabilities, controls and
// settings routed to the session's handles and the matching CVideo.
#define MEDIA_LOG_SOURCE "MediaServiceImpl"
#include <string.h>

#include <new>

#include "media_command.h"
#include "media_config.h"
#include "media_global.h"
#include "media_service.h"
#include "media_session.h"
#include "media_video.h"
#include "media_video_params.h"

namespace {

// Failure result of the operations that return a status. Lookups that return an ID or a stored
// value use 0 instead, and SetMainVideoLinkedInfo uses 1.
constexpr uint32_t kFail = 0xFFFFFFFFu;
constexpr uint32_t kDeviceCaptureFunc = 0x10;
// Every component bit set. It has the same bits as kFail but serves as a mask: GetDataStartSwitch
// ANDs with the stored switch, so this value filters nothing out.
constexpr uint32_t kComponentAll = 0xFFFFFFFFu;
// The command's render bits (as CSetDataCaps fills them).
constexpr uint32_t kRenderWindow = 0x1;
constexpr uint32_t kRenderDisplay = 0x2;
constexpr uint32_t kRenderMirror = 0x4;

// The session's main or second instance for a CVideo operation: false after the logged
// failure (ERROR, or INFO where the operation logs so).
bool SessionHandle(CMediaService *pService, uint32_t uiSsd, bool bData, CVideo *pVideo, bool bInfo,
                   MMV_HANDLE *phHandle)
{
  // With no session the caller's handle is left as it was, so callers start it at nullptr and use
  // it after a true result.
  CMediaSession *pSession = pService->GetSessionById(uiSsd);
  if (pSession == nullptr) {
    if (bInfo) {
      MEDIA_LOGI("The Session is not founded\n");
    } else {
      MEDIA_LOGE("The Session is not founded\n");
    }
    return false;
  }
  *phHandle = bData ? pSession->GetDataHandle() : pSession->GetVideoHandle();
  // The handle is stored before this test, so it can be written even though false is returned. A
  // true result promises both a non-null handle and a non-null pVideo, which is why callers
  // dereference pVideo without a test of their own.
  if (*phHandle == nullptr || pVideo == nullptr) {
    if (bInfo) {
      MEDIA_LOGI("pHandle(%p) or pVideo(%p) is null.", *phHandle, static_cast<void *>(pVideo));
    } else {
      MEDIA_LOGE("pHandle(%p) or pVideo(%p) is null.", *phHandle, static_cast<void *>(pVideo));
    }
    return false;
  }
  return true;
}

}  // namespace

// Copies six settings from the service configuration into one of the service's own blocks and
// leaves the block's other fields alone. It is run again before such a block is handed out or
// read, so a configuration changed by MediaServiceConfig takes effect then. Sessions hold their
// own copies and don't follow later changes.
void CMediaService::ApplyConfigToBlock(CMediaVideoParams *pBlock, bool bData)
{
  // A missing block or configuration is passed over silently, so callers may call first and test
  // the block afterwards, as GetVideoIndex does.
  if (pBlock == nullptr || m_pConfig == nullptr) {
    return;
  }
  const CMediaServiceConfig &stCfg = *m_pConfig;
  pBlock->m_usFirstPort = bData ? stCfg.m_usDataPortMin : stCfg.m_usVideoPortMin;
  pBlock->m_usLastPort = bData ? stCfg.m_usDataPortMax : stCfg.m_usVideoPortMax;
  // The field is 16 bits and signed, so just the low 16 bits of the setting are kept: 46 stays 46,
  // while values above 32767 don't keep their meaning.
  pBlock->m_stTrans.m_sQos = static_cast<int16_t>(bData ? stCfg.m_uiDataQos : stCfg.m_uiVideoQos);
  pBlock->m_stDecoder.m_uiRateSettingB = bData ? stCfg.m_uiDataWordF : stCfg.m_uiVideoWordF;
  pBlock->m_stTrans.m_uiMtu = bData ? stCfg.m_uiDataMtu : stCfg.m_uiVideoMtu;
  pBlock->m_stTrans.m_uiRtcpKeyFrame = bData ? stCfg.m_uiDataWordI : stCfg.m_uiVideoWordI;
}

// Makes a session and fills it from the configuration. The return value is a status, 0 for
// success, and the ID goes out through puiSsd. This is the reverse of CreatSession, whose return
// value is the ID and where 0 means failure.
uint32_t CMediaService::CreateSession(uint32_t uiCallId, uint32_t uiCallPro,
                                      uint32_t bRtpRedirection, uint32_t *puiSsd)
{
  if (m_pSessionManager == nullptr) {
    MEDIA_LOGE("The m_pSessionManager is not founded\n");
    return kFail;
  }
  const uint32_t uiSsd = m_pSessionManager->CreatSession();
  // Written before the check below, so on failure the caller sees ID 0, which names no session. A
  // null puiSsd is allowed.
  if (puiSsd != nullptr) {
    *puiSsd = uiSsd;
  }
  // ID 0 is caught here so that GetSessionById isn't asked for it and doesn't log a second error.
  CMediaSession *pSession = uiSsd == 0 ? nullptr : m_pSessionManager->GetSessionById(uiSsd);
  if (pSession == nullptr) {
    MEDIA_LOGE("create mediasession fail \n");
    return kFail;
  }
  pSession->m_uiCallId = uiCallId;
  pSession->m_uiCallProtocol = uiCallPro;
  pSession->m_uiRtpRedirect = bRtpRedirection;
  // The service's block is refreshed first and then copied into the session, so the order matters:
  // SetVideoParams takes a copy, and settings applied afterwards would not reach it. With main
  // video disabled the session keeps the default block from its constructor.
  if (m_pConfig != nullptr && m_pConfig->m_bMainVideo != 0 && m_pVideoParams != nullptr) {
    ApplyConfigToBlock(m_pVideoParams, false);
    pSession->SetVideoParams(m_pVideoParams);
  }
  // The same steps for the second video, decided by its own switch, so a session can be given one
  // block, both or neither.
  if (m_pConfig != nullptr && m_pConfig->m_bSecondVideo != 0 && m_pDataParams != nullptr) {
    ApplyConfigToBlock(m_pDataParams, true);
    pSession->SetDataParams(m_pDataParams);
  }
  return 0;
}

// The manager deletes the session object, so a pointer got earlier from GetSessionById must not be
// used after this. An unknown ID is logged there and changes nothing.
void CMediaService::DeleteSession(uint32_t uiSsd)
{
  if (m_pSessionManager == nullptr) {
    MEDIA_LOGE("The m_pSessionManager is not founded\n");
    return;
  }
  m_pSessionManager->DeleteSession(uiSsd);
}

// Stores the function and the user pointer that CMediaSession::CallCallback later passes back. A
// null function switches the events off, since CallCallback then returns 0 without calling.
void CMediaService::SetCallback(uint32_t uiSsd, MediaSessionEventFn pfnCallback, void *pUserData)
{
  CMediaSession *pSession = GetSessionById(uiSsd);
  if (pSession == nullptr) {
    MEDIA_LOGI("The Session is not founded\n");
    return;
  }
  MEDIA_LOGI("SetCallback:fn(%p), instance(%p)", reinterpret_cast<void *>(pfnCallback), pUserData);
  pSession->m_pfnEventCallback = pfnCallback;
  pSession->m_pUserData = pUserData;
}

uint32_t CMediaService::SendKeyFrame(uint32_t uiSsd, uint32_t uiStreamType)
{
  // Stream 2 picks the second video and any other value the main one. The same flag selects both
  // the CVideo and the session handle, so the two can't be mixed up.
  const bool bSecond = uiStreamType == 2;
  CVideo *pVideo = bSecond ? m_pData : m_pVideo;
  MMV_HANDLE hHandle = nullptr;
  if (!SessionHandle(this, uiSsd, bSecond, pVideo, false, &hHandle)) {
    return kFail;
  }
  return pVideo->SendKeyFrame(hHandle);
}

uint32_t CMediaService::RecvTmmbr(uint32_t uiSsd, uint32_t uiStreamType, uint32_t uiValue)
{
  // Numbered unlike SendKeyFrame: here stream 1 is the second video.
  const bool bSecond = uiStreamType == 1;
  // A value of 2, which SendKeyFrame takes as the second video, lands on the main video here, so a
  // stream number can't be passed from one method to the other unchanged.
  CVideo *pVideo = bSecond ? m_pData : m_pVideo;
  MMV_HANDLE hHandle = nullptr;
  if (!SessionHandle(this, uiSsd, bSecond, pVideo, false, &hHandle)) {
    return kFail;
  }
  return pVideo->RecvTmmbr(hHandle, uiValue);
}

// Returns the session's stored value, not a status. A result of 0 can mean a stored 0, an unknown
// session or no session manager; the log tells them apart.
uint32_t CMediaService::GetEnableData(uint32_t uiSsd)
{
  MEDIA_TRACE();
  if (m_pSessionManager == nullptr) {
    MEDIA_LOGE(" m_pSessionManager is NULL! ");
    return 0;
  }
  CMediaSession *pSession = m_pSessionManager->GetSessionById(uiSsd);
  if (pSession == nullptr) {
    MEDIA_LOGE("The Session is not founded\n");
    return 0;
  }
  return pSession->m_uiEnableData;
}

uint32_t CMediaService::ReleaseRTPIndex(uint32_t uiSsd)
{
  MEDIA_TRACE();
  if (GetSessionById(uiSsd) == nullptr) {
    MEDIA_LOGE("ssd invalid \n");
    return kFail;
  }
  return 0;
}

uint32_t CMediaService::IsEmpty()
{
  // Without a manager there can be no sessions, so that case counts as empty.
  return m_pSessionManager == nullptr ? 1 : m_pSessionManager->IsEmpty();
}

uint32_t CMediaService::SetMouseHiddenState(uint32_t uiSsd, uint32_t uiState)
{
  // The second video's instance, through the main CVideo that owns the operation.
  MMV_HANDLE hHandle = nullptr;
  // Failures here are logged at INFO level. The library's own result is dropped below, so a return
  // of 0 says that the session, its handle and the CVideo were found, not that the state was
  // accepted.
  if (!SessionHandle(this, uiSsd, true, m_pVideo, true, &hHandle)) {
    return kFail;
  }
  (void)m_pVideo->SetMouseHiddenState(hHandle, uiState);
  return 0;
}

uint32_t CMediaService::SetAirAuxMTU(uint32_t uiSsd, uint32_t uiMtu)
{
  MMV_HANDLE hHandle = nullptr;
  if (!SessionHandle(this, uiSsd, true, m_pData, false, &hHandle)) {
    return kFail;
  }
  return m_pData->SetAirAuxMTU(hHandle, uiMtu);
}

// Takes no session ID: the state is given to the second CVideo as a whole, so no handle is looked
// up.
uint32_t CMediaService::SetAirConfState(uint32_t uiState)
{
  if (m_pData == nullptr) {
    MEDIA_LOGE("pVideo(%p) is null.", static_cast<void *>(m_pData));
    return kFail;
  }
  return m_pData->SetAirConfState(uiState);
}

// Turns on one loss-recovery method for one stream of a session. Methods 2 to 5 go to SetFecSend,
// 6 to SetARQCaps and 7 to SetHARQCap; other numbers pass through without effect or log. Nothing
// is returned, so a failure shows just in the log.
void CMediaService::StartAntiLossCaps(uint32_t uiSsd, uint32_t enAntiFecMethod,
                                      uint32_t uiStreamType, uint32_t enMediaDir)
{
  MEDIA_TRACE();
  if (m_pSessionManager == nullptr) {
    MEDIA_LOGE("The m_pSessionManager is not founded\n");
    return;
  }
  CMediaSession *pSession = m_pSessionManager->GetSessionById(uiSsd);
  if (pSession == nullptr) {
    MEDIA_LOGE("The Session is not founded.");
    return;
  }
  // Stream 1 is the main video and 2 the second, as in SendKeyFrame, but here other values are
  // refused instead of falling back to the main video.
  if (uiStreamType != 1 && uiStreamType != 2) {
    MEDIA_LOGE("uiStreamType[%u] is err.", uiStreamType);
    return;
  }
  const bool bSecond = uiStreamType == 2;
  CVideo *pVideo = bSecond ? m_pData : m_pVideo;
  if (pVideo == nullptr) {
    MEDIA_LOGE("The ptr is null.");
    return;
  }
  MEDIA_LOGI("enAntiFecMethod %d, uiStreamType %u", static_cast<int>(enAntiFecMethod),
             uiStreamType);
  MMV_HANDLE hHandle = bSecond ? pSession->GetDataHandle() : pSession->GetVideoHandle();
  if (hHandle == nullptr) {
    MEDIA_LOGE("handle is null uiStreamType is %u.", uiStreamType);
    return;
  }
  // The direction matters for this group alone: methods 2 to 5 need direction 1, while 6 and 7 are
  // sent on whatever enMediaDir holds.
  if (enAntiFecMethod >= 2 && enAntiFecMethod <= 5) {
    if (enMediaDir != 1) {
      MEDIA_LOGE("enMediaDir is invalid.");
      return;
    }
    // A codec in its default state: its FEC settings all zero.
    CMediaVideoCodec stCodec;
    if (pVideo->SetFecSend(hHandle, &stCodec) != 0) {
      MEDIA_LOGE("SetFecSend Error.");
    }
  } else if (enAntiFecMethod == 6) {
    if (pVideo->SetARQCaps(hHandle, 1) != 0) {
      MEDIA_LOGE("SetARQCaps Error.");
    }
  } else if (enAntiFecMethod == 7) {
    if (pVideo->SetHARQCap(hHandle, 1) != 0) {
      MEDIA_LOGE("SetHARQCap Error.");
    }
  }
}

// The five channel methods share one pattern: find the session, return kFail if there is none,
// otherwise hand back the session's own result. The parameter pointer is passed on unchecked, so
// its validity is for the session method to decide.
uint32_t CMediaService::OpenChannel(uint32_t uiSsd, const MEDIA_CHANNEL_PARAMS *pstParams)
{
  CMediaSession *pSession = GetSessionById(uiSsd);
  if (pSession == nullptr) {
    MEDIA_LOGE("ssD invalid \n");
    return kFail;
  }
  return pSession->OpenChannel(pstParams);
}

uint32_t CMediaService::UpdateChannel(uint32_t uiSsd, const MEDIA_CHANNEL_PARAMS *pstParams)
{
  CMediaSession *pSession = GetSessionById(uiSsd);
  if (pSession == nullptr) {
    MEDIA_LOGE("ssd invalid \n");
    return kFail;
  }
  return pSession->UpdateChannel(pstParams);
}

// Media type and direction go to the session as given; the only check made here is that the
// session exists.
uint32_t CMediaService::CloseChannel(uint32_t uiSsd, uint32_t uiMediaType, uint32_t uiDirection)
{
  CMediaSession *pSession = GetSessionById(uiSsd);
  if (pSession == nullptr) {
    MEDIA_LOGE("ssD invalid \n");
    return kFail;
  }
  return pSession->CloseChannel(uiMediaType, uiDirection);
}

uint32_t CMediaService::StartChannel(uint32_t uiSsd, uint32_t uiMediaType, uint32_t uiDirection)
{
  CMediaSession *pSession = GetSessionById(uiSsd);
  if (pSession == nullptr) {
    MEDIA_LOGE("ssD invalid \n");
    return kFail;
  }
  return pSession->StartChannel(uiMediaType, uiDirection);
}

uint32_t CMediaService::StopChannel(uint32_t uiSsd, uint32_t uiMediaType, uint32_t uiDirection,
                                    uint32_t uiFlag)
{
  CMediaSession *pSession = GetSessionById(uiSsd);
  if (pSession == nullptr) {
    MEDIA_LOGE("ssD invalid \n");
    return kFail;
  }
  return pSession->StopChannel(uiMediaType, uiDirection, uiFlag);
}

uint32_t CMediaService::GetSessionIdByVideoHandle(MMV_HANDLE hHandle)
{
  // A result of 0 can't be mistaken for a session, because CreatSession numbers sessions from 1.
  if (hHandle == nullptr || m_pSessionManager == nullptr) {
    return 0;
  }
  return m_pSessionManager->GetSessionIdByVideoHandle(hHandle);
}

uint32_t CMediaService::GetSessionIdByDataHandle(MMV_HANDLE hHandle)
{
  if (hHandle == nullptr || m_pSessionManager == nullptr) {
    return 0;
  }
  return m_pSessionManager->GetSessionIdByDataHandle(hHandle);
}

// Stores second-video capabilities either in one session's block or, for ID 0, in the service's
// common block. The old and new values are compared first, since SetParams is then handed the
// block to write to. A running instance is started and stopped last, and just when the component
// switch was widened.
uint32_t CMediaService::SetDataCaps(CSetDataCaps *pCmd)
{
  MEDIA_TRACE();
  if (pCmd == nullptr) {
    MEDIA_LOGE("pCmd is null");
    return kFail;
  }
  CMediaSession *pSession = nullptr;
  CMediaVideoParams *pBlock = nullptr;
  MMV_HANDLE hHandle = nullptr;
  if (pCmd->m_uiSsd != 0) {
    MEDIA_LOGI("SetDataCaps, set ssn params!");
    pSession = GetSessionById(pCmd->m_uiSsd);
    if (pSession == nullptr) {
      // Capabilities for a session that does not exist would be lost unseen.
      MEDIA_LOGE("The Session is not founded\n");
      // The command also carries a result code for its sender. It is set for this failure alone;
      // the others are told by the return value.
      pCmd->m_uiResult = 6;
      return kFail;
    }
    hHandle = pSession->GetDataHandle();
    pBlock = pSession->GetDataParams();
  } else {
    MEDIA_LOGI("SetDataCaps, set common params!");
    // The configuration goes in before SetParams runs, so what the command writes comes on top of
    // it. The result serves as the starting block that CreateSession copies into new sessions;
    // existing ones keep their own.
    ApplyConfigToBlock(m_pDataParams, true);
    pBlock = m_pDataParams;
  }

  const CMediaVideoDevice &stNewDevice = pCmd->m_stCaps.m_stDevice;
  uint32_t bDeviceChange = 0;
  // Devices are compared for a session's block only. For the common block the flag stays 0.
  if (pSession != nullptr && pBlock != nullptr) {
    const uint32_t uiOldKind = pBlock->m_stDevice.m_uiDeviceKind;
    if (stNewDevice.m_uiDeviceKind == kDeviceCaptureFunc) {
      // The flag is raised when the kind moves to capture from something else, such as 0 to 0x10,
      // and not when it was 0x10 already. It is used for the log line further down.
      if (uiOldKind != kDeviceCaptureFunc) {
        MEDIA_LOGI("modify device, different type(new:%lu, old:%u)",
                   static_cast<unsigned long>(kDeviceCaptureFunc), uiOldKind);
        bDeviceChange = 1;
      }
    } else if (pCmd->m_strFileName.empty()) {
      MEDIA_LOGI("no device");
    }
  }
  const uint32_t uiEncSelector = pCmd->m_stCaps.m_stEncoder.m_uiCodecSelector;
  const uint32_t uiDecSelector = pCmd->m_stCaps.m_stDecoder.m_uiCodecSelector;
  MEDIA_LOGI("encoder flag:%u, decoder flag:%u", uiEncSelector, uiDecSelector);

  // Summary of the render changes for the log. A field counts as changed when the command's mask
  // marks it as given and its value differs from the stored one, so unmasked fields are ignored.
  uint32_t uiRenderFlags = 0;
  if (pBlock != nullptr) {
    const CMediaVideoRender &stNew = pCmd->m_stCaps.m_stRemoteRender;
    const CMediaVideoRender &stOld = pBlock->m_stRemoteRender;
    if ((stNew.m_uiParamMask & kRenderWindow) != 0 &&
        stNew.m_ulWindowHandle != stOld.m_ulWindowHandle) {
      MEDIA_LOGI("remote render:from %p to %p",
                 reinterpret_cast<void *>(static_cast<uintptr_t>(stOld.m_ulWindowHandle)),
                 reinterpret_cast<void *>(static_cast<uintptr_t>(stNew.m_ulWindowHandle)));
      // A new window sets all four low bits, which already include the display bit 2 and the
      // mirror bit 4, so those two aren't compared separately.
      uiRenderFlags = 15;
    } else {
      if ((stNew.m_uiParamMask & kRenderDisplay) != 0 &&
          stNew.m_uiDisplayType != stOld.m_uiDisplayType) {
        MEDIA_LOGI("remote display:from %u to %u", stOld.m_uiDisplayType, stNew.m_uiDisplayType);
        uiRenderFlags = 2;
      }
      if ((stNew.m_uiParamMask & kRenderMirror) != 0 &&
          stNew.m_uiMirrorType != stOld.m_uiMirrorType) {
        MEDIA_LOGI("remote mirror:from %u to %u", stOld.m_uiMirrorType, stNew.m_uiMirrorType);
        // ORed in so that a display change found above is kept: both together give 2 | 4 = 6, a
        // mirror change alone gives 4.
        uiRenderFlags |= 4;
      }
    }
  }

  uint32_t bComponentChange = 0;
  // The session's switch is widened to all components once. On a later call it already equals
  // kComponentAll, so the instance isn't started again for nothing.
  if (pSession != nullptr && pSession->GetComponentSwitch() != kComponentAll) {
    MEDIA_LOGI("change of component switch from %x to %x", pSession->GetComponentSwitch(),
               kComponentAll);
    // Must come before GetDataStartSwitch below, which masks its result with the stored switch;
    // with the old value in place the newly allowed components would be left out.
    pSession->SetComponentSwitch(kComponentAll);
    // Without an instance there is nothing to restart, so the flag is raised just when a handle
    // exists.
    bComponentChange = hHandle != nullptr ? 1 : 0;
  }

  (void)pCmd->SetParams(&pBlock);
  MEDIA_LOGI("operate flags:device(%u),codec(%u,%u),component(%u),render(0,%u)", bDeviceChange,
             uiEncSelector != 0 ? 1u : 0u, uiDecSelector != 0 ? 1u : 0u, bComponentChange,
             uiRenderFlags);

  // Not a failure: the command has already been applied to the block. Commands for the common
  // block end here too, because they have no session and so no handle.
  if (hHandle == nullptr) {
    MEDIA_LOGW("err>datahandle is null");
    return 0;
  }
  if (m_pData == nullptr) {
    MEDIA_LOGE("pData is null");
    return kFail;
  }
  // The flag can be 1 only if a session was found, so pSession is not null inside this branch.
  if (bComponentChange != 0) {
    // The start and stop masks are complements, so each component bit goes to exactly one of the
    // two calls. With transport option 1 the start mask is 0x08 | 0x05 = 0x0D and the stop mask is
    // 0xFFFFFFF2.
    const uint32_t uiSwitch = pSession->GetDataStartSwitch(pSession->GetDataTransOption());
    (void)m_pData->Start(hHandle, uiSwitch);
    (void)m_pData->Stop(hHandle, ~uiSwitch);
  }
  return 0;
}

uint32_t CMediaService::DataControl(CVideoControl *pCmd)
{
  MEDIA_TRACE();
  if (m_pData == nullptr) {
    MEDIA_LOGE("m_pData is null!\n");
    return kFail;
  }
  // A null command becomes a null session, so both cases end in the one check below and pCmd can
  // be read freely after it.
  CMediaSession *pSession = pCmd == nullptr ? nullptr : GetSessionById(pCmd->m_uiSsd);
  if (pSession == nullptr) {
    MEDIA_LOGE("pSsn is null");
    return kFail;
  }
  MMV_HANDLE hHandle = pSession->GetDataHandle();
  if (hHandle == nullptr) {
    MEDIA_LOGE("handle is null");
    return kFail;
  }
  // The library's result is logged and returned as it is, so a failure here may be a value other
  // than kFail.
  const uint32_t uiResult =
      m_pData->VideoControl(hHandle, pCmd->m_uiOption, pCmd->m_uiModule, pCmd->m_bSync);
  if (uiResult != 0) {
    MEDIA_LOGE("VideoControl failed");
  }
  return uiResult;
}

// Clears the remote window remembered in a session's second-video block when the command's switch
// is 1. It changes the stored parameters and makes no call to the running instance.
uint32_t CMediaService::DataOperate(CGetDataOperation *pCmd)
{
  MEDIA_TRACE();
  if (pCmd == nullptr || pCmd->m_uiSsd == 0) {
    MEDIA_LOGE("The Ssn id is not correct");
    return kFail;
  }
  MEDIA_LOGI("MediaDataOperate, ssn operation");
  CMediaSession *pSession = GetSessionById(pCmd->m_uiSsd);
  if (pSession == nullptr) {
    MEDIA_LOGE("The Ssn is not found");
    return kFail;
  }
  // Other switch values succeed without doing anything, but only after the session was found, so
  // an unknown ID is still reported.
  if (pCmd->m_uiSwitch != 1) {
    return 0;
  }
  CMediaVideoParams *pBlock = pSession->GetDataParams();
  if (pBlock == nullptr) {
    MEDIA_LOGE("pDataParams is null!");
    return kFail;
  }
  // With the stored handle at 0, a later SetDataCaps that brings the same window back sees a
  // difference and reports render flags 15 instead of treating it as unchanged.
  if (pBlock->m_stRemoteRender.m_ulWindowHandle != 0) {
    MEDIA_LOGI("reset data remote render from %p to NULL",
               reinterpret_cast<void *>(
                   static_cast<uintptr_t>(pBlock->m_stRemoteRender.m_ulWindowHandle)));
    pBlock->m_stRemoteRender.m_ulWindowHandle = 0;
  }
  return 0;
}

// Overwrites the whole configuration, so the caller must fill every field and not just those it
// wants to change. Blocks pick the values up at the next ApplyConfigToBlock, for instance in
// CreateSession.
uint32_t CMediaService::MediaServiceConfig(const CMediaServiceConfig *pConfig)
{
  if (pConfig == nullptr) {
    MEDIA_LOGE("pConfig is null");
    return kFail;
  }
  if (m_pConfig == nullptr) {
    MEDIA_LOGE("m_pConfig is null");
    return kFail;
  }
  *m_pConfig = *pConfig;
  return 0;
}

uint32_t CMediaService::GetVideoIndex(uint32_t uiSsd, uint32_t *puiIndex)
{
  MEDIA_TRACE();
  CMediaVideoParams *pBlock = nullptr;
  if (uiSsd != 0) {
    CMediaSession *pSession = GetSessionById(uiSsd);
    // A missing session and a session without a block share one error path.
    pBlock = pSession == nullptr ? nullptr : pSession->GetVideoParams();
    if (pBlock == nullptr) {
      MEDIA_LOGE("pVideoParams is null");
      return kFail;
    }
    MEDIA_LOGI("get video index from session");
  } else {
    MEDIA_LOGI("get video index from service");
    // Asking with ID 0 also refreshes the service's block from the configuration. The device value
    // read below isn't among the fields this writes. The call accepts a null block, so the test
    // can follow it.
    ApplyConfigToBlock(m_pVideoParams, false);
    pBlock = m_pVideoParams;
    if (pBlock == nullptr) {
      MEDIA_LOGE("pVideoParams is null");
      return kFail;
    }
  }
  // The stored device value is cut to its low 32 bits to serve as an index.
  const uint32_t uiIndex = static_cast<uint32_t>(pBlock->m_stDevice.m_ulDeviceValue);
  MEDIA_LOGI("get device index id:%u", uiIndex);
  // Tested last, so the index is still logged when the caller gave no place for it.
  if (puiIndex == nullptr) {
    MEDIA_LOGE("puiIndex is null");
    return kFail;
  }
  *puiIndex = uiIndex;
  return 0;
}

uint32_t CMediaService::SetEncoderMaxCap(uint32_t uiSsd, uint32_t uiFirst, uint32_t uiSecond,
                                         uint32_t uiThird, uint32_t uiFourth)
{
  MEDIA_TRACE();
  CMediaSession *pSession = GetSessionById(uiSsd);
  if (pSession == nullptr) {
    MEDIA_LOGE("ssD invalid!");
    return kFail;
  }
  // The four values are forwarded in the order received, and the session's own result code reaches
  // the caller after logging.
  const uint32_t uiResult = pSession->SetEncoderMaxCap(uiFirst, uiSecond, uiThird, uiFourth);
  if (uiResult != 0) {
    MEDIA_LOGE("SetEncoderMaxCap failed!");
  }
  return uiResult;
}

uint32_t CMediaService::VideoSetBitmap(const uint8_t *pucBitmap, uint64_t ulLength,
                                       uint32_t uiWidth, uint32_t uiHeight)
{
  if (m_pVideo == nullptr) {
    MEDIA_LOGE("m_pVideo is NULL ");
    return kFail;
  }
  return m_pVideo->VideoSetBitmap(pucBitmap, ulLength, uiWidth, uiHeight);
}

uint32_t CMediaService::ResetOutputDevice()
{
  return 0;
}

uint32_t CMediaService::SetNeedRemainFrame(uint32_t uiSsd, uint32_t uiValue1, uint32_t uiValue2)
{
  MEDIA_TRACE();
  CMediaSession *pSession = GetSessionById(uiSsd);
  if (pSession == nullptr) {
    MEDIA_LOGE("pSession is null!");
    return kFail;
  }
  MMV_HANDLE hHandle = pSession->GetVideoHandle();
  if (hHandle == nullptr) {
    MEDIA_LOGE("handle is null!");
    return kFail;
  }
  // The CVideo is tested after the session and its handle, and this one failure leaves no log
  // line.
  if (m_pVideo == nullptr) {
    return kFail;
  }
  return m_pVideo->SetNeedRemainFrame(hHandle, uiValue1, uiValue2);
}

// Differs from its neighbours in its results: a missing session or handle gives 1 rather than
// kFail, and a missing main CVideo gives 0.
uint32_t CMediaService::SetMainVideoLinkedInfo(uint32_t uiSsd, MMV_LINK_INFO *pstLink,
                                               uint32_t uiValue)
{
  MEDIA_TRACE();
  CMediaSession *pSession = GetSessionById(uiSsd);
  if (pSession == nullptr) {
    MEDIA_LOGE("pSession is null!");
    return 1;
  }
  MMV_HANDLE hHandle = pSession->GetVideoHandle();
  if (hHandle == nullptr) {
    MEDIA_LOGE("handle is null!");
    return 1;
  }
  return m_pVideo == nullptr ? 0 : m_pVideo->SetLinkedInfo(hHandle, pstLink, uiValue);
}

uint32_t CMediaService::GetIsSupportH264Hw(uint32_t *puiResult)
{
  if (puiResult == nullptr || m_pVideo == nullptr) {
    return kFail;
  }
  return m_pVideo->GetIsSupportH264HW(puiResult);
}

uint32_t CMediaService::VideoGetLvxvPolicy()
{
  return m_pVideo == nullptr ? kFail : m_pVideo->VideoGetLvxvPolicy();
}

uint32_t CMediaService::VideoGetEncoderCap(uint32_t *puiResult)
{
  if (m_pVideo == nullptr) {
    MEDIA_LOGE("m_pVideo is NULL ");
    return kFail;
  }
  return m_pVideo->VideoGetEncoderCap(puiResult);
}

uint32_t CMediaService::SetDesktopCaptureMouseShape(uint32_t uiShape)
{
  MEDIA_TRACE();
  if (m_pVideo == nullptr) {
    MEDIA_LOGE("m_pVideo is NULL ");
    return kFail;
  }
  return m_pVideo->SetDesktopCaptureMouseShape(uiShape);
}

namespace {

uint64_t Pair(uint32_t uiLow, uint32_t uiHigh)
{
  // The high half is widened before the shift, because shifting a 32-bit value by 32 is undefined.
  // Low 1 and high 2 give 0x0000000200000001.
  return static_cast<uint64_t>(uiLow) | (static_cast<uint64_t>(uiHigh) << 32);
}

// The index counts 32-bit words, not bytes, and must be 0 to 3 to stay inside the 16 bytes: word 2
// is bytes 8 to 11. memcpy reads it in the machine's byte order without needing the block to be
// aligned.
uint32_t BlockWord(const uint8_t (&aucBlock)[16], size_t uiIndex)
{
  uint32_t uiWord = 0;
  memcpy(&uiWord, aucBlock + uiIndex * sizeof(uiWord), sizeof(uiWord));
  return uiWord;
}

}  // namespace

// Copies a session's codec names, run-time numbers and remote address from its parameter block
// into the command. It reads what is stored there and asks the video library for nothing. Kind 1
// means the second video, any other kind the main one.
uint32_t CMediaService::GetSessVideoStatistic(uint32_t uiKind, CSessVideoStatistic *pCmd)
{
  if (pCmd == nullptr || pCmd->m_ulSsd == 0) {
    MEDIA_LOGE("GetVideoStatistic fail, m_uiSsD is invalid!");
    return kFail;
  }
  // The command's ID is narrowed to the 32 bits the session map is keyed by; the zero test above
  // looked at the full field.
  CMediaSession *pSession = GetSessionById(static_cast<uint32_t>(pCmd->m_ulSsd));
  if (pSession == nullptr) {
    MEDIA_LOGE("pSsn is NULL!");
    return kFail;
  }
  const CMediaVideoParams *pBlock =
      uiKind == 1 ? pSession->GetDataParams() : pSession->GetVideoParams();
  // A session without a block counts as success, and the command's fields keep what they held, so
  // the caller should set them beforehand.
  if (pBlock == nullptr) {
    MEDIA_LOGD("GetStatisticInfo, get none params! bIsData = [%u]", uiKind);
    return 0;
  }
  // The run-time numbers 1 to 13 in the order they are filled.
  const CMediaVideoRTInfo &stRT = pBlock->m_stRTInfo;
  pCmd->m_strEncName = pBlock->m_stEncoder.m_strCodecName;
  pCmd->m_strDecName = pBlock->m_stDecoder.m_strCodecName;
  // Source and target positions differ: texts 0, 2, 1, 3 go to places 0, 1, 2, 3. A plain loop
  // over both arrays would swap the middle two.
  pCmd->m_astrInfoTexts[0] = stRT.m_astrTexts[0];
  pCmd->m_astrInfoTexts[1] = stRT.m_astrTexts[2];
  pCmd->m_auiNumbers[0] = stRT.m_auiValues[2];
  pCmd->m_auiNumbers[1] = stRT.m_auiValues[10];
  pCmd->m_auiNumbers[2] = stRT.m_auiValues[4];
  pCmd->m_auiNumbers[3] = BlockWord(stRT.m_aucBlock, 0);
  pCmd->m_astrInfoTexts[2] = stRT.m_astrTexts[1];
  pCmd->m_astrInfoTexts[3] = stRT.m_astrTexts[3];
  // Values 5 and 6 are the low and high halves of one 64-bit number.
  pCmd->m_aulValues[0] = Pair(stRT.m_auiValues[5], stRT.m_auiValues[6]);
  pCmd->m_aulValues[1] = stRT.m_auiValues[7];
  // Words 2 and 3 are bytes 8 to 15 of the block, low half first. Word 0 was used above; word 1 is
  // not copied.
  pCmd->m_aulValues[2] = Pair(BlockWord(stRT.m_aucBlock, 2), BlockWord(stRT.m_aucBlock, 3));
  pCmd->m_aulValues[3] = stRT.m_auiValues[12];
  pCmd->m_aulValues[4] = pBlock->m_stTrans.m_bSrtp;
  pCmd->m_strRemoteAddr = pBlock->m_stTrans.m_stRemoteAddr.m_strAddr;
  pCmd->m_aulValues[5] = stRT.m_ulClosingValue;
  // The length is that of the command's array, so the source array must be at least as long.
  memcpy(pCmd->m_aucClosing, stRT.m_aucClosing, sizeof(pCmd->m_aucClosing));
  return 0;
}

// wt-msexports: the main-video pass-through the exports still needed.
uint32_t CMediaService::VideoSetWindowsDesktopCapturePort(uint32_t uiPort)
{
  return m_pVideo == nullptr ? kFail : m_pVideo->VideoSetWindowsDesktopCapturePort(uiPort);
}
