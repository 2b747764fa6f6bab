// The thread pool of the slice contexts: job records move free -> run -> done -> free
// through three bounded lists, each guarded by its own mutex and two conditions.
#include <sched.h>
#include <stdlib.h>

#include "xj264e_context.h"
#include "xj264e_pool.h"

namespace {

// The size is narrowed to 32 bits, so callers must ask for less than 4 GB.
void *Alloc(MemPool *mm, size_t n)
{
  return XJ264E_MmMalloc(mm, static_cast<uint32_t>(n), XJ264E_ALIGN);
}

// Caller holds the list's mutex.
void *RemoveAt(xj264_sync_frame_list_t *l, int32_t i)
{
  void *p = l->ppEntries[i];
  // The last pass reads slot iCount, one past the entries in use; it exists even in a full list
  // because init allocates iCapacity + 1 slots. Shifting down keeps the remaining entries in
  // order.
  for (int32_t k = i; k < l->iCount; k++) {
    l->ppEntries[k] = l->ppEntries[k + 1];
  }
  l->iCount--;
  pthread_cond_signal(&l->stNotFull);
  return p;
}

// Returns the lowest matching index, or -1. The caller holds the mutex, and the entries must be
// job records.
int32_t FindArg(const xj264_sync_frame_list_t *l, const void *pArg)
{
  for (int32_t i = 0; i < l->iCount; i++) {
    if (static_cast<const xj264_threadpool_job_t *>(l->ppEntries[i])->pArg == pArg) {
      return i;
    }
  }
  return -1;
}

// The three lists; on failure the ones already made are destroyed again.
bool InitLists(SlicePool *pool, XJ264ENCODER *ctx, int32_t n)
{
  if (xj264_sync_frame_list_init(&pool->stFree, n, ctx) != 0) {
    return false;
  }
  if (xj264_sync_frame_list_init(&pool->stRun, n, ctx) != 0) {
    xj264_sync_frame_list_delete(&pool->stFree);
    return false;
  }
  if (xj264_sync_frame_list_init(&pool->stDone, n, ctx) != 0) {
    xj264_sync_frame_list_delete(&pool->stRun);
    xj264_sync_frame_list_delete(&pool->stFree);
    return false;
  }
  return true;
}

// iStarted is one past the last thread created. Joins start at 1 because slot 0 never gets a
// thread: with iStarted 3, threads 1 and 2 are joined.
void StopAndJoin(SlicePool *pool, int32_t iStarted)
{
  // Workers test bStop under this same mutex before they sleep, so none can miss the broadcast
  // between its test and its wait.
  pthread_mutex_lock(&pool->stRun.stMutex);
  pool->bStop = 1;
  pthread_cond_broadcast(&pool->stRun.stNotEmpty);
  pthread_mutex_unlock(&pool->stRun.stMutex);
  for (int32_t i = 1; i < iStarted; i++) {
    pthread_join(pool->pThreads[i], nullptr);
  }
}

// Call only once the workers are joined, since they lock these lists until they return.
void DestroyLists(SlicePool *pool)
{
  xj264_sync_frame_list_delete(&pool->stDone);
  xj264_sync_frame_list_delete(&pool->stRun);
  xj264_sync_frame_list_delete(&pool->stFree);
}

// Takes the first job of the run list, or null once the pool stops.
xj264_threadpool_job_t *TakeJob(SlicePool *pool)
{
  xj264_sync_frame_list_t *l = &pool->stRun;
  pthread_mutex_lock(&l->stMutex);
  while (l->iCount == 0 && !pool->bStop) {
    pthread_cond_wait(&l->stNotEmpty, &l->stMutex);
  }
  xj264_threadpool_job_t *job = nullptr;
  if (l->iCount > 0) {
    job = static_cast<xj264_threadpool_job_t *>(RemoveAt(l, 0));
  }
  if (pool->bStop) {
    job = nullptr;  // a job found after the stop is dropped
  }
  pthread_mutex_unlock(&l->stMutex);
  return job;
}

// Reads bStop under the run list's mutex, the one StopAndJoin sets it under.
bool Stopped(SlicePool *pool)
{
  pthread_mutex_lock(&pool->stRun.stMutex);
  const bool b = pool->bStop != 0;
  pthread_mutex_unlock(&pool->stRun.stMutex);
  return b;
}

}  // namespace

