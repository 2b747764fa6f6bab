// The service configuration and the masks of MEDIA_Config.
#define MEDIA_LOG_SOURCE "ParserImpl"
#include "media_config.h"

#include "checked_string.h"
#include "media_global.h"

namespace {

// Mask bits of the main-video group; the second-video group uses the same bits where
// it has the field.
constexpr uint32_t kPorts = 0x1;
constexpr uint32_t kQos = 0x2;
constexpr uint32_t kWordA = 0x4;
constexpr uint32_t kWordC = 0x10;
constexpr uint32_t kWordD = 0x20;
constexpr uint32_t kSwitches = 0x40;
constexpr uint32_t kWordE = 0x80;
constexpr uint32_t kWordF = 0x100;
constexpr uint32_t kWordG = 0x200;
constexpr uint32_t kWordH = 0x400;
constexpr uint32_t kMtu = 0x800;
constexpr uint32_t kWordI = 0x1000;
constexpr uint32_t kWordB = 0x2000;
constexpr uint32_t kFrameRate = 0x4000;
constexpr uint32_t kPackets = 0x8000;
// Only SetDataConfig tests these two bits, one for each element of the flag pair.
constexpr uint32_t kIdrFirst = 0x20000;
constexpr uint32_t kIdrSecond = 0x40000;
constexpr uint32_t kWordJ = 0x80000;
constexpr uint32_t kWordK = 0x100000;
// Same values as kWordC and kWordD: 0x10 and 0x20 select these options when SetDataConfig tests
// them, but words C and D when SetVideoConfig does.
constexpr uint32_t kEncOption = 0x10;  // second video
constexpr uint32_t kDecOption = 0x20;

// Top mask bits.
constexpr uint32_t kTopVideo = 0x2;
// Tested against uiTopMask only. The group masks give the same values other meanings: 0x8000 is
// kTopForceIdr here but kPackets in the video mask.
constexpr uint32_t kTopData = 0x4;
constexpr uint32_t kTopOptionX = 0x8;
constexpr uint32_t kTopKeepAlive = 0x10;
constexpr uint32_t kTopPortPair = 0x20;
constexpr uint32_t kTopOptionY = 0x1000;
constexpr uint32_t kTopWordAfterY = 0x2000;
constexpr uint32_t kTopTransSetting = 0x4000;
constexpr uint32_t kTopForceIdr = 0x8000;

// T is deduced from the destination and from the value, so two different types fail to compile
// instead of being converted silently. A clear bit leaves the destination as it was.
template <typename T>
void Take(uint32_t uiMask, uint32_t uiBit, T *pDest, T value)
{
  if ((uiMask & uiBit) != 0) {
    *pDest = value;
  }
}

// The parameters are references to arrays of exactly seven words, so sizeof gives the full 28
// bytes; with plain pointers it would give the size of a pointer.
void TakeSwitches(uint32_t uiMask, uint32_t (&auiDest)[7], const uint32_t (&auiSrc)[7])
{
  if ((uiMask & kSwitches) != 0 &&
      memcpy_s(auiDest, sizeof(auiDest), auiSrc, sizeof(auiSrc)) != 0) {
    MEDIA_LOGE("mem cpy fail!");
  }
}

}  // namespace

// Tests the pointer only; nothing is read through it and no member changes.
uint32_t CMediaServiceConfig::Parse(void *pParam)
{
  return pParam == nullptr ? 0xFFFFFFFFu : 0;
}

CMediaServiceConfig *CMediaServiceConfig::GetResult()
{
  return this;
}

// Works at two levels: the top mask picks single fields and whole groups, and each group then
// follows its own mask. With uiTopMask 0x12, the video group runs under uiVideoMask and the
// keep-alive period is taken, while all other members keep their values. MEDIA_Config calls this
// on a copy of the current configuration, which is why unselected fields survive.
uint32_t CMediaServiceConfig::ApplyConfig(const MEDIA_CONFIG_PARAMS *pstConfig)
{
  // The group setters read the record without a test of their own, so a null record has to be
  // stopped here.
  if (pstConfig == nullptr) {
    MEDIA_LOGE("pConfig is null");
    return 0xFFFFFFFFu;
  }
  const uint32_t uiMask = pstConfig->uiTopMask;
  Take(uiMask, kTopForceIdr, &m_uiForceIdrInfo, pstConfig->uiForceIdr);
  // Without this bit uiVideoMask is not even looked at, whatever bits it holds. The setter's
  // result can be dropped because it is 0 on every path.
  if ((uiMask & kTopVideo) != 0) {
    (void)SetVideoConfig(pstConfig);
  }
  if ((uiMask & kTopData) != 0) {
    (void)SetDataConfig(pstConfig);
  }
  // One bit covers both ports, so the record must carry both even when only one changes.
  if ((uiMask & kTopPortPair) != 0) {
    SetPortPair(pstConfig->usPortPairFirst, pstConfig->usPortPairSecond);
  }
  Take(uiMask, kTopOptionX, &m_uiTransOptionX, pstConfig->uiTransOptionX);
  Take(uiMask, kTopOptionY, &m_uiTransOptionY, pstConfig->uiTransOptionY);
  Take(uiMask, kTopWordAfterY, &m_uiTransWordAfterY, pstConfig->uiTransWord);
  Take(uiMask, kTopKeepAlive, &m_uiKeepAlivePeriod, pstConfig->uiKeepAlivePeriod);
  Take(uiMask, kTopTransSetting, &m_uiTransSetting, pstConfig->uiTransSetting);
  // Also reached with a mask of 0, which changes nothing and still counts as success.
  return 0;
}

