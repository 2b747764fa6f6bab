// Refuses H.264 options the channel's encoder cannot run; the encoder record
// must be set first, so the stored codec type is one of the H.264 encoders.
#pragma once

#include <stdint.h>

#include "lvx_v_enc_params_env.h"
#include "lvx_v_engine_api.h"

namespace lvx_capi {

constexpr uint32_t kLvxMaxScalePNum = 3;
constexpr uint32_t kLvxMinSliceBytes = 100;

// 0 or LVX_V_ERR_PARAM with one error line.
int EncoderChannel_CheckH264Params(const EncParamsEnv &env, int32_t storedCodecType,
                                   const _LVX_V_H264_PARAMS &params);

// Codec types whose channel takes H.264 options.
bool IsH264CodecType(int32_t codecType);

}  // namespace lvx_capi
