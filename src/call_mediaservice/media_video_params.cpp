// The copies of a channel's parameter block into the video call library's records. Each
// copy writes only the members it names: the record's defaults stay in every other byte.
#include "media_video_params.h"

#include <string.h>

#include "checked_string.h"
#include "media_global.h"

#define MEDIA_LOG_SOURCE "ParserImpl"

namespace {

// The codec blocks and the transport part of the open record are laid out as the
// stand-alone records.
constexpr size_t kEncoderAt = offsetof(MMV_OPEN_PARAMS, ulModifyMask);
constexpr size_t kDecoderAt = offsetof(MMV_OPEN_PARAMS, ulRsv1096);
constexpr size_t kTransAt = offsetof(MMV_OPEN_PARAMS, ulRsv0);
constexpr size_t kLocalRenderAt = offsetof(MMV_OPEN_PARAMS, ulRsv2048);
constexpr size_t kRemoteRenderAt = offsetof(MMV_OPEN_PARAMS, ulRsv2400);
// CopyThrough moves a whole record in and out of this span, so a length that differs would
// overwrite the members behind it. The check covers the length, not the place of each member.
static_assert(offsetof(MMV_OPEN_PARAMS, uiRsv772) + 4 - kEncoderAt == sizeof(MMV_CODEC),
              "the encoder block is one codec record");
static_assert(offsetof(MMV_OPEN_PARAMS, aucRsv1604) + 268 - kDecoderAt == sizeof(MMV_CODEC),
              "the decoder block is one codec record");
static_assert(offsetof(MMV_OPEN_PARAMS, uiRsv172) + 4 - kTransAt == sizeof(MMV_TRANS_PARAMS),
              "the transport part is one transport record");
static_assert(kRemoteRenderAt - kLocalRenderAt == sizeof(MediaRenderPart),
              "a render part is one render record");
// The render part has its own struct, so its member places are checked too: a shifted window,
// image name or rotation stops the build rather than landing in the wrong field.
static_assert(offsetof(MMV_OPEN_PARAMS, pLclWindow) - kLocalRenderAt ==
                      offsetof(MediaRenderPart, pWindow) &&
                  offsetof(MMV_OPEN_PARAMS, acLclRenderName) - kLocalRenderAt ==
                      offsetof(MediaRenderPart, acStartImage) &&
                  offsetof(MMV_OPEN_PARAMS, uiLclRotate) - kLocalRenderAt ==
                      offsetof(MediaRenderPart, uiRotation) &&
                  offsetof(MMV_OPEN_PARAMS, uiRmtRotate) - kRemoteRenderAt ==
                      offsetof(MediaRenderPart, uiRotation),
              "both render parts have the render record's shape");

// Places inside the reserved spans of a codec record.
constexpr size_t kResCountAt = 84;
// The lists lie 36 bytes apart, room for 18 entries of two bytes: 48 to 83, then the count at 84,
// then 86 to 121 and 122 to 157. A longer list would run into its neighbour.
constexpr size_t kRes16At[3] = {122, 48, 86};  // first, second, third 16-bit list
// Here the step is 72 bytes, again 18 entries, of four bytes each. The third list ends at 376,
// where the frame size code begins.
constexpr size_t kRes32At[3] = {160, 232, 304};
constexpr size_t kFrameSizeCodeAt = 376;
constexpr size_t kRateSettingBAt = 468;
constexpr size_t kSvcLayerCountAt = 516;
constexpr size_t kSvcSettingAt = 520;
// Four words at 524, 528, 532 and 536. The setting at 540 follows directly and is written through
// its own member.
constexpr size_t kPeerBlockAt = 524;
constexpr size_t kPeerValueAt = 544;
constexpr size_t kSvcLayersAt = 552;
constexpr size_t kExtensionBytes = 24;  // of the 32 bytes of a block's entry
static_assert(offsetof(MMV_CODEC, bPeerIsMCU) == kPeerBlockAt + 4, "MCU flag in the second word");
static_assert(offsetof(MMV_CODEC, uiFirResponeInterval) == kPeerBlockAt + 16, "peer setting");
static_assert(sizeof(MMV_RESOLUTION) == kExtensionBytes, "one resolution entry");

// Writes a value into a codec record at a byte of one of its reserved spans.
template <typename T>
void PutAt(MMV_CODEC *pDest, size_t uiAt, T value)
{
  // The size comes from the argument's type, so changing the type of a source member also changes
  // how many bytes are overwritten.
  memcpy(reinterpret_cast<uint8_t *>(pDest) + uiAt, &value, sizeof(value));
}

// Runs a copy on a span of the open record through the record of that span's shape.
template <typename Record, typename Fill>
void CopyThrough(MMV_OPEN_PARAMS *pDest, size_t uiAt, Fill fill)
{
  // The span is read out, filled and written back. Working on a local record gives the fill a
  // properly aligned object even if the span itself is not one.
  Record stRecord;
  uint8_t *pucAt = reinterpret_cast<uint8_t *>(pDest) + uiAt;
  // Reading first is what keeps the defaults: members the fill does not set go back exactly as
  // they came.
  memcpy(&stRecord, pucAt, sizeof(stRecord));
  fill(&stRecord);
  memcpy(pucAt, &stRecord, sizeof(stRecord));
}

}  // namespace

