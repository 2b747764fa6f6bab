/* The 255-slot instance table: creation, references and the slot check every
 * per-instance call makes. Lock order: instance mutex before the global mutex. */
#include "checked_string.h"
#include "rtp_ctx.h"
#include "rtp_util_internal.h"

/* Hands out table slots and guards the access to them. A handle carries its slot index, type,
   direction and 16 random bits, so a lookup indexes the table directly and then compares the whole
   handle, which normally rejects an old handle to a reused slot. Work on an instance runs between
   RtpCtxAcquire and RtpCtxRelease with the instance mutex held. The slot's mutex pointer is
   written under the global mutex. */
RtpContextSlot g_astRtpCtx[RTP_MAX_INSTANCES];
XpalMutex g_stRtpGlobalMutex = XPAL_MUTEX_INITIALIZER;

static void rtpCtxClearSlot(RtpContextSlot *pstSlot)
{
  (void)memset_s(pstSlot, sizeof(*pstSlot), 0, sizeof(*pstSlot));
}

/* Drops the global mutex before returning, so the caller can lock the instance mutex without
   reversing the lock order. */
static XpalMutex *rtpCtxSlotMutex(const RtpContextSlot *pstSlot)
{
  (void)XPAL_MutexLock(&g_stRtpGlobalMutex);
  XpalMutex *pstMutex = pstSlot->pstMutex;
  (void)XPAL_MutexUnLock(&g_stRtpGlobalMutex);
  return pstMutex;
}

RtpContextSlot *RtpCtxAcquire(RtpInstanceHandle handle)
{
  if (handle == 0 || RTP_HANDLE_SLOT(handle) >= RTP_MAX_INSTANCES) {
    return NULL;
  }
  RtpContextSlot *pstSlot = &g_astRtpCtx[RTP_HANDLE_SLOT(handle)];
  XpalMutex *pstMutex = rtpCtxSlotMutex(pstSlot);
  if (pstMutex == NULL || XPAL_MutexLock(pstMutex) != 0) {
    return NULL;
  }
  /* Between reading the pointer and getting the lock, the slot may have been cleared, reused or
     given another mutex by RtpComSetSync. Both fields are therefore compared again under the lock. */
  if (pstSlot->handle != handle || pstSlot->pstMutex != pstMutex) {
    (void)XPAL_MutexUnLock(pstMutex);
    return NULL;
  }
  return pstSlot;
}

/* Reads the mutex from the slot, so it cannot be used once the slot is cleared or its mutex
   replaced. */
void RtpCtxRelease(RtpContextSlot *pstSlot)
{
  (void)XPAL_MutexUnLock(pstSlot->pstMutex);
}

static uint32_t rtpCtxTakeSlot(uint64_t ullUser, XpalMutex *pstMutex, uint32_t uiType,
                               uint32_t uiDir, RtpInstanceHandle *pHandle)
{
  (void)XPAL_MutexLock(&g_stRtpGlobalMutex);
  uint32_t uiSlot = 0;
  while (uiSlot < RTP_MAX_INSTANCES && g_astRtpCtx[uiSlot].handle != 0) {
    uiSlot++;
  }
  uint32_t uiRandom = 0;
  if (uiSlot == RTP_MAX_INSTANCES || RtpUtilDrawRandom(&uiRandom) != 0) {
    (void)XPAL_MutexUnLock(&g_stRtpGlobalMutex);
    return 1; /* a table without a free slot, or no random bits to make the handle */
  }
  RtpContextSlot *pstSlot = &g_astRtpCtx[uiSlot];
  pstSlot->ullUser = ullUser;
  pstSlot->pstMutex = pstMutex;
  pstSlot->uiRefCount = 1;
  /* Slot 5, type 2, direction 1 and random bits 0xABCD give 0xABCD1205. */
  pstSlot->handle = uiSlot | uiType << 8 | uiDir << 12 | (uint64_t)(uiRandom & 0xFFFFu) << 16;
  const RtpTypeInfo *pstType = &RtpTypeTables[uiType];
  /* The slot is filled in first because the init function receives it. Init runs with the global
     mutex held, and a failure clears the slot, which makes it free again. */
  if (pstType->pfnInit != NULL && pstType->pfnInit(pstSlot, uiDir) != 0) {
    rtpCtxClearSlot(pstSlot);
    (void)XPAL_MutexUnLock(&g_stRtpGlobalMutex);
    return 1;
  }
  *pHandle = pstSlot->handle;
  (void)XPAL_MutexUnLock(&g_stRtpGlobalMutex);
  return 0;
}

