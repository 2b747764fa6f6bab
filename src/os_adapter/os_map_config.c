/* System V shared memory is refused on this platform; mappings pass through. */
#include "xpal_sem.h"

#include <stddef.h>
#include <sys/mman.h>

/* Answers the shared memory calls with a fixed -1 or NULL without looking at their arguments, and
   forwards mappings to mmap and munmap. */
int XPAL_Ftok(const char *pszPath, int iProjId)
{
  (void)pszPath;
  (void)iProjId;
  return -1;
}

int XPAL_ShmGet(int iKey, uint64_t ullSize, int iFlags)
{
  (void)iKey;
  (void)ullSize;
  (void)iFlags;
  return -1;
}

void *XPAL_ShmAt(int iShmId, const void *pAddr, int iFlags)
{
  (void)iShmId;
  (void)pAddr;
  (void)iFlags;
  /* Callers must test for NULL here, although the system's own shmat reports failure as (void
     *)-1. */
  return NULL;
}

int XPAL_ShmDt(const void *pAddr)
{
  (void)pAddr;
  return -1;
}

int XPAL_ShmCtl(int iShmId, int iCmd, void *pBuf)
{
  (void)iShmId;
  (void)iCmd;
  (void)pBuf;
  return -1;
}

int XPAL_ShmOpen(const char *pszName, int iFlags, mode_t mode)
{
  (void)pszName;
  (void)iFlags;
  (void)mode;
  return -1;
}

int XPAL_ShmUnLink(const char *pszName)
{
  (void)pszName;
  return -1;
}

void *XPAL_MMap(void *pAddr, uint64_t ullLen, int iProt, int iFlags, int iFd, int64_t llOffset)
{
  /* Failure comes back as MAP_FAILED, not NULL, so a null check does not detect it. */
  return mmap(pAddr, (size_t)ullLen, iProt, iFlags, iFd, (off_t)llOffset);
}

void *XPAL_MMapWin(void *pAddr, uint64_t ullLen, int iProt, int iFlags, int iFd, int64_t llOffset)
{
  return XPAL_MMap(pAddr, ullLen, iProt, iFlags, iFd, llOffset);
}

int XPAL_MUnMap(void *pAddr, uint64_t ullLen)
{
  /* The length should be the one that was mapped; a shorter one leaves the remaining pages in
     place. */
  return pAddr == NULL ? -1 : munmap(pAddr, (size_t)ullLen);
}

int XPAL_MUnMapWin(void *pAddr, uint64_t ullLen)
{
  return XPAL_MUnMap(pAddr, ullLen);
}