// Writes straight into the open record and runs on every open, whatever the switch. A file name
// that does not fit is logged and the remaining members are still copied.
void CMediaVideoDevice::Copy(MMV_OPEN_PARAMS *pDest) const
{
  if (pDest == nullptr) {
    MEDIA_LOGE("pDest or pSrc is NULL");
    return;
  }
  pDest->uiFlag = m_uiDeviceKind;
  pDest->uiDeviceId = m_ulDeviceValue;
  pDest->uiVideoOrient = m_uiDeviceSetting;
  pDest->fnAirAuxSendFunc = m_pfnAirAuxSend;
  pDest->pResolutionFunc = m_pfnResolution;
  pDest->uniDeviceId = m_uiUniDeviceID;
  if (strcpy_s(pDest->acFileInName, sizeof(pDest->acFileInName), m_strFileName.c_str()) != 0)
    MEDIA_LOGE("str cpy fail!");
  pDest->uiNoCap = m_uiNoCap;
  pDest->pRsv304 = m_pAirMouseSend;
  pDest->pRsv312 = m_pAirFrameMoveState;
}

// Serves the encoder and the decoder block alike; CMediaVideoParams::Copy decides which of them is
// filled. What is not written here keeps the values from VideoCodecDefaults.
void CMediaVideoCodec::Copy(MMV_CODEC *pDest) const
{
  if (pDest == nullptr) {
    MEDIA_LOGE("pDest or pSrc is NULL");
    return;
  }
  if (strcpy_s(pDest->acEncName, sizeof(pDest->acEncName), m_strCodecName.c_str()) != 0)
    MEDIA_LOGE("str cpy fail!");
  pDest->ulModifyMask = m_uiCodecSelector;
  pDest->uiPayloadType = m_uiPayloadType;
  pDest->uiCodecType = m_uiCodecType;
  PutAt(pDest, kFrameSizeCodeAt, m_usFrameSizeCode);
  pDest->uiWidth = m_uiEncWidth;
  pDest->uiHeight = m_uiEncHeight;
  pDest->uiCamWidth = m_uiCapWidth;
  pDest->uiCamHeight = m_uiCapHeight;
  pDest->uiCamFrameRate = m_uiCapFrameRate;
  pDest->uiMinWidth = m_uiMinWidth;
  pDest->uiMinHeight = m_uiMinHeight;
  pDest->uiBitRate = m_uiBitRate;
  // A non-zero encrypted data rate takes the place of the configured one: 1000 with 1200 set here
  // goes out as 1200, while 0 leaves 1000.
  if (m_uiEncryptDataRate != 0) {
    MEDIA_LOGD("Encypt data rate: %u", m_uiEncryptDataRate);
    pDest->uiBitRate = m_uiEncryptDataRate;
  }
  pDest->uiMinBitRate = m_uiMinBitRate;
  pDest->uiMaxBitRate = m_uiMaxBitRate;
  // Narrowed to 16 bits, so the frame rate must stay below 65536 to arrive unchanged.
  pDest->usFrameRate = static_cast<uint16_t>(m_uiFrameRate);
  pDest->uiMinFrameRate = m_uiMinFrameRate;
  pDest->usKeyInterval = m_usEncSetting;
  pDest->usProfile = m_usProfile;
  pDest->bClarity = m_uiEncSwitch;
  pDest->usHdCodec = m_usEncOption;
  pDest->uiArq = m_auiEncoderBlock[0];
  pDest->uiFecPayloadType1 = m_auiEncoderBlock[1];
  pDest->uiFecPayloadType2 = m_auiEncoderBlock[2];
  pDest->uiFecType = m_auiEncoderBlock[3];
  pDest->ucFecIRedRate = m_aucPacketSettings[0];
  pDest->ucFecXRedRate = m_aucPacketSettings[1];
  pDest->fFecLossRate = m_fEncFrameRate;
  PutAt(pDest, kRateSettingBAt, m_uiRateSettingB);
  pDest->uiProfileLevel = m_usLevel;
  pDest->ucPacketMode = static_cast<uint8_t>(m_uiPacketMode);
  // Joins two 32-bit halves: high 1 and low 2 give 0x0000000100000002. The cast must come before
  // the shift, as shifting a 32-bit value by 32 is undefined.
  pDest->ulAuxFormatCap = (static_cast<uint64_t>(m_uiKeySettingHigh) << 32) | m_uiKeySetting;
  // Set only for stream source type 3, the same value for which CMediaVideoParams::Copy picks the
  // picture capture type.
  pDest->bEncNoPreview = m_uiStreamSrcType == 3 ? 1u : 0u;
  pDest->bIsVirtual = m_uiVirtualFlag;
  pDest->uiLineBandwidth = m_uiLineBandwidth;
  for (size_t i = 0; i < 4; ++i)
    PutAt(pDest, kPeerBlockAt + 4 * i, m_auiPeerBlock[i]);
  pDest->uiFirResponeInterval = m_uiPeerSetting;
  PutAt(pDest, kPeerValueAt, m_ulPeerValue);
  pDest->uiAirAuxEncQuality = m_auiTailSettings[0];
  pDest->bEnableCrop = m_auiTailSettings[1];
  pDest->uiRsv772 = m_auiTailSettings[2];

  pDest->bSvc = m_uiSvcFlag;
  // The record carries either SVC layers or the resolution lists. The branch not taken leaves its
  // part at the defaults.
  if (m_uiSvcFlag != 0) {
    uint32_t uiLayers = m_uiSvcLayerCount;
    // The count is limited before it sizes the copy below; a larger one would read past
    // m_aucSvcLayers and write past the layer area.
    if (uiLayers > MEDIA_SVC_LAYER_NUM) {
      MEDIA_LOGW("svc layer count %u above %u", uiLayers, MEDIA_SVC_LAYER_NUM);
      uiLayers = MEDIA_SVC_LAYER_NUM;
    }
    PutAt(pDest, kSvcSettingAt, m_uiSvcSetting);
    // Stores the limited count, so that the number the library sees matches the layers really
    // copied.
    PutAt(pDest, kSvcLayerCountAt, uiLayers);
    memcpy(reinterpret_cast<uint8_t *>(pDest) + kSvcLayersAt, m_aucSvcLayers,
           uiLayers * sizeof(m_aucSvcLayers[0]));
  } else {
    // Limited without a log line, unlike the layer and extension counts. It stays a 16-bit value
    // because PutAt must write just the two bytes before the list at 86.
    const uint16_t usCount = m_usResolutionCount < MEDIA_RESOLUTION_LIST_NUM
                                 ? m_usResolutionCount
                                 : static_cast<uint16_t>(MEDIA_RESOLUTION_LIST_NUM);
    PutAt(pDest, kResCountAt, usCount);
    // One index runs through all six lists: entry 1 of the first pair goes to bytes 124 and 164.
    // Entries past the count keep their defaults.
    for (size_t i = 0; i < usCount; ++i) {
      for (size_t uiList = 0; uiList < 3; ++uiList) {
        PutAt(pDest, kRes16At[uiList] + 2 * i, m_ausResList[uiList][i]);
        PutAt(pDest, kRes32At[uiList] + 4 * i, m_auiResList[uiList][i]);
      }
    }
  }

  uint32_t uiExtensions = m_uiExtensionCount;
  // Bounds both the source rows and astResolution. The limited number is also what goes into
  // uiResolutionAdjNum.
  if (uiExtensions > MEDIA_EXTENSION_NUM) {
    MEDIA_LOGW("extension count %u above %u", uiExtensions, MEDIA_EXTENSION_NUM);
    uiExtensions = MEDIA_EXTENSION_NUM;
  }
  pDest->uiResolutionAdjNum = uiExtensions;
  for (size_t i = 0; i < uiExtensions; ++i)
    memcpy(&pDest->astResolution[i], m_aucExtensions[i], kExtensionBytes);
}

