// The session, channel, capability and picture exports against the recording stand-in of
// the video call library: the initialised and null refusals, the sessions they make and
// delete, the routing to a session by its ID, the second video's capabilities on their
// block, and two threads calling the exports at once.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "fake_video.h"
#include "media_api.h"
#include "media_bind.h"
#include "media_command.h"
#include "media_config.h"
#include "media_msg.h"
#include "media_service.h"
#include "media_session.h"
#include "media_video.h"
#include "media_video_params.h"
#include "wait_until.h"

namespace {

CMediaService *Service()
{
  return MediaServiceGlobal()->m_pMediaService;
}

int AirAuxSend(const uint8_t *, uint32_t, MEDIA_AIR_AUX_FRAME_INFO *, void *)
{
  return 0;
}

void Resolution(int64_t *plWidth, int64_t *plHeight)
{
  *plWidth = 640;
  *plHeight = 480;
}

// A sending second-video channel fed by the application's pictures (stream source 3).
MEDIA_CHANNEL_PARAMS SendingChannel()
{
  MEDIA_CHANNEL_PARAMS stChannel{};
  stChannel.enMediaType = MEDIA_TYPE_SECOND_VIDEO;
  stChannel.enMediaDir = MEDIA_DIR_OUT;
  stChannel.StreamSrcType = 3;
  stChannel.uiBandwidth = 2000;
  stChannel.pt = 106;
  stChannel.profile = 66;
  stChannel.width = 640;
  stChannel.height = 480;
  stChannel.rate = 30;
  return stChannel;
}

class ServiceExports : public ::testing::Test {
 protected:
  void TearDown() override
  {
    MEDIA_Uninit();
    if (CMediaSessionManager *pManager = Service()->m_pSessionManager) {
      while (CMediaSession *pSession = pManager->GetSessionByIndex(1)) {
        pManager->DeleteSession(pSession->m_uiSsd);
      }
    }
    *Service()->m_pConfig = CMediaServiceConfig();
    *Service()->m_pDataParams = CMediaVideoParams();
    *Service()->m_pVideoParams = CMediaVideoParams();
  }
  uint32_t Init(uint32_t bSecondVideo = 1)
  {
    MEDIA_INIT_PARAMS stInit = {0, 1, bSecondVideo, 0, {}, {}};
    const uint32_t uiResult = MEDIA_Init(&stInit);
    EXPECT_TRUE(mstest::WaitUntil([] { return g_bMainMediaRun.load() == 1; }));
    return uiResult;
  }
  static uint32_t Create(uint32_t uiCallId = 7)
  {
    uint32_t uiSsd = 0;
    EXPECT_EQ(MEDIA_CreateSession(uiCallId, 1, 0, &uiSsd), MEDIA_OK);
    return uiSsd;
  }
};

TEST_F(ServiceExports, BeforeInitTheLockedExportsRefuseAndTheChannelExportsFindNoSession)
{
  mstest::LogCapture log;
  uint32_t uiSsd = 0xABCDu;
  EXPECT_EQ(MEDIA_CreateSession(1, 1, 0, &uiSsd), MEDIA_ERR_UNINIT);
  EXPECT_EQ(uiSsd, 0xABCDu);
  EXPECT_EQ(MEDIA_DeleteSession(1), MEDIA_ERR_UNINIT);
  MEDIA_SECOND_VIDEO_CAPS stCaps{};
  EXPECT_EQ(MEDIA_SetSecondVideoCaps(&stCaps), MEDIA_ERR_UNINIT);
  EXPECT_EQ(log.Count("media has not init!", 3), 3u);

  // No lock and no flag: they work on the empty session table.
  MEDIA_CHANNEL_PARAMS stChannel = SendingChannel();
  EXPECT_EQ(MEDIA_OpenChannel(1, &stChannel), MEDIA_ERR_INTERNAL);
  EXPECT_EQ(MEDIA_StartChannel(1, 2, 1), MEDIA_ERR_INTERNAL);
  EXPECT_EQ(MEDIA_StopChannel(1, 2, 1), MEDIA_ERR_INTERNAL);
  EXPECT_EQ(MEDIA_CloseChannel(1, 2, 1), MEDIA_ERR_INTERNAL);
  EXPECT_EQ(log.Count("ssD invalid \n", 3), 4u);
}

TEST_F(ServiceExports, NullRecordsAreRefusedAfterInit)
{
  mstest::FakeVideo fake(FAKE_VIDEO_full);
  ASSERT_EQ(Init(), MEDIA_OK);
  mstest::LogCapture log;
  EXPECT_EQ(MEDIA_CreateSession(1, 1, 0, nullptr), MEDIA_ERR_NULL_PARAM);
  EXPECT_EQ(log.Count("puiSessionId is null!", 3), 1u);
  EXPECT_EQ(MEDIA_SetSecondVideoCaps(nullptr), MEDIA_ERR_NULL_PARAM);
  EXPECT_EQ(log.Count("pstSecondVideoCaps is null!", 3), 1u);
  const uint32_t uiSsd = Create();
  // The channel exports have no null frame: the session refuses the null record.
  EXPECT_EQ(MEDIA_OpenChannel(uiSsd, nullptr), MEDIA_ERR_INTERNAL);
  EXPECT_EQ(log.Count("pstChannelParams is null", 3), 1u);
  EXPECT_EQ(Service()->IsEmpty(), 0u);
}

TEST_F(ServiceExports, SessionsAreNumberedKeepTheCallAndTakeTheConfiguredBlocks)
{
  mstest::FakeVideo fake(FAKE_VIDEO_full);
  ASSERT_EQ(Init(), MEDIA_OK);
  CMediaServiceConfig &stCfg = *Service()->m_pConfig;
  stCfg.m_usVideoPortMin = 20000;
  stCfg.m_usVideoPortMax = 20100;
  stCfg.m_uiVideoMtu = 1200;
  stCfg.m_uiVideoWordI = 9;
  stCfg.m_uiVideoWordF = 321;
  stCfg.m_usDataPortMin = 30000;
  stCfg.m_usDataPortMax = 30100;
  stCfg.m_uiDataQos = 46;
  stCfg.m_uiDataMtu = 1100;
  mstest::LogCapture log;

  uint32_t uiFirst = 0;
  ASSERT_EQ(MEDIA_CreateSession(11, 2, 1, &uiFirst), MEDIA_OK);
  const uint32_t uiSecond = Create();
  EXPECT_NE(uiFirst, 0u);
  EXPECT_NE(uiFirst, uiSecond);
  EXPECT_EQ(log.Count("Create session, CallId:11, CallPro:2, bRtpRedirection:1", 6), 1u);
  EXPECT_EQ(log.Count("SsD:" + std::to_string(uiFirst), 6), 1u);

  CMediaSession *pSession = Service()->GetSessionById(uiFirst);
  ASSERT_NE(pSession, nullptr);
  EXPECT_EQ(pSession->m_uiCallId, 11u);
  EXPECT_EQ(pSession->m_uiCallProtocol, 2u);
  EXPECT_EQ(pSession->m_uiRtpRedirect, 1u);
  const CMediaVideoParams *pVideo = pSession->GetVideoParams();
  ASSERT_NE(pVideo, nullptr);
  EXPECT_EQ(pVideo->m_usFirstPort, 20000);
  EXPECT_EQ(pVideo->m_usLastPort, 20100);
  EXPECT_EQ(pVideo->m_stTrans.m_uiMtu, 1200u);
  EXPECT_EQ(pVideo->m_stTrans.m_uiRtcpKeyFrame, 9u);
  EXPECT_EQ(pVideo->m_stDecoder.m_uiRateSettingB, 321u);
  const CMediaVideoParams *pData = pSession->GetDataParams();
  ASSERT_NE(pData, nullptr);
  EXPECT_EQ(pData->m_usFirstPort, 30000);
  EXPECT_EQ(pData->m_usLastPort, 30100);
  EXPECT_EQ(pData->m_stTrans.m_sQos, 46);
  EXPECT_EQ(pData->m_stTrans.m_uiMtu, 1100u);
  // A copy: the session's block is its own.
  EXPECT_NE(pData, Service()->m_pDataParams);

  // An unknown ID is logged and still answered 0; a known one goes.
  EXPECT_EQ(MEDIA_DeleteSession(0xFFFF), MEDIA_OK);
  EXPECT_EQ(log.Count("ReleaseRTPIndex fail", 3), 1u);
  EXPECT_EQ(MEDIA_DeleteSession(uiFirst), MEDIA_OK);
  EXPECT_EQ(log.Count("deleteSession ssd " + std::to_string(uiFirst), 6), 1u);
  EXPECT_EQ(Service()->GetSessionById(uiFirst), nullptr);
  EXPECT_EQ(MEDIA_DeleteSession(uiSecond), MEDIA_OK);
  EXPECT_EQ(Service()->IsEmpty(), 1u);
}

TEST_F(ServiceExports, WithTheSecondVideoSwitchClearASessionKeepsTheDefaultBlock)
{
  mstest::FakeVideo fake(FAKE_VIDEO_full);
  ASSERT_EQ(Init(0), MEDIA_OK);
  Service()->m_pConfig->m_usDataPortMin = 30000;
  CMediaSession *pSession = Service()->GetSessionById(Create());
  ASSERT_NE(pSession, nullptr);
  const CMediaVideoParams stDefault;
  ASSERT_NE(pSession->GetDataParams(), nullptr);
  EXPECT_EQ(pSession->GetDataParams()->m_usFirstPort, stDefault.m_usFirstPort);
}

TEST_F(ServiceExports, SecondVideoCapsReachTheServiceBlockForSessionZero)
{
  mstest::FakeVideo fake(FAKE_VIDEO_full);
  ASSERT_EQ(Init(), MEDIA_OK);
  Service()->m_pConfig->m_uiDataMtu = 1000;
  CMediaVideoParams &stBlock = *Service()->m_pDataParams;
  int iMouse = 0;
  stBlock.m_stDevice.m_pAirMouseSend = &iMouse;
  mstest::LogCapture log;

  MEDIA_SECOND_VIDEO_CAPS stCaps{};
  stCaps.uiParamMask = MEDIA_CAPS_DEVICE;
  MEDIA_SECOND_VIDEO_DEVICE &stDev = stCaps.stSecondVideoDevice;
  stDev.uiParamMask = MEDIA_DEV_CAPTURE_FUNC | MEDIA_DEV_AIR_AUX_SEND | MEDIA_DEV_RESOLUTION_FUNC |
                      MEDIA_DEV_AIR_MOUSE_SEND | MEDIA_DEV_REMOTE_RENDER;
  stDev.pCaptureFunc = reinterpret_cast<void *>(&Resolution);
  stDev.m_uiNoCap = 1;
  stDev.pAirAuxSendFunc = &AirAuxSend;
  stDev.pResolutionFunc = &Resolution;
  stDev.pAirMouseSendFunc = nullptr;  // stored also when null
  stDev.stRemoteRender.uiParamMask =
      MEDIA_RENDER_WINDOW | MEDIA_RENDER_DISPLAY | MEDIA_RENDER_MIRROR | MEDIA_RENDER_START_IMAGE;
  stDev.stRemoteRender.pRender = &iMouse;
  stDev.stRemoteRender.uiDisplayType = 2;
  stDev.stRemoteRender.uiMirrorType = 1;
  // A path that fills its field without a zero is read within the field only.
  memset(stDev.stRemoteRender.acStartImage, 'x', sizeof(stDev.stRemoteRender.acStartImage));
  ASSERT_EQ(MEDIA_SetSecondVideoCaps(&stCaps), MEDIA_OK);

  EXPECT_EQ(log.Count("SetDataCaps, set common params!", 6), 1u);
  EXPECT_EQ(stBlock.m_stDevice.m_uiDeviceKind, 0x10u);
  EXPECT_EQ(stBlock.m_stDevice.m_ulDeviceValue, reinterpret_cast<uintptr_t>(&Resolution));
  EXPECT_EQ(stBlock.m_stDevice.m_uiNoCap, 1u);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(stBlock.m_stDevice.m_pfnAirAuxSend),
            reinterpret_cast<uintptr_t>(&AirAuxSend));
  EXPECT_EQ(stBlock.m_stDevice.m_pfnResolution, &Resolution);
  EXPECT_EQ(stBlock.m_stDevice.m_pAirMouseSend, nullptr);
  // The command's render bits: window 0x1, display 0x2, mirror 0x4, image 0x10.
  EXPECT_EQ(stBlock.m_stRemoteRender.m_uiParamMask, 0x17u);
  EXPECT_EQ(stBlock.m_stRemoteRender.m_ulWindowHandle, reinterpret_cast<uintptr_t>(&iMouse));
  EXPECT_EQ(stBlock.m_stRemoteRender.m_uiDisplayType, 2u);
  EXPECT_EQ(stBlock.m_stRemoteRender.m_uiMirrorType, 1u);
  EXPECT_EQ(stBlock.m_stRemoteRender.m_strStartImage, std::string(257, 'x'));
  // The configuration reached the service's block first.
  EXPECT_EQ(stBlock.m_stTrans.m_uiMtu, 1000u);
  EXPECT_EQ(log.Count("err>datahandle is null", 4), 1u);
  // Nothing is started or stopped.
  for (const std::string &name : fake.CallNames()) {
    EXPECT_EQ(name.find("WithSwitch"), std::string::npos) << name;
  }

