/* The allocation hooks through which the stack takes all its memory. */
#include <stdlib.h>

#include "rtp_util.h"

/* Allocations and frees go through installed hooks, each falling back by itself to malloc or free
   while its pointer is NULL. The hooks must match and be installed before the first allocation, as
   blocks carry no mark of their allocator. */
static RtpUtilMallocFunc g_pfnRtpMalloc;
static RtpUtilFreeFunc g_pfnRtpFree;

void RtpUtilUseExternalMem(RtpUtilMallocFunc pfnMalloc, RtpUtilFreeFunc pfnFree)
{
  g_pfnRtpMalloc = pfnMalloc;
  g_pfnRtpFree = pfnFree;
}

void *RtpUtilMemMalloc(uint32_t uiSize, const char *pszFile, const char *pszFunc, uint32_t uiLine)
{
  if (g_pfnRtpMalloc != NULL) {
    return g_pfnRtpMalloc(uiSize, pszFile, pszFunc, uiLine);
  }
  return malloc(uiSize);
}

void RtpUtilMemFree(void *pMem)
{
  if (g_pfnRtpFree != NULL) {
    g_pfnRtpFree(pMem);
    return;
  }
  free(pMem);
}
