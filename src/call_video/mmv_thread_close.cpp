// Ending an instance's worker threads: the close and the open's keep-alive
// rule run these.
#include "mmv_thread_close.h"

#include <errno.h>
#include <pthread.h>

#include "mmv_log.h"
#include "mmv_threads.h"
#include "xpal_mem.h"
#include "xpal_sem.h"
#include "xpal_thread.h"

namespace mmv {
namespace {

constexpr uint32_t kThreadEndWaitMs = 2000;

// The bounded wait of the close first; a thread still inside a call past it
// is waited for to its post, its last touch of the instance.
int WaitForThreadEnd(XpalSem *pstSem, const char *pszThread)
{
  int iRet = XPAL_SemWaitTimeOut(pstSem, kThreadEndWaitMs);
  if (iRet == 0) {
    return 0;
  }
  MMV_LOGW("DeleteThread", "%s missed %u ms, waiting for its end", pszThread, kThreadEndWaitMs);
  while (XPAL_SemWait(pstSem) != 0 && errno == EINTR) {
  }
  return iRet;
}

void EndPostingThread(pthread_t *phThread, uint32_t *pbExit, XpalSem **ppstSem,
                      const char *pszThread)
{
  if (*phThread == 0) {
    return;
  }
  MmvFlagSet(pbExit, 1);
  int iRet = -1;
  if (*ppstSem != nullptr) {
    iRet = WaitForThreadEnd(*ppstSem, pszThread);
    (void)XPAL_SemDestroy(*ppstSem);
    (void)XPAL_MemTypeFreeD(*ppstSem, XPAL_MEM_TYPE_DYN, __LINE__, __FILE__);
    *ppstSem = nullptr;
  }
  MMV_LOGD("DeleteThread", "%s closed! Ret:%d", pszThread, iRet);
  *phThread = 0;
}

}  // namespace

void DeleteThread(MMV_INSTANCE *pstMmv)
{
  if (pstMmv == nullptr) {
    return;
  }
  EndPostingThread(&pstMmv->hIFrameThread, &pstMmv->bIFrameThreadExit, &pstMmv->hIFrameThreadSem,
                   "hIFrameThread");
  EndPostingThread(&pstMmv->hNetThread, &pstMmv->bNetThreadExit, &pstMmv->hNetThreadSem,
                   "hNetThread");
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

}  // namespace mmv
