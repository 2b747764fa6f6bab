// What a session does with its second video (the shared screen): open, start, stop,
// update and close through the second-video CVideo, with the switch bits that say which
// sides of the channel each step touches.
#define MEDIA_LOG_SOURCE "MediaSessionImpl"
#include <string.h>

#include <memory>
#include <new>

#include "keb_mask_keyword.h"
#include "media_chan_params.h"
#include "media_config.h"
#include "media_global.h"
#include "media_notify.h"
#include "media_service.h"
#include "media_session.h"
#include "media_video.h"

namespace {

// Runs the second video's channel through the service's CVideo. The channel methods filter the
// media type, carry the application's record into the session's block and turn direction and
// stream source into switch bits; the data methods then call the CVideo with m_pDataHandle. A
// channel has to be opened before it can be started, and closing releases the handle once neither
// coder is open. An update compares the old and new block and picks a restart, a codec update or a
// new remote address. A few methods also serve the main video.
constexpr uint32_t kFail = 0xFFFFFFFFu;
constexpr uint32_t kDirOut = 1;
constexpr uint32_t kDirInOut = 2;
// Values of m_uiDataChannelState; they do not follow the order of events, since an open gives 2
// and the start after it gives 1.
constexpr uint32_t kStateStarted = 1;
constexpr uint32_t kStateOpened = 2;
constexpr uint32_t kStateClosed = 3;
constexpr uint32_t kDeviceCaptureFunc = 16;

// These bits are combined: 0x7 is send, local render and encoder together.
constexpr uint32_t kSwitchSend = 0x1;
constexpr uint32_t kSwitchLocalRender = 0x2;
constexpr uint32_t kSwitchEncoder = 0x4;
constexpr uint32_t kSwitchDecoder = 0x8;
constexpr uint32_t kSwitchRemoteRender = 0x10;

// Bits of m_uiChangeFlags and of the local change mask in UpdateSecondVideoChannel, where the key
// bit outranks the others.
constexpr uint32_t kChangeRemoteAddr = 0x1;
constexpr uint32_t kChangeFrame = 0x4;
constexpr uint32_t kChangeKey = 0x8;

CMediaService *Service()
{
  return MediaServiceGlobal()->m_pMediaService;
}

// The result may be null, as when no service exists, so callers check it before use.
CVideo *ServiceVideo(bool bData)
{
  CMediaService *pService = Service();
  if (pService == nullptr) {
    return nullptr;
  }
  return bData ? pService->m_pData : pService->m_pVideo;
}

// Stream source types 3 and 4 let OpenData go ahead without usable addresses.
bool IsDataStreamSource(uint32_t uiStreamSrcType)
{
  return uiStreamSrcType == 3 || uiStreamSrcType == 4;
}

// An empty text, port 0 or the IPv4 wildcard each make an address unusable.
bool IsUsableAddr(const CMediaTransAddr &stAddr)
{
  return !stAddr.m_strAddr.empty() && stAddr.m_usRtpPort != 0 && stAddr.m_strAddr != "0.0.0.0";
}

// The configuration's switch value as one transport option bit.
uint32_t OptionBit(uint32_t uiOptions, uint32_t uiBit, bool bSet)
{
  // Clearing matters as much as setting: the block keeps its options between opens, so a switch
  // turned off must remove its old bit.
  return bSet ? (uiOptions | uiBit) : (uiOptions & ~uiBit);
}

// Lays the service configuration over the block, so these values win over what the channel record
// put in the same fields. It has to run before CVideo::Open is given the block.
void ApplyDataConfig(const CMediaServiceConfig &stConfig, CMediaVideoParams *pBlock, CVideo *pData)
{
  CMediaVideoTrans &stTrans = pBlock->m_stTrans;
  stTrans.m_uiForceIdrInfo = stConfig.m_uiForceIdrInfo;
  MEDIA_LOGI("m_pDataParams m_uiForceIdrInfo: %u", stTrans.m_uiForceIdrInfo);

  const uint32_t *puiS = stConfig.m_auiDataSwitches;
  uint32_t uiOptions = stTrans.m_uiOptions;
  // These two bits are set but not cleared here, unlike the ones below. With options 0x120, X
  // non-zero, Y zero and just switch 0 on, the result is 0x10020: 0x10000 is added, 0x20 stays and
  // 0x100 is removed.
  if (stConfig.m_uiTransOptionX != 0) {
    uiOptions |= 0x10000;
  }
  if (stConfig.m_uiTransOptionY != 0) {
    uiOptions |= 0x20000;
  }
  // A switch counts as on when it is exactly 1, so a 2 clears the bit. The indexes do not run in
  // bit order: 5, 4 and 3 map to 0x200, 0x400 and 0x800.
  uiOptions = OptionBit(uiOptions, 0x20, puiS[0] == 1);
  uiOptions = OptionBit(uiOptions, 0x100, puiS[1] == 1);
  // Entry 2 is a value rather than a switch; it replaces m_uiTransValue when switch 1 is on, and
  // zero leaves the block's value alone.
  if (puiS[1] == 1 && puiS[2] != 0) {
    stTrans.m_uiTransValue = puiS[2];
  }
  uiOptions = OptionBit(uiOptions, 0x200, puiS[5] == 1);
  uiOptions = OptionBit(uiOptions, 0x400, puiS[4] == 1);
  uiOptions = OptionBit(uiOptions, 0x800, puiS[3] == 1);
  uiOptions = OptionBit(uiOptions, 0x40000, puiS[6] == 1);
  stTrans.m_uiOptions = uiOptions;

  stTrans.m_sQos = static_cast<int16_t>(stConfig.m_uiDataQos);
  stTrans.m_uiTransSetting = stConfig.m_uiTransSetting;
  stTrans.m_bInsertSkipFrame = stConfig.m_auiDataIdrFlags[0];
  stTrans.m_bEmptyFrame = stConfig.m_auiDataIdrFlags[1];

  // The casts keep the low 16 bits, so a configured 0x10001 arrives as 1.
  pBlock->m_stEncoder.m_usEncOption = static_cast<uint16_t>(stConfig.m_uiDataEncOption);
  pBlock->m_stEncoder.m_fEncFrameRate = stConfig.m_fDataEncFrameRate;
  pBlock->m_stEncoder.m_usEncSetting = static_cast<uint16_t>(stConfig.m_uiDataEncSetting);
  pBlock->m_stDecoder.m_usEncOption = static_cast<uint16_t>(stConfig.m_uiDataDecOption);
  // The keep-alive period goes to the CVideo itself, not into the block.
  pData->SetKeepAliveTime(stConfig.m_uiKeepAlivePeriod);
}

// The settings of a channel record that go to the open record as they are.
void CopyOpenSettings(const MEDIA_CHANNEL_PARAMS *pstParams, CMediaVideoParams *pBlock, bool bAll)
{
  pBlock->m_auiChannelSettings[2] = pstParams->bTmmbrEnabled;
  pBlock->m_auiChannelSettings[0] = pstParams->auiOpenSettings1416[0];
  pBlock->m_auiChannelSettings[1] = pstParams->auiOpenSettings1416[1];
  // An update stops here, so the remaining settings keep the values given at open.
  if (!bAll) {
    return;
  }
  pBlock->m_uiSetting2800 = pstParams->uiSetting1452;
  pBlock->m_uiSetting2928 = pstParams->uiSetting1484;
  pBlock->m_uiClosingValue = pstParams->uiSetting1476;
  // The size comes from the destination, so the record's array must be at least as long.
  memcpy(pBlock->m_auiClosingSettings, pstParams->auiSettings1488,
         sizeof(pBlock->m_auiClosingSettings));
  pBlock->m_uiClosingLast = pstParams->uiSetting1504;
}

// A close, start or stop of the second video for a direction: the switch bits of the
// sending side's stream source, the step, and the coder state it leaves on success.
constexpr int kNoCoderState = -1;
uint32_t DirectionStep(CMediaSession *pSession, uint32_t uiDirection,
                       uint32_t (CMediaSession::*pfnStep)(uint32_t), int iCoderState)
{
  // Starts at zero because ConvertVideoDirectionToSwitch merges a sending side's bits into what it
  // finds here.
  uint32_t uiSwitch = 0;
  pSession->ConvertVideoDirectionToSwitch(pSession->GetSecondVideoStreamType(uiDirection),
                                          uiDirection, &uiSwitch);
  // A direction other than 1 still reaches the step, with a switch of 0.
  const uint32_t uiResult = (pSession->*pfnStep)(uiSwitch);
  if (uiResult == 0 && iCoderState != kNoCoderState) {
    CMediaSession::SetVideoCoderState(uiDirection, static_cast<uint32_t>(iCoderState),
                                      pSession->GetDataParams());
  }
  return uiResult;
}

// The data block that a channel record is to be carried into; null (logged) when the
// record or the block is missing.
CMediaVideoParams *RecordBlock(const MEDIA_CHANNEL_PARAMS *pstParams, CMediaVideoParams *pBlock)
{
  if (pstParams == nullptr || pBlock == nullptr) {
    MEDIA_LOGE("pstChannelParams(%p) or m_pDataParams(%p) is null",
               static_cast<const void *>(pstParams), static_cast<void *>(pBlock));
    return nullptr;
  }
  return pBlock;
}

// The record's codec (for a sending record), transport and settings into the block.
void TakeRecord(CMediaSession *pSession, const MEDIA_CHANNEL_PARAMS *pstParams,
                CMediaVideoParams *pBlock, bool bAllSettings)
{
  // Other directions leave the encoder's codec as it is, yet still take the transport and the
  // settings.
  if (pstParams->enMediaDir == kDirOut) {
    pSession->CopyVideoCodecParams(pstParams, pstParams->uiBandwidth, pstParams->uiCodecWord,
                                   &pBlock->m_stEncoder);
    // Works on the codec just filled, so it has to follow the copy.
    SetVideoEncryptBandwidth(pstParams, &pBlock->m_stEncoder);
  }
  CopyVideoTransParams(pstParams, pBlock);
  CopyOpenSettings(pstParams, pBlock, bAllSettings);
}

}  // namespace

