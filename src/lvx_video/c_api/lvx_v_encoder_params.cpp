// Setting and reading an encoder channel's parameters: the check corrects
// the caller's record, the send codec is built from it, and the handle keeps
// the corrected copy.
#include "lvx_v_encoder_params.h"

#include "lvx_v_capture_handle.h"
#include "lvx_v_encoder_call.h"
#include "lvx_v_enc_params_check.h"
#include "lvx_v_enc_params_trace.h"
#include "lvx_v_enc_vt_ladder.h"
#include "lvx_v_encoder_codec_reapply.h"
#include "lvx_v_globals.h"
#include "vie_base.h"
#include "vie_capture.h"
#include "vie_codec.h"

namespace {

lvx_engine::TraceLevel LevelOf(lvx_capi::EncLine line)
{
  switch (line) {
    case lvx_capi::EncLine::kError:
      return lvx_engine::kTraceError;
    case lvx_capi::EncLine::kWarning:
      return lvx_engine::kTraceWarning;
    // kInfo and any level without a case of its own are written as info.
    default:
      return lvx_engine::kTraceInfo;
  }
}

// The sink alone, for the trace lines written before the handle is known.
lvx_capi::EncParamsEnv LineEnv()
{
  // Only the line sink is filled in here; the other fields keep their defaults until
  // EncoderParamsEnv sets them.
  lvx_capi::EncParamsEnv env;
  env.line = [](lvx_capi::EncLine level, const char *text) {
    // The text goes in as an argument to "%s", so a percent sign inside it is not taken for a
    // format directive.
    lvx_engine::Trace::Add(__FILE__, __LINE__, "LVX_V_Encoder_Params", 1, LevelOf(level), 0, "%s",
                           text);
  };
  return env;
}

// The software H.264 encoder takes the linked capture's pictures at half size.
void ScaleLinkedCapture(const STRU_ENCODER_CHANNEL_HANDLE &handle)
{
  // A channel without a linked capture has nothing to scale, which is not an error.
  if (handle.pstCapHandle == nullptr) {
    return;
  }
  // The codec type is read from the handle's record, so this must run after SetVideoEncParams has
  // filled it. The 1.0 case matters too: it restores full size when a channel moves from
  // LVX_V_ENCODER_H264_SW to another codec.
  const float scale = handle.stEncParams.params.eCodecType == LVX_V_ENCODER_H264_SW ? 0.5f : 1.0f;
  const int ret = handle.pstVideoEngineCtx->pViECapture->SetCaptureScale(
      handle.pstCapHandle->iCaptureId, scale);
  // A failed scale is traced but does not fail the parameter call.
  if (ret != 0) {
    LVX_TRACE_API(kTraceError, "Set ScaleFactor Failed, ret: %d!", ret);
  }
}

// Takes the caller's record through refusal, correction, the send codec and the follow-up steps,
// and stops at the first error. The record is corrected in place, so the caller's own structure
// may differ after the call.
int ApplyEncParams(STRU_ENCODER_CHANNEL_HANDLE *handle, _LVX_V_ENC_PARAMS *params)
{
  // These modes are refused before the engine or the handle is touched, so the channel keeps its
  // earlier settings.
  if (params->eAntiPktLoss == LVX_V_ANTI_PACKET_LOSS_FEC ||
      params->eAntiPktLoss == LVX_V_ANTI_PACKET_LOSS_STND ||
      params->eCodecType == LVX_V_ENCODER_SVC_SW) {
    LVX_TRACE_API(
        kTraceError,
        "Not Support LVX_V_ANTI_PACKET_LOSS_STND LVX_V_ANTI_PACKET_LOSS_FEC LVX_V_ENCODER_SVC_SW");
    return LVX_V_ERR_PARAM;
  }
  const STRU_VIDEO_ENGINE &ctx = *handle->pstVideoEngineCtx;
  // This looks at the mode as the caller passed it, before the check below can correct it.
  if (params->eAntiPktLoss == LVX_V_ANTI_PACKET_LOSS_NONE) {
    ctx.pViEBase->SetNetateMode(handle->iChannelId, 0, 0);
  }
  const lvx_capi::EncParamsEnv env = EncoderParamsEnv(*handle);
  int ret = lvx_capi::CheckEncParams(env, params);
  if (ret != 0) {
    return ret;
  }
  lvx_capi::TraceEncRungs(env, *params);
  // From here on the handle's stEncParams is the record in force, and the later steps read it
  // instead of params.
  ret = lvx_capi::SetVideoEncParams(env, EncoderInterfaces(*handle), *params, &handle->stEncParams);
  if (ret != 0) {
    return ret;
  }
  ScaleLinkedCapture(*handle);
  ret = EncoderChannel_ComplexityControl(handle);
  if (ret != 0) {
    return ret;
  }
  // The ladder check applies to VT conversations only and works on the stored record, so it has to
  // follow SetVideoEncParams.
  if (g_bIsVTConversation == 1) {
    ret = lvx_capi::CheckVtResolutionLadder(env, handle->stEncParams.params);
    if (ret != 0) {
      return ret;
    }
  }
  // Raised last, so after a failed first setup LVX_V_Encoder_GetParams and
  // LVX_V_Encoder_ForceKeyFrame still answer LVX_V_ERR_PREREQUISITE. A failure does not clear it
  // on a channel that was set up before.
  handle->bParamsSet = 1;
  return 0;
}

}  // namespace