// Needs a non-null record. Each bit writes its own members, so the order of the steps does not
// affect the result.
uint32_t CMediaServiceConfig::SetVideoConfig(const MEDIA_CONFIG_PARAMS *pstConfig)
{
  const uint32_t uiMask = pstConfig->uiVideoMask;
  // Both ends of the range move together; a caller that wants to change one must fill in the other
  // as well.
  if ((uiMask & kPorts) != 0) {
    m_usVideoPortMin = pstConfig->usVideoPortMin;
    m_usVideoPortMax = pstConfig->usVideoPortMax;
  }
  Take(uiMask, kQos, &m_uiVideoQos, pstConfig->uiVideoQos);
  Take(uiMask, kWordA, &m_uiVideoWordA, pstConfig->uiVideoWordA);
  Take(uiMask, kWordC, &m_uiVideoWordC, pstConfig->uiVideoWordC);
  Take(uiMask, kWordD, &m_uiVideoWordD, pstConfig->uiVideoWordD);
  TakeSwitches(uiMask, m_auiVideoSwitches, pstConfig->auiVideoSwitches);
  Take(uiMask, kWordE, &m_uiVideoWordE, pstConfig->uiVideoWordE);
  Take(uiMask, kWordF, &m_uiVideoWordF, pstConfig->uiVideoWordF);
  Take(uiMask, kWordG, &m_uiVideoWordG, pstConfig->uiVideoWordG);
  Take(uiMask, kWordH, &m_uiVideoWordH, pstConfig->uiVideoWordH);
  Take(uiMask, kMtu, &m_uiVideoMtu, pstConfig->uiVideoMtu);
  Take(uiMask, kWordI, &m_uiVideoWordI, pstConfig->uiVideoWordI);
  Take(uiMask, kWordB, &m_uiVideoWordB, pstConfig->uiVideoWordB);
  Take(uiMask, kFrameRate, &m_fVideoFrameRate, pstConfig->fVideoFrameRate);
  // The header lists these bytes with the transport of the second video, yet their bit belongs to
  // the video mask: a record that selects only the data group leaves them alone.
  if ((uiMask & kPackets) != 0) {
    m_aucPacketSettings[0] = pstConfig->aucPacketSettings[0];
    m_aucPacketSettings[1] = pstConfig->aucPacketSettings[1];
  }
  Take(uiMask, kWordJ, &m_uiVideoWordJ, pstConfig->uiVideoWordJ);
  Take(uiMask, kWordK, &m_uiVideoWordK, pstConfig->uiVideoWordK);
  return 0;
}

// Needs a non-null record, like SetVideoConfig. The bits of words B, J and K and of the packet
// settings have no field in this group and are ignored here.
uint32_t CMediaServiceConfig::SetDataConfig(const MEDIA_CONFIG_PARAMS *pstConfig)
{
  const uint32_t uiMask = pstConfig->uiDataMask;
  if ((uiMask & kPorts) != 0) {
    m_usDataPortMin = pstConfig->usDataPortMin;
    m_usDataPortMax = pstConfig->usDataPortMax;
  }
  Take(uiMask, kQos, &m_uiDataQos, pstConfig->uiDataQos);
  Take(uiMask, kWordA, &m_uiDataWordA, pstConfig->uiDataWordA);
  Take(uiMask, kEncOption, &m_uiDataEncOption, pstConfig->uiDataEncOption);
  Take(uiMask, kDecOption, &m_uiDataDecOption, pstConfig->uiDataDecOption);
  TakeSwitches(uiMask, m_auiDataSwitches, pstConfig->auiDataSwitches);
  Take(uiMask, kWordE, &m_uiDataEncSetting, pstConfig->uiDataEncSetting);
  Take(uiMask, kWordF, &m_uiDataWordF, pstConfig->uiDataWordF);
  Take(uiMask, kWordG, &m_uiDataWordG, pstConfig->uiDataWordG);
  Take(uiMask, kWordH, &m_uiDataWordH, pstConfig->uiDataWordH);
  Take(uiMask, kMtu, &m_uiDataMtu, pstConfig->uiDataMtu);
  Take(uiMask, kWordI, &m_uiDataWordI, pstConfig->uiDataWordI);
  Take(uiMask, kFrameRate, &m_fDataEncFrameRate, pstConfig->fDataEncFrameRate);
  // Unlike the port range, the two flags have separate bits: a data mask of 0x40000 replaces
  // element 1 and keeps element 0.
  Take(uiMask, kIdrFirst, &m_auiDataIdrFlags[0], pstConfig->auiDataIdrFlags[0]);
  Take(uiMask, kIdrSecond, &m_auiDataIdrFlags[1], pstConfig->auiDataIdrFlags[1]);
  return 0;
}

void CMediaServiceConfig::SetPortPair(uint16_t usFirst, uint16_t usSecond)
{
  m_usPortPairFirst = usFirst;
  m_usPortPairSecond = usSecond;
}
