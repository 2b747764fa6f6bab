// The copies of a channel record into a session's second-video block, and the codec
// comparisons by which an update chooses between a restart and a codec change.
#define MEDIA_LOG_SOURCE "MediaSessionImpl"
#include "media_chan_params.h"

#include <string.h>

#include "checked_string.h"
#include "media_global.h"
#include "media_session.h"

namespace {

// The direction value for which a save copies the encoder fields; a record with another direction
// updates only the transport part. GetDataChannelParams also stamps it on the record it fills,
// because its values come from the encoder.
constexpr uint32_t kDirOut = 1;
constexpr uint32_t kTypeSecondVideo = 2;
constexpr uint32_t kTypeDataStream = 5;
// Replaces the requested bandwidth once a record carries both limited sizes.
constexpr uint32_t kLimitedBitRate = 768;
// One bit within m_uiChangeFlags, set by OR so that other bits already there survive.
constexpr uint32_t kChangedRemoteAddr = 0x1;

// CopyVideoCodecParams copies the layers with a plain memcpy sized by the codec's array, so a
// smaller record array would be read past its end.
static_assert(sizeof(MEDIA_CHANNEL_PARAMS::aucSvcLayers) ==
                  sizeof(CMediaVideoCodec::m_aucSvcLayers),
              "the record's layers fill the codec's");
static_assert(sizeof(MEDIA_CHANNEL_PARAMS::aucResolutions) ==
                  sizeof(CMediaVideoCodec::m_aucExtensions),
              "the record's resolution entries fill the codec's extensions");
// The tail is split by fixed offsets: bytes 0 to 3, 4 to 7 and 8 to 15. A change to either struct
// that breaks this layout stops the build here.
static_assert(sizeof(MEDIA_CHANNEL_PARAMS::aucPeerTail) ==
                  2 * sizeof(uint32_t) + sizeof(CMediaVideoCodec::m_ulPeerValue),
              "the peer tail is a peer word, the peer setting and the peer value");

// The codec name: by the codec type for a data stream, else by the protocol.
const char *CodecName(const MEDIA_CHANNEL_PARAMS *pstParams)
{
  // Source type 4 ignores protocolType entirely: codec types 1 and 2 give H264, 5 gives H264_HW
  // and other values an empty name. For the remaining sources protocol 5 gives H264_HW, 0 gives
  // H264, and the rest an empty name.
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
  // A count equal to the maximum passes unchanged; only a larger one is cut and logged. The limit
  // matters because the stored count describes an array of fixed size.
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
  // The value is the index into the table, so the check keeps 4 and above from reading past its
  // four entries; those get an empty text, not a null pointer.
  return uiProtocolType < 4 ? apcNames[uiProtocolType] : "";
}

bool MediaTakesType(uint32_t uiMediaType, bool bDataStreamToo)
{
  // Type 2 is accepted for every caller, type 5 only for callers that ask for it by passing true.
  return uiMediaType == kTypeSecondVideo || (bDataStreamToo && uiMediaType == kTypeDataStream);
}

// Filters by media type before SaveVideoChannelParam does the copying. A null record yields
// 0xFFFFFFFF, but a refused type yields 0, so a result of 0 does not prove that anything was
// stored.
uint32_t CMediaSession::SaveChanParam(const MEDIA_CHANNEL_PARAMS *pstParams)
{
  if (pstParams == nullptr) {
    MEDIA_LOGE("pstChannelParams is null");
    return 0xFFFFFFFFu;
  }
  // Passing false means a type 5 record is refused on this path.
  if (!MediaTakesType(pstParams->enMediaType, false)) {
    MEDIA_LOG_TYPE_REFUSED(pstParams->enMediaType);
    return 0;
  }
  return SaveVideoChannelParam(pstParams);
}

// Writes a record into m_pDataParams, which must exist already; nothing is allocated here. An
// outgoing record updates encoder and transport, any other direction the transport alone, so the
// encoder keeps its earlier values.
uint32_t CMediaSession::SaveVideoChannelParam(const MEDIA_CHANNEL_PARAMS *pstParams)
{
  MEDIA_TRACE();
  CMediaVideoParams *pBlock = m_pDataParams.get();
  if (pstParams == nullptr || pBlock == nullptr) {
    MEDIA_LOGE("pstChannelParams(%p) or m_pDataParams(%p) is null",
               static_cast<const void *>(pstParams), static_cast<void *>(pBlock));
    return 0xFFFFFFFFu;
  }
  // clang-format off
  MEDIA_LOGI("SaveVideoChannelParam, bandwidth:%u, protocolType:%d, pt:%u, profile:%u, level:%u, bVideoRateSubAux:%u, bTmmbrEnabled:%u, resolutionNum:%u, uiFrameHeight:%u, uiFrameWidth:%u, uiFrmHeightForLimitedStg:%u, uiFrmWidthForLimitedStg:%u",
      pstParams->uiBandwidth, static_cast<int>(pstParams->protocolType), pstParams->pt,
      static_cast<unsigned>(pstParams->profile), static_cast<unsigned>(pstParams->level),
      pstParams->bVideoRateSubAux, pstParams->bTmmbrEnabled, pstParams->resolutionNum,
      pstParams->height, pstParams->width, pstParams->uiFrmHeightForLimitedStg,
      pstParams->uiFrmWidthForLimitedStg);
  // clang-format on
  if (pstParams->enMediaDir == kDirOut) {
    MEDIA_LOGI("save encode, width:%u, height:%u, rate:%u", pstParams->width, pstParams->height,
               pstParams->rate);
  }
  SetVideoTransOption(pstParams->enMediaDir);
  if (pstParams->enMediaDir == kDirOut) {
    CopyVideoCodecParams(pstParams, pstParams->uiBandwidth, pstParams->uiCodecWord,
                         &pBlock->m_stEncoder);
    // The encrypted rate needs its own call because CopyVideoCodecParams does not touch
    // m_uiEncryptDataRate. It is compared with the record's uiBandwidth, not with a bit rate that
    // the limited sizes may have replaced.
    SetVideoEncryptBandwidth(pstParams, &pBlock->m_stEncoder);
  }
  CopyVideoTransParams(pstParams, pBlock);
  return 0;
}

// Bandwidth and codec word come as separate arguments, so a caller can supply values other than
// the record's own. A plain copy comes first and the limited sizes then override part of it, so
// that order has to stay. With a null argument the codec is left untouched.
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
  // This takes the argument, while m_uiCodecWord above takes the record's uiFirstCodecWord; the
  // two are easily confused.
  pCodec->m_uiVirtualFlag = uiCodecWord;
  pCodec->m_uiLineBandwidth = pstParams->linebw;
  // Entry 0 of the peer block is not written here. Entries 1 and 2 come from the words, entry 3
  // from the first four bytes of the tail.
  pCodec->m_auiPeerBlock[1] = pstParams->auiPeerWords[0];
  pCodec->m_auiPeerBlock[2] = pstParams->auiPeerWords[1];
  // The tail is a byte array, so memcpy is used to read its words without relying on their
  // alignment.
  memcpy(&pCodec->m_auiPeerBlock[3], pstParams->aucPeerTail, sizeof(uint32_t));
  memcpy(&pCodec->m_uiPeerSetting, pstParams->aucPeerTail + 4, sizeof(uint32_t));
  memcpy(&pCodec->m_ulPeerValue, pstParams->aucPeerTail + 8, sizeof(uint64_t));
  pCodec->m_uiSvcFlag = pstParams->bSvc;
  pCodec->m_auiTailSettings[0] = pstParams->uiTailSetting1440;
  pCodec->m_auiTailSettings[2] = pstParams->uiTailSetting1480;

