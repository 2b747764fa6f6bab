/* The bus's one shared-memory segment, emulated on the heap. */
#include <stddef.h>

#include "msg_internal.h"
#include "xpal_mem.h"
#include "xpal_mutex.h"

/* Keeps one segment in a static record and lends its memory to callers, with the key doubling as
   the id. A get claims the record, the first attach allocates the memory, and a counter of
   attachments decides when that memory may go. A delete with attachments outstanding only marks
   the record, and the last detach then frees it. The public calls touch the record only under its
   one lock. */
typedef struct {
  int32_t iInUse;
  int32_t iKey;
  uint32_t uiAttach;
  uint32_t uiSize;
  void *pMem;
  XpalMutex stLock;
  int32_t iDeleted; /* a delete waits for the last detach */
} MsgShareMem;

static MsgShareMem g_stShareMem = {0, -1, 0, 0, NULL, XPAL_MUTEX_INITIALIZER, 0};

static void MSG_ShmReset(void)
{
  g_stShareMem.iInUse = 0;
  g_stShareMem.iKey = -1;
  g_stShareMem.uiAttach = 0;
  g_stShareMem.uiSize = 0;
  g_stShareMem.pMem = NULL;
  g_stShareMem.iDeleted = 0;
}

/* The caller must hold stLock. The reset after the free drops the stale pointer and lets a new key
   claim the record. */
static void MSG_ShmFree(void)
{
  (void)XPAL_MemTypeFreeD(g_stShareMem.pMem, XPAL_MEM_TYPE_DYN, __LINE__, __FILE__);
  MSG_ShmReset();
}

int32_t keb_MSG_ShmInit(void)
{
  /* The lock is static and stays valid; only the record is reset. */
  (void)XPAL_MutexLock(&g_stShareMem.stLock);
  if (g_stShareMem.uiAttach == 0) {
    MSG_ShmReset();
  }
  (void)XPAL_MutexUnLock(&g_stShareMem.stLock);
  return 0;
}

int32_t keb_MSG_ShmGet(int32_t iKey, uint32_t uiSize, int32_t iFlags)
{
  (void)iFlags;
  if (iKey == -1) {
    return -1;
  }
  int32_t iRet = -1;
  (void)XPAL_MutexLock(&g_stShareMem.stLock);
  if (g_stShareMem.iInUse != 0 && g_stShareMem.iDeleted == 0) {
    /* An existing segment is matched by key alone and the requested size is not compared. Another
       key fails because the record is taken. */
    iRet = (g_stShareMem.iKey == iKey) ? iKey : -1;
  } else if (g_stShareMem.iInUse == 0 && uiSize != 0) {
    g_stShareMem.iInUse = 1;
    g_stShareMem.iKey = iKey;
    g_stShareMem.uiSize = uiSize;
    g_stShareMem.uiAttach = 0;
    g_stShareMem.pMem = NULL;
    iRet = iKey;
  }
  (void)XPAL_MutexUnLock(&g_stShareMem.stLock);
  return iRet;
}

void *keb_MSG_ShmAt(int32_t iId, const void *pAddr, int32_t iFlags)
{
  (void)pAddr;
  (void)iFlags;
  void *pMem = NULL;
  (void)XPAL_MutexLock(&g_stShareMem.stLock);
  if (g_stShareMem.iInUse != 0 && g_stShareMem.iDeleted == 0 && g_stShareMem.iKey == iId) {
    if (g_stShareMem.pMem == NULL) {
      g_stShareMem.pMem =
          XPAL_MemTypeMallocD(g_stShareMem.uiSize, XPAL_MEM_TYPE_DYN, __LINE__, __FILE__);
    }
    pMem = g_stShareMem.pMem;
    if (pMem != NULL) {
      g_stShareMem.uiAttach++;
    }
  }
  (void)XPAL_MutexUnLock(&g_stShareMem.stLock);
  return pMem;
}

int32_t keb_MSG_ShmDt(const void *pAddr)
{
  int32_t iRet = 1;
  (void)XPAL_MutexLock(&g_stShareMem.stLock);
  if (pAddr != NULL && pAddr == g_stShareMem.pMem && g_stShareMem.uiAttach > 0) {
    g_stShareMem.uiAttach--;
    if (g_stShareMem.uiAttach == 0 && g_stShareMem.iDeleted != 0) {
      MSG_ShmFree();
    }
    iRet = 0;
  }
  (void)XPAL_MutexUnLock(&g_stShareMem.stLock);
  return iRet;
}

int32_t keb_MSG_ShmCtl(int32_t iId, int32_t iCmd, void *pBuf)
{
  (void)pBuf;
  if (iCmd == 1 || iCmd == 2) {
    return 1;
  }
  if (iCmd != 0) {
    return 0;
  }
  int32_t iRet = 1;
  (void)XPAL_MutexLock(&g_stShareMem.stLock);
  if (g_stShareMem.iInUse != 0 && g_stShareMem.pMem != NULL && g_stShareMem.iKey == iId) {
    if (g_stShareMem.uiAttach == 0) {
      MSG_ShmFree();
    } else {
      /* From here on gets and attaches fail even with the right key. With two attachments the
         first detach leaves 1 and keeps the memory, and the second reaches 0 and frees it. */
      g_stShareMem.iDeleted = 1;
    }
    iRet = 0;
  }
  (void)XPAL_MutexUnLock(&g_stShareMem.stLock);
  return iRet;
}
