/* Descriptions of one instance and of the whole table. */
#include "checked_string.h"
#include "rtp_ctx.h"

/* Builds readable text in the caller's buffer and sums what the append calls return. A single
   instance is described with its mutex held through RtpCtxAcquire, and its type may add more text.
   The table listing holds only the global mutex. RtpPrintInstance clears the buffer first, while
   RtpPrintContext does not. */
uint32_t RtpPrintInstance(RtpInstanceHandle handle, char *pszBuf, uint32_t uiSize)
{
  if (pszBuf == NULL || memset_s(pszBuf, uiSize, 0, uiSize) != 0) {
    return 0;
  }
  RtpContextSlot *pstSlot = RtpCtxAcquire(handle);
  if (pstSlot == NULL) {
    return RtpUtilStringCat(pszBuf, uiSize, "Invaild instance id 0x%lx\r\n", (unsigned long)handle);
  }
  const RtpTypeInfo *pstType = &RtpTypeTables[RTP_HANDLE_TYPE(handle)];
  uint32_t uiLen = RtpUtilStringCat(pszBuf, uiSize, "%s %s [0x%lx]\r\n", pstType->pszName,
                                    RtpDirName(RTP_HANDLE_DIR(handle)), (unsigned long)handle);
  if (pstType->pfnPrint != NULL) {
    uiLen += pstType->pfnPrint(pstSlot, pszBuf, uiSize);
  }
  RtpCtxRelease(pstSlot);
  return uiLen;
}

uint32_t RtpPrintContext(char *pszBuf, uint32_t uiSize)
{
  uint32_t uiLen = 0;
  uint32_t uiUsed = 0;
  (void)XPAL_MutexLock(&g_stRtpGlobalMutex);
  /* Instance mutexes are not taken in this walk: locking one under the global mutex would reverse
     the lock order. */
  for (uint32_t i = 0; i < RTP_MAX_INSTANCES; i++) {
    const RtpContextSlot *pstSlot = &g_astRtpCtx[i];
    if (pstSlot->handle == 0) {
      continue;
    }
    uiUsed++;
    uiLen += RtpUtilStringCat(pszBuf, uiSize, "handle=0x%-8lx type=%-9s dir=%-4s ref=%u\r\n",
                              (unsigned long)pstSlot->handle,
                              RtpTypeTables[RTP_HANDLE_TYPE(pstSlot->handle)].pszName,
                              RtpDirName(RTP_HANDLE_DIR(pstSlot->handle)), pstSlot->uiRefCount);
  }
  (void)XPAL_MutexUnLock(&g_stRtpGlobalMutex);
  /* The total counts slots in use, not the table size. */
  return uiLen + RtpUtilStringCat(pszBuf, uiSize, "Total=%u\r\n", uiUsed);
}