// Builds the bits for a sending side; other directions end at 0. A sending side with source type 3
// and an incoming 0 goes from 0x7 to 0x5, as local rendering is dropped. If the main video's
// encoder has codec word 1, the encoder bit goes as well, leaving 0x1.
void CMediaSession::ConvertVideoDirectionToSwitch(uint32_t uiStreamSrcType, uint32_t uiDirection,
                                                  uint32_t *puiSwitch)
{
  if (puiSwitch == nullptr) {
    MEDIA_LOGE("puiSwitch is null");
    return;
  }
  uint32_t uiSwitch = 0;
  if (uiDirection == kDirOut) {
    uiSwitch = *puiSwitch | kSwitchSend | kSwitchLocalRender | kSwitchEncoder;
  }
  if (uiStreamSrcType == 3) {
    uiSwitch &= ~(kSwitchLocalRender | kSwitchRemoteRender);
  }
  if (m_pVideoParams != nullptr && m_pVideoParams->m_stEncoder.m_uiCodecWord == 1) {
    uiSwitch &= ~kSwitchEncoder;
    MEDIA_LOGD("open local preview");
  }
  *puiSwitch = uiSwitch;
}

// Answers 5 for a direction other than 1 or a missing block. That is not 3, so the conversion then
// drops no render bits.
uint32_t CMediaSession::GetSecondVideoStreamType(uint32_t uiDirection)
{
  if (uiDirection == kDirOut && m_pDataParams != nullptr) {
    return m_pDataParams->m_stEncoder.m_uiStreamSrcType;
  }
  MEDIA_LOGE("the enMediaDir[%d] is invalid!", static_cast<int>(uiDirection));
  return 5;
}