extern "C" {

// Returns 0, or -1 with any mutex or condition already made destroyed again, so a caller must not
// delete a list whose init failed.
int32_t xj264_sync_frame_list_init(xj264_sync_frame_list_t *l, int32_t iCapacity, XJ264ENCODER *ctx)
{
  l->ppEntries = static_cast<void **>(Alloc(&ctx->stMM, sizeof(void *) * (iCapacity + 1)));
  l->iCapacity = iCapacity;
  l->iCount = 0;
  if (l->ppEntries == nullptr) {
    return -1;
  }
  if (pthread_mutex_init(&l->stMutex, nullptr) != 0) {
    return -1;
  }
  if (pthread_cond_init(&l->stNotEmpty, nullptr) != 0) {
    pthread_mutex_destroy(&l->stMutex);
    return -1;
  }
  if (pthread_cond_init(&l->stNotFull, nullptr) != 0) {
    pthread_cond_destroy(&l->stNotEmpty);
    pthread_mutex_destroy(&l->stMutex);
    return -1;
  }
  return 0;
}

// Destroys only the synchronization objects; the entries array stays with the encoder's memory
// list. No thread may still be using the list.
void xj264_sync_frame_list_delete(xj264_sync_frame_list_t *l)
{
  pthread_cond_destroy(&l->stNotFull);
  pthread_cond_destroy(&l->stNotEmpty);
  pthread_mutex_destroy(&l->stMutex);
}

void xj264_sync_frame_list_push(xj264_sync_frame_list_t *l, void *pEntry)
{
  pthread_mutex_lock(&l->stMutex);
  // Tested in a loop because a wait can end without room. The pool's own lists never wait here:
  // each has room for all n job records.
  while (l->iCount >= l->iCapacity) {
    pthread_cond_wait(&l->stNotFull, &l->stMutex);
  }
  l->ppEntries[l->iCount++] = pEntry;
  pthread_cond_signal(&l->stNotEmpty);
  pthread_mutex_unlock(&l->stMutex);
}

// Takes the newest entry, unlike TakeJob, which takes the oldest so that jobs start in the order
// they were queued.
void *xj264_sync_frame_list_pop(xj264_sync_frame_list_t *l)
{
  pthread_mutex_lock(&l->stMutex);
  while (l->iCount == 0) {
    pthread_cond_wait(&l->stNotEmpty, &l->stMutex);
  }
  void *p = RemoveAt(l, l->iCount - 1);
  pthread_mutex_unlock(&l->stMutex);
  return p;
}

// Makes n job records but only n - 1 threads, leaving the caller's thread to do a share: n = 4
// starts threads 1 to 3. *ppPool stays null unless everything succeeds.
int32_t xj264_threadpool_init(XJ264ENCODER *ctx, SlicePool **ppPool, int32_t n,
                              xj264_start_hook pfnHook, void *pHookArg)
{
  *ppPool = nullptr;
  SlicePool *pool = static_cast<SlicePool *>(Alloc(&ctx->stMM, sizeof(SlicePool)));
  if (pool == nullptr) {
    return -1;
  }
  pool->iThreadNum = n;
  pool->pfnStartHook = pfnHook;
  pool->pHookArg = pHookArg;
  pool->pThreads = static_cast<pthread_t *>(Alloc(&ctx->stMM, sizeof(pthread_t) * n));
  pool->pJobs = static_cast<xj264_threadpool_job_t *>(Alloc(&ctx->stMM, sizeof(*pool->pJobs) * n));
  if (pool->pThreads == nullptr || pool->pJobs == nullptr || !InitLists(pool, ctx, n)) {
    return -1;
  }
  for (int32_t i = 0; i < n; i++) {
    xj264_sync_frame_list_push(&pool->stFree, &pool->pJobs[i]);
  }
  for (int32_t i = 1; i < n; i++) {
    if (pthread_create(&pool->pThreads[i], nullptr, xj264_worker_loop, pool) != 0) {
      // Thread i was not created, so only threads 1 to i - 1 are joined, and this must come before
      // their lists are destroyed.
      StopAndJoin(pool, i);
      DestroyLists(pool);
      return -1;
    }
  }
  *ppPool = pool;
  return 0;
}

// Blocks while all n records are in use. A record comes back only through xj264_threadpool_wait,
// so a thread that queues more than n jobs without waiting for one would block itself.
int32_t xj264_threadpool_run(SlicePool *pool, xj264_job_fxn pfnFunc, void *pArg)
{
  xj264_threadpool_job_t *job =
      static_cast<xj264_threadpool_job_t *>(xj264_sync_frame_list_pop(&pool->stFree));
  job->pfnFunc = pfnFunc;
  job->pArg = pArg;
  xj264_sync_frame_list_push(&pool->stRun, job);
  return 0;
}

// Jobs are found by pArg, not by queue order, so jobs pending together need different pArg values
// for the results to be told apart.
int32_t xj264_threadpool_wait(SlicePool *pool, void *pArg)
{
  xj264_sync_frame_list_t *l = &pool->stDone;
  pthread_mutex_lock(&l->stMutex);
  int32_t i = FindArg(l, pArg);
  while (i < 0) {
    // Any finished job can end this wait, so the list is searched again each time.
    pthread_cond_wait(&l->stNotEmpty, &l->stMutex);
    i = FindArg(l, pArg);
  }
  xj264_threadpool_job_t *job = static_cast<xj264_threadpool_job_t *>(RemoveAt(l, i));
  pthread_mutex_unlock(&l->stMutex);
  // Read before the record goes back to the free list, where another run could reuse it.
  const int32_t iResult = job->iResult;
  xj264_sync_frame_list_push(&pool->stFree, job);
  return iResult;
}

// Wait for every queued job first: one still in the run list at the stop is dropped and never
// reaches the done list.
void xj264_threadpool_delete(SlicePool *pool)
{
  StopAndJoin(pool, pool->iThreadNum);
  DestroyLists(pool);
}

void *xj264_worker_loop(void *pPool)
{
  SlicePool *pool = static_cast<SlicePool *>(pPool);
  if (pool->pfnStartHook != nullptr) {
    // Runs once on each worker thread, before its first job.
    pool->pfnStartHook(pool->pHookArg);
  }
  while (!Stopped(pool)) {
    xj264_threadpool_job_t *job = TakeJob(pool);
    if (job != nullptr) {
      // Runs with no list locked, so other workers can take and finish jobs meanwhile.
      job->iResult = job->pfnFunc(job->pArg);
      xj264_sync_frame_list_push(&pool->stDone, job);
    }
  }
  return nullptr;
}

// A short spin, then the processor goes to other threads: the row above is a few
// blocks ahead at most.
void XJ264E_WaitRowAbove(const std::atomic<int32_t> *piDone, int32_t iRow, int32_t iCol,
                         int32_t iWidth)
{
  if (piDone == nullptr || iRow == 0) {
    return;
  }
  // Needs the blocks above and above right, clipped at the row's end: with iWidth 120, column 5
  // waits for 7 blocks and column 119 for 120. The acquire load pairs with the release store in
  // XJ264E_SetRowProgress, making the finished blocks' data visible.
  const int32_t iNeed = iCol + 2 < iWidth ? iCol + 2 : iWidth;
  for (int32_t i = 0; piDone[iRow - 1].load(std::memory_order_acquire) < iNeed; i++) {
    if (i >= 64) {
      sched_yield();
    }
  }
}

// The counter keeps growing past the last row, so the caller must check the result against its row
// count.
int32_t XJ264E_TakeRow(std::atomic<int32_t> *piNextRow)
{
  return piNextRow->fetch_add(1, std::memory_order_relaxed);
}

int32_t XJ264E_TakeRowBelow(std::atomic<int32_t> *piNextRow, int32_t iEndRow)
{
  int32_t y = piNextRow->load(std::memory_order_relaxed);
  // A failed exchange reloads y, so the limit is tested again. The counter never moves past
  // iEndRow here: at 17 with iEndRow 17 the call returns 17, meaning no row, and a later call with
  // a higher limit still gets row 17.
  while (y < iEndRow && !piNextRow->compare_exchange_weak(y, y + 1, std::memory_order_relaxed,
                                                          std::memory_order_relaxed)) {
  }
  return y < iEndRow ? y : iEndRow;
}

// A band's thread tells at most once per row, and a deblocking thread may wait a whole
// band long: a condition costs less than spinning here.
void XJ264E_SetRowsReady(XJ264E_ROW_GATE *g, int32_t iFirst, int32_t iEnd)
{
  if (g == nullptr || iFirst >= iEnd) {
    return;
  }
  pthread_mutex_lock(&g->stMutex);
  for (int32_t y = iFirst; y < iEnd; y++) {
    g->piReady[y] = 1;
  }
  // Waiters may be waiting for different rows, so all are woken and each checks its own flag.
  pthread_cond_broadcast(&g->stCond);
  pthread_mutex_unlock(&g->stMutex);
}

// Returns at once if the row is already marked; flags stay set until XJ264E_StartSliceWorkers
// clears them for the next picture.
void XJ264E_WaitRowReady(XJ264E_ROW_GATE *g, int32_t iRow)
{
  if (g == nullptr) {
    return;
  }
  pthread_mutex_lock(&g->stMutex);
  while (g->piReady[iRow] == 0) {
    pthread_cond_wait(&g->stCond, &g->stMutex);
  }
  pthread_mutex_unlock(&g->stMutex);
}

void XJ264E_SetRowProgress(std::atomic<int32_t> *piDone, int32_t iRow, int32_t iDone)
{
  if (piDone != nullptr) {
    piDone[iRow].store(iDone, std::memory_order_release);
  }
}

// The one condition serves both directions: the worker reports full or done, and the caller's
// thread reports drained. Values of 0 or less are stored without waking anyone.
void xj264_threadslice_cond_broadcast(XJ264E_SLICE_CTX *ctx, int32_t iValue)
{
  pthread_mutex_lock(&ctx->stSliceMutex);
  ctx->iSliceProgress = iValue;
  if (iValue > 0) {
    pthread_cond_broadcast(&ctx->stSliceCond);
  }
  pthread_mutex_unlock(&ctx->stSliceMutex);
}

// The list ends at its first null. This overwrites that null without writing a new one, so the
// slot after it must exist and already be null.
void xj264_frame_push(void **ppList, void *pEntry)
{
  int32_t i = 0;
  while (ppList[i] != nullptr) {
    i++;
  }
  ppList[i] = pEntry;
}

void *xj264_frame_pop(void **ppList)
{
  // Without this test an empty list would be scanned past its terminator.
  if (ppList[0] == nullptr) {
    return nullptr;
  }
  int32_t i = 0;
  while (ppList[i + 1] != nullptr) {
    i++;
  }
  void *p = ppList[i];
  ppList[i] = nullptr;
  return p;
}

void *xj264_frame_shift(void **ppList)
{
  void *p = ppList[0];
  // Moves the terminating null down too; an empty list is left alone and gives null.
  for (int32_t i = 0; p != nullptr && ppList[i] != nullptr; i++) {
    ppList[i] = ppList[i + 1];
  }
  return p;
}

void xj264_Free(void *p)
{
  if (p != nullptr) {
    // The pointer to pass to free is stored just before the block, so only blocks laid out that
    // way may come here.
    free(static_cast<void **>(p)[-1]);
  }
}

void xj264_frame_delete(xj264_frame_t *pstFrame)
{
  if (pstFrame == nullptr) {
    return;
  }
  pthread_mutex_destroy(&pstFrame->stMutex);
  pthread_cond_destroy(&pstFrame->stCond);
  xj264_Free(pstFrame);
}

// Deletes the frames up to the first null, then the array itself, which must also be a block
// xj264_Free accepts.
void xj264_frame_delete_list(xj264_frame_t **ppList)
{
  if (ppList == nullptr) {
    return;
  }
  for (int32_t i = 0; ppList[i] != nullptr; i++) {
    xj264_frame_delete(ppList[i]);
  }
  xj264_Free(ppList);
}

}  // extern "C"
