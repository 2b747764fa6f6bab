// Turns a checked encoder record into the coding module's send codec, field
// by meaning; the ARS and H.264 settings re-run it with the stored record.
#pragma once

#include <stdint.h>

#include "lvx_v_engine_api.h"
#include "lvx_v_enc_params_env.h"
#include "video_codec_types.h"

namespace lvx_capi {

// The handle's H.264 options: taken when set, else the defaults are stored
// here for the software encoder.
struct EncH264State {
  bool set = false;
  _LVX_V_H264_PARAMS params{};
};

// 0, or LVX_V_ERR_PARAM for a codec or packetisation the engine has no number for.
int EncParamsConversion(const EncParamsEnv &env, const _LVX_V_ENC_PARAMS &params,
                        EncH264State *h264, lvx_engine::VideoCodec *codec);

}  // namespace lvx_capi
