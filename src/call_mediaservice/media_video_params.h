// What the service knows about one video channel, and the copies that turn it into the
// video call library's open record and codec record just before an open or a codec
// change. Every class here has a virtual destructor and public data; lists own their
// elements.
#ifndef MEDIA_VIDEO_PARAMS_H
#define MEDIA_VIDEO_PARAMS_H

#include <stdint.h>

#include <list>
#include <memory>
#include <new>
#include <string>

#include "mmv_api.h"

// The switch bits of a channel operation that select what an open copies.
constexpr uint32_t MEDIA_COPY_LOCAL_RENDER = 0x2u;
constexpr uint32_t MEDIA_COPY_ENCODER = 0x4u;
constexpr uint32_t MEDIA_COPY_DECODER = 0x8u;
constexpr uint32_t MEDIA_COPY_REMOTE_RENDER = 0x10u;

// Bounds of the codec's lists, the sizes of their arrays.
constexpr uint32_t MEDIA_RESOLUTION_LIST_NUM = 18;
constexpr uint32_t MEDIA_SVC_LAYER_NUM = 7;
constexpr uint32_t MEDIA_EXTENSION_NUM = 4;

// One render part of the open record (352 bytes): the local part and the remote part
// have this same shape.
struct MediaRenderPart {
  uint64_t ulParamMask;
  void *pWindow;
  MMV_RECT stRect;
  MMV_RECT stSourceRect;
  char acStartImage[256];
  uint32_t uiDisplayType;
  uint32_t uiMirrorType;
  uint32_t uiRotation;
  uint32_t uiRsv348;
};

class CMediaVideoRect {
 public:
  CMediaVideoRect() = default;
  CMediaVideoRect(uint32_t uiX, uint32_t uiY, uint32_t uiWidth, uint32_t uiHeight)
      : m_uiX(uiX), m_uiY(uiY), m_uiWidth(uiWidth), m_uiHeight(uiHeight)
  {
  }
  virtual ~CMediaVideoRect() = default;

  uint32_t m_uiX = 0;
  uint32_t m_uiY = 0;
  uint32_t m_uiWidth = 640;
  uint32_t m_uiHeight = 480;
};

// The capture device: a device ID, a file name or the application's data source.
class CMediaVideoDevice {
 public:
  virtual ~CMediaVideoDevice() = default;
  // Writes the device part of the open record (bytes 0-319).
  void Copy(MMV_OPEN_PARAMS *pDest) const;

  uint32_t m_uiDeviceKind = 0;     // 0x1 device ID, 0x4 file name, 0x10 capture function
  uint64_t m_ulDeviceValue = 0;    // the device ID, or the capture function for kind 0x10
  uint32_t m_uiDeviceSetting = 0;  // capture rotation or orientation
  MMV_AIR_AUX_SEND_FUNC m_pfnAirAuxSend = nullptr;
  MMV_RESOLUTION_FUNC m_pfnResolution = nullptr;
  uint32_t m_uiUniDeviceID = 0;
  std::string m_strFileName;
  uint32_t m_uiNoCap = 0;
  void *m_pAirMouseSend = nullptr;
  void *m_pAirFrameMoveState = nullptr;
};

// One encoder or decoder configuration.
class CMediaVideoCodec {
 public:
  virtual ~CMediaVideoCodec() = default;
  // Writes the codec's members into a codec record; what it does not name stays.
  void Copy(MMV_CODEC *pDest) const;