  // Both sizes must be nonzero, otherwise the normal values stand. For example, a 1920x1080 record
  // with bandwidth 2000 and a limited size of 640x360 ends as 640x360 at bit rate 768, with the
  // limited frame rates. The minimum and maximum bit rates stay as the record gave them.
  if (pstParams->uiFrmHeightForLimitedStg != 0 && pstParams->uiFrmWidthForLimitedStg != 0) {
    pCodec->m_uiBitRate = kLimitedBitRate;
    pCodec->m_uiEncWidth = pstParams->uiFrmWidthForLimitedStg;
    pCodec->m_uiEncHeight = pstParams->uiFrmHeightForLimitedStg;
    pCodec->m_uiFrameRate = pstParams->uiLimitedFrameRate;
    pCodec->m_uiMinFrameRate = pstParams->uiLimitedMinFrameRate;
  }

  // The layer fields are written only for the value 1; for any other value they keep what the
  // codec held before, while m_uiSvcFlag has already taken the new value.
  if (pstParams->bSvc == 1) {
    pCodec->m_uiSvcSetting = pstParams->uiSvcSetting;
    pCodec->m_uiSvcLayerCount =
        Bounded(pstParams->uiSvcLayerNum, MEDIA_SVC_LAYER_NUM, "uiSvcLayerNum");
    // The whole array is copied whatever the count is, so m_uiSvcLayerCount tells how many entries
    // are meant.
    memcpy(pCodec->m_aucSvcLayers, pstParams->aucSvcLayers, sizeof(pCodec->m_aucSvcLayers));
  }

