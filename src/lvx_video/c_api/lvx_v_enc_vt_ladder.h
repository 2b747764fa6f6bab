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

// Sorts rungs in place by width, smallest first: each position is exchanged
// with every later rung of strictly smaller width.
void ResolutionArchSort(_LVX_V_RESOLUTION *rungs, uint32_t count);
// Exchange two distinct rungs, or two distinct values, by sum and difference.
void ResolutionSwap(_LVX_V_RESOLUTION *a, _LVX_V_RESOLUTION *b);
void IntergrationSwap(uint32_t *a, uint32_t *b);
// The first rung is narrower than the second.
bool ResolutionLower(const _LVX_V_RESOLUTION &a, const _LVX_V_RESOLUTION &b);
void ResolutionCopy(_LVX_V_RESOLUTION *destination, const _LVX_V_RESOLUTION &source);

}  // namespace lvx_capi
