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

class CMediaService {
 public:
  CMediaService();
  virtual ~CMediaService();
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
};

#endif
