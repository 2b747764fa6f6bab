/* Counting semaphores (unnamed or named), refused System V shared memory and
 * memory mappings. */
#ifndef XPAL_SEM_H
#define XPAL_SEM_H

#include "xpal_api.h"

#include <assert.h>
#include <semaphore.h>
#include <stddef.h>
#include <stdint.h>
#include <sys/types.h>
#include <time.h>

/* One XpalSem type stands for both unnamed and named semaphores, with uiKind telling which member
   of the union is live. A semaphore begins with an init or an open call, goes through the shared
   wait and post functions, and ends with the matching destroy or close. Shared memory and mapping
   functions follow and use plain ids, descriptors and addresses instead of XpalSem. */
XPAL_BEGIN_DECLS

#define XPAL_SEM_KIND_UNNAMED 0x03213102u
#define XPAL_SEM_KIND_NAMED 0x20131230u
#define XPAL_SEM_KIND_DESTROYED 0xFFFFFFFFu

/* 40 bytes: the kind, then the semaphore itself (unnamed) or the pointer
 * sem_open returned (named). */
typedef struct {
  /* Read this before touching uSem: a named semaphore holds a pointer where an unnamed one holds
     the sem_t itself. */
  uint32_t uiKind;
  union {
    sem_t stSem;
    sem_t *pstNamed;
    /* Four 64-bit words set the union to at least 32 bytes and give it 8-byte alignment, even
       where sem_t is smaller. */
    uint64_t aullArea[4];
  } uSem;
} XpalSem;
/* The 4-byte kind is followed by 4 bytes of padding, so the union starts at 8 and 8 + 32 = 40. A
   platform whose sem_t exceeds 32 bytes fails to compile here. */
static_assert(sizeof(XpalSem) == 40 && offsetof(XpalSem, uSem) == 8, "XpalSem is 40 bytes");

XPAL_API int XPAL_SemInit(XpalSem *pstSem, int iShared, uint32_t uiValue);
XPAL_API int XPAL_SemInitWin(XpalSem *pstSem, int iShared, uint32_t uiValue);
XPAL_API int XPAL_SemDestroy(XpalSem *pstSem);
/* Returns the wrapper and not the sem_t pointer, so the result fits the same wait and post
   functions as an unnamed semaphore. */
XPAL_API XpalSem *XPAL_SemOpen(const char *pszName, int iFlags, mode_t mode, uint32_t uiValue);
XPAL_API XpalSem *XPAL_SemOpenWin(const char *pszName, int iFlags, mode_t mode, uint32_t uiValue);
XPAL_API int XPAL_SemClose(XpalSem *pstSem);
XPAL_API int XPAL_SemUnLink(const char *pszName);
XPAL_API int XPAL_SemWait(XpalSem *pstSem);
XPAL_API int XPAL_SemTryWait(XpalSem *pstSem);
XPAL_API int XPAL_SemPost(XpalSem *pstSem);
XPAL_API int XPAL_SemPostWin(XpalSem *pstSem);
XPAL_API int XPAL_SemTimedWait(XpalSem *pstSem, const struct timespec *pstDeadline);
/* Takes a span in milliseconds, whereas XPAL_SemTimedWait takes a timespec. */
XPAL_API int XPAL_SemWaitTimeOut(XpalSem *pstSem, uint32_t uiTimeoutMs);

XPAL_API int XPAL_Ftok(const char *pszPath, int iProjId);
XPAL_API int XPAL_ShmGet(int iKey, uint64_t ullSize, int iFlags);
XPAL_API void *XPAL_ShmAt(int iShmId, const void *pAddr, int iFlags);
XPAL_API int XPAL_ShmDt(const void *pAddr);
XPAL_API int XPAL_ShmCtl(int iShmId, int iCmd, void *pBuf);
XPAL_API int XPAL_ShmOpen(const char *pszName, int iFlags, mode_t mode);
XPAL_API int XPAL_ShmUnLink(const char *pszName);

XPAL_API void *XPAL_MMap(void *pAddr, uint64_t ullLen, int iProt, int iFlags, int iFd,
                         int64_t llOffset);
XPAL_API void *XPAL_MMapWin(void *pAddr, uint64_t ullLen, int iProt, int iFlags, int iFd,
                            int64_t llOffset);
XPAL_API int XPAL_MUnMap(void *pAddr, uint64_t ullLen);
XPAL_API int XPAL_MUnMapWin(void *pAddr, uint64_t ullLen);

XPAL_END_DECLS

#endif
