// The API trace of an encoder record: every field by its name, in four
// lines, and one line per ladder rung in use.
#pragma once

#include "lvx_v_enc_params_env.h"
#include "lvx_v_engine_api.h"

namespace lvx_capi {

// Each name follows prefix: "" for SetParams, "pstParams->" for GetParams.
void TraceEncParams(const EncParamsEnv &env, const char *prefix, const _LVX_V_ENC_PARAMS &p);

void TraceEncRungs(const EncParamsEnv &env, const _LVX_V_ENC_PARAMS &p);

}  // namespace lvx_capi
