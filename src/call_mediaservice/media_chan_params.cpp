// The copies of a channel record into a session's second-video block, and the codec
// comparisons by which an update chooses between a restart and a codec change.
#define MEDIA_LOG_SOURCE "MediaSessionImpl"
#include "media_chan_params.h"

#include <string.h>

#include "checked_string.h"
#include "media_global.h"
#include "media_session.h"

namespace {

constexpr uint32_t kDirOut = 1;
constexpr uint32_t kTypeSecondVideo = 2;
constexpr uint32_t kTypeDataStream = 5;
constexpr uint32_t kLimitedBitRate = 768;
constexpr uint32_t kChangedRemoteAddr = 0x1;

static_assert(sizeof(MEDIA_CHANNEL_PARAMS::aucSvcLayers) == sizeof(CMediaVideoCodec::m_aucSvcLayers),
              "the record's layers fill the codec's");
static_assert(sizeof(MEDIA_CHANNEL_PARAMS::aucResolutions) ==
                  sizeof(CMediaVideoCodec::m_aucExtensions),
              "the record's resolution entries fill the codec's extensions");
static_assert(sizeof(MEDIA_CHANNEL_PARAMS::aucPeerTail) ==
                  2 * sizeof(uint32_t) + sizeof(CMediaVideoCodec::m_ulPeerValue),
              "the peer tail is a peer word, the peer setting and the peer value");

// The codec name: by the codec type for a data stream, else by the protocol.
const char *CodecName(const MEDIA_CHANNEL_PARAMS *pstParams)
{
  if (pstParams->StreamSrcType == 4) {
    if (pstParams->uiCodecType == 1 || pstParams->uiCodecType == 2) {
      return "H264";
    }
    return pstParams->uiCodecType == 5 ? "H264_HW" : "";
  }
  if (pstParams->protocolType == 5) {
    return "H264_HW";
  }
  return pstParams->protocolType == 0 ? "H264" : "";
}

// A count from the application, kept within the array it counts.
uint32_t Bounded(uint32_t uiCount, uint32_t uiMax, const char *pcName)
{
  if (uiCount > uiMax) {
    MEDIA_LOGW("%s %u above %u, %u kept", pcName, uiCount, uiMax, uiMax);
    return uiMax;
  }
  return uiCount;
}

}  // namespace

const char *MediaProtocolName(uint32_t uiProtocolType)
{
  static const char *const apcNames[] = {"VIDEO_PROTOCOL_H264", "VIDEO_PROTOCOL_MOUSE",
                                         "VIDEO_PROTOCOL_H264_HW", "VIDEO_PROTOCOL_BUTT"};
  return uiProtocolType < 4 ? apcNames[uiProtocolType] : "";
}

uint32_t CMediaSession::SaveChanParam(const MEDIA_CHANNEL_PARAMS *pstParams)
{
  if (pstParams == nullptr) {
    MEDIA_LOGE("pstChannelParams is null");
    return 0xFFFFFFFFu;
  }
  if (pstParams->enMediaType != kTypeSecondVideo) {
    MEDIA_LOGE("enMediaType not support, enMediaType : %d", static_cast<int>(pstParams->enMediaType));
    return 0;
  }
  return SaveVideoChannelParam(pstParams);
}

