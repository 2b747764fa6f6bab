// Refuses RTCP settings the channel cannot take: a media-only channel has no
// RTCP, the mode is compound or reduced size, and the CNAME must end inside
// its 256 bytes.
#pragma once

#include "lvx_v_enc_params_env.h"
#include "lvx_v_engine_api.h"

namespace lvx_capi {

// 0, LVX_V_ERR_HANDLE for a media-only channel, or LVX_V_ERR_PARAM; one error line.
int EncoderChannel_CheckRtcpParams(const EncParamsEnv &env, const _LVX_V_RTCP_PARAMS &params);

}  // namespace lvx_capi
