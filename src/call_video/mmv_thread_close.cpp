// Ending an instance's worker threads: the close and the open's keep-alive
// rule run these. A posting thread and its closer share a small record (the
// semaphore and the thread's stop flag) that the last of the two frees; the
// thread also holds its instance, which the owner's release frees only once no
// thread holds it any more.
#include "mmv_thread_close.h"

#include <stddef.h>

#include "mmv_log.h"
#include "mmv_close.h"
#include "mmv_threads.h"
#include "xpal_mem.h"
#include "xpal_sem.h"
#include "xpal_thread.h"

namespace mmv {
namespace {

constexpr uint32_t kThreadEndWaitMs = 2000;
// Set in uiThreadHolds once the owner let the instance go.
constexpr uint32_t kOwnerGone = 0x80000000u;

struct PostingThread {
  XpalSem stSem;  // first: the instance's semaphore pointer names the record
  MMV_INSTANCE *pstMmv;
  MmvThreadLoop pfnLoop;
  uint32_t bExit;
  uint32_t uiRefs;  // the thread and its closer
};
static_assert(offsetof(PostingThread, stSem) == 0, "the semaphore names the record");

PostingThread *RecordOf(XpalSem *pstSem)
{
  return reinterpret_cast<PostingThread *>(pstSem);
}

void DropRecord(PostingThread *pstRec)
{
  if (__atomic_sub_fetch(&pstRec->uiRefs, 1, __ATOMIC_ACQ_REL) == 0) {
    (void)XPAL_SemDestroy(&pstRec->stSem);
    (void)XPAL_MemTypeFreeD(pstRec, XPAL_MEM_TYPE_DYN, __LINE__, __FILE__);
  }
}

void FreeInstance(MMV_INSTANCE *pstMmv)
{
  if (pstMmv->pstRetiredSocket != nullptr) {
    ReleaseSocketRecord(pstMmv, pstMmv->pstRetiredSocket);
    pstMmv->pstRetiredSocket = nullptr;
  }
  (void)XPAL_MemTypeFreeD(pstMmv, XPAL_MEM_TYPE_DYN, __LINE__, __FILE__);
}

void *PostingThreadMain(void *pArg)
{
  auto *pstRec = static_cast<PostingThread *>(pArg);
  (void)XPAL_PthreadDetach(static_cast<pthread_t>(XPAL_PthreadSelf()));
  MMV_INSTANCE *pstMmv = pstRec->pstMmv;
  pstRec->pfnLoop(pstMmv, &pstRec->bExit);
  (void)XPAL_SemPost(&pstRec->stSem);
  // The last touch of the instance: a late thread may be its last holder.
  if (__atomic_sub_fetch(&pstMmv->uiThreadHolds, 1, __ATOMIC_ACQ_REL) == kOwnerGone) {
    FreeInstance(pstMmv);
  }
  DropRecord(pstRec);
  return nullptr;
}

// bWait: the close's bounded wait; without it the thread is only told to stop.
void EndPostingThread(pthread_t *phThread, uint32_t *pbExit, XpalSem **ppstSem,
                      const char *pszThread, bool bWait)
{
  if (*phThread == 0) {
    return;
  }
  MmvFlagSet(pbExit, 1);
  int iRet = -1;
  if (*ppstSem != nullptr) {
    PostingThread *pstRec = RecordOf(*ppstSem);
    MmvFlagSet(&pstRec->bExit, 1);
    if (bWait) {
      iRet = XPAL_SemWaitTimeOut(&pstRec->stSem, kThreadEndWaitMs);
    }
    *ppstSem = nullptr;
    DropRecord(pstRec);
  }
  MMV_LOGD("DeleteThread", "%s closed! Ret:%d", pszThread, iRet);
  *phThread = 0;
}

void EndPostingThreads(MMV_INSTANCE *pstMmv, bool bWait)
{
  EndPostingThread(&pstMmv->hIFrameThread, &pstMmv->bIFrameThreadExit, &pstMmv->hIFrameThreadSem,
                   "hIFrameThread", bWait);
  EndPostingThread(&pstMmv->hNetThread, &pstMmv->bNetThreadExit, &pstMmv->hNetThreadSem,
                   "hNetThread", bWait);
}

}  // namespace

bool StartPostingThread(MMV_INSTANCE *pstMmv, pthread_t *phThread, XpalSem **ppstSem,
                        MmvThreadLoop pfnLoop)
{
  auto *pstRec = static_cast<PostingThread *>(
      XPAL_MemTypeMallocS(sizeof(PostingThread), 0, XPAL_MEM_TYPE_DYN, __LINE__, __FILE__));
  if (pstRec == nullptr) {
    return false;
  }
  if (XPAL_SemInit(&pstRec->stSem, 0, 0) != 0) {
    (void)XPAL_MemTypeFreeD(pstRec, XPAL_MEM_TYPE_DYN, __LINE__, __FILE__);
    return false;
  }
  pstRec->pstMmv = pstMmv;
  pstRec->pfnLoop = pfnLoop;
  pstRec->bExit = 0;
  pstRec->uiRefs = 2;
  *ppstSem = &pstRec->stSem;
  __atomic_add_fetch(&pstMmv->uiThreadHolds, 1, __ATOMIC_ACQ_REL);
  // The handle is written before the thread runs: the thread may read it.
  if (XPAL_PthreadCreate(phThread, nullptr, PostingThreadMain, pstRec) != 0) {
    *phThread = 0;
    __atomic_sub_fetch(&pstMmv->uiThreadHolds, 1, __ATOMIC_ACQ_REL);
    (void)XPAL_SemDestroy(&pstRec->stSem);
    (void)XPAL_MemTypeFreeD(pstRec, XPAL_MEM_TYPE_DYN, __LINE__, __FILE__);
    *ppstSem = nullptr;
    return false;
  }
  return true;
}

void DeleteThread(MMV_INSTANCE *pstMmv)
{
  if (pstMmv == nullptr) {
    return;
  }
  EndPostingThreads(pstMmv, true);
}

void mmvStopRTPKeepAliveThread(MMV_INSTANCE *pstMmv)
{
  if (pstMmv == nullptr) {
    return;
  }
  MmvFlagSet(&pstMmv->bKeepAliveExit, 1);
  if (pstMmv->hKeepAliveThread == 0) {
    return;
  }
  MMV_LOGI("mmvStopRTPKeepAliveThread", "bexit(%d) thread handle(%p)",
           (int)MmvFlagGet(&pstMmv->bKeepAliveExit), (void *)pstMmv->hKeepAliveThread);
  (void)XPAL_PthreadJoin(pstMmv->hKeepAliveThread, nullptr);
  pstMmv->hKeepAliveThread = 0;
}

void ReleaseInstance(MMV_INSTANCE *pstMmv)
{
  if (pstMmv == nullptr) {
    return;
  }
  // A channel that was never closed may still run its threads.
  mmvStopRTPKeepAliveThread(pstMmv);
  if (pstMmv->hCaptureThread != 0) {
    MmvFlagSet(&pstMmv->bCaptureThreadExit, 1);
    (void)XPAL_PthreadJoin(pstMmv->hCaptureThread, nullptr);
    pstMmv->hCaptureThread = 0;
  }
  EndPostingThreads(pstMmv, false);
  if (__atomic_fetch_or(&pstMmv->uiThreadHolds, kOwnerGone, __ATOMIC_ACQ_REL) == 0) {
    FreeInstance(pstMmv);
  }
}

}  // namespace mmv
