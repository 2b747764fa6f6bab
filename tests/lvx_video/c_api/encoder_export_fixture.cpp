/*
 * Runs the encoder exports against an engine from the library's own factory, with its interface
 * pointers stored in the global context. SetUp starts tracing and the log files before the engine
 * and sets the inited flag last; TearDown deletes the remaining channels first, while the exports
 * still work, and then takes the rest down. The helpers bring a channel to the state a test needs.
 * ApiFile and ClearApiFile share an offset into the log, so a test can look at new lines only.
 */
#include "encoder_export_fixture.h"

#include "enc_params_fixture.h"
#include "vie_base.h"
#include "vie_codec.h"
#include "vie_network.h"
#include "vie_rtp_rtcp.h"

namespace lvx_capi {

// A packet callback that discards what it gets, so a started channel has an output without a
// network.
void DropPackets(uint64_t, int32_t, uint8_t *, uint32_t, int32_t) {}

void EncoderExportTest::SetUp()
{
  lvx_engine::Trace::CreateTrace();
  lvx_engine::Trace::SetTraceCallback(&sink_);
  lvx_engine::Trace::SetLevelFilter(1);
  LVX_Video_MakeMutexes();
  gstGlobalInfo.uiLogLevel = 1;
  gstGlobalInfo.uiH264SwEnabled = 1;
  LVX_Video_SplitLogBudget(1, 8u << 20);
  LVX_Video_OpenLogFiles(dir_.path().c_str());
  engine_ = lvx_engine::VideoEngine::Create();
  STRU_VIDEO_ENGINE &ctx = g_stVideoEngineCtx;
  ctx.pVideoEngine = engine_;
  ctx.pViEBase = lvx_engine::ViEBase::GetInterface(engine_);
  ctx.pViECodec = lvx_engine::ViECodec::GetInterface(engine_);
  ctx.pViERtpRtcp = lvx_engine::ViERTP_RTCP::GetInterface(engine_);
  ctx.pViENetwork = lvx_engine::ViENetwork::GetInterface(engine_);
  ASSERT_EQ(ctx.pViEBase->Init(), 0);
  LVX_Video_SetInited(1);
}

void EncoderExportTest::TearDown()
{
  for (STRU_ENCODER_CHANNEL_HANDLE *&handle : g_stVideoEngineCtx.apEncoderHandle) {
    if (handle != nullptr) {
      // Goes through the export, which refuses once the inited flag is cleared, so this loop has
      // to come before that.
      EXPECT_EQ(LVX_V_Encoder_Delete(handle), 0);
    }
  }
  LVX_Video_SetInited(0);
  STRU_VIDEO_ENGINE &ctx = g_stVideoEngineCtx;
  // Each interface fetched in SetUp is released once, and all of them before the engine they came
  // from is deleted.
  ctx.pViENetwork->Release();
  ctx.pViERtpRtcp->Release();
  ctx.pViECodec->Release();
  ctx.pViEBase->Release();
  lvx_engine::VideoEngine::Delete(engine_);
  ctx.pViENetwork = nullptr;
  ctx.pViERtpRtcp = nullptr;
  ctx.pViECodec = nullptr;
  ctx.pViEBase = nullptr;
  ctx.pVideoEngine = nullptr;
  lvx_engine::Trace::SetTraceCallback(nullptr);
  lvx_engine::Trace::ReturnTrace();
  Reset_Global_Info();
}

LVX_V_HANDLE EncoderExportTest::Create(_LVX_V_CHANNEL_DATATYPE type, int externalSend)
{
  LVX_V_HANDLE handle = nullptr;
  EXPECT_EQ(LVX_V_Encoder_Create(&handle, externalSend, type), 0);
  return handle;
}

void EncoderExportTest::SetParams(LVX_V_HANDLE handle, int32_t protection)
{
  _LVX_V_ENC_PARAMS p = ValidEncParams();
  p.eAntiPktLoss = protection;
  ASSERT_EQ(LVX_V_Encoder_SetParams(handle, &p), 0) << ApiFile();
}

void EncoderExportTest::EnableRtcp(LVX_V_HANDLE handle)
{
  // Turns RTCP on in the engine directly, so the flag on the handle has to be set by hand to keep
  // the two in step.
  ASSERT_EQ(g_stVideoEngineCtx.pViERtpRtcp->SetRTCPStatus(Record(handle)->iChannelId,
                                                          lvx_engine::kViERtcpCompound),
            0);
  Record(handle)->bRtcpSet = 1;
}

// Parameters and packet callback are in place before the start. The checks do not stop the helper,
// so a handle comes back even when a step has failed the test.
LVX_V_HANDLE EncoderExportTest::Started(int32_t protection)
{
  LVX_V_HANDLE handle = Create();
  SetParams(handle, protection);
  EXPECT_EQ(LVX_V_Encoder_SetPktCallBack(handle, 1, DropPackets), 0);
  EXPECT_EQ(LVX_V_Encoder_Start(handle), 0) << ApiFile();
  return handle;
}

std::string EncoderExportTest::ApiFile()
{
  lvx_engine::Trace::Flush();
  const std::vector<unsigned char> bytes =
      lvx_test::ReadBytes(dir_.path() + kLvxLogFileNames[LVX_V_LOG_API]);
  // The offset is capped at the file size. If 500 bytes were seen and the file now has 300, the
  // result is empty instead of a range that starts past the end.
  return std::string(
      bytes.begin() + static_cast<std::ptrdiff_t>(std::min(apiFileSeen_, bytes.size())),
      bytes.end());
}

void EncoderExportTest::ClearApiFile()
{
  // Pending lines are written out first, so they fall before the mark. The file itself is not cut;
  // only the offset moves.
  lvx_engine::Trace::Flush();
  apiFileSeen_ = lvx_test::ReadBytes(dir_.path() + kLvxLogFileNames[LVX_V_LOG_API]).size();
}

}  // namespace lvx_capi
