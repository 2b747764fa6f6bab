// The service object: the configuration switches of MEDIA_Init, the two CVideo objects
// and the video log directory, with the service start and stop.
#ifndef MEDIA_SERVICE_H
#define MEDIA_SERVICE_H

#include <stdint.h>

#include <string>

#include "media_api.h"
#include "mmv_api.h"

class CVideo;
class CMediaServiceConfig;
class CMediaSession;
class CMediaSessionManager;
class CMediaVideoParams;
class CSetDataCaps;
class CVideoControl;
class CGetDataOperation;
class CSessVideoStatistic;

// A session's event callback: (event, user data, parameter).
typedef uint32_t (*MediaSessionEventFn)(uint32_t uiEvent, void *pUserData, uint64_t ulParam);

// The service's session-level operations, in slot order. Results: 0, or 0xFFFFFFFF
// after the logged failure.
class IMediaService {
 public:
  virtual uint32_t CreateSession(uint32_t uiCallId, uint32_t uiCallPro, uint32_t bRtpRedirection,
                                 uint32_t *puiSsd) = 0;
  virtual void DeleteSession(uint32_t uiSsd) = 0;
  virtual void SetCallback(uint32_t uiSsd, MediaSessionEventFn pfnCallback, void *pUserData) = 0;
  virtual uint32_t SendKeyFrame(uint32_t uiSsd, uint32_t uiStreamType) = 0;
  virtual uint32_t RecvTmmbr(uint32_t uiSsd, uint32_t uiStreamType, uint32_t uiValue) = 0;
  virtual uint32_t GetEnableData(uint32_t uiSsd) = 0;
  virtual ~IMediaService() = default;
  virtual uint32_t ReleaseRTPIndex(uint32_t uiSsd) = 0;
  virtual uint32_t IsEmpty() = 0;
  virtual uint32_t SetMouseHiddenState(uint32_t uiSsd, uint32_t uiState) = 0;
  virtual uint32_t SetAirAuxMTU(uint32_t uiSsd, uint32_t uiMtu) = 0;
  virtual void StartAntiLossCaps(uint32_t uiSsd, uint32_t enAntiFecMethod, uint32_t uiStreamType,
                                 uint32_t enMediaDir) = 0;
  virtual uint32_t SetAirConfState(uint32_t uiState) = 0;
};

class CMediaService : public IMediaService {
 public:
  CMediaService();
  ~CMediaService() override;
  CMediaService(const CMediaService &) = delete;
  CMediaService &operator=(const CMediaService &) = delete;

  // 0, the main CVideo's Init result, or 0xFFFFFFFF without a main CVideo.
  uint32_t MediaServiceInit(const MEDIA_INIT_PARAMS *pstMediaInit);
  void MediaServiceUnInit();

  CMediaSessionManager *m_pSessionManager;
  CMediaServiceConfig *m_pConfig;  // holds the three switches of MEDIA_Init
  CVideo *m_pVideo;                // main video
  CVideo *m_pData;                 // second video
  std::string m_strVideoLogDir;

  // wt-mssession: the sessions through the manager; each logs a missing manager and
  // gives 0 or null.
  uint32_t CreatSession(CMediaSession **ppSession);
  CMediaSession *GetSessionById(uint32_t uiSsd);
  CMediaSession *GetSessionByIndex(uint32_t uiIndex);
  // 0 and the handle, or 0xFFFFFFFF without a session or a handle.
  uint32_t GetVideoHandleBySessionID(uint32_t uiSsd, MMV_HANDLE *phHandle);
  uint32_t GetDataHandleBySessionID(uint32_t uiSsd, MMV_HANDLE *phHandle);

  // wt-msservice: the default blocks of a new session's main video and second video,
  // and what the exports route to sessions and CVideo objects.
  CMediaVideoParams *m_pVideoParams = nullptr;
  CMediaVideoParams *m_pDataParams = nullptr;