  pCodec->m_uiExtensionCount =
      Bounded(pstParams->resolutionNum, MEDIA_EXTENSION_NUM, "resolutionNum");
  // A nonzero count copies the full array, not just the counted entries. A count of zero clears
  // it, so entries from an earlier record do not linger. A failure of either call is logged and
  // does not stop the save.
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

// Stores a separate rate for encrypted sending, or 0 when none applies, so a rate left by an
// earlier record is cleared.
void SetVideoEncryptBandwidth(const MEDIA_CHANNEL_PARAMS *pstParams, CMediaVideoCodec *pCodec)
{
  if (pstParams == nullptr || pCodec == nullptr) {
    MEDIA_LOGE("pstChannelParams(%p) or pCodec(%p) is null", static_cast<const void *>(pstParams),
               static_cast<void *>(pCodec));
    return;
  }
  const bool bEncrypted = pstParams->bSecs != 0 || pstParams->bSrtp != 0;
  const uint32_t uiEncrypt = pstParams->uiEncryptBandwidth;
  // The rate must be strictly below the bandwidth. With uiBandwidth 1200, an encrypted bandwidth
  // of 1000 is stored as 1000, while 1200 or more gives 0.
  if (pstParams->enMediaDir == kDirOut && bEncrypted && uiEncrypt != 0 &&
      uiEncrypt < pstParams->uiBandwidth) {
    pCodec->m_uiEncryptDataRate = uiEncrypt;
    MEDIA_LOGD("Video encrypt bandwidth: %u", uiEncrypt);
  } else {
    pCodec->m_uiEncryptDataRate = 0;
  }
}

// Runs for both directions on one shared transport block, so a later record overwrites what an
// earlier one stored, except where a condition below holds it back.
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
  // An incoming second-video record leaves the FIR and PLI flags alone, so it cannot undo what the
  // outgoing one set. The NACK flag below is taken from every record.
  if (pstParams->enMediaDir == kDirOut || pstParams->enMediaType == kTypeDataStream) {
    stTrans.m_bUseRtcpFir = pstParams->m_bUseRtcpFir;
    stTrans.m_bUseRtcpPli = pstParams->m_bUseRtcpPli;
  }
  stTrans.m_bUseRtcpNack = pstParams->m_bUseRtcpNack;
  MEDIA_LOGI("m_bUseRtcpFir : %u m_bUseRtcpPli : %u, m_bUseRtcpNack : %u", stTrans.m_bUseRtcpFir,
             stTrans.m_bUseRtcpPli, stTrans.m_bUseRtcpNack);
  // A remote address that does not pass the check leaves the stored one and the change flags as
  // they were.
  if (CheckIpAddrParam(&pstParams->stRemoteAddr) == 1) {
    // The comparison has to come before the conversion, which is handed the stored address as its
    // target; afterwards the old address could no longer be compared.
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

// Returns 1 at the first difference in protocol, payload type, profile or packet mode. It returns
// 0 for equal values and also for a null argument, so 0 alone does not prove that two codecs
// match.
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
  // The macro returns from this function, so the order of these lines decides which difference is
  // logged when several exist. The level is not compared here; it counts as a frame change in
  // IsVideoCodecFrameChange.
  MEDIA_RETURN_IF_DIFFERS("payload type change: old[%u], new[%u]", m_uiPayloadType)
  MEDIA_RETURN_IF_DIFFERS("profile change: old[%u], new[%u]", m_usProfile)
  MEDIA_RETURN_IF_DIFFERS("packet mode change: old[%u], new[%u]", m_uiPacketMode)
  return 0;
}

// Covers sizes, rates and the level, again answering 0 for a null argument. The stored values are
// compared, not the requested ones: two records with limited sizes and bandwidths 2000 and 1500
// are both stored with bit rate 768, so their bandwidths alone make no difference here.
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

namespace {

constexpr uint32_t kRfcMouse = 2429;

// Reads a value at a byte offset of an untyped record. memcpy keeps this valid for any alignment.
// No length is known here, so the caller must pass a record that reaches at least uiAt plus the
// size of T.
template <typename T>
T RecordAt(const void *pvRecord, size_t uiAt)
{
  T value;
  memcpy(&value, static_cast<const uint8_t *>(pvRecord) + uiAt, sizeof(value));
  return value;
}

// A text of the run-time record, read only within its field.
std::string RecordText(const void *pvRecord, size_t uiAt, size_t uiField)
{
  const char *pcText = static_cast<const char *>(pvRecord) + uiAt;
  // strnlen stops at the field's end, so a text that fills all 32 bytes without a terminator gives
  // 32 characters and does not run into the next field.
  return std::string(pcText, strnlen(pcText, uiField));
}

}  // namespace

// The reverse of SaveVideoChannelParam: it rebuilds a record from the stored encoder and
// transport. Fields not assigned here keep what the caller had in them, so the record should be
// initialised beforehand.
uint32_t CMediaSession::GetDataChannelParams(MEDIA_CHANNEL_PARAMS *pstParams)
{
  const CMediaVideoParams *pBlock = m_pDataParams.get();
  if (pstParams == nullptr || pBlock == nullptr) {
    MEDIA_LOGE("pstChannelParams(%p) or m_pDataParams(%p) is null", static_cast<void *>(pstParams),
               static_cast<const void *>(pBlock));
    return 0xFFFFFFFFu;
  }
  const CMediaVideoCodec &stEnc = pBlock->m_stEncoder;
  const CMediaVideoTrans &stTrans = pBlock->m_stTrans;
  // Only source type 4 is written back; for other sources the record's StreamSrcType stays as the
  // caller left it.
  if (stEnc.m_uiStreamSrcType == 4) {
    pstParams->enMediaType = kTypeDataStream;
    pstParams->StreamSrcType = 4;
  } else {
    pstParams->enMediaType = kTypeSecondVideo;
  }
  pstParams->enMediaDir = kDirOut;
  pstParams->bSecs = stTrans.m_bSecs;
  pstParams->bSrtp = stTrans.m_bSrtp;
  // This is the stored bit rate, so after a save with limited sizes it reads 768 and not the
  // bandwidth first asked for.
  pstParams->uiBandwidth = stEnc.m_uiBitRate;
  pstParams->uiCodecWord = stEnc.m_uiVirtualFlag;
  pstParams->uiEncryptBandwidth = stEnc.m_uiEncryptDataRate;
  pstParams->protocolType = stEnc.m_uiProtocolType;
  pstParams->pt = stEnc.m_uiPayloadType;
  // Only the low eight bits go out; a stored profile of 300 would come back as 44.
  pstParams->profile = static_cast<uint8_t>(stEnc.m_usProfile);
  pstParams->level = stEnc.m_usLevel;
  pstParams->width = stEnc.m_uiEncWidth;
  pstParams->height = stEnc.m_uiEncHeight;
  pstParams->uiMinDataRate = stEnc.m_uiMinBitRate;
  pstParams->uiMaxDataRate = stEnc.m_uiMaxBitRate;
  pstParams->rate = stEnc.m_uiFrameRate;
  pstParams->uiMinFrameRate = stEnc.m_uiMinFrameRate;
  pstParams->auiKeyWords[0] = stEnc.m_uiKeySetting;
  pstParams->auiKeyWords[1] = stEnc.m_uiKeySettingHigh;
  pstParams->uiPacketMode = stEnc.m_uiPacketMode;
  pstParams->m_bUseRtcpFir = stTrans.m_bUseRtcpFir;
  pstParams->m_bUseRtcpPli = stTrans.m_bUseRtcpPli;
  pstParams->m_bUseRtcpNack = stTrans.m_bUseRtcpNack;
  pstParams->uiTransWord = stTrans.m_uiRtcpKeyFrame;
  pstParams->bTmmbrEnabled = pBlock->m_auiChannelSettings[2];
  pstParams->uiSetting1484 = pBlock->m_uiSetting2928;
  // The number is set only for protocol 1 with a payload type other than 34; in every other case
  // the caller's value remains.
  if (stEnc.m_uiProtocolType == 1 && stEnc.m_uiPayloadType != 34) {
    pstParams->nRfcNum = kRfcMouse;
  }
  (void)ConverCMediaTransAddrToNetAddr(&stTrans.m_stRemoteAddr, &pstParams->stRemoteAddr);
  (void)ConverCMediaTransAddrToNetAddr(&stTrans.m_stLocalAddr, &pstParams->stLocalAddr);
  return 0;
}

// Takes a run-time record by byte offsets: first the statistics, which are stored on each call,
// then the decoder settings, which are stored only when the payload type changes. The record must
// be at least 164 bytes long, since the last read is four bytes at offset 160.
void CMediaSession::SessionSaveSecondVideoRTParam(const void *pvParam)
{
  if (pvParam == nullptr) {
    MEDIA_LOGE("pvParam is NULL");
    return;
  }
  CMediaVideoParams *pBlock = m_pDataParams.get();
  if (pBlock == nullptr) {
    MEDIA_LOGE("m_pDataParams is null");
    return;
  }
  CMediaVideoRTInfo &stRT = pBlock->m_stRTInfo;
  stRT.m_astrTexts[0] = RecordText(pvParam, 0, 32);
  stRT.m_astrTexts[1] = RecordText(pvParam, 32, 4);
  // The offsets are not ascending: offset 60 is at index 3, ahead of 48 at index 4.
  // GetRealTimeInfo relies on the same indexes, so a change of order here needs the matching
  // change there.
  static const size_t kValuesAt[13] = {36, 40, 44, 60, 48, 52, 56, 64, 112, 116, 120, 140, 144};
  for (size_t i = 0; i < 13; ++i) {
    stRT.m_auiValues[i] = RecordAt<uint32_t>(pvParam, kValuesAt[i]);
  }
  stRT.m_astrTexts[2] = RecordText(pvParam, 74, 32);
  stRT.m_astrTexts[3] = RecordText(pvParam, 106, 4);
  // The block is kept as raw bytes; GetRealTimeInfo later splits it into four words.
  memcpy(stRT.m_aucBlock, static_cast<const uint8_t *>(pvParam) + 124, sizeof(stRT.m_aucBlock));

  CMediaVideoCodec &stDec = pBlock->m_stDecoder;
  const uint32_t uiPt = RecordAt<uint32_t>(pvParam, 68);
  // Payload type 0 or the one already stored ends the work here. The statistics above are saved by
  // then, but a new size or frame rate under the same payload type does not reach the decoder
  // block.
  if (uiPt == 0 || uiPt == stDec.m_uiPayloadType) {
    return;
  }
  // The profile is 16 bits wide and ends just where the text at offset 74 begins; a 32-bit read
  // would take in the text's first two bytes.
  const uint16_t usProfile = RecordAt<uint16_t>(pvParam, 72);
  const uint16_t usProtocol = RecordAt<uint16_t>(pvParam, 148);
  const uint32_t uiWidth = RecordAt<uint32_t>(pvParam, 152);
  const uint32_t uiHeight = RecordAt<uint32_t>(pvParam, 156);
  // The new values are gathered in locals so that the log below can show them beside the old ones
  // before the decoder is overwritten.
  const uint32_t uiFrameRate = RecordAt<uint32_t>(pvParam, 160);
  // clang-format off
  MEDIA_LOGI("sessid[%u]: aux decoder profile[%u]->[%u] framesize->[%u] X [%u] framerate [%u]->[%u] decpt is [%u]->[%u] decprotocol is [%d]->[%d]!",
      m_uiSsd, static_cast<unsigned>(stDec.m_usProfile), static_cast<unsigned>(usProfile), uiWidth,
      uiHeight, stDec.m_uiFrameRate, uiFrameRate, stDec.m_uiPayloadType, uiPt,
      static_cast<int>(stDec.m_uiProtocolType), static_cast<int>(usProtocol));
  // clang-format on
  stDec.m_uiPayloadType = uiPt;
  stDec.m_usProfile = usProfile;
  stDec.m_uiProtocolType = usProtocol;
  stDec.m_uiEncWidth = uiWidth;
  stDec.m_uiEncHeight = uiHeight;
  stDec.m_uiFrameRate = uiFrameRate;
}

// Stores the bandwidth found at offset 8 in the block chosen by the kind at offset 0, replacing
// the previous value.
void CMediaSession::SessionSaveVideoTmmbrBandWidth(const void *pvParam)
{
  if (pvParam == nullptr) {
    MEDIA_LOGE("pvParam is null!");
    return;
  }
  const uint32_t uiKind = RecordAt<uint32_t>(pvParam, 0);
  const uint32_t uiBandwidth = RecordAt<uint32_t>(pvParam, 8);
  // Kind 3 goes to the main block if there is one and otherwise to the data block. Kind 4 insists
  // on the main block, so without one it ends in the error below. Any other kind goes to the data
  // block.
  const bool bMain = (uiKind == 3 && m_pVideoParams != nullptr) || uiKind == 4;
  CMediaVideoParams *pBlock = bMain ? m_pVideoParams.get() : m_pDataParams.get();
  if (pBlock == nullptr) {
    MEDIA_LOGE("the block of TMMBR kind %u is null", uiKind);
    return;
  }
  pBlock->m_uiTmmbrBandwidth = uiBandwidth;
}

// Lets the callback stored in the chosen encoder adjust a size, frame rate and data rate. The four
// pointers are both input and output, so the caller must fill them before the call. Selector 5
// picks the data block, any other value the main one.
uint32_t CMediaSession::GetChangeCodecParam(uint32_t uiSelector, uint32_t uiBitRate,
                                            uint32_t uiMaxSize, uint32_t *puiWidth,
                                            uint32_t *puiHeight, uint32_t *puiFrameRate,
                                            uint32_t *puiDataRate)
{
  MEDIA_TRACE();
  const bool bData = uiSelector == kTypeDataStream;
  const CMediaVideoParams *pBlock = bData ? m_pDataParams.get() : m_pVideoParams.get();
  // Both blocks must exist, even though only one is used. pBlock may be null until this check has
  // passed, so it must not be dereferenced any earlier.
  if (m_pVideoParams == nullptr || m_pDataParams == nullptr) {
    MEDIA_LOGE("m_pVideoParams or m_pDataParams NULL");
    return 0xFFFFFFFFu;
  }
  if (puiWidth == nullptr || puiHeight == nullptr || puiFrameRate == nullptr ||
      puiDataRate == nullptr) {
    MEDIA_LOGE("input error");
    return 0xFFFFFFFFu;
  }
  const auto pfnChange = pBlock->m_stEncoder.m_uiChangeCodecFun;
  const void *pvChange = reinterpret_cast<const void *>(pfnChange);
  if (bData) {
    MEDIA_LOGI("m_pDataParams m_uiChangeCodecFun : %p", pvChange);
  } else {
    MEDIA_LOGI("m_pVideoParams m_uiChangeCodecFun : %p", pvChange);
  }
  // Having no callback counts as success, and the caller's four values stay as they were.
  if (pfnChange == nullptr) {
    return 0;
  }
  // The callback is given the same pointers to write through, so the old values are saved first
  // for the log line.
  const uint32_t auiBefore[4] = {*puiWidth, *puiHeight, *puiFrameRate, *puiDataRate};
  // Only a negative result is a failure. Nothing is restored in that case, so the caller should
  // not rely on the four values after an error.
  if (pfnChange(uiBitRate, uiMaxSize, puiWidth, puiHeight, puiFrameRate, puiDataRate) < 0) {
    MEDIA_LOGE("GET_CHANGE_CODEC_CALLBACK failed");
    return 0xFFFFFFFFu;
  }
  // clang-format off
  MEDIA_LOGI("GET_CHANGE_CODEC_CALLBACK : from (%ux%u@%ufps@%ubps) to (%ux%u@%ufps@%ubps) when (%ubps, maxsize:%u)",
      auiBefore[0], auiBefore[1], auiBefore[2], auiBefore[3], *puiWidth, *puiHeight, *puiFrameRate,
      *puiDataRate, uiBitRate, uiMaxSize);
  // clang-format on
  return 0;
}

namespace {

// A text into a field of the real-time record: at most the field's size less one.
void PutText(uint8_t *pucInfo, size_t uiAt, size_t uiField, const std::string &strText)
{
  char *pcField = reinterpret_cast<char *>(pucInfo + uiAt);
  // The limit leaves room for the terminator: a 32-byte field takes at most 31 characters and a
  // 4-byte field 3. A longer text is cut, so one that filled its source field completely loses its
  // last character.
  if (strncpy_s(pcField, uiField, strText.c_str(), uiField - 1) != 0) {
    MEDIA_LOGE("str cpy fail!");
  }
}

// Writes four bytes at any offset without needing alignment. The bounds are the caller's duty.
void PutValue(uint8_t *pucInfo, size_t uiAt, uint32_t uiValue)
{
  memcpy(pucInfo + uiAt, &uiValue, sizeof(uiValue));
}

}  // namespace

// Copies what SessionSaveSecondVideoRTParam last stored into a larger record at fixed offsets. The
// target must hold at least 3004 bytes, as the last write is four bytes at offset 3000. Bytes
// between the written fields, such as 2996 to 2999, are left alone.
uint32_t CMediaSession::GetRealTimeInfo(void *pvInfo)
{
  const CMediaVideoParams *pBlock = m_pDataParams.get();
  if (pvInfo == nullptr || pBlock == nullptr) {
    MEDIA_LOGE("pstRealTimeInfo(%p) or m_pDataParams(%p) is null", pvInfo,
               static_cast<const void *>(pBlock));
    return 0xFFFFFFFFu;
  }
  const CMediaVideoRTInfo &stRT = pBlock->m_stRTInfo;
  uint8_t *pucInfo = static_cast<uint8_t *>(pvInfo);
  uint32_t auiBlock[4];
  // Copying into words allows the raw block to be read as four values whatever its alignment.
  memcpy(auiBlock, stRT.m_aucBlock, sizeof(auiBlock));
  PutText(pucInfo, 1956, 32, stRT.m_astrTexts[0]);
  PutText(pucInfo, 1988, 4, stRT.m_astrTexts[1]);
  // By the run-time record's order of the values: 36, 40, 44, 60, 48, 52, 56, 64.
  static const size_t kFirstAt[8] = {1992, 1996, 2000, 2028, 2004, 2008, 2012, 2016};
  // The index ties both tables together: the value read from offset 60 sits at index 3 and goes to
  // 2028, while index 4, read from 48, goes to 2004.
  for (size_t i = 0; i < 8; ++i) {
    PutValue(pucInfo, kFirstAt[i], stRT.m_auiValues[i]);
  }
  // This word is set to 0 on each call, so a value the caller left there does not survive.
  PutValue(pucInfo, 2020, 0);
  PutText(pucInfo, 2928, 32, stRT.m_astrTexts[2]);
  PutText(pucInfo, 2960, 4, stRT.m_astrTexts[3]);
  PutValue(pucInfo, 2964, stRT.m_auiValues[8]);   // 112
  PutValue(pucInfo, 2968, stRT.m_auiValues[9]);   // 116
  PutValue(pucInfo, 2972, stRT.m_auiValues[10]);  // 120
  // The four block words do not go out in sequence: words 0, 2 and 3 come first, and word 1
  // follows at 2992 after the value from offset 144. Sorting these lines by index would not
  // matter, but changing the offset pairs would.
  PutValue(pucInfo, 2976, auiBlock[0]);           // 124
  PutValue(pucInfo, 2980, auiBlock[2]);           // 132
  PutValue(pucInfo, 2984, auiBlock[3]);           // 136
  PutValue(pucInfo, 2988, stRT.m_auiValues[12]);  // 144
  PutValue(pucInfo, 2992, auiBlock[1]);           // 128
  PutValue(pucInfo, 3000, stRT.m_auiValues[11]);  // 140
  return 0;
}