  // Without the device bit the command is empty: the block keeps its device.
  stCaps.uiParamMask = 0;
  ASSERT_EQ(MEDIA_SetSecondVideoCaps(&stCaps), MEDIA_OK);
  EXPECT_EQ(log.Count("SetDataCaps, set common params!", 6), 2u);
  EXPECT_EQ(stBlock.m_stDevice.m_uiDeviceKind, 0x10u);
}

TEST_F(ServiceExports, SecondVideoCapsOfASessionAndTheComponentRestart)
{
  mstest::FakeVideo fake(FAKE_VIDEO_full);
  ASSERT_EQ(Init(), MEDIA_OK);
  mstest::LogCapture log;

  MEDIA_SECOND_VIDEO_CAPS stCaps{};
  stCaps.uiParamMask = MEDIA_CAPS_DEVICE;
  stCaps.stSecondVideoDevice.uiParamMask = MEDIA_DEV_AIR_AUX_SEND;
  stCaps.stSecondVideoDevice.pAirAuxSendFunc = &AirAuxSend;
  // Capabilities for a session that does not exist fail.
  stCaps.m_uiSsd = 0xFFFF;
  EXPECT_EQ(MEDIA_SetSecondVideoCaps(&stCaps), MEDIA_ERR_FAILED);
  EXPECT_EQ(log.Count("SetDataCaps fail", 3), 1u);

  stCaps.m_uiSsd = Create();
  CMediaSession *pSession = Service()->GetSessionById(stCaps.m_uiSsd);
  ASSERT_NE(pSession, nullptr);
  ASSERT_EQ(MEDIA_SetSecondVideoCaps(&stCaps), MEDIA_OK);
  EXPECT_EQ(log.Count("SetDataCaps, set ssn params!", 6), 2u);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(pSession->GetDataParams()->m_stDevice.m_pfnAirAuxSend),
            reinterpret_cast<uintptr_t>(&AirAuxSend));
  EXPECT_EQ(Service()->m_pDataParams->m_stDevice.m_pfnAirAuxSend, nullptr);

  // A component switch other than all: set to all, and a running channel is started
  // with its switch and stopped with the complement.
  int iInstance = 0;
  pSession->SetDataHandle(reinterpret_cast<MMV_HANDLE>(&iInstance));
  pSession->SetComponentSwitch(0x3);
  pSession->SetDataTransOption(1);
  ASSERT_EQ(MEDIA_SetSecondVideoCaps(&stCaps), MEDIA_OK);
  EXPECT_EQ(pSession->GetComponentSwitch(), 0xFFFFFFFFu);
  // The switch of the transmit option under the new component switch: 0xD.
  const uint32_t uiSwitch = pSession->GetDataStartSwitch(1);
  EXPECT_EQ(uiSwitch, 0xDu);
  EXPECT_EQ(log.Count("change of component switch from 3 to ffffffff", 6), 1u);
  ASSERT_TRUE(mstest::WaitUntil([&] {
    const std::vector<std::string> names = fake.CallNames();
    return std::count(names.begin(), names.end(), "MMVStopWithSwitch") == 1;
  }));
  std::vector<mstest::MmvCall> switched;
  for (const mstest::MmvCall &call : fake.Calls()) {
    if (call.name == "MMVStartWithSwitch" || call.name == "MMVStopWithSwitch") {
      switched.push_back(call);
    }
  }
  ASSERT_EQ(switched.size(), 2u);
  EXPECT_EQ(switched[0].name, "MMVStartWithSwitch");
  EXPECT_EQ(switched[0].args[0], reinterpret_cast<uintptr_t>(&iInstance));
  EXPECT_EQ(static_cast<uint32_t>(switched[0].args[1]), uiSwitch);
  EXPECT_EQ(static_cast<uint32_t>(switched[1].args[1]), ~uiSwitch);
  pSession->SetDataHandle(nullptr);
}

