// The command objects the exports build from the application's records and hand to the
// service.
#ifndef MEDIA_COMMAND_H
#define MEDIA_COMMAND_H

#include <stdint.h>

#include <string>

#include "media_video_params.h"

// The second video's capabilities (MEDIA_SetSecondVideoCaps).
class CSetDataCaps {
 public:
  CSetDataCaps() = default;
  virtual ~CSetDataCaps() = default;

  virtual uint32_t Parse(void *pParam);
  virtual CSetDataCaps *GetResult();
  // Applies the capabilities onto the block *ppTarget: 0, or 0xFFFFFFFF without a block.
  virtual uint32_t SetParams(CMediaVideoParams **ppTarget);

  uint32_t m_uiResult = 0;  // 6 when the session was not found
  uint32_t m_uiSsd = 0;
  uint64_t m_ulValue = 0;
  std::string m_strFileName;
  CMediaVideoParams m_stCaps;
};

// The main video's capabilities; applied onto a main-video block.
class CSetVideoCaps {
 public:
  CSetVideoCaps() = default;
  virtual ~CSetVideoCaps() = default;

  virtual uint32_t Parse(void *pParam);
  virtual CSetVideoCaps *GetResult();
  // 0, or 0xFFFFFFFF without a block. With bConfigDeviceOnly set only the device is
  // selected.
  virtual uint32_t SetParams(CMediaVideoParams **ppTarget, uint32_t bConfigDeviceOnly);

  uint64_t m_ulValue = 0;
  uint32_t m_uiDeviceID = 0xFFFFFFFFu;  // none: the file name is used
  uint32_t m_uiDeviceFlags = 0;         // 0x20: the capture rotation is taken
  uint32_t m_uiUniDeviceID = 0;
  std::string m_strFileName;
  CMediaVideoParams m_stCaps;
};

// A local preview; applied onto a block that then loops back to its local address.
class CStartVideoPreview {
 public:
  CStartVideoPreview() = default;
  virtual ~CStartVideoPreview() = default;

  virtual uint32_t Parse(void *pParam);
  virtual CStartVideoPreview *GetResult();
  virtual uint32_t SetParams(CMediaVideoParams **ppTarget);

  uint64_t m_ulValue = 0;
  int64_t m_lDeviceID = 0;  // negative: the file name is used
  std::string m_strFileName;
  CMediaVideoParams m_stCaps;
};

// The command family's other members: values carried between an export and the
// service. Classes whose Parse and GetResult are only declared are abstract.
class CMediaParserCommon {
 public:
  virtual ~CMediaParserCommon() = default;
  virtual uint32_t Parse(void *pParam) = 0;
  virtual CMediaParserCommon *GetResult() = 0;

  uint64_t m_ulFirst = 0;
  uint64_t m_ulSecond = 1;
};

// Parse returns 0 and GetResult the object itself.
#define MEDIA_COMMAND_PARSE(Class) \
  virtual uint32_t Parse(void *)   \
  {                                \
    return 0;                      \
  }                                \
  virtual Class *GetResult()       \
  {                                \
    return this;                   \
  }
#define MEDIA_COMMAND_ABSTRACT(Class)       \
  virtual uint32_t Parse(void *pParam) = 0; \
  virtual Class *GetResult() = 0;

class CMediaParserVolume {
 public:
  virtual ~CMediaParserVolume() = default;
  MEDIA_COMMAND_PARSE(CMediaParserVolume)
  uint64_t m_aulValues[3] = {};
};

class CGetVideoCaps {
 public:
  virtual ~CGetVideoCaps() = default;
  MEDIA_COMMAND_PARSE(CGetVideoCaps)
  uint64_t m_ulFirst = 0;
  CMediaVideoDeviceCapsList m_stDeviceCaps;
  CMediaVideoCodecCapsList m_stCodecCaps;
  uint64_t m_ulLast = 0;
};

class CGetDataCaps {
 public:
  virtual ~CGetDataCaps() = default;
  MEDIA_COMMAND_PARSE(CGetDataCaps)
  uint64_t m_aulValues[2] = {};
  std::string m_strText;
  CMediaVideoCodecCapsList m_stCodecCaps;
  uint64_t m_ulLast = 0;
};

// MEDIA_SecondVideoOperate.
class CGetDataOperation {
 public:
  virtual ~CGetDataOperation() = default;
  MEDIA_COMMAND_PARSE(CGetDataOperation)
  uint32_t m_uiResult = 0;
  uint32_t m_uiSsd = 0;
  uint32_t m_uiDirection = 0;
  uint32_t m_uiSwitch = 0;
};

class CSetFecCaps {
 public:
  virtual ~CSetFecCaps() = default;
  MEDIA_COMMAND_ABSTRACT(CSetFecCaps)
  uint64_t m_aulValues[3] = {};
};

class CStartPlayFile {
 public:
  virtual ~CStartPlayFile() = default;
  MEDIA_COMMAND_PARSE(CStartPlayFile)
  uint64_t m_ulValue = 0;
  CMediaPlayFileParams m_stParams;
};

class CStopPlayFile {
 public:
  virtual ~CStopPlayFile() = default;
  MEDIA_COMMAND_PARSE(CStopPlayFile)
  uint64_t m_ulValue = 0;
  CMediaPlayFileParams m_stParams;
};

