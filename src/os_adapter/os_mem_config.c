/* Typed allocator entry points: the ordinary heap, or the accounting manager
 * once it is switched on. */
#include "xpal_mem.h"

#include "os_mem_internal.h"

#include <malloc.h>
#include <stdlib.h>
#include <string.h>

/* Sends each allocation and free either to the C heap or to the accounting manager, asking
   MemIsAccounting anew every time. The route is not stored with a block, so one taken from the
   heap before the switch is handed to MemFreeMem if it is freed afterwards. */
#define CACHE_ALIGN 128u
#define CACHE_SPARE 256u

void *XPAL_MemTypeMallocD(uint32_t uiSize, XpalMemType iType, int32_t iLine, const char *pszFile)
{
  /* A size of 0 gives the same NULL as a lack of memory. */
  if (uiSize == 0) {
    return NULL;
  }
  if (MemIsAccounting()) {
    return MemAllocMem(pszFile, iLine, uiSize, iType);
  }
  if (iType == XPAL_MEM_TYPE_CACHE) {
    /* Widening to size_t before adding the 256 spare bytes keeps a size near 4294967295 from
       wrapping to a tiny block. */
    return memalign(CACHE_ALIGN, (size_t)uiSize + CACHE_SPARE);
  }
  return malloc(uiSize);
}

void *XPAL_MemTypeMallocS(uint32_t uiSize, int32_t iFill, XpalMemType iType, int32_t iLine,
                          const char *pszFile)
{
  void *pBlock = XPAL_MemTypeMallocD(uiSize, iType, iLine, pszFile);
  if (pBlock != NULL) {
    memset(pBlock, iFill & 0xFF, uiSize);
  }
  return pBlock;
}

void *XPAL_MemAlignD(uint32_t uiUnused, uint32_t uiSize, int32_t iLine, const char *pszFile)
{
  (void)uiUnused;
  if (MemIsAccounting()) {
    return MemAlignMem(pszFile, iLine, uiSize);
  }
  /* Alignment is fixed at 128 bytes, whatever the first argument says. */
  return memalign(CACHE_ALIGN, uiSize);
}

int XPAL_MemTypeFreeD(void *pBlock, XpalMemType iType, int32_t iLine, const char *pszFile)
{
  if (pBlock == NULL) {
    return 0;
  }
  if (MemIsAccounting()) {
    return MemFreeMem(pszFile, iLine, pBlock, iType);
  }
  free(pBlock);
  return 0;
}

int XPAL_MemCmp(const void *pA, const void *pB, uint32_t uiLen)
{
  return memcmp(pA, pB, uiLen);
}

int XPAL_MemInitMemMange(void)
{
  return MemInitManage();
}

int XPAL_MemGetMemStatus(XpalMemOutputFunc pfnOutput)
{
  /* Tested before the output function, so 1 means accounting is off even when pfnOutput is null.
     The other reports below keep this order. */
  if (!MemIsAccounting()) {
    return 1;
  }
  return pfnOutput == NULL ? -1 : MemGetMemStats(pfnOutput);
}

int XPAL_MemGetMemRec(int32_t iMode, int32_t iSort, const char *pszFilter,
                      XpalMemOutputFunc pfnOutput)
{
  if (!MemIsAccounting()) {
    return 1;
  }
  return pfnOutput == NULL ? -1 : MemGetMemRec(iMode, iSort, pszFilter, pfnOutput);
}

int XPAL_MemGetMemScan(XpalMemOutputFunc pfnOutput)
{
  if (!MemIsAccounting()) {
    return 1;
  }
  return pfnOutput == NULL ? -1 : MemGetMemScan(pfnOutput);
}

int XPAL_MemGetMemoryUseMonitor(XpalMemOutputFunc pfnOutput)
{
  if (!MemIsAccounting()) {
    return 1;
  }
  return pfnOutput == NULL ? -1 : MemGetMemoryUseMonitor(pfnOutput);
}