TEST_F(ServiceExports, ChannelExportsReachTheirSessionAndThePictureTheLibrary)
{
  mstest::FakeVideo fake(FAKE_VIDEO_full);
  ASSERT_EQ(Init(), MEDIA_OK);
  const uint32_t uiSsd = Create();
  MEDIA_SECOND_VIDEO_CAPS stCaps{};
  stCaps.m_uiSsd = uiSsd;
  stCaps.uiParamMask = MEDIA_CAPS_DEVICE;
  stCaps.stSecondVideoDevice.uiParamMask = MEDIA_DEV_AIR_AUX_SEND;
  stCaps.stSecondVideoDevice.pAirAuxSendFunc = &AirAuxSend;
  ASSERT_EQ(MEDIA_SetSecondVideoCaps(&stCaps), MEDIA_OK);
  mstest::LogCapture log;

  // A media type the session does not serve is its answer: logged, 0.
  EXPECT_EQ(MEDIA_StopChannel(uiSsd, 5, MEDIA_DIR_OUT), MEDIA_OK);
  EXPECT_EQ(log.Count("enMediaType not support, enMediaType : 5", 3), 1u);

  // The stand-in makes no instance: the session is given one.
  int iInstance = 0;
  Service()->GetSessionById(uiSsd)->SetDataHandle(reinterpret_cast<MMV_HANDLE>(&iInstance));
  MEDIA_CHANNEL_PARAMS stChannel = SendingChannel();
  ASSERT_EQ(MEDIA_OpenChannel(uiSsd, &stChannel), MEDIA_OK) << log.All();
  ASSERT_EQ(MEDIA_StartChannel(uiSsd, MEDIA_TYPE_SECOND_VIDEO, MEDIA_DIR_OUT), MEDIA_OK);
  // The start is posted, the picture goes straight to the library.
  ASSERT_TRUE(mstest::WaitUntil([&] {
    const std::vector<std::string> names = fake.CallNames();
    return std::count(names.begin(), names.end(), "MMVStartWithSwitch") == 1;
  }));
  uint8_t aucPicture[4 * 2 * 3] = {1, 2, 3};
  EXPECT_EQ(MEDIA_SetBitmap(aucPicture, sizeof(aucPicture), 4, 2), MEDIA_OK);
  ASSERT_EQ(MEDIA_StopChannel(uiSsd, MEDIA_TYPE_SECOND_VIDEO, MEDIA_DIR_OUT), MEDIA_OK);
  ASSERT_EQ(MEDIA_CloseChannel(uiSsd, MEDIA_TYPE_SECOND_VIDEO, MEDIA_DIR_OUT), MEDIA_OK);

  // The close waits for its worker, so every call is recorded by now.
  std::vector<mstest::MmvCall> road;
  for (const mstest::MmvCall &call : fake.Calls()) {
    if (call.name == "MMVOpenWithSwitch" || call.name == "MMVStartWithSwitch" ||
        call.name == "MMVStopWithSwitch" || call.name == "MMVCloseWithSwitch" ||
        call.name == "MMVSetBitmap") {
      road.push_back(call);
    }
  }
  ASSERT_EQ(road.size(), 5u);
  const char *apcOrder[] = {"MMVOpenWithSwitch", "MMVStartWithSwitch", "MMVSetBitmap",
                            "MMVStopWithSwitch", "MMVCloseWithSwitch"};
  for (size_t i = 0; i < road.size(); i++) {
    EXPECT_EQ(road[i].name, apcOrder[i]);
  }
  // A sending channel of the application's pictures: encoder, no renders.
  const MMV_HANDLE hData = Service()->GetSessionById(uiSsd)->GetDataHandle();
  EXPECT_EQ(hData, nullptr);  // released by the close
  EXPECT_EQ(road[0].args[0], reinterpret_cast<uintptr_t>(&iInstance));
  EXPECT_EQ(static_cast<uint32_t>(road[0].args[2]), 0x5u);  // (handle, record, switch)
  EXPECT_EQ(road[4].args[0], reinterpret_cast<uintptr_t>(&iInstance));
  EXPECT_EQ(road[2].args[0], reinterpret_cast<uintptr_t>(aucPicture));
  EXPECT_EQ(road[2].args[1], sizeof(aucPicture));
  EXPECT_EQ(static_cast<uint32_t>(road[2].args[2]), 4u);
  EXPECT_EQ(static_cast<uint32_t>(road[2].args[3]), 2u);
}

