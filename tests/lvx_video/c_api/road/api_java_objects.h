// What an application does before the engine's first init: hand over its
// Java VM and context. The VM is the test process's; the context a double.
#pragma once

#include <stdint.h>

#include <string>

#include "lvx_v_engine_api.h"

namespace lvx_test {

// LVX_V_Engine_SetAndroidObjects with them, as before every first init (the
// last exit releases them); its result, -2 when the context class is missing.
int SetJavaObjects();

// The engine's init record: the given level, the smallest log budget, logs
// into dir.
_LVX_V_INIT_PARAMS InitParams(uint32_t logLevel, const std::string &dir);

}  // namespace lvx_test