  uint32_t CreateSession(uint32_t uiCallId, uint32_t uiCallPro, uint32_t bRtpRedirection,
                         uint32_t *puiSsd) override;
  void DeleteSession(uint32_t uiSsd) override;
  void SetCallback(uint32_t uiSsd, MediaSessionEventFn pfnCallback, void *pUserData) override;
  // Stream type 2 selects the second video.
  uint32_t SendKeyFrame(uint32_t uiSsd, uint32_t uiStreamType) override;
  // Stream type 1 selects the second video.
  uint32_t RecvTmmbr(uint32_t uiSsd, uint32_t uiStreamType, uint32_t uiValue) override;
  // The session's enable-data flag; 0 without a session.
  uint32_t GetEnableData(uint32_t uiSsd) override;
  uint32_t ReleaseRTPIndex(uint32_t uiSsd) override;
  uint32_t IsEmpty() override;
  uint32_t SetMouseHiddenState(uint32_t uiSsd, uint32_t uiState) override;
  uint32_t SetAirAuxMTU(uint32_t uiSsd, uint32_t uiMtu) override;
  void StartAntiLossCaps(uint32_t uiSsd, uint32_t enAntiFecMethod, uint32_t uiStreamType,
                         uint32_t enMediaDir) override;
  uint32_t SetAirConfState(uint32_t uiState) override;

  // The session's channel operation and its result; 0xFFFFFFFF without a session.
  uint32_t OpenChannel(uint32_t uiSsd, const MEDIA_CHANNEL_PARAMS *pstParams);
  uint32_t UpdateChannel(uint32_t uiSsd, const MEDIA_CHANNEL_PARAMS *pstParams);
  uint32_t CloseChannel(uint32_t uiSsd, uint32_t uiMediaType, uint32_t uiDirection);
  uint32_t StartChannel(uint32_t uiSsd, uint32_t uiMediaType, uint32_t uiDirection);
  // The further flag is always 1 and is not read by the session.
  uint32_t StopChannel(uint32_t uiSsd, uint32_t uiMediaType, uint32_t uiDirection, uint32_t uiFlag);
  // 0 for a null handle.
  uint32_t GetSessionIdByVideoHandle(MMV_HANDLE hHandle);
  uint32_t GetSessionIdByDataHandle(MMV_HANDLE hHandle);

  // The second video's capabilities onto a session's block, or onto the service's own
  // block for session ID 0.
  uint32_t SetDataCaps(CSetDataCaps *pCmd);
  uint32_t DataControl(CVideoControl *pCmd);
  uint32_t DataOperate(CGetDataOperation *pCmd);
  // The statistics of a session's main video (kind 0) or second video (kind 1) into the
  // command; 0 with nothing copied when the session has no such block.
  uint32_t GetSessVideoStatistic(uint32_t uiKind, CSessVideoStatistic *pCmd);
  // Copies the whole configuration into the service's.
  uint32_t MediaServiceConfig(const CMediaServiceConfig *pConfig);
  uint32_t GetVideoIndex(uint32_t uiSsd, uint32_t *puiIndex);
  uint32_t SetEncoderMaxCap(uint32_t uiSsd, uint32_t uiFirst, uint32_t uiSecond, uint32_t uiThird,
                            uint32_t uiFourth);
  // The picture for the data capture: MMVSetBitmap's result, 0xFFFFFFFF without the
  // main-video CVideo.
  uint32_t VideoSetBitmap(const uint8_t *pucBitmap, uint64_t ulLength, uint32_t uiWidth,
                          uint32_t uiHeight);
  uint32_t ResetOutputDevice();
  // Main-video settings and queries; 0xFFFFFFFF without a session, a handle or the main
  // CVideo where they need one.
  uint32_t SetNeedRemainFrame(uint32_t uiSsd, uint32_t uiValue1, uint32_t uiValue2);
  // 1 without a session or a handle; 0 without the main CVideo.
  uint32_t SetMainVideoLinkedInfo(uint32_t uiSsd, MMV_LINK_INFO *pstLink, uint32_t uiValue);
  uint32_t GetIsSupportH264Hw(uint32_t *puiResult);
  uint32_t VideoGetLvxvPolicy();
  uint32_t VideoGetEncoderCap(uint32_t *puiResult);
  uint32_t SetDesktopCaptureMouseShape(uint32_t uiShape);
  // The configuration's port range, QoS, decoder rate setting, MTU and the word after it
  // onto a default block (bData: the second video's values).
  void ApplyConfigToBlock(CMediaVideoParams *pBlock, bool bData);

  // wt-msexports: the desktop capture port of the main CVideo; 0xFFFFFFFF without it.
  uint32_t VideoSetWindowsDesktopCapturePort(uint32_t uiPort);
};

#endif
