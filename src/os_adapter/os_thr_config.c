/* Thread start, identity, names, priorities and attributes. */
#include "xpal_thread.h"

#include "xpal_mem.h"

#include "checked_string.h"

#include <stdio.h>
#include <sys/prctl.h>
#include <sys/resource.h>

/* Entry and argument of a thread being started; the new thread frees it. */
typedef struct {
  XpalThreadStart pfnEntry;
  void *pArg;
} ThreadStartBlock;

/* Runs first on the new thread and then calls the real entry, whose return value becomes the
   thread's exit value. */
static void *XPAL_Pthread_FuncAddSignal(void *pBlock)
{
  if (pBlock == NULL) {
    return (void *)(intptr_t)-1;
  }
  /* The block is copied to the stack before it is freed, and freed before the entry runs, so a
     thread that leaves through pthread_exit does not leak it. */
  ThreadStartBlock stStart = *(ThreadStartBlock *)pBlock;
  (void)XPAL_MemTypeFreeD(pBlock, XPAL_MEM_TYPE_DYN, __LINE__, __FILE__);
  return stStart.pfnEntry(stStart.pArg);
}

/* Returns -1 for a null argument or failed allocation, otherwise pthread_create's result, which is
   a positive error number on failure. pstAttr may be null for default attributes. */
int XPAL_PthreadCreate(pthread_t *pThread, const pthread_attr_t *pstAttr, XpalThreadStart pfnEntry,
                       void *pArg)
{
  if (pThread == NULL || pfnEntry == NULL) {
    return -1;
  }
  /* The start data lives on the heap because this function may return before the new thread has
     read it. */
  ThreadStartBlock *pstStart = (ThreadStartBlock *)XPAL_MemTypeMallocD(
      sizeof(ThreadStartBlock), XPAL_MEM_TYPE_DYN, __LINE__, __FILE__);
  if (pstStart == NULL) {
    return -1;
  }
  pstStart->pfnEntry = pfnEntry;
  pstStart->pArg = pArg;
  int iRet = pthread_create(pThread, pstAttr, XPAL_Pthread_FuncAddSignal, pstStart);
  /* On failure no thread exists to free the block, so it is freed here. After success it belongs
     to the new thread and must not be touched. */
  if (iRet != 0) {
    (void)XPAL_MemTypeFreeD(pstStart, XPAL_MEM_TYPE_DYN, __LINE__, __FILE__);
  }
  return iRet;
}

int XPAL_PthreadCreateID(pthread_t *pThread, uint64_t ullUnused, const pthread_attr_t *pstAttr,
                         XpalThreadStart pfnEntry, void *pArg)
{
  (void)ullUnused;
  return XPAL_PthreadCreate(pThread, pstAttr, pfnEntry, pArg);
}

uint64_t XPAL_PthreadSelf(void)
{
  return (uint64_t)pthread_self();
}

uint64_t keb_PthreadSelf(void)
{
  return (uint64_t)pthread_self();
}

/* Returns the calling thread's id and also stores it when pullThread is given. A result of 0 means
   the copy failed. */
uint64_t KEB_GetPthreadSelf(uint64_t *pullThread)
{
  uint64_t ullSelf = (uint64_t)pthread_self();
  if (pullThread != NULL &&
      memcpy_s(pullThread, sizeof(*pullThread), &ullSelf, sizeof(ullSelf)) != 0) {
    return 0;
  }
  return ullSelf;
}

int XPAL_PthreadJoin(pthread_t thread, void **ppExit)
{
  return pthread_join(thread, ppExit);
}

int XPAL_PthreadDetach(pthread_t thread)
{
  return pthread_detach(thread);
}

/* Names the calling thread, not one chosen by the caller. Linux keeps 15 bytes plus the
   terminator, so a 20-character name loses its last five. */
int XPAL_PthreadSetName(const char *pszName)
{
  return prctl(PR_SET_NAME, (unsigned long)(uintptr_t)pszName, 0UL, 0UL, 0UL);
}

/* Cancellation is not offered; a caller that asks for the old value learns
 * so on standard output. */
static int CancelNotOffered(const int *piOld, int iLine)
{
  /* The old value is not written, so the caller's variable keeps what it held. */
  if (piOld != NULL) {
    (void)printf("[%s][%d]Waiting for solution...\n", "os_thr_config", iLine);
  }
  return -1;
}

int XPAL_PthreadSetCancelState(int iState, int *piOldState)
{
  (void)iState;
  /* __LINE__ is expanded here, not in the helper, so the message shows which of the two wrappers
     was called. */
  return CancelNotOffered(piOldState, __LINE__);
}

int XPAL_PthreadSetCancelType(int iType, int *piOldType)
{
  (void)iType;
  return CancelNotOffered(piOldType, __LINE__);
}

/* -1 is also a valid nice value, so a caller that must detect failure sets errno to 0 first and
   checks it afterwards. */
int XPAL_GetPriority(int iWhich, int iWho)
{
  return getpriority(iWhich, (id_t)iWho);
}

int KEB_GetPriority(int iWhich, int iWho)
{
  return XPAL_GetPriority(iWhich, iWho);
}

