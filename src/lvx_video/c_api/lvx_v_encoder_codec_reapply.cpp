#include "lvx_v_encoder_codec_reapply.h"

#include "lvx_v_globals.h"
#include "vie_codec.h"

namespace {

lvx_engine::TraceLevel LevelOf(lvx_capi::EncLine line)
{
  switch (line) {
    case lvx_capi::EncLine::kError:
      return lvx_engine::kTraceError;
    case lvx_capi::EncLine::kWarning:
      return lvx_engine::kTraceWarning;
    case lvx_capi::EncLine::kInfo:
      break;
  }
  return lvx_engine::kTraceInfo;
}

}  // namespace

lvx_capi::EncParamsEnv EncoderChannel_ParamsEnv(const STRU_ENCODER_CHANNEL_HANDLE &handle)
{
  lvx_capi::EncParamsEnv env;
  env.channelId = handle.iChannelId;
  env.channelDataType = handle.eChannelDataType;
  env.channel = &handle;
  env.h264SoftwareAvailable = gstGlobalInfo.uiH264SwEnabled != 0;
  env.h265SoftwareAvailable = gstGlobalInfo.uiH265SwEnabled != 0;
  env.netAteEnabled = g_bEnableNetATE == 1;
  env.vtConversation = g_bIsVTConversation == 1;
  lvx_engine::ViECodec *codec = handle.pstVideoEngineCtx->pViECodec;
  env.hardCodecKinds = [codec] { return static_cast<uint32_t>(codec->IsSupportHardCodec()); };
  env.line = [](lvx_capi::EncLine line, const char *text) {
    lvx_engine::Trace::Add(__FILE__, __LINE__, __FUNCTION__, 1, LevelOf(line), 0, "%s", text);
  };
  return env;
}

lvx_capi::EncChannelInterfaces EncoderChannel_Interfaces(const STRU_ENCODER_CHANNEL_HANDLE &handle)
{
  lvx_capi::EncChannelInterfaces channel;
  channel.channelId = handle.iChannelId;
  channel.codec = handle.pstVideoEngineCtx->pViECodec;
  channel.rtpRtcp = handle.pstVideoEngineCtx->pViERtpRtcp;
  channel.network = handle.pstVideoEngineCtx->pViENetwork;
  return channel;
}

int EncoderChannel_ReapplyEncParams(STRU_ENCODER_CHANNEL_HANDLE *handle)
{
  lvx_capi::EncParamsStore &store = handle->stEncParams;
  const _LVX_V_ENC_PARAMS params = store.params;
  return lvx_capi::SetVideoEncParams(EncoderChannel_ParamsEnv(*handle),
                                     EncoderChannel_Interfaces(*handle), params, &store);
}

int EncoderChannel_ComplexityControl(STRU_ENCODER_CHANNEL_HANDLE *handle)
{
  const lvx_capi::EncParamsStore &store = handle->stEncParams;
  int ret = 0;
  if (store.params.eCodecType == LVX_V_ENCODER_H264_SW && store.params.bDataChannel == 1 &&
      store.params.eRCType == LVX_V_RC_VBR && store.h264.set) {
    ret = handle->pstVideoEngineCtx->pViECodec->EnableH264ComplexityControlQP(
        handle->iChannelId, static_cast<int>(handle->uiComplexityControl));
    if (ret != 0) {
      LVX_V_ERROR("EnableH264ComplexityControlQP ERR");
    }
  }
  return ret;
}
