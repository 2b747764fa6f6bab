// Events of a video call instance: every raiser goes through RaiseEvent,
// which calls the instance's event callback on the raising thread.
#pragma once

#include <stdint.h>

#include "mmv_instance.h"

namespace mmv {

// Calls fnEventCallback (instance, event, ulUserData, parameter, length) when
// the instance has one; nothing for a null instance or callback. The result
// of the callback is not used. The parameter belongs to the raiser.
void RaiseEvent(MMV_INSTANCE *pstMmv, uint32_t uiEvent, void *pParam = nullptr, uint32_t uiLen = 0);

// The instance's event callback as a later open may be setting it beside the
// instance's threads and the engine's.
inline MMV_EVENT_CALLBACK EventCallbackOf(const MMV_INSTANCE *pstMmv)
{
  return __atomic_load_n(&pstMmv->fnEventCallback, __ATOMIC_ACQUIRE);
}

}  // namespace mmv