class CStopVideoPreview {
 public:
  virtual ~CStopVideoPreview() = default;
  MEDIA_COMMAND_PARSE(CStopVideoPreview)
  uint64_t m_ulValue = 0;
};

class CEndGrabScreen {
 public:
  virtual ~CEndGrabScreen() = default;
  MEDIA_COMMAND_PARSE(CEndGrabScreen)
  uint64_t m_ulValue = 0;
};

class CSetStgTunnel {
 public:
  virtual ~CSetStgTunnel() = default;
  MEDIA_COMMAND_PARSE(CSetStgTunnel)
  uint64_t m_ulValue = 0;
};

class CStartRecord {
 public:
  virtual ~CStartRecord() = default;
  MEDIA_COMMAND_PARSE(CStartRecord)
  uint64_t m_aulFirst[2] = {};
  std::string m_strFirst;
  std::string m_strSecond;
  uint64_t m_aulValues[4] = {};
  uint32_t m_uiValue = 100;
};

class CStopRecord {
 public:
  virtual ~CStopRecord() = default;
  MEDIA_COMMAND_PARSE(CStopRecord)
  uint64_t m_aulValues[2] = {};
};

class CReDial {
 public:
  virtual ~CReDial() = default;
  MEDIA_COMMAND_PARSE(CReDial)
  uint64_t m_aulValues[2] = {};
};

class CPauseRecord {
 public:
  virtual ~CPauseRecord() = default;
  MEDIA_COMMAND_ABSTRACT(CPauseRecord)
  uint64_t m_aulValues[2] = {};
};

class CVideoSnap {
 public:
  virtual ~CVideoSnap() = default;
  MEDIA_COMMAND_ABSTRACT(CVideoSnap)
  uint64_t m_ulValue = 0;
  CMediaVideoSnapParams m_stParams;
};

class CVideoStartRecord {
 public:
  virtual ~CVideoStartRecord() = default;
  MEDIA_COMMAND_ABSTRACT(CVideoStartRecord)
  uint64_t m_ulValue = 0;
  CMediaVideoRecordParams m_stParams;
};

class CVideoStopRecord {
 public:
  virtual ~CVideoStopRecord() = default;
  MEDIA_COMMAND_ABSTRACT(CVideoStopRecord)
  uint64_t m_ulValue = 0;
};

class CVibrate {
 public:
  virtual ~CVibrate() = default;
  MEDIA_COMMAND_ABSTRACT(CVibrate)
  uint64_t m_ulValue = 0;
};

class CGrabScreen {
 public:
  virtual ~CGrabScreen() = default;
  MEDIA_COMMAND_ABSTRACT(CGrabScreen)
  uint64_t m_aulValues[2] = {};
  CMediaVideoRect m_stRect;
};

class CSynthesizeCamera {
 public:
  virtual ~CSynthesizeCamera() = default;
  MEDIA_COMMAND_ABSTRACT(CSynthesizeCamera)
  uint64_t m_aulValues[2] = {};
  CMediaVideoRect m_stRect;
  uint64_t m_ulLast = 0;
};

class CVoiceMsgOperation {
 public:
  virtual ~CVoiceMsgOperation() = default;
  MEDIA_COMMAND_ABSTRACT(CVoiceMsgOperation)
  uint32_t m_uiFirst = 0;
  uint32_t m_uiSecond = 0xFFFFFFFFu;
  uint64_t m_ulValue = 0;
};

class CSystemInit {
 public:
  virtual ~CSystemInit() = default;
  virtual uint32_t Parse(void *pParam) = 0;
  std::string m_strText;
  uint64_t m_aulValues[2] = {};
  uint32_t m_uiValue = 0;
};

// MEDIA_SecondVideoControl.
class CVideoControl {
 public:
  virtual ~CVideoControl() = default;
  MEDIA_COMMAND_PARSE(CVideoControl)
  uint32_t m_uiSsd = 0;
  uint32_t m_uiOption = 0;
  uint32_t m_uiModule = 0;
  uint32_t m_bSync = 0;
  uint32_t m_uiLast = 0xFFFFFFFFu;
};

class CGetDeviceStatus {
 public:
  virtual ~CGetDeviceStatus() = default;
  MEDIA_COMMAND_PARSE(CGetDeviceStatus)
  uint32_t m_uiFirst = 0;
  uint32_t m_uiSecond = 0xFFFFFFFFu;
};

#undef MEDIA_COMMAND_PARSE
#undef MEDIA_COMMAND_ABSTRACT

class CSessStatistic {
 public:
  virtual ~CSessStatistic() = default;
  std::string m_astrTexts[2];
};

// MEDIA_GetSessVideoStatistic: the statistics of one channel, in the order they are
// filled.
class CSessVideoStatistic {
 public:
  virtual ~CSessVideoStatistic() = default;

  uint64_t m_ulSsd = 0;
  std::string m_strEncName;
  std::string m_strDecName;
  std::string m_astrInfoTexts[4];  // the run-time texts: first, third, second, fourth
  uint32_t m_auiNumbers[4] = {};
  uint64_t m_aulValues[6] = {};
  std::string m_strRemoteAddr;
  uint8_t m_aucClosing[16] = {};
};

#endif
