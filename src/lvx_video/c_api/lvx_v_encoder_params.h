// What the encoder-parameter check and send codec need of a handle: its
// environment and its engine interfaces, gathered under the API mutex.
#pragma once

#include "lvx_v_enc_params_env.h"
#include "lvx_v_enc_send_codec.h"
#include "lvx_v_encoder_handle.h"

// Lines go to the api file at their level.
lvx_capi::EncParamsEnv EncoderParamsEnv(const STRU_ENCODER_CHANNEL_HANDLE &handle);
lvx_capi::EncChannelInterfaces EncoderInterfaces(const STRU_ENCODER_CHANNEL_HANDLE &handle);
