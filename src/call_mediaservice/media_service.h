// The service object: the configuration switches of MEDIA_Init, the two CVideo objects
// and the video log directory, with the service start and stop.
#ifndef MEDIA_SERVICE_H
#define MEDIA_SERVICE_H

#include <stdint.h>

#include <string>

#include "media_api.h"

class CVideo;

// The three switches of MEDIA_INIT_PARAMS as the configuration keeps them.
struct MediaInitSwitches {
  uint32_t bMainVideo = 1;
  uint32_t bSecondVideo = 0;
  uint32_t uiThirdSwitch = 0;
};

class CMediaService {
 public:
  CMediaService();
  virtual ~CMediaService();
  CMediaService(const CMediaService &) = delete;
  CMediaService &operator=(const CMediaService &) = delete;

  // 0, the main CVideo's Init result, or 0xFFFFFFFF without a main CVideo.
  uint32_t MediaServiceInit(const MEDIA_INIT_PARAMS *pstMediaInit);
  void MediaServiceUnInit();

  MediaInitSwitches m_stSwitches;
  CVideo *m_pVideo;  // main video
  CVideo *m_pData;   // second video
  std::string m_strVideoLogDir;
};

#endif
