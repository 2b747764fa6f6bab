// The callbacks the media service hands over once, right after MMVInit. Three are
// kept, none is called: instance events travel through each open record's callback.
#include <stdint.h>

#include "mmv_api.h"
#include "mmv_log.h"
#include "mmv_state.h"

namespace {

// Converts the function pointer to void *, the type %p expects; a function pointer does not
// convert by itself in a variadic call.
void *FunctionText(MMV_CALLBACK_FUNC pfn)
{
  return reinterpret_cast<void *>(pfn);
}

}  // namespace

// The body of a registration that keeps nothing: the pointer logged, then "RETURN"
// and 0 when initialised, else 2.
#define MMV_DROP_REGISTRATION(function, pfnCallback)                \
  do {                                                              \
    MMV_LOGD(function, function "(%p)", FunctionText(pfnCallback)); \
    if (!g_bMmvInited) {                                            \
      MMV_LOGE(function, "mmv is uninit!");                         \
      return 2;                                                     \
    }                                                               \
    MMV_LOGD(function, "RETURN");                                   \
    return 0;                                                       \
  } while (0)

// Stores the callback and its user value as a pair. A later registration replaces both, and a null
// callback is stored like any other, so passing null clears the earlier one.
uint32_t MMVSetCallback(MMV_EVENT_CALLBACK pfnCallback, uint64_t ulUserData)
{
  MMV_LOGD("MMVSetCallback", "MMVSetCallback(%p,%p)", reinterpret_cast<void *>(pfnCallback),
           reinterpret_cast<void *>(static_cast<uintptr_t>(ulUserData)));
  // Checked after the log line, so a refused call still leaves its arguments in the log. The
  // earlier pair is then kept.
  if (!g_bMmvInited) {
    MMV_LOGE("MMVSetCallback", "mmv is uninit!");
    return 2;
  }
  g_pfnMmvEventCallback = pfnCallback;
  g_ulMmvEventUser = ulUserData;
  MMV_LOGD("MMVSetCallback", "RETURN");
  return 0;
}

// The macro returns on both of its paths, so a statement added after it would not run.
uint32_t MMVSetCodecActionResCallback(MMV_CALLBACK_FUNC pfnCallback)
{
  MMV_DROP_REGISTRATION("MMVSetCodecActionResCallback", pfnCallback);
}

uint32_t MMVSetDecDuccCallback(MMV_CALLBACK_FUNC pfnCallback)
{
  MMV_DROP_REGISTRATION("MMVSetDecDuccCallback", pfnCallback);
}

uint32_t MMVSetAirIFrameCallBack(MMV_CALLBACK_FUNC pfnCallback)
{
  MMV_DROP_REGISTRATION("MMVSetAirIFrameCallBack", pfnCallback);
}

uint32_t MMVSetAirSecCapsCallBack(MMV_CALLBACK_FUNC pfnCallback)
{
  MMV_DROP_REGISTRATION("MMVSetAirSecCapsCallBack", pfnCallback);
}

uint32_t MMVSetMTUCallBack(MMV_CALLBACK_FUNC pfnCallback)
{
  MMV_DROP_REGISTRATION("MMVSetMTUCallBack", pfnCallback);
}

// Unlike the dropped registrations above, this one does not look at g_bMmvInited: it returns 0
// before initialisation too, and the pointer is not logged.
uint32_t MMVSetDataAuxEncCodecCallBack(MMV_CALLBACK_FUNC /*pfnCallback*/)
{
  MMV_LOGD("MMVSetDataAuxEncCodecCallBack", "RETURN");
  return 0;
}

// Slots 0 to 2 follow the argument order. There is no initialisation check and no result, so the
// pointers are stored before MMVInit as well.
void MMVSetExRenderCallBack(MMV_CALLBACK_FUNC pfnRender1, MMV_CALLBACK_FUNC pfnRender2,
                            MMV_CALLBACK_FUNC pfnRender3)
{
  g_apfnExRender[0] = pfnRender1;
  g_apfnExRender[1] = pfnRender2;
  g_apfnExRender[2] = pfnRender3;
}

// Stored without an initialisation check; a second call replaces the first pointer.
void MMVSetTakePictureCallBack(MMV_CALLBACK_FUNC pfnCallback)
{
  g_pfnTakePicture = pfnCallback;
}