void CMediaSession::SetVideoCoderState(uint32_t uiDirection, uint32_t uiState,
                                       CMediaVideoParams *pVideoParams)
{
  if (pVideoParams == nullptr) {
    MEDIA_LOGE("pVideoParams NULL !");
    return;
  }
  // Other directions are ignored without a log, so their steps leave the coder state alone.
  if (uiDirection == kDirOut) {
    pVideoParams->m_uiCoderState = uiState;
  }
}

// A refused media type gives 0, the same as a successful open, so the result alone does not prove
// that a channel exists.
uint32_t CMediaSession::OpenChannel(const MEDIA_CHANNEL_PARAMS *pstParams)
{
  if (pstParams == nullptr) {
    MEDIA_LOGE("pstChannelParams is null");
    return kFail;
  }
  if (!MediaTakesType(pstParams->enMediaType, false)) {
    MEDIA_LOG_TYPE_REFUSED(pstParams->enMediaType);
    return 0;
  }
  return OpenSeconodVideoChannel(pstParams);
}

uint32_t CMediaSession::CloseChannel(uint32_t uiMediaType, uint32_t uiDirection)
{
  if (!MediaTakesType(uiMediaType, true)) {
    MEDIA_LOG_TYPE_REFUSED(uiMediaType);
    return 0;
  }
  return CloseSeconodVideoChannel(uiDirection);
}

uint32_t CMediaSession::StartChannel(uint32_t uiMediaType, uint32_t uiDirection)
{
  if (!MediaTakesType(uiMediaType, true)) {
    MEDIA_LOG_TYPE_REFUSED(uiMediaType);
    return 0;
  }
  return StartSecondVideoChannel(uiDirection);
}

uint32_t CMediaSession::StopChannel(uint32_t uiMediaType, uint32_t uiDirection, uint32_t)
{
  if (!MediaTakesType(uiMediaType, false)) {
    MEDIA_LOG_TYPE_REFUSED(uiMediaType);
    return 0;
  }
  return StopSecondVideoChannel(uiDirection);
}

uint32_t CMediaSession::UpdateChannel(const MEDIA_CHANNEL_PARAMS *pstParams)
{
  if (pstParams == nullptr) {
    MEDIA_LOGE("pstChannelParams is null");
    return kFail;
  }
  if (!MediaTakesType(pstParams->enMediaType, false)) {
    MEDIA_LOG_TYPE_REFUSED(pstParams->enMediaType);
    return 0;
  }
  return UpdateSecondVideoChannel(pstParams);
}

