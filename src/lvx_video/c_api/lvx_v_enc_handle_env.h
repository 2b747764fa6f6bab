// What the encoder-record functions need of a live encoder handle: its
// channel, the engine's interfaces, the process switches and a line sink into
// the api file. Used under the API mutex on a handle found in its table.
#pragma once

#include "lvx_v_enc_params_env.h"
#include "lvx_v_enc_send_codec.h"
#include "lvx_v_encoder_handle.h"

namespace lvx_capi {

// The handle once it is found in the encoder table (compared by pointer);
// null with the check's code in *ret otherwise.
STRU_ENCODER_CHANNEL_HANDLE *FoundEncHandle(LVX_V_HANDLE hEncHandle, int *ret);
// LVX_V_ERR_HANDLE with the line "eChannelType is <type>!" when the handle is
// of the refused data type (media only or RTCP only), else 0.
int RefuseDataType(const STRU_ENCODER_CHANNEL_HANDLE &handle, uint32_t refusedType);

EncParamsEnv EncParamsEnvOf(const STRU_ENCODER_CHANNEL_HANDLE &handle);
EncChannelInterfaces EncChannelInterfacesOf(const STRU_ENCODER_CHANNEL_HANDLE &handle);

// The software encoder of a shared-screen VBR channel runs without the
// complexity control once H.264 options are set; 0 or the engine's code.
int EncoderChannel_ApplyComplexityControl(const STRU_ENCODER_CHANNEL_HANDLE &handle);

}  // namespace lvx_capi
