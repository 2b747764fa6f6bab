/* The handle table: 512 entries whose generation count makes a handle of a released
 * entry invalid once the entry is taken again. Each entry also carries the lock of the
 * record it holds: the lock outlives every record, so a record can be freed while its
 * lock is held, and a caller waiting for it then finds the handle stale. */
#include <pthread.h>

#include "http_client.h"
#include "xpal_mutex.h"
#include "xpal_thread.h"

#define HTTPINST_ENTRIES 512u
#define HTTPINST_HANDLE_MAX 0x1FFFFFFu
#define HTTPINST_KIND_MAX 3u
#define HTTPINST_KIND_RELEASED 4u
#define HTTPINST_GENERATION 0xFFFFu

typedef struct {
  void *pOwner;
  uint32_t uiGeneration;
  int32_t iHasThread; /* the thread id below is -1 without one */
  pthread_t stThread;
  uint32_t uiKind;
  int32_t iLockReady;
  XpalMutex stLock; /* recursive: events run under it and call back into the client */
} HttpInstEntry;

static HttpInstEntry s_astEntries[HTTPINST_ENTRIES];
static XpalMutex s_stTableMutex = XPAL_MUTEX_INITIALIZER;

static HttpInstEntry *EntryOf(uint32_t uiHandle)
{
  if (uiHandle > HTTPINST_HANDLE_MAX) {
    return NULL;
  }
  return &s_astEntries[uiHandle >> 16];
}

uint32_t HTTPINST_CreateHandle(void *pRecord, uint32_t uiKind)
{
  if (pRecord == NULL || uiKind > HTTPINST_KIND_MAX) {
    return HTTP_CLIENT_HANDLE_INVALID;
  }
  uint32_t uiHandle = HTTP_CLIENT_HANDLE_INVALID;
  (void)XPAL_MutexLock(&s_stTableMutex);
  for (uint32_t i = 0; i < HTTPINST_ENTRIES; i++) {
    HttpInstEntry *pstEntry = &s_astEntries[i];
    if (pstEntry->pOwner == NULL) {
      if (!pstEntry->iLockReady && XPAL_MutexInitRecursive(&pstEntry->stLock) != 0) {
        break;
      }
      pstEntry->iLockReady = 1;
      pstEntry->pOwner = pRecord;
      pstEntry->uiKind = uiKind;
      pstEntry->iHasThread = 0;
      pstEntry->uiGeneration++;
      uiHandle = (i << 16) | (pstEntry->uiGeneration & HTTPINST_GENERATION);
      break;
    }
  }
  (void)XPAL_MutexUnLock(&s_stTableMutex);
  return uiHandle;
}

void HTTPINST_DestroyHandle(uint32_t uiHandle)
{
  HttpInstEntry *pstEntry = EntryOf(uiHandle);
  if (pstEntry == NULL) {
    return;
  }
  (void)XPAL_MutexLock(&s_stTableMutex);
  pstEntry->pOwner = NULL;
  pstEntry->iHasThread = 0;
  pstEntry->uiKind = HTTPINST_KIND_RELEASED;
  (void)XPAL_MutexUnLock(&s_stTableMutex);
}

int32_t HTTPINST_CheckHandle(uint32_t uiHandle)
{
  HttpInstEntry *pstEntry = EntryOf(uiHandle);
  if (pstEntry == NULL) {
    return 0;
  }
  (void)XPAL_MutexLock(&s_stTableMutex);
  const int32_t iValid =
      pstEntry->pOwner != NULL &&
      (pstEntry->uiGeneration & HTTPINST_GENERATION) == (uiHandle & HTTPINST_GENERATION);
  (void)XPAL_MutexUnLock(&s_stTableMutex);
  return iValid;
}

void *HTTPINST_GetArg(uint32_t uiHandle)
{
  HttpInstEntry *pstEntry = EntryOf(uiHandle);
  if (pstEntry == NULL) {
    return NULL;
  }
  (void)XPAL_MutexLock(&s_stTableMutex);
  void *pOwner = pstEntry->pOwner;
  (void)XPAL_MutexUnLock(&s_stTableMutex);
  return pOwner;
}

uint32_t HTTPINST_ThreadStart(uint32_t uiHandle, void *(*pfnThread)(void *))
{
  HttpInstEntry *pstEntry = EntryOf(uiHandle);
  if (pstEntry == NULL || pfnThread == NULL) {
    return HTTP_ERR_BAD_ARG;
  }
  (void)XPAL_MutexLock(&s_stTableMutex);
  uint32_t uiRet = HTTP_OK;
  if (XPAL_PthreadCreate(&pstEntry->stThread, NULL, pfnThread, pstEntry->pOwner) != 0) {
    uiRet = HTTP_ERR_THREAD;
  } else {
    pstEntry->iHasThread = 1;
  }
  (void)XPAL_MutexUnLock(&s_stTableMutex);
  return uiRet;
}

void HTTPINST_WaitThreadStop(uint32_t uiHandle)
{
  HttpInstEntry *pstEntry = EntryOf(uiHandle);
  if (pstEntry == NULL) {
    return;
  }
  (void)XPAL_MutexLock(&s_stTableMutex);
  if (pstEntry->iHasThread) {
    (void)XPAL_PthreadJoin(pstEntry->stThread, NULL);
    pstEntry->iHasThread = 0;
  }
  (void)XPAL_MutexUnLock(&s_stTableMutex);
}

int32_t HTTPINST_Lock(uint32_t uiHandle)
{
  HttpInstEntry *pstEntry = EntryOf(uiHandle);
  if (pstEntry == NULL) {
    return 0;
  }
  (void)XPAL_MutexLock(&s_stTableMutex);
  const int32_t iReady = pstEntry->iLockReady;
  (void)XPAL_MutexUnLock(&s_stTableMutex);
  /* Taken outside the table lock: the holder may release its handle meanwhile. */
  return iReady && XPAL_MutexLock(&pstEntry->stLock) == 0;
}

void HTTPINST_Unlock(uint32_t uiHandle)
{
  HttpInstEntry *pstEntry = EntryOf(uiHandle);
  if (pstEntry != NULL) {
    (void)XPAL_MutexUnLock(&pstEntry->stLock);
  }
}

XpalMutex *HTTPINST_LockOf(uint32_t uiHandle)
{
  HttpInstEntry *pstEntry = EntryOf(uiHandle);
  return pstEntry == NULL ? NULL : &pstEntry->stLock;
}
