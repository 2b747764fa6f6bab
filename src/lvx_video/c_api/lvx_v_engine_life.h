// Bringing the engine up and down: applying the init record and the teardown
// that the last exit and a failed init share.
#pragma once

#include "include/lvx_v_engine_api.h"

// Clamps params in place (the engine's copy), splits the log budget and
// reopens the five log files under the caller's directory.
void LVX_Video_ApplyInitParams(_LVX_V_INIT_PARAMS &params);
// Deletes every handle, releases the interfaces and the engine, gives back the
// Java objects and closes the log files; 0, or -1 when a step failed. The
// caller holds the API mutex.
int VideoEngine_Exit_Internal();
