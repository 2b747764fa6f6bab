// Refuses encoder descriptions the engine cannot run and corrects what it can:
// picture sizes aligned to 16 where the encoder needs it, a bit rate above a
// 5:1 compression ratio lowered. Corrections are written into the record.
#pragma once

#include <stdint.h>

#include "lvx_v_engine_api.h"
#include "lvx_v_enc_params_env.h"

namespace lvx_capi {

// 0 or LVX_V_ERR_PARAM with one error line.
int CheckEncParams(const EncParamsEnv &env, _LVX_V_ENC_PARAMS *params);

// Whether the codec's pictures must be aligned to 16 on this device.
bool CheckNeedResample(int32_t codecType, uint32_t hardCodecKinds);

// The software H.264 encoder takes a checked record as it is: nothing to adapt.
void AdaptForH264SoftEncoder(_LVX_V_ENC_PARAMS *params);

}  // namespace lvx_capi
