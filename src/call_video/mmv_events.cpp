// The one road of every instance event to the instance's callback.
#include "mmv_events.h"

namespace mmv {

void RaiseEvent(MMV_INSTANCE *pstMmv, uint32_t uiEvent, void *pParam, uint32_t uiLen)
{
  if (pstMmv == nullptr || pstMmv->fnEventCallback == nullptr) {
    return;
  }
  (void)pstMmv->fnEventCallback(pstMmv, uiEvent, pstMmv->ulUserData, pParam, uiLen);
}

}  // namespace mmv
