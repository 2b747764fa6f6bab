/*
 * Replays settings held in the handle's parameter store to the engine, either the whole encoder
 * record or just the complexity control, and hands back the first failing code.
 */
#include "lvx_v_encoder_codec_reapply.h"

#include "lvx_v_encoder_params.h"
#include "vie_codec.h"

int EncoderChannel_ReapplyEncParams(STRU_ENCODER_CHANNEL_HANDLE *handle)
{
  lvx_capi::EncParamsStore &store = handle->stEncParams;
  // A copy, because the same call also receives the store by pointer and could change the record
  // while reading it.
  const _LVX_V_ENC_PARAMS params = store.params;
  return lvx_capi::SetVideoEncParams(EncoderParamsEnv(*handle), EncoderInterfaces(*handle), params,
                                     &store);
}

int EncoderChannel_ComplexityControl(STRU_ENCODER_CHANNEL_HANDLE *handle)
{
  const lvx_capi::EncParamsStore &store = handle->stEncParams;
  int ret = 0;
  // A channel that misses one of these conditions gets 0 and no engine call.
  if (store.params.eCodecType == LVX_V_ENCODER_H264_SW && store.params.bDataChannel == 1 &&
      store.params.eRCType == LVX_V_RC_VBR && store.h264.set) {
    ret = handle->pstVideoEngineCtx->pViECodec->EnableH264ComplexityControlQP(
        handle->iChannelId, static_cast<int>(handle->uiComplexityControl));
    if (ret != 0) {
      LVX_TRACE_API(kTraceError, "EnableH264ComplexityControlQP ERR");
    }
  }
  return ret;
}