uint32_t RtpCreateInstance(uint64_t ullUser, XpalMutex *pstMutex, uint32_t uiType, uint32_t uiDir,
                           RtpInstanceHandle *pHandle)
{
  /* The type check also keeps the later RtpTypeTables lookups in range. */
  if (uiType < RTP_TYPE_RTP || uiType > RTP_TYPE_TRANSPORT || uiDir > RTP_DIR_SENDRECV ||
      pstMutex == NULL || pHandle == NULL) {
    RTP_TRACE(RTP_TYPE_COMMON, RTP_DBG_ERROR, "Invaild params");
    return 1;
  }
  RTP_TRACE(uiType, RTP_DBG_FUNCTION, "%x %s %s", (unsigned)ullUser, RtpTypeTables[uiType].pszName,
            RtpDirName(uiDir));
  /* Taken before rtpCtxTakeSlot locks the global mutex, as the lock order demands. */
  if (XPAL_MutexLock(pstMutex) != 0) {
    return 1;
  }
  uint32_t uiResult = rtpCtxTakeSlot(ullUser, pstMutex, uiType, uiDir, pHandle);
  (void)XPAL_MutexUnLock(pstMutex);
  if (uiResult != 0) {
    RTP_TRACE(uiType, RTP_DBG_ERROR, "no instance slot");
  }
  return uiResult;
}

/* Drops one reference; the last one ends the instance. The instance mutex is held. The
 * de-init runs outside the global mutex, since it detaches from other instances through
 * their slot checks; the held instance mutex keeps every other caller out of the slot. */
static void rtpCtxReleaseRef(RtpContextSlot *pstSlot)
{
  const uint32_t uiType = RTP_HANDLE_TYPE(pstSlot->handle);
  RTP_TRACE(uiType, RTP_DBG_INFO, "%s %s ", RtpTypeTables[uiType].pszName,
            RtpDirName(RTP_HANDLE_DIR(pstSlot->handle)));
  (void)XPAL_MutexLock(&g_stRtpGlobalMutex);
  /* The last reference is not counted down; it disappears when the slot is cleared. The handle
     therefore stays in the slot while the de-init function runs. */
  const uint32_t uiLast = pstSlot->uiRefCount <= 1;
  if (uiLast == 0) {
    pstSlot->uiRefCount--;
  }
  (void)XPAL_MutexUnLock(&g_stRtpGlobalMutex);
  if (uiLast == 0) {
    return;
  }
  if (RtpTypeTables[uiType].pfnDeInit != NULL) {
    RtpTypeTables[uiType].pfnDeInit(pstSlot);
  }
  (void)XPAL_MutexLock(&g_stRtpGlobalMutex);
  rtpCtxClearSlot(pstSlot);
  (void)XPAL_MutexUnLock(&g_stRtpGlobalMutex);
}

/* Clears the caller's handle even when other references remain; those holders can go on using the
   same handle value. */
void RtpDestoryInstance(RtpInstanceHandle *pHandle)
{
  RtpContextSlot *pstSlot = pHandle == NULL ? NULL : RtpCtxAcquire(*pHandle);
  if (pstSlot == NULL) {
    RTP_TRACE(RTP_TYPE_COMMON, RTP_DBG_ERROR, "Invaild context");
    return;
  }
  /* Saved now because dropping the last reference clears the slot, and the mutex must still be
     unlocked afterwards. */
  XpalMutex *pstMutex = pstSlot->pstMutex;
  rtpCtxReleaseRef(pstSlot);
  *pHandle = 0;
  (void)XPAL_MutexUnLock(pstMutex);
}

/* Returns the same handle value with one more reference, so each successful copy needs its own
   RtpDestoryInstance. An invalid handle gives 0. */
RtpInstanceHandle RtpCopyInstance(RtpInstanceHandle handle)
{
  RtpContextSlot *pstSlot = RtpCtxAcquire(handle);
  if (pstSlot == NULL) {
    return 0;
  }
  pstSlot->uiRefCount++;
  RtpCtxRelease(pstSlot);
  return handle;
}

uint32_t RtpComSetSync(RtpInstanceHandle handle, XpalMutex *pstMutex)
{
  RtpContextSlot *pstSlot = pstMutex == NULL ? NULL : RtpCtxAcquire(handle);
  if (pstSlot == NULL) {
    RTP_TRACE(RTP_TYPE_COMMON, RTP_DBG_ERROR, "Invaild handle %lx", (unsigned long)handle);
    return 1;
  }
  /* The old mutex is the one held here, so it is unlocked through this pointer; RtpCtxRelease
     would unlock the new one. Callers waiting on the old mutex then fail the second check in
     RtpCtxAcquire and get null. */
  XpalMutex *pstOld = pstSlot->pstMutex;
  (void)XPAL_MutexLock(&g_stRtpGlobalMutex);
  pstSlot->pstMutex = pstMutex;
  (void)XPAL_MutexUnLock(&g_stRtpGlobalMutex);
  (void)XPAL_MutexUnLock(pstOld);
  return 0;
}