// The result holds the handle's address and the engine's codec pointer, so it must not outlive
// either of them. The global switches are copied as they stand at the call.
lvx_capi::EncParamsEnv EncoderParamsEnv(const STRU_ENCODER_CHANNEL_HANDLE &handle)
{
  lvx_capi::EncParamsEnv env = LineEnv();
  env.channelId = handle.iChannelId;
  env.channelDataType = handle.eChannelDataType;
  env.channel = &handle;
  env.h264SoftwareAvailable = gstGlobalInfo.uiH264SwEnabled != 0;
  env.h265SoftwareAvailable = gstGlobalInfo.uiH265SwEnabled != 0;
  env.netAteEnabled = g_bEnableNetATE != 0;
  env.vtConversation = g_bIsVTConversation == 1;
  lvx_engine::ViECodec *codec = handle.pstVideoEngineCtx->pViECodec;
  // The codec is asked when the check calls this function, not while the environment is being
  // built.
  env.hardCodecKinds = [codec] { return static_cast<uint32_t>(codec->IsSupportHardCodec()); };
  return env;
}

lvx_capi::EncChannelInterfaces EncoderInterfaces(const STRU_ENCODER_CHANNEL_HANDLE &handle)
{
  lvx_capi::EncChannelInterfaces interfaces;
  interfaces.channelId = handle.iChannelId;
  interfaces.codec = handle.pstVideoEngineCtx->pViECodec;
  interfaces.rtpRtcp = handle.pstVideoEngineCtx->pViERtpRtcp;
  interfaces.network = handle.pstVideoEngineCtx->pViENetwork;
  return interfaces;
}

int LVX_V_Encoder_SetParams(LVX_V_HANDLE hEncHandle, _LVX_V_ENC_PARAMS *pstParams)
{
  if (pstParams == nullptr) {
    LVX_TRACE_API(kTraceError, "%s pstParams is NULL, failed!", kLvxEncRefused);
    return LVX_V_ERR_PARAM;
  }
  return lvx_capi::RunOnEncHandle(__FUNCTION__, __LINE__, hEncHandle,
                                  lvx_capi::HandleInput(hEncHandle),
                                  [pstParams](STRU_ENCODER_CHANNEL_HANDLE &handle) {
                                    // Traced before ApplyEncParams runs, so the log shows the
                                    // values the caller sent and not the corrected ones.
                                    lvx_capi::TraceEncParams(LineEnv(), "", *pstParams);
                                    return ApplyEncParams(&handle, pstParams);
                                  });
}

int LVX_V_Encoder_GetParams(LVX_V_HANDLE hEncHandle, _LVX_V_ENC_PARAMS *pstParams)
{
  if (pstParams == nullptr) {
    LVX_TRACE_API(kTraceError, "pstParams is NULL, failed!");
    return LVX_V_ERR_PARAM;
  }
  return lvx_capi::RunOnEncHandle(
      __FUNCTION__, __LINE__, hEncHandle, lvx_capi::HandleInput(hEncHandle),
      [function = __FUNCTION__, pstParams](STRU_ENCODER_CHANNEL_HANDLE &handle) {
        // Tested before bParamsSet, so an RTCP-only channel gets LVX_V_ERR_HANDLE and is not told
        // to call LVX_V_Encoder_SetParams.
        if (handle.eChannelDataType == LVX_V_DATATYPE_ONLY_RTCP) {
          LVX_TRACE_API_AS(function, kTraceError, "eChannelType is LVX_V_DATATYPE_ONLY_RTCP!");
          return LVX_V_ERR_HANDLE;
        }
        // Without this test the caller would receive a record that no successful call had set.
        if (handle.bParamsSet == 0) {
          LVX_TRACE_API_AS(function, kTraceError, "LVX_V_Encoder_SetParams first!");
          return LVX_V_ERR_PREREQUISITE;
        }
        *pstParams = handle.stEncParams.params;
        lvx_capi::TraceEncParams(LineEnv(), "pstParams->", *pstParams);
        return 0;
      });
}
