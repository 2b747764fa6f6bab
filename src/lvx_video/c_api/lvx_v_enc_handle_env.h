// What the encoder-record functions need of a live encoder handle: its
// channel, the engine's interfaces, the process switches and a line sink into
// the api file. Used under the API mutex on a handle found in its table.
#pragma once

#include "lvx_v_enc_params_env.h"
#include "lvx_v_enc_send_codec.h"
#include "lvx_v_encoder_handle.h"

namespace lvx_capi {

EncParamsEnv EncParamsEnvOf(const STRU_ENCODER_CHANNEL_HANDLE &handle);
EncChannelInterfaces EncChannelInterfacesOf(const STRU_ENCODER_CHANNEL_HANDLE &handle);

// The software encoder of a shared-screen VBR channel runs without the
// complexity control once H.264 options are set; 0 or the engine's code.
int EncoderChannel_ApplyComplexityControl(const STRU_ENCODER_CHANNEL_HANDLE &handle);

}  // namespace lvx_capi