// Fills the block from the record, then opens from the block; if OpenData fails, the new settings
// stay in the block.
uint32_t CMediaSession::OpenSeconodVideoChannel(const MEDIA_CHANNEL_PARAMS *pstParams)
{
  MEDIA_TRACE();
  CMediaVideoParams *pBlock = RecordBlock(pstParams, m_pDataParams.get());
  if (pBlock == nullptr) {
    return kFail;
  }
  // clang-format off
  MEDIA_LOGI("OpenSecondVideo, bandwidth:%u, linebw:%u, protocolType:%d[%s], StreamSrcType:%d, pt:%u, profile:%u, level:%u nRfcNum:%u, bTmmbrEnabled:%u, uiMaxDataRate:%u, uiMinDataRate:%u, bSvc:%u",
      pstParams->uiBandwidth, pstParams->linebw, static_cast<int>(pstParams->protocolType),
      MediaProtocolName(pstParams->protocolType), static_cast<int>(pstParams->StreamSrcType),
      pstParams->pt, static_cast<unsigned>(pstParams->profile),
      static_cast<unsigned>(pstParams->level), pstParams->nRfcNum, pstParams->bTmmbrEnabled,
      pstParams->uiMaxDataRate, pstParams->uiMinDataRate, pstParams->bSvc);
  // clang-format on
  if (pstParams->enMediaDir == kDirOut) {
    MEDIA_LOGI("OpenSecondVideo encode, width:%u, height:%u, rate:%u", pstParams->width,
               pstParams->height, pstParams->rate);
  }
  // Set ahead of OpenData, which may hand over SECS records picked by the second video's transmit
  // option.
  SetDataTransOption(pstParams->enMediaDir);
  // OpenData reads stream source and addresses from the block, so the record must be carried over
  // first.
  TakeRecord(this, pstParams, pBlock, true);

  uint32_t uiSwitch = 0;
  ConvertVideoDirectionToSwitch(pstParams->StreamSrcType, pstParams->enMediaDir, &uiSwitch);
  const uint32_t uiResult = OpenData(uiSwitch);
  if (uiResult != 0) {
    MEDIA_LOGE("OpenData fail");
  }
  // Cleared on failure too: UpdateSecondVideoChannel starts from this field, so bits left by the
  // open would look like changes made by the next update.
  pBlock->m_uiChangeFlags = 0;
  return uiResult;
}

// Opens the sides named by the switch under the global lock: check, configure the block, get a
// handle, open, then hand over SECS keys and record what is open. Early returns leave the channel
// state and the open flags unchanged.
uint32_t CMediaSession::OpenData(uint32_t uiSwitch)
{
  MEDIA_TRACE();
  MEDIA_GLOBAL_LOCK();
  CVideo *pData = ServiceVideo(true);
  CMediaVideoParams *pBlock = m_pDataParams.get();
  if (pData == nullptr || pBlock == nullptr) {
    MEDIA_LOGE("pData:%p, m_pDataParams:%p", static_cast<void *>(pData),
               static_cast<void *>(pBlock));
    return kFail;
  }
  {
    MediaScopedLock stateLock(&m_stateLock);
    m_uiGuardedCounter = 0;
  }

  const CMediaVideoTrans &stTrans = pBlock->m_stTrans;
  // Either route is enough. The address route needs a non-zero main-video transmit option and both
  // ends usable; a stream source of type 3 or 4 on either coder needs no addresses.
  const bool bByAddress = m_uiVideoTransOption != 0 && IsUsableAddr(stTrans.m_stLocalAddr) &&
                          IsUsableAddr(stTrans.m_stRemoteAddr);
  const bool bByStream = IsDataStreamSource(pBlock->m_stEncoder.m_uiStreamSrcType) ||
                         IsDataStreamSource(pBlock->m_stDecoder.m_uiStreamSrcType);
  if (!bByAddress && !bByStream) {
    MEDIA_LOGE("no data stream source and no complete addresses, the data channel stays closed");
    return kFail;
  }

  pBlock->m_pfnEventCallback = Media_DataEventCallback;
  // The session's own address is stored as an integer, so it is valid just as long as this object
  // lives.
  pBlock->m_ulUserData = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(this));
  if (CMediaService *pService = Service()) {
    if (pService->m_pConfig != nullptr) {
      ApplyDataConfig(*pService->m_pConfig, pBlock, pData);
    }
  }
  pBlock->m_stDevice.m_uiDeviceKind = kDeviceCaptureFunc;
  pBlock->m_uiCaptureSrcFlag = 1;
  pBlock->m_uiCallId = m_uiCallId;
  // Applied after the configuration and before Open, so call protocol 1 ends up with 0 whatever
  // the block held.
  if (m_uiCallProtocol == 1) {
    pBlock->m_stTrans.m_uiRtcpKeyFrame = 0;
  }

  // An existing handle is reused. If Open fails below, the handle stays in m_pDataHandle and the
  // next attempt carries on with it.
  if (m_pDataHandle == nullptr) {
    MMV_HANDLE hHandle = nullptr;
    const uint32_t uiResult = pData->OpenVideoHandle(&hHandle);
    if (uiResult != 0) {
      MEDIA_LOGE("Open data Handle failed");
      return uiResult;
    }
    m_pDataHandle = hHandle;
    MEDIA_LOGI("Open data handle:%p", m_pDataHandle);
  }
  const uint32_t uiResult = pData->Open(m_pDataHandle, pBlock, uiSwitch);
  if (uiResult != 0) {
    MEDIA_LOGE("Open data failed");
    return uiResult;
  }

  m_uiDataChannelState = kStateOpened;
  CMediaVideoTrans &stOpenTrans = pBlock->m_stTrans;
  // Turns on the flag that CopySrtpCryptoInfo consults, so that setting the same key again from
  // now on writes the changed flag as 0.
  if (stOpenTrans.m_bSrtp != 0) {
    MEDIA_LOGI(" Data m_bSrtp is %u", stOpenTrans.m_bSrtp);
    stOpenTrans.m_bVideoSrtpCryptoEnabled = 1;
    MEDIA_LOGI(" Data m_bSrtp is %u m_bVideoSrtpCryptoEnabled is %u", stOpenTrans.m_bSrtp,
               stOpenTrans.m_bVideoSrtpCryptoEnabled);
  }
  // Needs the handle from above, since SetVideoSecsParams hands nothing over without one.
  if (stOpenTrans.m_bSecs != 0) {
    MEDIA_LOGI(" Data m_bSecs is %u", stOpenTrans.m_bSecs);
    (void)SetVideoSecsParams(1);
  }
  // m_uiEncoderOpen keeps the handle alive in CloseData and makes SetSecondVideoCryptoInfo push
  // new SECS keys at once. The changed flag is dropped because the coder has just been opened with
  // the current block.
  if ((uiSwitch & kSwitchEncoder) != 0) {
    MEDIA_LOGI("Data Encoder open !");
    pBlock->m_uiEncoderOpen = 1;
    stOpenTrans.m_stSrtpInfo.m_bLocalCryptoInfoChanged = 0;
  }
  if ((uiSwitch & kSwitchDecoder) != 0) {
    MEDIA_LOGI("Data Decoder open !");
    pBlock->m_uiDecoderOpen = 1;
    stOpenTrans.m_stSrtpInfo.m_bRemoteCryptoInfoChanged = 0;
  }
  MEDIA_LOGI("Open data success");
  return 0;
}

