/* The slice threads: a pool of threads fed through three bounded synchronised lists
 * (free, run and done job records), the workers' slice contexts that code the lower
 * bands of a picture, and the hand-over of every context's NAL units on the caller's thread. */
#ifndef XJ264E_POOL_H
#define XJ264E_POOL_H

#include <pthread.h>
#include <stdint.h>

#include <atomic>

#include "xj264e_exports.h"
#include "xj264e_fxn.h"

#ifdef __cplusplus
extern "C" {
#endif

struct XJ264ENCODER;
struct XJ264E_SLICE_CTX;

/* A bounded list of pointers; the entry after the last is always null. */
struct xj264_sync_frame_list_t {
  void **ppEntries; /* capacity + 1 */
  int32_t iCapacity;
  int32_t iCount;
  pthread_mutex_t stMutex;
  pthread_cond_t stNotEmpty;
  pthread_cond_t stNotFull;
};

typedef int32_t (*xj264_job_fxn)(void *pArg);
typedef void (*xj264_start_hook)(void *pArg);

typedef struct {
  xj264_job_fxn pfnFunc;
  void *pArg; /* a slice context */
  int32_t iResult;
} xj264_threadpool_job_t;

typedef struct SlicePool {
  int32_t bStop;
  int32_t iThreadNum;
  pthread_t *pThreads; /* entry 0 stays empty: the caller's thread */
  xj264_start_hook pfnStartHook;
  void *pHookArg;
  xj264_sync_frame_list_t stFree;
  xj264_sync_frame_list_t stRun;
  xj264_sync_frame_list_t stDone;
  xj264_threadpool_job_t *pJobs;
} SlicePool;

/* A record with its own lock, freed through the pointer kept just below it. */
struct xj264_frame_t {
  pthread_mutex_t stMutex;
  pthread_cond_t stCond;
};

/* Which MB rows of the picture the bands have coded far enough to be deblocked: a row
 * once the row below it in its band is coded too, as that row's intra prediction reads
 * its unfiltered samples; a band's last row once it is coded. */
typedef struct XJ264E_ROW_GATE {
  pthread_mutex_t stMutex;
  pthread_cond_t stCond;
  int32_t *piReady; /* one per MB row, guarded by stMutex */
} XJ264E_ROW_GATE;

/* Progress words of a worker during a picture. */
#define XJ264E_SLICE_RUNNING 0
#define XJ264E_SLICE_FULL 1    /* its kept units wait for the hand-over */
#define XJ264E_SLICE_DRAINED 2 /* the handle has handed them over */
#define XJ264E_SLICE_DONE 3

/* 0, or -1 when an allocation, initialisation or thread creation failed (nothing is
 * left running then; the memory goes with the context's memory list). */
int32_t xj264_threadpool_init(struct XJ264ENCODER *pstCtx, SlicePool **ppPool, int32_t iThreadNum,
                              xj264_start_hook pfnHook, void *pHookArg);
int32_t xj264_threadpool_run(SlicePool *pstPool, xj264_job_fxn pfnFunc, void *pArg);
/* Waits for the job whose argument is pArg; returns its result. */
int32_t xj264_threadpool_wait(SlicePool *pstPool, void *pArg);
/* Stops and joins the threads; no job may be pending. */
void xj264_threadpool_delete(SlicePool *pstPool);
void *xj264_worker_loop(void *pPool);

/* Stores the progress word under the context's mutex; wakes its waiters when above 0. */
void xj264_threadslice_cond_broadcast(struct XJ264E_SLICE_CTX *pstCtx, int32_t iValue);

/* At create with iThreadNum >= 2: the pool and the workers' slice contexts. On failure
 * everything made here is released again and the result is an error code. */
uint32_t XJ264E_CreateSliceWorkers(struct XJ264ENCODER *pstHandle);
/* Stops the pool and releases the workers, last first. */
void XJ264E_DeleteSliceWorkers(struct XJ264ENCODER *pstHandle);
/* Band rows of every context: equal shares, the last takes the remainder. */
void XJ264E_SetBandRows(struct XJ264ENCODER *pstHandle);
/* Starts the workers' bands and queues them; a worker that has coded its band goes on
 * with the deblocking rows of the picture as the bands make them ready. */
void XJ264E_StartSliceWorkers(struct XJ264ENCODER *pstHandle);
/* Joins the bands and hands every context's units to StreamFxn in context order; the
 * caller's thread deblocks rows too, first the ones of its own band, which wait for no
 * worker, then, once every unit is handed over, whichever are left. */
void XJ264E_JoinSliceWorkers(struct XJ264ENCODER *pstHandle);
/* After the join: the workers' bits. */
void XJ264E_FinishSliceWorkers(struct XJ264ENCODER *pstHandle);
/* A context whose kept units fill its output buffer: the handle hands its own over at
 * once, a worker waits until the handle has handed its units over. */
/* Passes whose rows are shared out over the contexts, a block waiting until the row
 * above has finished the block above and to its right: the picture analysis' costs
 * here, the deblocking with the padding along with the bands. */
void XJ264E_FrameCostByThreads(struct XJ264ENCODER *pstHandle);
/* Row progress of such a pass (piDone null: one thread, nothing to wait for). */
void XJ264E_WaitRowAbove(const std::atomic<int32_t> *piDone, int32_t iRow, int32_t iCol,
                         int32_t iWidth);
void XJ264E_SetRowProgress(std::atomic<int32_t> *piDone, int32_t iRow, int32_t iDone);
/* The next row of such a pass: rows go to whichever thread asks first, so a thread that
 * wakes late holds up no row. */
int32_t XJ264E_TakeRow(std::atomic<int32_t> *piNextRow);
/* The same for rows below iEndRow: iEndRow once none is left. */
int32_t XJ264E_TakeRowBelow(std::atomic<int32_t> *piNextRow, int32_t iEndRow);
/* Rows iFirst to iEnd - 1 may be deblocked (pstGate null: one thread, nothing to tell). */
void XJ264E_SetRowsReady(XJ264E_ROW_GATE *pstGate, int32_t iFirst, int32_t iEnd);
/* Blocks until row iRow may be deblocked. */
void XJ264E_WaitRowReady(XJ264E_ROW_GATE *pstGate, int32_t iRow);

void XJ264E_MakeOutputRoom(struct XJ264E_SLICE_CTX *pstCtx);

#ifdef __cplusplus
}
#endif

#endif