uint32_t CMediaSession::SaveVideoChannelParam(const MEDIA_CHANNEL_PARAMS *pstParams)
{
  MEDIA_TRACE();
  CMediaVideoParams *pBlock = m_pDataParams.get();
  if (pstParams == nullptr || pBlock == nullptr) {
    MEDIA_LOGE("pstChannelParams(%p) or m_pDataParams(%p) is null",
               static_cast<const void *>(pstParams), static_cast<void *>(pBlock));
    return 0xFFFFFFFFu;
  }
  MEDIA_LOGI("SaveVideoChannelParam, bandwidth:%u, protocolType:%d, pt:%u, profile:%u, level:%u, "
             "bVideoRateSubAux:%u, bTmmbrEnabled:%u, resolutionNum:%u, uiFrameHeight:%u, "
             "uiFrameWidth:%u, uiFrmHeightForLimitedStg:%u, uiFrmWidthForLimitedStg:%u",
             pstParams->uiBandwidth, static_cast<int>(pstParams->protocolType), pstParams->pt,
             static_cast<unsigned>(pstParams->profile), static_cast<unsigned>(pstParams->level),
             pstParams->bVideoRateSubAux, pstParams->bTmmbrEnabled, pstParams->resolutionNum,
             pstParams->height, pstParams->width, pstParams->uiFrmHeightForLimitedStg,
             pstParams->uiFrmWidthForLimitedStg);
  if (pstParams->enMediaDir == kDirOut) {
    MEDIA_LOGI("save encode, width:%u, height:%u, rate:%u", pstParams->width, pstParams->height,
               pstParams->rate);
  }
  SetVideoTransOption(pstParams->enMediaDir);
  if (pstParams->enMediaDir == kDirOut) {
    CopyVideoCodecParams(pstParams, pstParams->uiBandwidth, pstParams->uiCodecWord,
                         &pBlock->m_stEncoder);
    SetVideoEncryptBandwidth(pstParams, &pBlock->m_stEncoder);
  }
  CopyVideoTransParams(pstParams, pBlock);
  return 0;
}

void CMediaSession::CopyVideoCodecParams(const MEDIA_CHANNEL_PARAMS *pstParams,
                                         uint32_t uiBandwidth, uint32_t uiCodecWord,
                                         CMediaVideoCodec *pCodec)
{
  if (pstParams == nullptr || pCodec == nullptr) {
    MEDIA_LOGE("pstChannelParams(%p) or pCodec(%p) is null", static_cast<const void *>(pstParams),
               static_cast<void *>(pCodec));
    return;
  }
  pCodec->m_uiCodecWord = pstParams->uiFirstCodecWord;
  pCodec->m_uiStreamSrcType = pstParams->StreamSrcType;
  pCodec->m_uiCodecType = pstParams->uiCodecType;
  pCodec->m_strCodecName = CodecName(pstParams);
  pCodec->m_uiPayloadType = pstParams->pt;
  pCodec->m_uiProtocolType = pstParams->protocolType;
  pCodec->m_uiEncWidth = pstParams->width;
  pCodec->m_uiEncHeight = pstParams->height;
  pCodec->m_uiBitRate = uiBandwidth;
  pCodec->m_uiMinBitRate = pstParams->uiMinDataRate;
  pCodec->m_uiMaxBitRate = pstParams->uiMaxDataRate;
  pCodec->m_uiFrameRate = pstParams->rate;
  pCodec->m_uiMinFrameRate = pstParams->uiMinFrameRate;
  pCodec->m_usProfile = pstParams->profile;
  pCodec->m_usLevel = pstParams->level;
  pCodec->m_uiPacketMode = pstParams->uiPacketMode;
  pCodec->m_uiKeySetting = pstParams->auiKeyWords[0];
  pCodec->m_uiKeySettingHigh = pstParams->auiKeyWords[1];
  pCodec->m_uiVirtualFlag = uiCodecWord;
  pCodec->m_uiLineBandwidth = pstParams->linebw;
  pCodec->m_auiPeerBlock[1] = pstParams->auiPeerWords[0];
  pCodec->m_auiPeerBlock[2] = pstParams->auiPeerWords[1];
  memcpy(&pCodec->m_auiPeerBlock[3], pstParams->aucPeerTail, sizeof(uint32_t));
  memcpy(&pCodec->m_uiPeerSetting, pstParams->aucPeerTail + 4, sizeof(uint32_t));
  memcpy(&pCodec->m_ulPeerValue, pstParams->aucPeerTail + 8, sizeof(uint64_t));
  pCodec->m_uiSvcFlag = pstParams->bSvc;
  pCodec->m_auiTailSettings[0] = pstParams->uiTailSetting1440;
  pCodec->m_auiTailSettings[2] = pstParams->uiTailSetting1480;

  if (pstParams->uiFrmHeightForLimitedStg != 0 && pstParams->uiFrmWidthForLimitedStg != 0) {
    pCodec->m_uiBitRate = kLimitedBitRate;
    pCodec->m_uiEncWidth = pstParams->uiFrmWidthForLimitedStg;
    pCodec->m_uiEncHeight = pstParams->uiFrmHeightForLimitedStg;
    pCodec->m_uiFrameRate = pstParams->uiLimitedFrameRate;
    pCodec->m_uiMinFrameRate = pstParams->uiLimitedMinFrameRate;
  }

  if (pstParams->bSvc == 1) {
    pCodec->m_uiSvcSetting = pstParams->uiSvcSetting;
    pCodec->m_uiSvcLayerCount =
        Bounded(pstParams->uiSvcLayerNum, MEDIA_SVC_LAYER_NUM, "uiSvcLayerNum");
    memcpy(pCodec->m_aucSvcLayers, pstParams->aucSvcLayers, sizeof(pCodec->m_aucSvcLayers));
  }

  pCodec->m_uiExtensionCount =
      Bounded(pstParams->resolutionNum, MEDIA_EXTENSION_NUM, "resolutionNum");
  if (pstParams->resolutionNum != 0) {
    if (memcpy_s(pCodec->m_aucExtensions, sizeof(pCodec->m_aucExtensions),
                 pstParams->aucResolutions, sizeof(pstParams->aucResolutions)) != 0) {
      MEDIA_LOGE("mem cpy fail!");
    }
  } else if (memset_s(pCodec->m_aucExtensions, sizeof(pCodec->m_aucExtensions), 0,
                      sizeof(pCodec->m_aucExtensions)) != 0) {
    MEDIA_LOGE("mem set fail!");
  }
}