// Passes kNoCoderState, so the coder state left by the last start or stop survives a close.
uint32_t CMediaSession::CloseSeconodVideoChannel(uint32_t uiDirection)
{
  MEDIA_TRACE();
  const uint32_t uiResult =
      DirectionStep(this, uiDirection, &CMediaSession::CloseData, kNoCoderState);
  if (uiResult != 0) {
    MEDIA_LOGE("CloseData fail");
  }
  return uiResult;
}

// Closes the named sides, and the handle too once neither coder is open. With encoder and decoder
// both open, a switch of 0x4 closes the encoder and keeps the handle for the decoder; a later 0x8
// closes the decoder and then the handle.
uint32_t CMediaSession::CloseData(uint32_t uiSwitch)
{
  MEDIA_TRACE();
  CVideo *pData = ServiceVideo(true);
  CMediaVideoParams *pBlock = m_pDataParams.get();
  if (pData == nullptr || pBlock == nullptr) {
    MEDIA_LOGE("pData:%p, m_pDataParams:%p", static_cast<void *>(pData),
               static_cast<void *>(pBlock));
    return kFail;
  }
  {
    MediaScopedLock stateLock(&m_stateLock);
    m_uiGuardedCounter = 0;
  }
  // SRTP is switched off while the channel is still open, and just for a side that is both named
  // and enabled; resetting the flag prevents a second disable.
  if ((uiSwitch & kSwitchEncoder) != 0 && pBlock->m_uiSrtpSendEnabled == 1) {
    MEDIA_LOGI("Data strp send disable !");
    (void)pData->DisableSrtpSend(m_pDataHandle);
    pBlock->m_uiSrtpSendEnabled = 0;
  }
  if ((uiSwitch & kSwitchDecoder) != 0 && pBlock->m_uiSrtpRecvEnabled == 1) {
    MEDIA_LOGI("Data strp recv disable !");
    (void)pData->DisableSrtpRecv(m_pDataHandle);
    pBlock->m_uiSrtpRecvEnabled = 0;
  }

  uint32_t uiResult = pData->Close(m_pDataHandle, uiSwitch);
  // Set even if Close fails: the value records that a close was asked for.
  m_uiDataChannelState = kStateClosed;
  // A coder whose close failed still counts as open and so keeps the handle.
  if (uiResult == 0) {
    if ((uiSwitch & kSwitchEncoder) != 0) {
      MEDIA_LOGI("Data Encoder close !");
      pBlock->m_uiEncoderOpen = 0;
    }
    if ((uiSwitch & kSwitchDecoder) != 0) {
      MEDIA_LOGI("Data Decoder close !");
      pBlock->m_uiDecoderOpen = 0;
    }
    MEDIA_LOGI("Close data success");
  } else {
    MEDIA_LOGE("Close data failed");
  }

  // From here the result is that of the handle's release, replacing the one from Close. This is
  // also reached when no coder was open to begin with, for instance after a preview opened without
  // the encoder bit.
  if (pBlock->m_uiEncoderOpen == 0 && pBlock->m_uiDecoderOpen == 0) {
    MEDIA_LOGI("Try to close data handle:%p", m_pDataHandle);
    uiResult = pData->CloseVideoHandle(&m_pDataHandle);
    if (uiResult == 0) {
      MEDIA_LOGI("Close data handle success !");
    } else {
      MEDIA_LOGE("Close data handle failed");
    }
  }
  return uiResult;
}

