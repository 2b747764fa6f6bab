#include "lvx_v_globals.h"

#include "engine_switches.h"
#include "trace.h"

// Embedders built against the plain 32-bit word still find one at the same symbol.
static_assert(sizeof(std::atomic<int32_t>) == sizeof(int32_t) &&
                  alignof(std::atomic<int32_t>) == alignof(int32_t) &&
                  std::atomic<int32_t>::is_always_lock_free,
              "g_bEnableNetATE keeps the layout of an int32_t");

extern "C" {

int32_t g_bOpenLogcat = 1;
uint32_t g_uiSetJavaObjFlag = 0;
int32_t eInitLogLevel = 0;
int8_t g_sceneMode = 0;
std::atomic<int32_t> g_bEnableNetATE{0};
int32_t g_bIsVTConversation = 0;
uint8_t g_camera2Mode = 0;
uint8_t g_IsSTBTVMode = 0;
int32_t bHorizontal = 0;
int64_t iGetCapStateTime = 0;
int64_t iGetCapChrStateTime = 0;
}

namespace {

// The layers below the C interface read its switches through this record.
[[maybe_unused]] const bool g_switchesBound =
    (lvx_engine::BindEngineSwitches(
         {&g_bOpenLogcat, &g_sceneMode, &g_bEnableNetATE, &g_camera2Mode, &g_IsSTBTVMode}),
     true);

}  // namespace
