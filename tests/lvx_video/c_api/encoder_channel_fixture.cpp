/*
 * Puts an engine that records chosen calls, and can make some of them fail, behind the C
 * interface's global context, so that a test drives the exports and then looks at what reached the
 * engine. SetUp wires the context, the log files and the inited flag; TearDown deletes the
 * channels still listed and then resets that state. The context and the global info are shared by
 * the whole process, so whatever a test leaves there would leak into the next one.
 */
#include "encoder_channel_fixture.h"

#include <stdio.h>
#include "lvx_v_send_sessions.h"
#include "lvx_v_transport_impl.h"

namespace lvx_capi {

int SpyEngine::CreateChannel(int &videoChannel, lvx_engine::_LVX_V_CHANNEL_DATATYPE_INSIDE type)
{
  // An injected failure returns before the real engine runs, so no channel is made and
  // videoChannel is left as it was.
  if (createFailure != 0) {
    return createFailure;
  }
  return VideoEngineImpl::CreateChannel(videoChannel, type);
}

int SpyEngine::StopSend(int videoChannel)
{
  // Counted before the failure check, so a stop that is made to fail is counted too.
  ++stopSends;
  if (stopSendFailure != 0) {
    return stopSendFailure;
  }
  return VideoEngineImpl::StopSend(videoChannel);
}

int SpyEngine::SetConferenceStatus(int videoChannel, int status)
{
  conferenceStatus.push_back(status);
  return VideoEngineImpl::SetConferenceStatus(videoChannel, status);
}

int SpyEngine::SetCaptureScale(int captureId, float scale)
{
  captureScales.emplace_back(captureId, scale);
  return VideoEngineImpl::SetCaptureScale(captureId, scale);
}

void EncoderChannelTest::SetUp()
{
  lvx_engine::Trace::CreateTrace();
  lvx_engine::Trace::SetTraceCallback(&sink_);
  lvx_engine::Trace::SetLevelFilter(1);
  ASSERT_EQ(engine_.Init(), 0);
  // One object stands behind all five interface pointers, so a call through whichever pointer
  // lands in the overrides above.
  g_stVideoEngineCtx.pViEBase = &engine_;
  g_stVideoEngineCtx.pViECapture = &engine_;
  g_stVideoEngineCtx.pViERtpRtcp = &engine_;
  g_stVideoEngineCtx.pViECodec = &engine_;
  g_stVideoEngineCtx.pViENetwork = &engine_;
  gstGlobalInfo.uiH264SwEnabled = 1;
  gstGlobalInfo.uiH265SwEnabled = 1;
  snprintf(gstGlobalInfo.szLogDir, sizeof gstGlobalInfo.szLogDir, "%s", dir_.path().c_str());
  LVX_Video_MakeMutexes();
  gstGlobalInfo.uiLogLevel = 1;
  LVX_Video_SplitLogBudget(1, 8u << 20);
  LVX_Video_OpenLogFiles(dir_.path().c_str());
  LVX_Video_SetInited(1);
}

void EncoderChannelTest::TearDown()
{
  for (STRU_ENCODER_CHANNEL_HANDLE *&handle : g_stVideoEngineCtx.apEncoderHandle) {
    if (handle != nullptr) {
      // The delete takes the address of a handle, so it is given a local copy and not the
      // context's own slot, which the loop is walking by reference.
      STRU_ENCODER_CHANNEL_HANDLE *live = handle;
      EXPECT_EQ(EncoderChannel_Delete_Internal(&live), 0);
    }
  }
  EXPECT_EQ(g_stVideoEngineCtx.iEncoderCount, 0);
  LVX_Video_ClearSessionInfo();
  lvx_engine::Trace::SetTraceCallback(nullptr);
  lvx_engine::Trace::ReturnTrace();
  Reset_Global_Info();
  LVX_Video_SetInited(0);
  g_stVideoEngineCtx = STRU_VIDEO_ENGINE{};
}

std::string EncoderChannelTest::ApiFile()
{
  // Flushed first, so that lines still pending are in the file when it is read.
  lvx_engine::Trace::Flush();
  const std::vector<unsigned char> bytes =
      lvx_test::ReadBytes(dir_.path() + kLvxLogFileNames[LVX_V_LOG_API]);
  return std::string(bytes.begin(), bytes.end());
}

LVX_V_HANDLE EncoderChannelTest::Create(_LVX_V_CHANNEL_DATATYPE type)
{
  LVX_V_HANDLE handle = nullptr;
  EXPECT_EQ(LVX_V_Encoder_Create(&handle, 1, type), 0) << ApiFile();
  return handle;
}

void EncoderChannelTest::SetRtcpAndTransport(LVX_V_HANDLE handle)
{
  STRU_ENCODER_CHANNEL_HANDLE *record = Record(handle);
  record->bRtcpSet = 1;
  record->pTransport = new TransportImpl(1, record, nullptr);
  // ASSERT_EQ leaves the function on failure, so bTransportSet is set only for a transport the
  // engine took.
  ASSERT_EQ(engine_.RegisterSendTransport(record->iChannelId, record->pTransport), 0);
  record->bTransportSet = 1;
}

}  // namespace lvx_capi