void SetVideoEncryptBandwidth(const MEDIA_CHANNEL_PARAMS *pstParams, CMediaVideoCodec *pCodec)
{
  if (pstParams == nullptr || pCodec == nullptr) {
    MEDIA_LOGE("pstChannelParams(%p) or pCodec(%p) is null", static_cast<const void *>(pstParams),
               static_cast<void *>(pCodec));
    return;
  }
  const bool bEncrypted = pstParams->bSecs != 0 || pstParams->bSrtp != 0;
  const uint32_t uiEncrypt = pstParams->uiEncryptBandwidth;
  if (pstParams->enMediaDir == kDirOut && bEncrypted && uiEncrypt != 0 &&
      uiEncrypt < pstParams->uiBandwidth) {
    pCodec->m_uiEncryptDataRate = uiEncrypt;
    MEDIA_LOGD("Video encrypt bandwidth: %u", uiEncrypt);
  } else {
    pCodec->m_uiEncryptDataRate = 0;
  }
}

void CopyVideoTransParams(const MEDIA_CHANNEL_PARAMS *pstParams, CMediaVideoParams *pParams)
{
  if (pstParams == nullptr || pParams == nullptr) {
    MEDIA_LOGE("pstChannelParams(%p) or pVideoParams(%p) is null",
               static_cast<const void *>(pstParams), static_cast<void *>(pParams));
    return;
  }
  CMediaVideoTrans &stTrans = pParams->m_stTrans;
  stTrans.m_bSrtp = pstParams->bSrtp;
  stTrans.m_bSecs = pstParams->bSecs;
  if (pstParams->enMediaDir == kDirOut || pstParams->enMediaType == kTypeDataStream) {
    stTrans.m_bUseRtcpFir = pstParams->m_bUseRtcpFir;
    stTrans.m_bUseRtcpPli = pstParams->m_bUseRtcpPli;
  }
  stTrans.m_bUseRtcpNack = pstParams->m_bUseRtcpNack;
  MEDIA_LOGI("m_bUseRtcpFir : %u m_bUseRtcpPli : %u, m_bUseRtcpNack : %u", stTrans.m_bUseRtcpFir,
             stTrans.m_bUseRtcpPli, stTrans.m_bUseRtcpNack);
  if (CheckIpAddrParam(&pstParams->stRemoteAddr) == 1) {
    if (IsIpAddrChange(&stTrans.m_stRemoteAddr, &pstParams->stRemoteAddr) != 0) {
      pParams->m_uiChangeFlags |= kChangedRemoteAddr;
    }
    (void)ConverNetAddrToCMediaTransAddr(&pstParams->stRemoteAddr, &stTrans.m_stRemoteAddr);
  }
}

