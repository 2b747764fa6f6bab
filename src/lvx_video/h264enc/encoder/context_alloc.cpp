// The context block: aligned strictly above the block's start, the distance kept in the
// byte below the context so that the raw block can be handed back.
#include <new>

#include "checked_string.h"
#include "xj264e_context.h"

extern "C" {

// Over-allocates by one alignment unit, so that moving the pointer up by 1 to 16 bytes still
// leaves uiLength usable bytes.
void *XJ264E_AllocBlock(IXJ264E_MALLOC_FXN pfnMalloc, uint64_t ullUserData, uint32_t uiLength)
{
  const uint32_t uiSize = uiLength + XJ264E_ALIGN;
  uint8_t *pBlock = static_cast<uint8_t *>(pfnMalloc(ullUserData, uiSize));
  if (pBlock == nullptr) {
    return nullptr;
  }
  const uintptr_t uiAddr = reinterpret_cast<uintptr_t>(pBlock);
  // The offset is never 0: an address ending in 8 gives 8, an already aligned one gives 16. A byte
  // for the offset therefore exists below the context.
  const uint32_t uiOffset = XJ264E_ALIGN - static_cast<uint32_t>(uiAddr % XJ264E_ALIGN);
  uint8_t *pCtx = pBlock + uiOffset;
  memset_s(pCtx, uiLength, 0, uiLength);
  pCtx[-1] = static_cast<uint8_t>(uiOffset);
  return pCtx;
}

// Needs a non-null pointer from XJ264E_AllocBlock, since it reads the byte below it to find the
// address to release.
void XJ264E_FreeBlock(void *pCtx, IXJ264E_FREE_FXN pfnFree, uint64_t ullUserData)
{
  uint8_t *p = static_cast<uint8_t *>(pCtx);
  pfnFree(ullUserData, p - p[-1]);
}

XJ264ENCODER *XJ264E_AllocContext(IXJ264E_MALLOC_FXN pfnMalloc, uint64_t ullUserData)
{
  XJ264ENCODER *pstCtx = static_cast<XJ264ENCODER *>(
      XJ264E_AllocBlock(pfnMalloc, ullUserData, static_cast<uint32_t>(sizeof(XJ264ENCODER))));
  if (pstCtx != nullptr) {
    // The block is raw memory with no constructor run, so the atomic is constructed in place.
    new (&pstCtx->iNextRow) std::atomic<int32_t>(0);
    XJ264E_BindMainSlice(pstCtx);
  }
  return pstCtx;
}

// The stored pointers point into the handle itself, so the handle must not be copied or moved
// afterwards.
void XJ264E_BindMainSlice(XJ264ENCODER *pstCtx)
{
  XJ264E_SLICE_CTX *sc = &pstCtx->stMainSlice;
  sc->pstEnc = pstCtx;
  sc->pstPic = &pstCtx->stPic;
  sc->pstMM = &pstCtx->stMM;
  sc->piNextRow = &pstCtx->iNextRow;
  pstCtx->apSliceCtx[0] = sc;
}

void XJ264E_FreeContext(XJ264ENCODER *pstCtx, IXJ264E_FREE_FXN pfnFree, uint64_t ullUserData)
{
  XJ264E_FreeBlock(pstCtx, pfnFree, ullUserData);
}

}  // extern "C"