// The statistics of a block in the order the statistics record takes them: run-time
// numbers k = 1..13 held as 100 + k.
TEST_F(ServiceExports, StatisticsOfABlockInTheRecordsOrder)
{
  mstest::FakeVideo fake(FAKE_VIDEO_full);
  ASSERT_EQ(Init(), MEDIA_OK);
  const uint32_t uiSsd = Create();
  CMediaVideoParams *pBlock = Service()->GetSessionById(uiSsd)->GetDataParams();
  ASSERT_NE(pBlock, nullptr);
  CMediaVideoRTInfo &stRT = pBlock->m_stRTInfo;
  for (uint32_t k = 0; k < 13; k++) {
    stRT.m_auiValues[k] = 101 + k;
  }
  for (uint8_t i = 0; i < 16; i++) {
    stRT.m_aucBlock[i] = i;
    stRT.m_aucClosing[i] = static_cast<uint8_t>(0xF0 | i);
  }
  stRT.m_astrTexts[0] = "one";
  stRT.m_astrTexts[1] = "two";
  stRT.m_astrTexts[2] = "three";
  stRT.m_astrTexts[3] = "four";
  stRT.m_ulClosingValue = 0x1122334455667788ull;
  pBlock->m_stEncoder.m_strCodecName = "H264";
  pBlock->m_stDecoder.m_strCodecName = "H264D";
  pBlock->m_stTrans.m_bSrtp = 1;
  pBlock->m_stTrans.m_stRemoteAddr.m_strAddr = "10.1.2.3";

  CSessVideoStatistic stCmd;
  stCmd.m_ulSsd = uiSsd;
  ASSERT_EQ(Service()->GetSessVideoStatistic(1, &stCmd), 0u);
  EXPECT_EQ(stCmd.m_strEncName, "H264");
  EXPECT_EQ(stCmd.m_strDecName, "H264D");
  const std::string texts[4] = {"one", "three", "two", "four"};
  for (int i = 0; i < 4; i++) {
    EXPECT_EQ(stCmd.m_astrInfoTexts[i], texts[i]) << i;
  }
  // Numbers 3, 11 and 5 and the block's first word (bytes 0..3, little-endian).
  const uint32_t numbers[4] = {103, 111, 105, 0x03020100u};
  for (int i = 0; i < 4; i++) {
    EXPECT_EQ(stCmd.m_auiNumbers[i], numbers[i]) << i;
  }
  const uint64_t values[6] = {
      106ull | (107ull << 32), 108, 0x0B0A0908ull | (0x0F0E0D0Cull << 32), 113, 1,
      0x1122334455667788ull};
  for (int i = 0; i < 6; i++) {
    EXPECT_EQ(stCmd.m_aulValues[i], values[i]) << i;
  }
  EXPECT_EQ(stCmd.m_strRemoteAddr, "10.1.2.3");
  EXPECT_EQ(stCmd.m_aucClosing[15], 0xFF);

  // Kind 0 takes the main block; no session or ID 0 fails.
  CSessVideoStatistic stMain;
  stMain.m_ulSsd = uiSsd;
  ASSERT_EQ(Service()->GetSessVideoStatistic(0, &stMain), 0u);
  EXPECT_EQ(stMain.m_strRemoteAddr, "");
  stMain.m_ulSsd = 0xFFFF;
  EXPECT_EQ(Service()->GetSessVideoStatistic(0, &stMain), 0xFFFFFFFFu);
  stMain.m_ulSsd = 0;
  EXPECT_EQ(Service()->GetSessVideoStatistic(0, &stMain), 0xFFFFFFFFu);
}

