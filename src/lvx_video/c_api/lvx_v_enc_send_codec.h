// Applies a checked encoder record to an engine channel: the stream's
// protection first, then the send codec and the MTU. What the encoder handle
// keeps of this family lives in EncParamsStore.
#pragma once

#include <stdint.h>

#include "lvx_v_enc_params_conversion.h"
#include "lvx_v_enc_params_env.h"
#include "lvx_v_engine_api.h"

namespace lvx_engine {
class ViECodec;
class ViENetwork;
class ViERTP_RTCP;
}  // namespace lvx_engine

namespace lvx_capi {

struct EncParamsStore {
  _LVX_V_ENC_PARAMS params{};  // with every correction
  EncH264State h264;
  bool fecSet = false;
  uint32_t multiFrame = 0;  // of the FEC settings
  int32_t dataChannel = 0;
};

struct EncChannelInterfaces {
  int channelId = -1;
  lvx_engine::ViECodec *codec = nullptr;
  lvx_engine::ViERTP_RTCP *rtpRtcp = nullptr;
  lvx_engine::ViENetwork *network = nullptr;
};

// 0, or the failing step's code; what was applied before a failure stays.
int SetVideoEncParams(const EncParamsEnv &env, const EncChannelInterfaces &channel,
                      const _LVX_V_ENC_PARAMS &params, EncParamsStore *store);

}  // namespace lvx_capi
