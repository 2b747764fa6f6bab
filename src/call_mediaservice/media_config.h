// The service configuration: the switches of MEDIA_Init and the values MEDIA_Config
// replaces field by field under the masks of its record.
#ifndef MEDIA_CONFIG_H
#define MEDIA_CONFIG_H

#include <stdint.h>

#include "media_api.h"

class CMediaServiceConfig {
 public:
  CMediaServiceConfig() = default;
  virtual ~CMediaServiceConfig() = default;
  CMediaServiceConfig(const CMediaServiceConfig &) = default;
  CMediaServiceConfig &operator=(const CMediaServiceConfig &) = default;

  // 0, or 0xFFFFFFFF for a null argument.
  virtual uint32_t Parse(void *pParam);
  virtual CMediaServiceConfig *GetResult();

  // Takes the fields whose mask bits are set: 0, or 0xFFFFFFFF for a null record.
  uint32_t ApplyConfig(const MEDIA_CONFIG_PARAMS *pstConfig);
  uint32_t SetVideoConfig(const MEDIA_CONFIG_PARAMS *pstConfig);
  uint32_t SetDataConfig(const MEDIA_CONFIG_PARAMS *pstConfig);
  void SetPortPair(uint16_t usFirst, uint16_t usSecond);

  uint32_t m_uiFirstWord = 0;
  uint32_t m_bMainVideo = 1;  // the three switches of MEDIA_INIT_PARAMS
  uint32_t m_bSecondVideo = 0;
  uint32_t m_uiThirdSwitch = 0;
  uint16_t m_usVideoPortMin = 0;  // local port range of the main video
  uint16_t m_usVideoPortMax = 0;
  uint16_t m_usDataPortMin = 0;  // local port range of the second video
  uint16_t m_usDataPortMax = 0;
  uint16_t m_usPortPairFirst = 0;
  uint16_t m_usPortPairSecond = 0;
  uint32_t m_uiVideoQos = 0;
  uint32_t m_uiDataQos = 0;
  uint32_t m_uiWord = 1;
  uint8_t m_aucArea[28] = {};
  uint32_t m_uiForceIdrInfo = 0;
  uint8_t m_aucSecondArea[36] = {};

  // Main video.
  uint32_t m_uiVideoWordA = 1;
  uint32_t m_uiVideoWordB = 0;
  uint32_t m_uiVideoWordC = 0;
  uint32_t m_uiVideoWordD = 0;
  uint32_t m_auiVideoSwitches[7] = {};
  uint32_t m_uiVideoWordE = 10;
  uint32_t m_uiVideoWordF = 200;  // the main block's decoder rate setting B
  uint32_t m_uiVideoWordG = 0;
  uint32_t m_uiVideoWordH = 0;
  uint32_t m_uiVideoMtu = 1500;
  uint32_t m_uiVideoWordI = 0;  // follows the MTU: the two reach a block as one value
  float m_fVideoFrameRate = 20.0f;
  uint32_t m_uiVideoWordJ = 0;

  // Second video.
  uint32_t m_uiDataWordA = 1;
  uint32_t m_uiDataEncOption = 1;
  uint32_t m_uiDataDecOption = 1;
  uint32_t m_uiDataWord = 0;
  uint32_t m_auiDataSwitches[7] = {};  // S0 to S6
  uint32_t m_uiDataEncSetting = 10;
  uint32_t m_uiDataWordF = 200;
  uint32_t m_uiDataWordG = 0;
  uint32_t m_uiDataWordH = 0;
  uint32_t m_uiDataMtu = 1500;
  uint32_t m_uiDataWordI = 0;
  float m_fDataEncFrameRate = 20.0f;
  uint32_t m_auiDataIdrFlags[2] = {};

  // Transport of the second video.
  uint32_t m_uiTransOptionX = 0;
  uint32_t m_uiTransWord = 0;
  uint32_t m_uiTransOptionY = 0;
  uint32_t m_uiTransWordAfterY = 5;
  uint32_t m_uiKeepAlivePeriod = 1;
  uint8_t m_aucPacketSettings[2] = {25, 25};
  uint32_t m_uiTransSetting = 0;
  uint32_t m_uiVideoWordK = 1;
};

#endif