// Key frames number the second video 2, TMMBR numbers it 1; the anti-loss methods reach
// their functions only with a sending direction or their own method.
TEST_F(ServiceExports, StreamSelectionOfTheSessionSettings)
{
  mstest::FakeVideo fake(FAKE_VIDEO_full);
  ASSERT_EQ(Init(), MEDIA_OK);
  const uint32_t uiSsd = Create();
  CMediaSession *pSession = Service()->GetSessionById(uiSsd);
  int iMain = 0;
  int iData = 0;
  pSession->SetVideoHandle(reinterpret_cast<MMV_HANDLE>(&iMain));
  pSession->SetDataHandle(reinterpret_cast<MMV_HANDLE>(&iData));
  const uintptr_t uiMain = reinterpret_cast<uintptr_t>(&iMain);
  const uintptr_t uiData = reinterpret_cast<uintptr_t>(&iData);
  mstest::LogCapture log;

  const struct {
    bool bKeyFrame;
    uint32_t uiStream;
    uintptr_t uiHandle;
  } cases[] = {{true, 2, uiData},  {true, 1, uiMain},  {true, 0, uiMain},
               {false, 1, uiData}, {false, 2, uiMain}, {false, 0, uiMain}};
  for (const auto &c : cases) {
    EXPECT_EQ(c.bKeyFrame ? Service()->SendKeyFrame(uiSsd, c.uiStream)
                          : Service()->RecvTmmbr(uiSsd, c.uiStream, 512),
              0u);
  }
  EXPECT_EQ(Service()->SendKeyFrame(0xFFFF, 2), 0xFFFFFFFFu);
  // Method 3 without a sending direction, method 8 and a stream type 3 reach nothing;
  // method 6 and 7 their functions.
  Service()->StartAntiLossCaps(uiSsd, 3, 2, 0);
  EXPECT_EQ(log.Count("enMediaDir is invalid.", 3), 1u);
  Service()->StartAntiLossCaps(uiSsd, 8, 2, 1);
  Service()->StartAntiLossCaps(uiSsd, 6, 3, 1);
  EXPECT_EQ(log.Count("uiStreamType[3] is err.", 3), 1u);
  Service()->StartAntiLossCaps(uiSsd, 6, 2, 1);
  Service()->StartAntiLossCaps(uiSsd, 7, 1, 1);

  std::vector<mstest::MmvCall> calls;
  ASSERT_TRUE(mstest::WaitUntil([&] {
    calls.clear();
    for (const mstest::MmvCall &call : fake.Calls()) {
      if (call.name == "MMVSendKeyFrame" || call.name == "MMVRecvTmmbr" ||
          call.name == "MMVSetARQCaps" || call.name == "MMVSetHarqCap" ||
          call.name == "MMVSetFecSend") {
        calls.push_back(call);
      }
    }
    return calls.size() >= 8;
  }));
  ASSERT_EQ(calls.size(), 8u);
  for (size_t i = 0; i < 6; i++) {
    EXPECT_EQ(calls[i].name, cases[i].bKeyFrame ? "MMVSendKeyFrame" : "MMVRecvTmmbr") << i;
    EXPECT_EQ(calls[i].args[0], cases[i].uiHandle) << i;
  }
  EXPECT_EQ(calls[6].name, "MMVSetARQCaps");
  EXPECT_EQ(calls[6].args[0], uiData);
  EXPECT_EQ(static_cast<uint32_t>(calls[6].args[1]), 1u);
  EXPECT_EQ(calls[7].name, "MMVSetHarqCap");
  EXPECT_EQ(calls[7].args[0], uiMain);
  pSession->SetVideoHandle(nullptr);
  pSession->SetDataHandle(nullptr);
}