  uint32_t m_uiCodecWord = 0;
  uint32_t m_uiStreamSrcType = 5;
  uint32_t m_uiProtocolType = 0;
  uint32_t m_uiCodecType = 6;
  uint32_t m_uiCodecSelector = 0;
  std::string m_strCodecName;
  uint32_t m_uiPayloadType = 0;
  uint16_t m_usFrameSizeCode = 0;
  uint32_t m_uiEncWidth = 0;
  uint32_t m_uiEncHeight = 0;
  uint32_t m_uiCapWidth = 0;
  uint32_t m_uiCapHeight = 0;
  uint32_t m_uiCapFrameRate = 0;
  uint16_t m_usMinFrameSize = 0;
  uint32_t m_uiMinWidth = 0;
  uint32_t m_uiMinHeight = 0;
  uint32_t m_uiBitRate = 256;
  uint32_t m_uiMinBitRate = 64;
  uint32_t m_uiMaxBitRate = 1500;
  uint32_t m_uiMaxBandwidth = 512;
  uint32_t m_uiFrameRate = 15;
  uint32_t m_uiMinFrameRate = 1;
  uint32_t m_uiRateSettingB = 200;
  uint32_t m_uiEncryptDataRate = 0;  // replaces the bit rate when not 0
  uint16_t m_usProfile = 66;
  uint16_t m_usLevel = 0;
  uint32_t m_uiPacketMode = 0;
  uint32_t m_uiKeySetting = 0xFFFFFFFFu;
  uint32_t m_uiKeySettingHigh = 0;
  uint32_t m_uiVirtualFlag = 0;
  uint32_t m_uiLineBandwidth = 0;
  uint32_t m_auiPeerBlock[4] = {};  // the peer-is-MCU flag in the second word
  uint32_t m_uiPeerSetting = 0;
  uint64_t m_ulPeerValue = 0;
  uint16_t m_ausResList[3][MEDIA_RESOLUTION_LIST_NUM] = {};
  uint32_t m_auiResList[3][MEDIA_RESOLUTION_LIST_NUM] = {};
  uint16_t m_usResolutionCount = 0;
  uint32_t m_auiEncoderBlock[4] = {};  // the last three words are the FEC settings
  uint8_t m_aucPacketSettings[2] = {64, 64};
  float m_fEncFrameRate = 20.0f;
  uint16_t m_usEncSetting = 10;
  uint32_t m_uiEncSwitch = 1;
  uint16_t m_usEncOption = 0;
  uint32_t m_uiSvcFlag = 0;
  uint32_t m_uiSvcLayerCount = 0;
  uint8_t m_aucSvcLayers[MEDIA_SVC_LAYER_NUM][16] = {};
  uint32_t m_uiSvcSetting = 0;
  uint32_t m_uiExtensionCount = 0;
  uint8_t m_aucExtensions[MEDIA_EXTENSION_NUM][32] = {};
  uint32_t m_auiTailSettings[3] = {2, 1, 0};

  // wt-msops: the application's rule for a codec change under a bit rate and a maximum
  // size, given the width, height, frame rate and bit rate to change in place; negative
  // for a failure. No operation of the service installs it.
  int (*m_uiChangeCodecFun)(uint32_t uiBitRate, uint32_t uiMaxSize, uint32_t *puiWidth,
                            uint32_t *puiHeight, uint32_t *puiFrameRate,
                            uint32_t *puiDataRate) = nullptr;
};

// One transport address.
class CMediaTransAddr {
 public:
  virtual ~CMediaTransAddr() = default;

  std::string m_strAddr;
  uint32_t m_uiFamily = 2;  // 23 marks IPv6
  uint32_t m_uiAddrValue = 0;
  uint16_t m_usRtpPort = 0;
  uint16_t m_usRtcpPort = 0;
};

// SRTP keys of one channel, held only while the block lives.
class CMediaSrtpInfo {
 public:
  virtual ~CMediaSrtpInfo() = default;

  uint32_t m_uiCryptoSuite = 0;
  uint8_t m_aucLocalKey[64] = {};
  uint32_t m_uiLocalKeyLen = 0;
  uint32_t m_auiLocalValues[2] = {};
  uint32_t m_bLocalCryptoInfoChanged = 0;
  uint8_t m_aucRemoteKey[64] = {};
  uint32_t m_uiRemoteKeyLen = 0;
  uint32_t m_auiRemoteValues[2] = {};
  uint32_t m_bRemoteCryptoInfoChanged = 0;
};

// The SECS records of one channel, send then receive.
class CMediaSecsInfo {
 public:
  virtual ~CMediaSecsInfo() = default;

  uint8_t m_aucSend[156] = {};
  uint8_t m_aucRecv[156] = {};
};

class CMediaVideoTrans {
 public:
  virtual ~CMediaVideoTrans() = default;
  // Writes the transport part of the open record.
  void Copy(MMV_TRANS_PARAMS *pDest) const;

