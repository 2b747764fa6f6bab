// The per-context memory list over the caller's MallocFxn and FreeFxn.
#include "checked_string.h"
#include "xj264e_context.h"

extern "C" {

// Records each block taken from the caller's allocator so that one call frees them all, and
// latches the first failure in bOk, so a run of allocations can be checked once at its end.
void XJ264E_InitMM(MemPool *pstMM, const XJ264E_PARAM *pstParam, uint64_t ullUserData)
{
  pstMM->iCount = 0;
  pstMM->bOk = 1;
  pstMM->ullUserData = ullUserData;
  pstMM->MallocFxn = pstParam->MallocFxn;
  pstMM->FreeFxn = pstParam->FreeFxn;
}

void *XJ264E_MmMalloc(MemPool *pstMM, uint32_t uiLength, uint32_t uiAlign)
{
  if (!pstMM->bOk) {
    return nullptr;
  }
  // A full list counts as an allocation failure.
  if (pstMM->iCount >= XJ264E_MM_MAX_BLOCKS) {
    pstMM->bOk = 0;
    return nullptr;
  }
  const uint32_t uiSize = uiLength + uiAlign;
  uint8_t *pBlock = static_cast<uint8_t *>(pstMM->MallocFxn(pstMM->ullUserData, uiSize));
  if (pBlock == nullptr) {
    pstMM->bOk = 0;
    return nullptr;
  }
  memset_s(pBlock, uiSize, 0, uiSize);
  // The raw pointer is kept, since that is what FreeFxn must get back.
  pstMM->apBlocks[pstMM->iCount++] = pBlock;
  const uintptr_t uiAddr = reinterpret_cast<uintptr_t>(pBlock);
  // Rounds up to uiAlign, which must be a power of two: at 64, an address 16 past a multiple moves
  // 48 bytes.
  return pBlock + (((uiAddr + uiAlign - 1) & ~static_cast<uintptr_t>(uiAlign - 1)) - uiAddr);
}

void XJ264E_DestroyMM(MemPool *pstMM)
{
  for (int32_t i = 0; i < pstMM->iCount; i++) {
    if (pstMM->apBlocks[i] != nullptr) {
      pstMM->FreeFxn(pstMM->ullUserData, pstMM->apBlocks[i]);
      pstMM->apBlocks[i] = nullptr;
    }
  }
}

}  // extern "C"