// Coder state 1 is stored after a successful start; a failed one leaves the previous state.
uint32_t CMediaSession::StartSecondVideoChannel(uint32_t uiDirection)
{
  MEDIA_TRACE();
  const uint32_t uiResult = DirectionStep(this, uiDirection, &CMediaSession::StartData, 1);
  if (uiResult != 0) {
    MEDIA_LOGE("StartData fail");
  }
  return uiResult;
}

uint32_t CMediaSession::StopSecondVideoChannel(uint32_t uiDirection)
{
  MEDIA_TRACE();
  const uint32_t uiResult = DirectionStep(this, uiDirection, &CMediaSession::StopData, 0);
  if (uiResult != 0) {
    MEDIA_LOGE("StopData fail");
  }
  return uiResult;
}

// Needs the handle that OpenData leaves behind; it does not open one itself.
uint32_t CMediaSession::StartData(uint32_t uiSwitch)
{
  MEDIA_TRACE();
  MEDIA_GLOBAL_LOCK();
  CVideo *pData = ServiceVideo(true);
  if (pData == nullptr || m_pDataParams == nullptr || m_pDataHandle == nullptr) {
    MEDIA_LOGE("params is null, pData(%p), m_pDataParams(%p), m_pDataHandle(%p).",
               static_cast<void *>(pData), static_cast<void *>(m_pDataParams.get()), m_pDataHandle);
    return kFail;
  }
  (void)pData->MarkChannelStep(0, 4);
  // A switch without the encoder bit takes the second branch, which includes a preview or a
  // direction that gives 0. The marks are made before Start, whatever its result.
  if ((uiSwitch & kSwitchEncoder) != 0) {
    (void)pData->MarkChannelStep(1, 7);
  } else {
    (void)pData->MarkChannelStep(1, 1);
    (void)pData->MarkChannelStep(0, 10);
  }
  const uint32_t uiResult = pData->Start(m_pDataHandle, uiSwitch);
  if (uiResult != 0) {
    MEDIA_LOGE("Start data fail");
    return uiResult;
  }
  MEDIA_LOGI("Start data success");
  m_uiDataChannelState = kStateStarted;
  return 0;
}

// Leaves m_uiDataChannelState alone, so a stopped channel still reads as started until it is
// closed or opened again.
uint32_t CMediaSession::StopData(uint32_t uiSwitch)
{
  MEDIA_TRACE();
  CVideo *pData = ServiceVideo(true);
  if (pData == nullptr || m_pDataHandle == nullptr) {
    MEDIA_LOGE("params is null, pData(%p), m_pDataHandle(%p).", static_cast<void *>(pData),
               m_pDataHandle);
    return kFail;
  }
  (void)pData->MarkChannelStep(1, 0);
  (void)pData->MarkChannelStep(0, 11);
  const uint32_t uiResult = pData->Stop(m_pDataHandle, uiSwitch);
  if (uiResult != 0) {
    MEDIA_LOGE("Stop data fail");
    return uiResult;
  }
  MEDIA_LOGI("Stop data success");
  return 0;
}

// Stops, closes, reopens and starts the same sides so that the block's new settings take effect.
// The first three results are dropped and StartData's is returned; if the reopen leaves no handle,
// StartData answers 0xFFFFFFFF. While the other coder is open the handle survives the close and
// OpenData reuses it.
uint32_t CMediaSession::RestartData(uint32_t uiSwitch)
{
  MEDIA_TRACE();
  (void)StopData(uiSwitch);
  (void)CloseData(uiSwitch);
  (void)OpenData(uiSwitch);
  return StartData(uiSwitch);
}

