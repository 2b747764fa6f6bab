/* The memory list of a context: zero-filled aligned blocks from the caller's
 * MallocFxn, every raw block remembered for one release at delete, and a sticky
 * failure flag that creation tests once after a batch of allocations. */
#ifndef XJ264E_MEM_H
#define XJ264E_MEM_H

#include <stdint.h>

#include "ixj264e.h"
#include "xj264e_fxn.h"
#include "xj264e_param.h"

#ifdef __cplusplus
extern "C" {
#endif

#define XJ264E_MM_MAX_BLOCKS 1024

typedef struct {
  uint64_t ullUserData;
  int32_t bOk;
  int32_t iCount;
  void *apBlocks[XJ264E_MM_MAX_BLOCKS];
  IXJ264E_MALLOC_FXN MallocFxn;
  IXJ264E_FREE_FXN FreeFxn;
} MemPool;

/* An empty list over the parameters' MallocFxn and FreeFxn. */
void XJ264E_InitMM(MemPool *pstMM, const XJ264E_PARAM *pstParam, uint64_t ullUserData);
/* iAlign is a power of two; null after the first failure. */
void *XJ264E_MmMalloc(MemPool *pstMM, uint32_t uiLength, uint32_t uiAlign);
void XJ264E_DestroyMM(MemPool *pstMM);

#ifdef __cplusplus
}
#endif

#endif