// Fills a transport record, which CopyThrough then puts back into the open record. An address that
// does not fit is logged and the other members are still set.
void CMediaVideoTrans::Copy(MMV_TRANS_PARAMS *pDest) const
{
  if (pDest == nullptr) {
    MEDIA_LOGE("pDest is NULL");
    return;
  }
  if (strcpy_s(pDest->acLocalIp, sizeof(pDest->acLocalIp), m_stLocalAddr.m_strAddr.c_str()) != 0)
    MEDIA_LOGE("str cpy fail!");
  // Only the RTP port of the local side is passed on, while the remote side gives both its RTP and
  // its RTCP port.
  pDest->usLocalPort = m_stLocalAddr.m_usRtpPort;
  pDest->ulRsv104 = m_stLocalAddr.m_uiAddrValue;
  if (strcpy_s(pDest->acRemoteIp, sizeof(pDest->acRemoteIp), m_stRemoteAddr.m_strAddr.c_str()) != 0)
    MEDIA_LOGE("str cpy fail!");
  pDest->usRemotePort = m_stRemoteAddr.m_usRtpPort;
  pDest->usRsv96 = m_stRemoteAddr.m_usRtcpPort;
  pDest->ulRsv112 = m_stRemoteAddr.m_uiAddrValue;
  // Just two values can come out: 23 stays 23, and any other family, 0 included, becomes 2, which
  // is also the record's default.
  pDest->uiIpType = m_stRemoteAddr.m_uiFamily == 23 ? 23u : 2u;
  // Widened with its sign, so -1 goes over as 0xFFFFFFFF.
  pDest->uiQos = static_cast<uint32_t>(static_cast<int32_t>(m_sQos));
  pDest->ulOption = m_uiOptions;
  // Only an exact 1 turns this on; any other non-zero value counts as 0.
  pDest->uiKeyFrameType = m_bUseRtcpFir == 1 ? 1u : 0u;
  pDest->uiForceIdrInfo = m_uiForceIdrInfo;
  pDest->uiRsv140 = m_uiTransValue;
  pDest->uiMtu = m_uiMtu;
  pDest->bEnableRtcpIFrame = m_uiRtcpKeyFrame;
  pDest->bPliIdr = m_bUseRtcpPli;
  pDest->bSupportNack = m_bUseRtcpNack;
  pDest->bRmtLyncGate = m_uiTransSetting;
  pDest->bInsertSkipFrame = m_bInsertSkipFrame;
  pDest->bEnableEmptyFrame = m_bEmptyFrame;
}