  uint32_t m_uiFirstWord = 0;
  CMediaTransAddr m_stLocalAddr;
  CMediaTransAddr m_stRemoteAddr;
  int16_t m_sQos = -1;
  uint32_t m_uiOptions = 0;
  uint32_t m_uiForceIdrInfo = 0;
  uint32_t m_bSrtp = 0;
  uint32_t m_bVideoSrtpCryptoEnabled = 0;
  uint32_t m_bSecs = 0;
  uint32_t m_uiRsvWord = 0;
  uint32_t m_bInsertSkipFrame = 0;
  uint32_t m_bEmptyFrame = 0;
  uint32_t m_bUseRtcpFir = 0;
  uint32_t m_bUseRtcpPli = 0;
  uint32_t m_bUseRtcpNack = 0;
  uint32_t m_uiMtu = 1500;
  uint32_t m_uiRtcpKeyFrame = 1;  // follows the MTU: the two are set as one 64-bit value
  uint32_t m_uiTransSetting = 0;
  uint32_t m_uiTransValue = 0;
  CMediaSrtpInfo m_stSrtpInfo;
  CMediaSecsInfo m_stSecsInfo;
};

class CMediaVideoRender {
 public:
  virtual ~CMediaVideoRender() = default;
  // Writes one render part of the open record.
  void Copy(MediaRenderPart *pDest) const;

  uint32_t m_uiParamMask = 0;  // 0x1 window, 0x2 display, 0x4 mirror, 0x8 rotation, 0x10 image
  uint64_t m_ulWindowHandle = 0;
  CMediaVideoRect m_stRect;
  CMediaVideoRect m_stSourceRect;
  std::string m_strStartImage;
  uint32_t m_uiDisplayType = 0;
  uint32_t m_uiMirrorType = 0;
  uint32_t m_uiRotation = 0;
};

// What the video call library last reported about a running channel.
class CMediaVideoRTInfo {
 public:
  virtual ~CMediaVideoRTInfo() = default;

  std::string m_astrTexts[4];
  uint32_t m_auiValues[13] = {};  // in the order the run-time record fills them
  uint8_t m_aucBlock[16] = {};
  uint32_t m_auiStartAtOne[2] = {1, 1};
  uint64_t m_ulClosingValue = 0;
  uint8_t m_aucClosing[16] = {};
};

class CMediaVideoOrient {
 public:
  virtual ~CMediaVideoOrient() = default;

  uint64_t m_aulValues[2] = {};
};

// One channel's parameters.
class CMediaVideoParams {
 public:
  virtual ~CMediaVideoParams() = default;
  // Fills the open record from the block for the parts the switch bits select.
  void Copy(MMV_OPEN_PARAMS *pDest, uint32_t uiSwitch) const;

  // The three leading values: the local port range that the pre-open step reads, the
  // socket-pair handle it writes back, and a value.
  uint16_t m_usFirstPort = 0;
  uint16_t m_usLastPort = 0;
  uint32_t m_uiLeadingRsv = 0;
  MMV_MEDIA_SOCKET *m_pHandle = nullptr;
  uint64_t m_ulLeadingValue = 0;
  CMediaVideoDevice m_stDevice;
  CMediaVideoCodec m_stEncoder;
  CMediaVideoCodec m_stDecoder;
  CMediaVideoTrans m_stTrans;
  CMediaVideoRender m_stLocalRender;
  CMediaVideoRender m_stRemoteRender;
  CMediaVideoRTInfo m_stRTInfo;
  CMediaVideoOrient m_stOrient;
  uint64_t m_ulChannelValue = 0;
  MMV_EVENT_CALLBACK m_pfnEventCallback = nullptr;
  uint64_t m_ulUserData = 0;
  uint32_t m_uiAllSet = 0xFFFFFFFFu;

