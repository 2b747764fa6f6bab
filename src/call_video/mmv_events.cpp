// The one road of every instance event to the instance's callback.
#include "mmv_events.h"

namespace mmv {

void RaiseEvent(MMV_INSTANCE *pstMmv, uint32_t uiEvent, void *pParam, uint32_t uiLen)
{
  if (pstMmv == nullptr) {
    return;
  }
  // A later open or the close sets the callback while the instance's threads raise.
  const MMV_EVENT_CALLBACK fnCallback = EventCallbackOf(pstMmv);
  if (fnCallback == nullptr) {
    return;
  }
  (void)fnCallback(pstMmv, uiEvent, __atomic_load_n(&pstMmv->ulUserData, __ATOMIC_RELAXED), pParam,
                   uiLen);
}

}  // namespace mmv
