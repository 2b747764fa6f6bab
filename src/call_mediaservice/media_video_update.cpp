// The changes of a running channel that an update of the second video makes: its codec
// and its remote address, each posted as a worker with its record.
#define MEDIA_LOG_SOURCE "MediaVideo"
#include <cstring>

#include "checked_string.h"
#include "media_bind.h"
#include "media_global.h"
#include "media_video.h"
#include "xpal_mem.h"

namespace {

constexpr uint32_t kFail = 0xFFFFFFFFu;
// The same bits as MEDIA_COPY_ENCODER and MEDIA_COPY_DECODER, so one switch word can serve an open
// and an update.
constexpr uint32_t kDirEncoder = 0x4;
constexpr uint32_t kDirDecoder = 0x8;
// Four entries of 24 bytes fill the record exactly from byte 136 to uiMode at 232; copying all 32
// would run each entry into the next.
constexpr size_t kExtensionBytes = 24;  // of the 32 bytes of a block's entry
static_assert(sizeof(MMV_CHAN_PARAMS) == 240 && sizeof(MMV_TRANS_PARAMS) == 176,
              "video call records");
// Pins the places this code relies on, so a changed library header stops the build instead of
// shifting values silently.
static_assert(offsetof(MMV_CHAN_PARAMS, bVideoRateSubAux) == 120 &&
                  offsetof(MMV_CHAN_PARAMS, uiLineBandwidth) == 128 &&
                  offsetof(MMV_CHAN_PARAMS, astResolution) == 136 &&
                  offsetof(MMV_CHAN_PARAMS, uiMode) == 232,
              "channel record places");

// The message value is the caller's whole direction word, passed on to the library unchanged.
void vidUpdateChanParams(uint32_t ulSwitch, uint32_t, void *pBlock)
{
  MEDIA_TRACE();
  MMV_CHAN_PARAMS stParams = VideoBlockRecord<MMV_CHAN_PARAMS>(pBlock);
  VideoRunMmv(MEDIA_MMV(MMVUpdateChanParams), "MMVUpdateChanParams", true, VideoBlockHandle(pBlock),
              &stParams, ulSwitch);
}

void vidSetRemoteIPAddr(uint32_t, uint32_t, void *pBlock)
{
  MEDIA_TRACE();
  MMV_TRANS_PARAMS stTrans = VideoBlockRecord<MMV_TRANS_PARAMS>(pBlock);
  VideoRunMmv(MEDIA_MMV(MMVSetRemoteAddr), "MMVSetRemoteAddr", true, VideoBlockHandle(pBlock),
              &stTrans);
}

}  // namespace

// Builds the block that the record workers read: eight bytes of handle, then the record. Neither
// pointer is checked here, so pRecord must be valid for ulRecordLen bytes.
uint32_t VideoPostRecord(MediaAsynFunc pfnWorker, MMV_HANDLE hMmv, const void *pRecord,
                         uint32_t ulRecordLen, uint32_t ulValue)
{
  // A channel record of 240 bytes makes a block of 248, and a transport record of 176 makes one of
  // 184.
  const uint32_t ulLen = static_cast<uint32_t>(sizeof(uint64_t)) + ulRecordLen;
  auto *pucBlock = static_cast<unsigned char *>(
      XPAL_MemTypeMallocS(ulLen, 0, XPAL_MEM_TYPE_DYN, __LINE__, MEDIA_LOG_SOURCE));
  if (pucBlock == nullptr) {
    MEDIA_LOGE("malloc pBodyBuf fail");
    return kFail;
  }
  // Widened to 64 bits so that the record starts at byte 8 whatever the pointer size.
  const uint64_t ulHandle = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(hMmv));
  std::memcpy(pucBlock, &ulHandle, sizeof(ulHandle));
  std::memcpy(pucBlock + sizeof(ulHandle), pRecord, ulRecordLen);
  const uint32_t uiPosted = VideoAsynMsgCall(pfnWorker, ulValue, 0, pucBlock, ulLen);
  // Freed whether or not the post was accepted, so the block stays owned by this function and must
  // not be touched afterwards.
  XPAL_MemTypeFreeD(pucBlock, XPAL_MEM_TYPE_DYN, __LINE__, MEDIA_LOG_SOURCE);
  if (uiPosted != 0) {
    MEDIA_LOGE("err>video Asyn msg send fail!");
    // A refused post gives 1 and a failed allocation 0xFFFFFFFF; callers should test for anything
    // other than 0.
    return 1;
  }
  return 0;
}

