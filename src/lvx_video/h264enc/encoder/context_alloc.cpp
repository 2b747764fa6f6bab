// The context block: aligned strictly above the block's start, the distance kept in the
// byte below the context so that the raw block can be handed back.
#include "checked_string.h"
#include "xj264e_context.h"

extern "C" {

XJ264ENCODER *XJ264E_AllocContext(IXJ264E_MALLOC_FXN pfnMalloc, uint64_t ullUserData)
{
  const uint32_t uiSize = sizeof(XJ264ENCODER) + XJ264E_ALIGN;
  uint8_t *pBlock = static_cast<uint8_t *>(pfnMalloc(ullUserData, uiSize));
  if (pBlock == nullptr) {
    return nullptr;
  }
  const uintptr_t uiAddr = reinterpret_cast<uintptr_t>(pBlock);
  const uint32_t uiOffset = XJ264E_ALIGN - static_cast<uint32_t>(uiAddr % XJ264E_ALIGN);
  uint8_t *pCtx = pBlock + uiOffset;
  memset_s(pCtx, sizeof(XJ264ENCODER), 0, sizeof(XJ264ENCODER));
  pCtx[-1] = static_cast<uint8_t>(uiOffset);
  return reinterpret_cast<XJ264ENCODER *>(pCtx);
}

void XJ264E_FreeContext(XJ264ENCODER *pstCtx, IXJ264E_FREE_FXN pfnFree, uint64_t ullUserData)
{
  uint8_t *pCtx = reinterpret_cast<uint8_t *>(pstCtx);
  pfnFree(ullUserData, pCtx - pCtx[-1]);
}

}  // extern "C"
