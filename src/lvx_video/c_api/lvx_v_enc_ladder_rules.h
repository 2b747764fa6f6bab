// The rules every rung of a resolution ladder keeps, shared by the record
// check and the conversation-mode ladder check; each names its lines with
// its own head.
#pragma once

#include <stdint.h>

#include "lvx_v_engine_api.h"
#include "lvx_v_enc_params_env.h"

namespace lvx_capi {

constexpr uint32_t kMinSide = 90;
constexpr uint32_t kMinFps = 1;
constexpr uint32_t kMaxFps = 60;

// Width and height each from 90 to their limit.
bool SidesInRange(const EncParamsEnv &env, const char *head, uint32_t width, uint32_t height,
                  uint32_t maxWidth, uint32_t maxHeight);

// A rung is neither narrower nor lower than the one before it.
bool RungOrderValid(const EncParamsEnv &env, const char *head, uint32_t index,
                    const _LVX_V_RESOLUTION &previous, const _LVX_V_RESOLUTION &rung);

// Minimum frame rate 1..60, maximum from the minimum to 60.
bool RungRatesValid(const EncParamsEnv &env, const char *head, const _LVX_V_RESOLUTION &rung);

}  // namespace lvx_capi