uint32_t CVideo::UpdateCodec(MMV_HANDLE hMmv, const CMediaVideoParams *pParams,
                             uint32_t uiDirection)
{
  MEDIA_TRACE();
  MEDIA_LOGI("iDirection:%u", uiDirection);
  if (hMmv == nullptr) {
    MEDIA_LOGE("%s PTR is Null.", "handle");
    return kFail;
  }
  if (pParams == nullptr) {
    MEDIA_LOGE("%s PTR is Null.", "pParams");
    return kFail;
  }
  const CMediaVideoCodec *pCodec = nullptr;
  // The encoder is tested first, so a direction of 0xC takes the encoder's settings.
  if ((uiDirection & kDirEncoder) != 0) {
    pCodec = &pParams->m_stEncoder;
  } else if ((uiDirection & kDirDecoder) != 0) {
    pCodec = &pParams->m_stDecoder;
  } else {
    MEDIA_LOGE("invalid iDirection:%u", uiDirection);
    return kFail;
  }

  MMV_CHAN_PARAMS stParams;
  // Members not set below reach the library as zero, and the codec name keeps its closing zero.
  std::memset(&stParams, 0, sizeof(stParams));
  stParams.usFrameRate = static_cast<uint16_t>(pCodec->m_uiFrameRate);
  stParams.uiBitRate = pCodec->m_uiBitRate;
  stParams.uiEncWidth = pCodec->m_uiEncWidth;
  stParams.uiEncHeight = pCodec->m_uiEncHeight;
  stParams.uiMode = 5;
  // Only this case sends a payload type and codec name, and it marks the record with mode 3 in
  // place of 5.
  if ((uiDirection & kDirDecoder) != 0 && pCodec->m_uiStreamSrcType == 3) {
    stParams.uiPayloadType = pCodec->m_uiPayloadType;
    // At most 30 characters: byte 31 stays zero.
    if (strncpy_s(stParams.acCodecName, sizeof(stParams.acCodecName) - 1,
                  pCodec->m_strCodecName.c_str(), sizeof(stParams.acCodecName) - 2) != 0) {
      MEDIA_LOGE("strcpy_s fail!");
    }
    stParams.uiMode = 3;
  }
  stParams.uiMinBitRate = pCodec->m_uiMinBitRate;
  stParams.uiMaxBitRate = pCodec->m_uiMaxBitRate;
  stParams.uiMinFrameRate = pCodec->m_uiMinFrameRate;
  stParams.usProfileLevel = pCodec->m_usLevel;
  // The high word is widened before the shift, which would otherwise overflow 32 bits. The
  // defaults, 0 and 0xFFFFFFFF, give 0x00000000FFFFFFFF.
  stParams.ulAuxFormatCap =
      (static_cast<uint64_t>(pCodec->m_uiKeySettingHigh) << 32) | pCodec->m_uiKeySetting;
  stParams.bVideoRateSubAux = pParams->m_auiChannelSettings[3];
  stParams.bEnableTmmbr = pParams->m_auiChannelSettings[2];
  stParams.uiLineBandwidth = pCodec->m_uiLineBandwidth;
  uint32_t uiExtensions = pCodec->m_uiExtensionCount;
  // The count is cut before it is stored, so the number the library reads agrees with the entries
  // copied.
  if (uiExtensions > MMV_MAX_RESOLUTION_NUM) {
    MEDIA_LOGW("extension count %u above %u", uiExtensions, MMV_MAX_RESOLUTION_NUM);
    uiExtensions = MMV_MAX_RESOLUTION_NUM;
  }
  stParams.uiResolutionAdjNum = uiExtensions;
  for (uint32_t i = 0; i < uiExtensions; ++i) {
    std::memcpy(&stParams.astResolution[i], pCodec->m_aucExtensions[i], kExtensionBytes);
  }
  // Has to follow the plain bit rate set above, which it replaces: with 256 there, a value of 200
  // sends 200, while 0 leaves 256.
  if (pCodec->m_uiEncryptDataRate != 0) {
    MEDIA_LOGD("Update Encypt data rate: %u", pCodec->m_uiEncryptDataRate);
    stParams.uiBitRate = pCodec->m_uiEncryptDataRate;
  }
  // A change that was never queued never happens: the caller hears of it.
  return VideoPostRecord(vidUpdateChanParams, hMmv, &stParams, sizeof(stParams), uiDirection) == 0
             ? 0
             : kFail;
}

uint32_t CVideo::SetRemoteIpAddr(MMV_HANDLE hMmv, const CIpAddr &stAddr)
{
  MEDIA_TRACE();
  MMV_TRANS_PARAMS stTrans;
  // Only the remote address and its ports are filled in; the rest of the transport record goes out
  // as zero.
  std::memset(&stTrans, 0, sizeof(stTrans));
  // At most 39 characters and the zero.
  if (strncpy_s(stTrans.acRemoteIp, sizeof(stTrans.acRemoteIp), stAddr.m_strAddr.c_str(),
                sizeof(stTrans.acRemoteIp) - 1) != 0) {
    MEDIA_LOGE("strcpy_s fail!");
  }
  stTrans.usRemotePort = stAddr.m_usRtpPort;
  // This member carries the RTCP port, despite its name.
  stTrans.usRsv96 = stAddr.m_usRtcpPort;
  return VideoPostRecord(vidSetRemoteIPAddr, hMmv, &stTrans, sizeof(stTrans), 0) == 0 ? 0 : kFail;
}