/* A lower nice value means more processor time, and lowering it normally needs privilege. */
int XPAL_SetPriority(int iWhich, int iWho, int iNice)
{
  return setpriority(iWhich, (id_t)iWho, iNice);
}

int KEB_SetPriority(int iWhich, int iWho, int iNice)
{
  return XPAL_SetPriority(iWhich, iWho, iNice);
}

/* An attribute object must pass through here before any other attribute call uses it. As in the
   wrappers below, -1 marks a null pointer, while the library's own failures are positive error
   numbers. */
int XPAL_PthreadAttrInit(pthread_attr_t *pstAttr)
{
  return pstAttr == NULL ? -1 : pthread_attr_init(pstAttr);
}

int XPAL_PthreadAttrDestroy(pthread_attr_t *pstAttr)
{
  return pstAttr == NULL ? -1 : pthread_attr_destroy(pstAttr);
}

int XPAL_PthreadAttrSetdetachstate(pthread_attr_t *pstAttr, int iState)
{
  return pstAttr == NULL ? -1 : pthread_attr_setdetachstate(pstAttr, iState);
}

int XPAL_PthreadAttrSetSchedpolicy(pthread_attr_t *pstAttr, int iPolicy)
{
  return pstAttr == NULL ? -1 : pthread_attr_setschedpolicy(pstAttr, iPolicy);
}

/* Set the policy first: glibc checks the priority against the policy already in the attributes.
   Priority 10 is refused while that is still SCHED_OTHER, whose range is 0 to 0, but accepted
   under SCHED_FIFO. */
int XPAL_PthreadAttrSetSchedparam(pthread_attr_t *pstAttr, const struct sched_param *pstParam)
{
  return pstAttr == NULL ? -1 : pthread_attr_setschedparam(pstAttr, pstParam);
}

/* Linux supports PTHREAD_SCOPE_SYSTEM and answers ENOTSUP for PTHREAD_SCOPE_PROCESS. */
int XPAL_PthreadAttrSetscope(pthread_attr_t *pstAttr, int iScope)
{
  return pstAttr == NULL ? -1 : pthread_attr_setscope(pstAttr, iScope);
}

/* A size below PTHREAD_STACK_MIN is refused with EINVAL. */
int XPAL_PthreadAttrSetStacksize(pthread_attr_t *pstAttr, uint64_t ullSize)
{
  return pstAttr == NULL ? -1 : pthread_attr_setstacksize(pstAttr, (size_t)ullSize);
}

int XPAL_PthreadAttrGetSchedpolicy(const pthread_attr_t *pstAttr, int *piPolicy)
{
  if (pstAttr == NULL || piPolicy == NULL) {
    return -1;
  }
  return pthread_attr_getschedpolicy(pstAttr, piPolicy);
}

int XPAL_PthreadAttrGetSchedparam(const pthread_attr_t *pstAttr, struct sched_param *pstParam)
{
  if (pstAttr == NULL || pstParam == NULL) {
    return -1;
  }
  return pthread_attr_getschedparam(pstAttr, pstParam);
}

int XPAL_PthreadAttrGetscope(const pthread_attr_t *pstAttr, int *piScope)
{
  if (pstAttr == NULL || piScope == NULL) {
    return -1;
  }
  return pthread_attr_getscope(pstAttr, piScope);
}

int XPAL_PthreadAttrGetStacksize(const pthread_attr_t *pstAttr, uint64_t *pullSize)
{
  if (pstAttr == NULL || pullSize == NULL) {
    return -1;
  }
  /* The library writes a size_t, which can be narrower than the caller's 64-bit variable, so it
     goes through a local. Starting from 0 gives the caller a defined value even on failure. */
  size_t ulSize = 0;
  int iRet = pthread_attr_getstacksize(pstAttr, &ulSize);
  *pullSize = ulSize;
  return iRet;
}

int XPAL_PthreadAttrGetInheritsched(const pthread_attr_t *pstAttr, int *piInherit)
{
  return (pstAttr != NULL && piInherit != NULL) ? 0 : -1;
}

int XPAL_PthreadAttrSetInheritsched(pthread_attr_t *pstAttr, int iInherit)
{
  (void)iInherit;
  return pstAttr != NULL ? 0 : -1;
}

int XPAL_PthreadAttrGetStackAddr(const pthread_attr_t *pstAttr, void **ppAddr)
{
  (void)pstAttr;
  (void)ppAddr;
  return -1;
}

int XPAL_PthreadAttrSetStackAddr(pthread_attr_t *pstAttr, void *pAddr)
{
  (void)pstAttr;
  (void)pAddr;
  return -1;
}

/* On Linux SCHED_FIFO and SCHED_RR give 99 here and 1 as the minimum, while SCHED_OTHER gives 0
   for both. An unknown policy gives -1. */
int XPAL_SchedGetPriorityMax(int iPolicy)
{
  return sched_get_priority_max(iPolicy);
}

int XPAL_SchedGetPriorityMin(int iPolicy)
{
  return sched_get_priority_min(iPolicy);
}