// Shared by the local and the remote render, which have the same shape in the open record.
void CMediaVideoRender::Copy(MediaRenderPart *pDest) const
{
  if (pDest == nullptr) {
    MEDIA_LOGE("pDest is NULL");
    return;
  }
  pDest->ulParamMask = m_uiParamMask;
  // The window handle is kept as a 64-bit number and becomes a pointer only here, passing through
  // uintptr_t to match the target's pointer size.
  pDest->pWindow = reinterpret_cast<void *>(static_cast<uintptr_t>(m_ulWindowHandle));
  // Source and target rectangles are paired by index, so both arrays must keep the same order: the
  // window rectangle, then the source rectangle.
  const CMediaVideoRect *apRects[2] = {&m_stRect, &m_stSourceRect};
  MMV_RECT *apOut[2] = {&pDest->stRect, &pDest->stSourceRect};
  for (size_t i = 0; i < 2; ++i) {
    apOut[i]->lX = apRects[i]->m_uiX;
    apOut[i]->lY = apRects[i]->m_uiY;
    apOut[i]->lWidth = apRects[i]->m_uiWidth;
    apOut[i]->lHeight = apRects[i]->m_uiHeight;
  }
  if (strcpy_s(pDest->acStartImage, sizeof(pDest->acStartImage), m_strStartImage.c_str()) != 0)
    MEDIA_LOGE("strcpy_s fail!");
  pDest->uiDisplayType = m_uiDisplayType;
  pDest->uiMirrorType = m_uiMirrorType;
  pDest->uiRotation = m_uiRotation;
}