// A worker that cannot be posted is the export's failure, not a 0.
TEST_F(ServiceExports, ChannelExportsAnswerAFailedPost)
{
  mstest::FakeVideo fake(FAKE_VIDEO_full);
  ASSERT_EQ(Init(), MEDIA_OK);
  const uint32_t uiSsd = Create();
  int iInstance = 0;
  Service()->GetSessionById(uiSsd)->SetDataHandle(reinterpret_cast<MMV_HANDLE>(&iInstance));
  const MediaSendMsgToSelfFn pfnSend = CVideo::SendMsgToSelfCallBack();
  CVideo::SetSendMsgToSelfCallBack(nullptr);
  MEDIA_CHANNEL_PARAMS stChannel = SendingChannel();
  EXPECT_EQ(MEDIA_OpenChannel(uiSsd, &stChannel), MEDIA_ERR_INTERNAL);
  EXPECT_EQ(MEDIA_StartChannel(uiSsd, MEDIA_TYPE_SECOND_VIDEO, MEDIA_DIR_OUT), MEDIA_ERR_INTERNAL);
  EXPECT_EQ(MEDIA_StopChannel(uiSsd, MEDIA_TYPE_SECOND_VIDEO, MEDIA_DIR_OUT), MEDIA_ERR_INTERNAL);
  CVideo::SetSendMsgToSelfCallBack(pfnSend);
  for (const std::string &name : fake.CallNames()) {
    EXPECT_EQ(name.find("WithSwitch"), std::string::npos) << name;
  }
  // Neither side opened: the close only frees the instance.
  EXPECT_EQ(MEDIA_CloseChannel(uiSsd, MEDIA_TYPE_SECOND_VIDEO, MEDIA_DIR_OUT), MEDIA_OK);
  EXPECT_EQ(Service()->GetSessionById(uiSsd)->GetDataHandle(), nullptr);
}

