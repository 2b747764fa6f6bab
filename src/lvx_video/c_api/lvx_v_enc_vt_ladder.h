// In a VT conversation the adaptive-resolution ladder may hold only the
// listed sizes of one aspect family; its landscape (or else portrait) rungs,
// sorted by width, must then form a valid rising ladder.
#pragma once

#include <stdint.h>

#include "lvx_v_engine_api.h"
#include "lvx_v_enc_params_env.h"

namespace lvx_capi {

// 0, LVX_V_ERR_HANDLE when NetATE is off, or LVX_V_ERR_PARAM. Sets bHorizontal
// when the ladder has a landscape rung; the record keeps its order.
int CheckVtResolutionLadder(const EncParamsEnv &env, const _LVX_V_ENC_PARAMS &params);

// 0 when every rung is a listed size of one family, else -1.
int32_t CheckResolution(const EncParamsEnv &env, const _LVX_V_RESOLUTION *rungs, uint32_t count);

// 0 for a valid rising ladder of one orientation, else -1.
int32_t CheckArsResolutionParams(const EncParamsEnv &env, const _LVX_V_RESOLUTION *rungs,
                                 uint32_t count, bool landscape);

}  // namespace lvx_capi