// Expects a record already filled by VideoOpenParamsDefaults. The switch picks the codec and
// render parts; the device, transport and call settings are copied every time. The stream source
// type gathered on the way decides the capture type at the end.
void CMediaVideoParams::Copy(MMV_OPEN_PARAMS *pDest, uint32_t uiSwitch) const
{
  if (pDest == nullptr) {
    MEDIA_LOGE("pDest is NULL");
    return;
  }
  pDest->pstMediaSocket =
      reinterpret_cast<MMV_MEDIA_SOCKET *>(static_cast<uintptr_t>(m_ulChannelValue));
  pDest->fnEventCallback = m_pfnEventCallback;
  pDest->ulUserData = m_ulUserData;

  const auto copyRender = [pDest](const CMediaVideoRender &stRender, size_t uiAt) {
    CopyThrough<MediaRenderPart>(pDest, uiAt,
                                 [&stRender](MediaRenderPart *pPart) { stRender.Copy(pPart); });
  };
  // Stays 5 when neither codec is copied, and that ends as the empty capture type if the capture
  // flag is set.
  uint32_t uiStreamSrcType = 5;
  // The decoder bit brings more than its codec: the remote render and the SSRC pairs come with it.
  if ((uiSwitch & MEDIA_COPY_DECODER) != 0) {
    uiStreamSrcType = m_stDecoder.m_uiStreamSrcType;
    CopyThrough<MMV_CODEC>(pDest, kDecoderAt,
                           [this](MMV_CODEC *pCodec) { m_stDecoder.Copy(pCodec); });
    copyRender(m_stRemoteRender, kRemoteRenderAt);
    // The library reads each pair SSRC first.
    uint32_t auiPairs[7][2];
    // The source rows hold the SSRC second, so a row of {5, 900} is written as {900, 5}.
    for (size_t i = 0; i < 7; ++i) {
      auiPairs[i][0] = m_auiRenderSsrc[i][1];
      auiPairs[i][1] = m_auiRenderSsrc[i][0];
    }
    memcpy(pDest->aucRsv2804, auiPairs, sizeof(auiPairs));
  }
  // For a new remote render without the decoder. With both bits set, the same values are simply
  // written twice.
  if ((uiSwitch & MEDIA_COPY_REMOTE_RENDER) != 0)
    copyRender(m_stRemoteRender, kRemoteRenderAt);
  if ((uiSwitch & MEDIA_COPY_ENCODER) != 0) {
    // Runs after the decoder part, so the encoder's stream source type wins when both are copied.
    uiStreamSrcType = m_stEncoder.m_uiStreamSrcType;
    CopyThrough<MMV_CODEC>(pDest, kEncoderAt,
                           [this](MMV_CODEC *pCodec) { m_stEncoder.Copy(pCodec); });
  }
  if ((uiSwitch & MEDIA_COPY_LOCAL_RENDER) != 0)
    copyRender(m_stLocalRender, kLocalRenderAt);

  m_stDevice.Copy(pDest);
  // The transport copy sets the MTU, IP type and RTCP key frame members, so the defaults for these
  // do not outlast an open.
  CopyThrough<MMV_TRANS_PARAMS>(pDest, kTransAt,
                                [this](MMV_TRANS_PARAMS *pTrans) { m_stTrans.Copy(pTrans); });
  pDest->uiCallId = m_uiCallId;
  pDest->uiLocalStgMode = m_auiChannelSettings[0];
  pDest->uiRemoteStgMode = m_auiChannelSettings[1];
  pDest->bEnableTmmbr = m_auiChannelSettings[2];
  pDest->uiRsv2796 = m_auiChannelSettings[3];
  pDest->uiRtpHdrExtId = m_uiSetting2800;
  pDest->uiRsv2924 = m_uiSetting2924;
  pDest->uiRsv2928 = m_uiSetting2928;
  // Seven pairs of two four-byte words take 56 bytes, and the OSD data starts behind them. Without
  // the decoder bit those 56 bytes keep their zeros.
  const size_t uiOsdAt = 7 * 2 * sizeof(uint32_t);
  (void)memcpy_s(pDest->aucRsv2804 + uiOsdAt, sizeof(pDest->aucRsv2804) - uiOsdAt, m_aucOsd,
                 sizeof(m_aucOsd));
  pDest->uiKeepAliveTimer = m_uiClosingValue;
  // The size is that of the source array, so auiRsv2932 must be at least as large as
  // m_auiClosingSettings.
  memcpy(pDest->auiRsv2932, m_auiClosingSettings, sizeof(m_auiClosingSettings));
  pDest->bUseRTP = m_uiClosingLast;

  uint32_t uiCaptureType = MMV_CAPTURE_TYPE_DEFAULT;
  // With the flag at 0 the default type is used whatever the stream source. Otherwise 3 means
  // picture, 4 means data and the rest empty: decoder 4 and encoder 3, both copied, give picture.
  if (m_uiCaptureSrcFlag != 0) {
    uiCaptureType = uiStreamSrcType == 3   ? MMV_CAPTURE_TYPE_PICTURE
                    : uiStreamSrcType == 4 ? MMV_CAPTURE_TYPE_DATA
                                           : MMV_CAPTURE_TYPE_EMPTY;
  }
  pDest->enMediaType = uiCaptureType;
}

// The name length is bounded by the array, so a name that fills acName with no ending zero is
// still read correctly.
CMediaVideoCaptureCaps::CMediaVideoCaptureCaps(const MMV_DEVICE_CAPS &stCaps)
    : m_strName(stCaps.acName, strnlen(stCaps.acName, sizeof(stCaps.acName)))
{
  // The 64-bit value that follows the name.
  memcpy(&m_ulValue, reinterpret_cast<const uint8_t *>(&stCaps) + sizeof(stCaps.acName),
         sizeof(m_ulValue));
}

// The name is bounded in the same way as for a device. m_uiValue takes the payload type, m_usFirst
// the hardware encoder field and m_usSecond the hardware decoder field.
CMediaVideoCodecCaps::CMediaVideoCodecCaps(const MMV_CODEC_CAPS &stCaps)
    : m_strName(stCaps.acCodecName, strnlen(stCaps.acCodecName, sizeof(stCaps.acCodecName))),
      m_uiValue(stCaps.uiPayloadType),
      m_usFirst(stCaps.usHardEncoder),
      m_usSecond(stCaps.usHardDecoder)
{
}