  // Settings area (68 bytes).
  uint32_t m_uiCallId = 0;
  uint32_t m_uiCaptureSrcFlag = 0;        // 0 selects the default capture
  uint32_t m_uiChangeFlags = 0;           // bit 0: the remote address changed
  uint32_t m_auiChannelSettings[4] = {};  // to the open record's bytes 2784-2799
  uint32_t m_uiSetting2924 = 0;
  uint32_t m_uiSetting2800 = 0;
  uint32_t m_uiSetting2928 = 0;
  uint32_t m_auiSettingsRsv[7] = {};  // not copied

  uint8_t m_aucUnread[4608] = {};       // not copied
  uint32_t m_auiRenderSsrc[7][2] = {};  // (render, SSRC) pairs
  uint8_t m_aucOsd[60] = {};  // enable switch at 0, text from 24, OSD switch in the last word

  // Closing area (28 bytes).
  uint32_t m_uiClosingValue = 0;
  uint32_t m_auiClosingSettings[4] = {};
  uint32_t m_uiClosingRsv = 0;
  uint32_t m_uiClosingLast = 0;

  // wt-msops: the state of the channel's two sides, kept with its block and never copied
  // into the open record.
  uint32_t m_uiEncoderOpen = 0;
  uint32_t m_uiDecoderOpen = 0;
  uint32_t m_uiSrtpSendEnabled = 0;
  uint32_t m_uiSrtpRecvEnabled = 0;
  uint32_t m_uiCoderState = 0;      // 1 while a sending channel runs
  uint32_t m_uiTmmbrBandwidth = 0;  // the last bandwidth a TMMBR asked for
};

// Capability lists filled from the video call library's queries.
class CMediaVideoCaptureCaps {
 public:
  explicit CMediaVideoCaptureCaps(const MMV_DEVICE_CAPS &stCaps);
  virtual ~CMediaVideoCaptureCaps() = default;

  std::string m_strName;
  uint64_t m_ulValue = 0;
};

class CMediaVideoCodecCaps {
 public:
  explicit CMediaVideoCodecCaps(const MMV_CODEC_CAPS &stCaps);
  virtual ~CMediaVideoCodecCaps() = default;

  std::string m_strName;
  uint32_t m_uiValue = 0;
  uint16_t m_usFirst = 0;
  uint16_t m_usSecond = 0;
};

// A 32-bit value and the owned elements, each built from one library record.
template <typename Element, typename Record>
class CMediaVideoCapsList {
 public:
  virtual ~CMediaVideoCapsList() = default;
  // Appends one element built from the record; false when it cannot be allocated.
  bool Add(const Record &stRecord)
  {
    std::unique_ptr<Element> pElement(new (std::nothrow) Element(stRecord));
    if (pElement == nullptr)
      return false;
    m_lstCaps.push_back(std::move(pElement));
    return true;
  }
  void Clear()
  {
    m_lstCaps.clear();
  }

  uint32_t m_uiValue = 0;
  std::list<std::unique_ptr<Element>> m_lstCaps;
};
using CMediaVideoDeviceCapsList = CMediaVideoCapsList<CMediaVideoCaptureCaps, MMV_DEVICE_CAPS>;
using CMediaVideoCodecCapsList = CMediaVideoCapsList<CMediaVideoCodecCaps, MMV_CODEC_CAPS>;

// Records carried by the snapshot, recording and play-file commands.
class CMediaVideoSnapParams {
 public:
  virtual ~CMediaVideoSnapParams() = default;

  std::string m_strPath;
  uint32_t m_uiValue = 2;
  CMediaVideoRect m_stRect{0, 0, 0, 0};
};

class CMediaVideoRecordParams {
 public:
  virtual ~CMediaVideoRecordParams() = default;

  std::string m_strFirst;
  std::string m_strSecond;
  uint32_t m_auiValues[2] = {2, 1};
  uint32_t m_uiValue = 2;
  CMediaVideoRect m_stFirstRect{0, 0, 0, 0};
  CMediaVideoRect m_stSecondRect{0, 0, 0, 0};
};

class CMediaPlayFileParams {
 public:
  virtual ~CMediaPlayFileParams() = default;

  uint32_t m_uiFirst = 0;
  std::string m_strFileName;
  uint32_t m_auiValues[2] = {0, 1};
  uint32_t m_uiValue = 0;
  float m_fSpeed = 1.0f;
  std::string m_strSecond;
};

#endif