// Compares the block before and after taking the record and applies the step that fits. Flags 0x9
// lead to a restart alone, while 0x5 lead to a codec update and then a new remote address.
uint32_t CMediaSession::UpdateSecondVideoChannel(const MEDIA_CHANNEL_PARAMS *pstParams)
{
  MEDIA_TRACE();
  CMediaVideoParams *pBlock = RecordBlock(pstParams, m_pDataParams.get());
  if (pBlock == nullptr) {
    return kFail;
  }
  // clang-format off
  MEDIA_LOGI("UpdateSecondVideo, bandwidth:%u, protocolType:%d[%s], pt:%u, profile:%u, level:%u, bTmmbrEnabled:%u",
      pstParams->uiBandwidth, static_cast<int>(pstParams->protocolType),
      MediaProtocolName(pstParams->protocolType), pstParams->pt,
      static_cast<unsigned>(pstParams->profile), static_cast<unsigned>(pstParams->level),
      pstParams->bTmmbrEnabled);
  // clang-format on
  if (pstParams->enMediaDir == kDirOut) {
    MEDIA_LOGI("UpdateSecondVideo encode, width:%u, height:%u, rate:%u", pstParams->width,
               pstParams->height, pstParams->rate);
  }
  SetDataTransOption(pstParams->enMediaDir);

  // The snapshot is allocated before the block is touched, so running out of memory leaves the
  // block's settings unchanged.
  std::unique_ptr<CMediaVideoParams> pOld(new (std::nothrow) CMediaVideoParams());
  if (pOld == nullptr) {
    MEDIA_LOGE("new CMediaVideoParams fail");
    return kFail;
  }
  {
    // Copied and taken under the mutex that a handed-back run-time event is stored under.
    MEDIA_GLOBAL_LOCK();
    *pOld = *pBlock;
    // The lock's scope ends after this, before RestartData, whose OpenData and StartData take the
    // same lock themselves.
    TakeRecord(this, pstParams, pBlock, false);
  }

  uint32_t uiSwitch = 0;
  ConvertVideoDirectionToSwitch(pstParams->StreamSrcType, pstParams->enMediaDir, &uiSwitch);

  // Starts from bits already raised in the block, such as the remote address one, which is not set
  // by the comparison below.
  uint32_t uiChange = pBlock->m_uiChangeFlags;
  if (pstParams->enMediaDir == kDirOut || pstParams->enMediaDir == kDirInOut) {
    // A key change already forces a restart, which covers a changed frame as well, so the second
    // test runs just when the first finds nothing.
    if (IsVideoCodecKeyParamsChange(&pOld->m_stEncoder, &pBlock->m_stEncoder) == 1) {
      uiChange |= kChangeKey;
    } else if (IsVideoCodecFrameChange(&pOld->m_stEncoder, &pBlock->m_stEncoder) == 1) {
      uiChange |= kChangeFrame;
    }
  }
  MEDIA_LOGI("Secondvideo param change type : %u, oldpro=%u, newpro=%u", uiChange,
             pOld->m_stDecoder.m_uiProtocolType, pBlock->m_stDecoder.m_uiProtocolType);
  pOld.reset();

  // Reopening works from the whole block, remote address included, so the other bits need no step
  // of their own.
  if ((uiChange & kChangeKey) != 0) {
    const uint32_t uiResult = RestartData(uiSwitch);
    pBlock->m_uiChangeFlags = 0;
    return uiResult;
  }
  // On failure the block's flags are not cleared, so an address change still waits there for the
  // next update.
  if ((uiChange & kChangeFrame) != 0 && UpdateVideoCodec(1, uiSwitch) != 0) {
    MEDIA_LOGE("UpdateVideoCodec error !");
    return kFail;
  }
  if ((uiChange & kChangeRemoteAddr) != 0) {
    const uint32_t uiResult = SetDataRemoteAddr();
    pBlock->m_uiChangeFlags = 0;
    return uiResult;
  }
  pBlock->m_uiChangeFlags = 0;
  return 0;
}

// The selector picks CVideo, handle and block together; mixing them would apply one video's
// settings to the other.
uint32_t CMediaSession::UpdateVideoCodec(uint32_t bSecondVideo, uint32_t uiSwitch)
{
  MEDIA_TRACE();
  CVideo *pVideo = ServiceVideo(bSecondVideo != 0);
  MMV_HANDLE hHandle = bSecondVideo != 0 ? m_pDataHandle : m_pVideoHandle;
  CMediaVideoParams *pParams = bSecondVideo != 0 ? m_pDataParams.get() : m_pVideoParams.get();
  if (pVideo == nullptr || hHandle == nullptr || pParams == nullptr) {
    MEDIA_LOGE("params is null, pVideo:%p, pVideoHandle:%p, pVideoParams:%p",
               static_cast<void *>(pVideo), hHandle, static_cast<void *>(pParams));
    return kFail;
  }
  const uint32_t uiResult = pVideo->UpdateCodec(hHandle, pParams, uiSwitch);
  if (uiResult != 0) {
    MEDIA_LOGE("UpdateCodec fail");
  }
  return uiResult;
}

