// Fuzzes the record checks of the channel exports on a real engine: the first
// byte picks the record (adaptive rate, loss protection, H.264 options, RTCP,
// capture parameters or a picture), the rest are its bytes. Whatever a check
// lets through must not take the engine past the caller's bytes, and the
// handles stay usable after every call.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "corvane_platform.h"
#include "lvx_v_board.h"
#include "lvx_v_frame.h"
#include "lvx_v_globals.h"
#include "valid_enc_params.h"
#include "vie_base.h"
#include "vie_capture.h"
#include "vie_codec.h"
#include "vie_network.h"
#include "vie_rtp_rtcp.h"
#include "video_engine.h"

namespace {

void Require(bool condition)
{
  if (!condition) {
    std::abort();
  }
}

LVX_V_HANDLE g_encoder = nullptr;
LVX_V_HANDLE g_picture = nullptr;  // external, started: takes pictures

// The engine behind the interface's context, as an init leaves it, without
// the Java side: no camera is used.
void StartEngine()
{
  CorvanePlatform_SetProperty("ro.build.version.sdk", "29");
  CorvanePlatform_SetProperty("ro.board.platform", "fuzzbd01");
  lvx_capi::SetMakerBoardPrefix("fuzzbd");
  g_bOpenLogcat = 0;  // millions of calls: no entry and exit lines
  LVX_Video_MakeMutexes();
  gstGlobalInfo.uiH264SwEnabled = 1;
  lvx_engine::VideoEngine *engine = lvx_engine::VideoEngine::Create();
  STRU_VIDEO_ENGINE &ctx = g_stVideoEngineCtx;
  ctx.pVideoEngine = engine;
  ctx.pViEBase = lvx_engine::ViEBase::GetInterface(engine);
  ctx.pViECapture = lvx_engine::ViECapture::GetInterface(engine);
  ctx.pViECodec = lvx_engine::ViECodec::GetInterface(engine);
  ctx.pViERtpRtcp = lvx_engine::ViERTP_RTCP::GetInterface(engine);
  ctx.pViENetwork = lvx_engine::ViENetwork::GetInterface(engine);
  Require(ctx.pViEBase->Init() == 0);
  LVX_Video_SetInited(1);

  Require(LVX_V_Encoder_Create(&g_encoder, 1, LVX_V_DATATYPE_RTP_RTCP) == 0);
  _LVX_V_ENC_PARAMS params = lvx_capi::ValidEncParams();
  params.eAntiPktLoss = LVX_V_ANTI_PACKET_LOSS_RS;  // loss-protection records are taken
  Require(LVX_V_Encoder_SetParams(g_encoder, &params) == 0);
  Require(LVX_V_Capture_Create(&g_picture, nullptr, 0) == 0);
  Require(LVX_V_Capture_Start(g_picture) == 0);
}

// The record's bytes, zero-filled where the input runs short.
template <typename Record>
Record Take(const uint8_t *data, size_t size)
{
  Record record;
  std::memset(&record, 0, sizeof record);
  std::memcpy(&record, data, size < sizeof record ? size : sizeof record);
  return record;
}

void FuzzArs(const uint8_t *data, size_t size)
{
  if (size < 1) {
    return;
  }
  const int enable = data[0] & 1;
  LVX_V_ARS_PARAMS ars = Take<LVX_V_ARS_PARAMS>(data + 1, size - 1);
  if (LVX_V_Encoder_SetArsParams(g_encoder, enable, &ars) == 0 && enable != 0) {
    LVX_V_ARS_PARAMS stored;
    int storedEnable = 0;
    Require(LVX_V_Encoder_GetArsParams(g_encoder, &storedEnable, &stored) == 0);
    Require(storedEnable == 1 && stored.uiMaxBitRate == ars.uiMaxBitRate &&
            stored.uiMinBitRate <= stored.uiMaxBitRate);
  }
}

void FuzzFec(const uint8_t *data, size_t size)
{
  const _LVX_V_FEC_PARAMS fec = Take<_LVX_V_FEC_PARAMS>(data, size);
  (void)LVX_V_Encoder_SetFecParams(g_encoder, &fec);
}

void FuzzH264(const uint8_t *data, size_t size)
{
  _LVX_V_H264_PARAMS h264 = Take<_LVX_V_H264_PARAMS>(data, size);
  (void)LVX_V_Encoder_SetH264Params(g_encoder, &h264);
}

void FuzzRtcp(const uint8_t *data, size_t size)
{
  _LVX_V_RTCP_PARAMS rtcp = Take<_LVX_V_RTCP_PARAMS>(data, size);
  (void)LVX_V_Encoder_SetRtcpParams(g_encoder, &rtcp);
}

// Camera and screen handles need the Java side; an external handle takes the
// record through the board rule to the refusal of its kind.
void FuzzCapture(const uint8_t *data, size_t size)
{
  _LVX_V_CAPTURE_PARAMS params = Take<_LVX_V_CAPTURE_PARAMS>(data, size);
  Require(LVX_V_Capture_SetParams(g_picture, &params) == LVX_V_ERR_HANDLE);
}

// Format, width, height and claimed length, then the picture bytes: the
// picture is handed over in a buffer of exactly the claimed length, so a read
// past it is the interface's or the engine's, never the caller's.
void FuzzPicture(const uint8_t *data, size_t size)
{
  constexpr size_t kHead = 16;
  if (size < kHead) {
    return;
  }
  uint32_t head[4];
  std::memcpy(head, data, sizeof head);
  const size_t available = size - kHead;
  std::vector<uint8_t> picture(data + kHead, data + kHead + head[3] % (available + 1));
  _LVX_V_FRAME frame;
  // Within what the enumeration holds in C++ (10 bits): a wider value read
  // through the enum type is undefined there, whatever a C caller may store.
  frame.eFormat = static_cast<_LVX_V_IMAGE_FORMAT>(head[0] % 1024);
  frame.uiWidth = head[1];
  frame.uiHeight = head[2];
  frame.pcData = picture.empty() ? nullptr : picture.data();
  frame.uiDataLen = static_cast<uint32_t>(picture.size());
  (void)LVX_V_Capture_InputData(g_picture, &frame);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
  StartEngine();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  if (size < 1) {
    return 0;
  }
  using Fuzz = void (*)(const uint8_t *, size_t);
  static const Fuzz kRecords[] = {FuzzArs, FuzzFec, FuzzH264, FuzzRtcp, FuzzCapture, FuzzPicture};
  kRecords[data[0] % (sizeof kRecords / sizeof kRecords[0])](data + 1, size - 1);
  _LVX_V_ENC_PARAMS params;
  Require(LVX_V_Encoder_GetParams(g_encoder, &params) == 0);
  return 0;
}
