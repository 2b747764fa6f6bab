// Process-wide switches that the engine's C interface owns and exports; the
// rest of the engine reads them without a lock. The Java VM handle lives with
// the threads that detach from it (jvm_handle.h).
#pragma once

#include <stdint.h>

#include <atomic>

#include "jvm_handle.h"
#include "lvx_export.h"

extern "C" {

LVX_API extern int32_t g_bOpenLogcat;        // 1 at load: the Android-log mirror is on
LVX_API extern uint32_t g_uiSetJavaObjFlag;  // the Java objects have been handed over
LVX_API extern int32_t eInitLogLevel;        // log level as last given by the caller
LVX_API extern int8_t g_sceneMode;           // always 0 within the system
// Written by the caller while the engine's threads read it; a 32-bit word in memory.
LVX_API extern std::atomic<int32_t> g_bEnableNetATE;
LVX_API extern int32_t g_bIsVTConversation;
LVX_API extern uint8_t g_camera2Mode;
LVX_API extern uint8_t g_IsSTBTVMode;  // set-top-box TV mode; set only by an embedder
LVX_API extern int32_t bHorizontal;
LVX_API extern int64_t iGetCapStateTime;
LVX_API extern int64_t iGetCapChrStateTime;
}