// Two application threads, each with its own sessions, call the exports at once; a
// third looks for sessions that do not exist. Every ID is given once.
TEST_F(ServiceExports, TwoThreadsCallingTheExportsAtOnce)
{
  mstest::FakeVideo fake(FAKE_VIDEO_full);
  ASSERT_EQ(Init(), MEDIA_OK);
  constexpr int kRounds = 50;
  std::vector<uint32_t> ids[2];
  auto worker = [&](int k) {
    for (int i = 0; i < kRounds; i++) {
      uint32_t uiSsd = 0;
      ASSERT_EQ(MEDIA_CreateSession(static_cast<uint32_t>(k), 1, 0, &uiSsd), MEDIA_OK);
      ids[k].push_back(uiSsd);
      MEDIA_SECOND_VIDEO_CAPS stCaps{};
      stCaps.m_uiSsd = (i % 2) == 0 ? uiSsd : 0;
      stCaps.uiParamMask = MEDIA_CAPS_DEVICE;
      stCaps.stSecondVideoDevice.uiParamMask = MEDIA_DEV_AIR_AUX_SEND;
      stCaps.stSecondVideoDevice.pAirAuxSendFunc = &AirAuxSend;
      EXPECT_EQ(MEDIA_SetSecondVideoCaps(&stCaps), MEDIA_OK);
      EXPECT_EQ(MEDIA_StopChannel(uiSsd, 5, MEDIA_DIR_OUT), MEDIA_OK);
      if ((i % 3) == 0) {
        EXPECT_EQ(MEDIA_DeleteSession(uiSsd), MEDIA_OK);
      }
    }
  };
  std::thread first(worker, 0);
  std::thread second(worker, 1);
  std::thread stranger([] {
    for (int i = 0; i < kRounds; i++) {
      EXPECT_EQ(MEDIA_CloseChannel(0xFFFFFFF0u, 2, 1), MEDIA_ERR_INTERNAL);
      EXPECT_EQ(MEDIA_StartChannel(0xFFFFFFF0u, 2, 1), MEDIA_ERR_INTERNAL);
    }
  });
  first.join();
  second.join();
  stranger.join();
  std::set<uint32_t> all(ids[0].begin(), ids[0].end());
  all.insert(ids[1].begin(), ids[1].end());
  EXPECT_EQ(all.size(), static_cast<size_t>(2 * kRounds));
  EXPECT_EQ(all.count(0), 0u);
}

// The video index of session 0 applies the configuration to the service's own block,
// which the session export fills from at the same time (a TSan finding before).
TEST_F(ServiceExports, TheServiceVideoIndexAndNewSessionsShareTheBlockUnderTheMutex)
{
  mstest::FakeVideo fake(FAKE_VIDEO_full);
  ASSERT_EQ(Init(), MEDIA_OK);
  constexpr int kRounds = 100;
  std::thread reader([] {
    for (int i = 0; i < kRounds; i++) {
      uint32_t uiIndex = 0xFFu;
      EXPECT_EQ(MEDIA_GetVideoIndex(0, &uiIndex), MEDIA_OK);
      EXPECT_EQ(uiIndex, 0u);
    }
  });
  for (int i = 0; i < kRounds; i++) {
    const uint32_t uiSsd = Create();
    uint32_t uiIndex = 0xFFu;
    EXPECT_EQ(MEDIA_GetVideoIndex(0, &uiIndex), MEDIA_OK);
    EXPECT_EQ(MEDIA_DeleteSession(uiSsd), MEDIA_OK);
  }
  reader.join();
}

}  // namespace