// Each comparison logs the member's old and new value at the first difference.
#define MEDIA_RETURN_IF_DIFFERS(format, member)     \
  if (pOld->member != pNew->member) {               \
    MEDIA_LOGD(format, pOld->member, pNew->member); \
    return 1;                                       \
  }

uint32_t IsVideoCodecKeyParamsChange(const CMediaVideoCodec *pOld, const CMediaVideoCodec *pNew)
{
  if (pOld == nullptr || pNew == nullptr) {
    MEDIA_LOGE("pOldCodec(%p) or pNewCodec(%p) is null", static_cast<const void *>(pOld),
               static_cast<const void *>(pNew));
    return 0;
  }
  if (pOld->m_uiProtocolType != pNew->m_uiProtocolType) {
    MEDIA_LOGD("protocol type change: old[%d], new[%d]", static_cast<int>(pOld->m_uiProtocolType),
               static_cast<int>(pNew->m_uiProtocolType));
    return 1;
  }
  MEDIA_RETURN_IF_DIFFERS("payload type change: old[%u], new[%u]", m_uiPayloadType)
  MEDIA_RETURN_IF_DIFFERS("profile change: old[%u], new[%u]", m_usProfile)
  MEDIA_RETURN_IF_DIFFERS("packet mode change: old[%u], new[%u]", m_uiPacketMode)
  return 0;
}

uint32_t IsVideoCodecFrameChange(const CMediaVideoCodec *pOld, const CMediaVideoCodec *pNew)
{
  if (pOld == nullptr || pNew == nullptr) {
    MEDIA_LOGE("pOldCodec(%p) or pNewCodec(%p) is null", static_cast<const void *>(pOld),
               static_cast<const void *>(pNew));
    return 0;
  }
  MEDIA_RETURN_IF_DIFFERS("FrmaeSize change: old[%d], new[%d]", m_usFrameSizeCode)
  MEDIA_RETURN_IF_DIFFERS("FrameWidth change: old[%u], new[%u]", m_uiEncWidth)
  MEDIA_RETURN_IF_DIFFERS("FrameHeight change: old[%u], new[%u]", m_uiEncHeight)
  MEDIA_RETURN_IF_DIFFERS("MinLimitFrameSize change: old[%u], new[%u]", m_usMinFrameSize)
  MEDIA_RETURN_IF_DIFFERS("MinLimitWidth change: old[%u], new[%u]", m_uiMinWidth)
  MEDIA_RETURN_IF_DIFFERS("MinLimitHeight change: old[%u], new[%u]", m_uiMinHeight)
  MEDIA_RETURN_IF_DIFFERS("DataRate change: old[%u], new[%u]", m_uiBitRate)
  MEDIA_RETURN_IF_DIFFERS("MinDataRate change: old[%u], new[%u]", m_uiMinBitRate)
  MEDIA_RETURN_IF_DIFFERS("MaxDataRate change: old[%u], new[%u]", m_uiMaxBitRate)
  MEDIA_RETURN_IF_DIFFERS("MaxbwBandwidth change: old[%u], new[%u]", m_uiMaxBandwidth)
  MEDIA_RETURN_IF_DIFFERS("FrameRate change: old[%u], new[%u]", m_uiFrameRate)
  MEDIA_RETURN_IF_DIFFERS("MinFrameRate change: old[%u], new[%u]", m_uiMinFrameRate)
  MEDIA_RETURN_IF_DIFFERS("ProfileLevel change: old[%u], new[%u]", m_usLevel)
  return 0;
}

#undef MEDIA_RETURN_IF_DIFFERS