uint32_t CMediaSession::SetDataRemoteAddr()
{
  MEDIA_TRACE();
  CVideo *pData = ServiceVideo(true);
  CMediaVideoParams *pBlock = m_pDataParams.get();
  if (pData == nullptr || m_pDataHandle == nullptr || pBlock == nullptr) {
    MEDIA_LOGE("params is null,(%p, %p, %p)", static_cast<void *>(pData), m_pDataHandle,
               static_cast<void *>(pBlock));
    return kFail;
  }
  const CMediaTransAddr &stRemote = pBlock->m_stTrans.m_stRemoteAddr;
  CIpAddr stAddr;
  stAddr.m_uiFamily = 2;
  stAddr.m_strAddr = stRemote.m_strAddr;
  stAddr.m_usRtpPort = stRemote.m_usRtpPort;
  const uint32_t uiResult = pData->SetRemoteIpAddr(m_pDataHandle, stAddr);
  if (uiResult != 0) {
    // Zero-filled so that the log prints a terminated text even if masking writes nothing; the
    // full address is kept out of the log.
    char acMasked[KEB_MASK_KEYWORD_MIN_DEST] = {};
    (void)keb_mask_keyword(stAddr.m_strAddr.c_str(), acMasked, sizeof(acMasked));
    MEDIA_LOGE("SetDataRemoteAddr(%s, %d) fail", acMasked, static_cast<int>(stAddr.m_usRtpPort));
  }
  return uiResult;
}

// Returns 1 for handed over, where neighbouring methods use 0 for success, and ignores what the
// CVideo answers.
uint32_t CMediaSession::SetVideoSecsParams(uint32_t bSilde)
{
  CVideo *pVideo = ServiceVideo(bSilde != 0);
  MMV_HANDLE hHandle = bSilde != 0 ? m_pDataHandle : m_pVideoHandle;
  const uint32_t uiOption = bSilde != 0 ? m_uiDataTransOption : m_uiVideoTransOption;
  CMediaVideoParams *pParams = bSilde != 0 ? m_pDataParams.get() : m_pVideoParams.get();
  MEDIA_LOGI("SetVideoSecsParams bSilde %u uiTransOption is %u", bSilde, uiOption);
  if (pVideo == nullptr || hHandle == nullptr || pParams == nullptr) {
    MEDIA_LOGE("pVideo(%p) or pVideoHandle(%p) or pVideoParams(%p) is NULL",
               static_cast<void *>(pVideo), hHandle, static_cast<void *>(pParams));
    return 0;
  }
  const CMediaSecsInfo &stSecs = pParams->m_stTrans.m_stSecsInfo;
  // Bit 0x1 hands over the send record and 0x2 the receive side, so an option of 3 does both.
  if ((uiOption & 0x1) != 0) {
    MMV_SECS_PARAMS stSend;
    // The library type's size sets how many bytes are read, so it must not outgrow the stored
    // record.
    memcpy(&stSend, stSecs.m_aucSend, sizeof(stSend));
    (void)pVideo->SetSecsSend(hHandle, &stSend);
  }
  if ((uiOption & 0x2) != 0) {
    MMV_SECS_PARAMS stRecv;
    memcpy(&stRecv, stSecs.m_aucRecv, sizeof(stRecv));
    (void)pVideo->SetSecsRecv(hHandle, stSecs.m_aucRecv[1], &stRecv);
  }
  return 1;
}

// Works on the main video alone; the four caps go on in the order given, without a range check
// here.
uint32_t CMediaSession::SetEncoderMaxCap(uint32_t uiCap1, uint32_t uiCap2, uint32_t uiCap3,
                                         uint32_t uiCap4)
{
  if (m_pVideoHandle == nullptr) {
    MEDIA_LOGE("m_pVideoHandle is null!");
    return kFail;
  }
  CVideo *pVideo = ServiceVideo(false);
  if (pVideo == nullptr) {
    MEDIA_LOGE("pVideo is null!");
    return kFail;
  }
  const uint32_t auiValues[4] = {uiCap1, uiCap2, uiCap3, uiCap4};
  const uint32_t uiResult = pVideo->SetEncoderMaxCap(m_pVideoHandle, auiValues);
  if (uiResult != 0) {
    MEDIA_LOGE("SetEncoderMaxCap failed! iRet:%d", static_cast<int>(uiResult));
  }
  return uiResult;
}

// Needs the chosen video's handle, so it fails before that video has been opened.
uint32_t CMediaSession::SetCabacEncoderEx(uint32_t bSecondVideo, uint32_t uiValue)
{
  CVideo *pVideo = ServiceVideo(bSecondVideo != 0);
  MMV_HANDLE hHandle = bSecondVideo != 0 ? m_pDataHandle : m_pVideoHandle;
  if (pVideo == nullptr || hHandle == nullptr) {
    MEDIA_LOGE("pVideo(%p) or pVideoHandle(%p)  is NULL", static_cast<void *>(pVideo), hHandle);
    return kFail;
  }
  const uint32_t uiResult = pVideo->SetCabacEnableEx(hHandle, uiValue);
  if (uiResult != 0) {
    MEDIA_LOGE("SetCabacEnableEx failed! iRet:%d", static_cast<int>(uiResult));
  }
  return uiResult;
}
