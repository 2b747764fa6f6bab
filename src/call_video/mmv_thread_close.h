// Ending the worker threads of a video call instance. The inspection and
// key-frame threads post their semaphore as they end; the keep-alive thread is
// joined. A thread that misses the close's wait holds its instance and its
// semaphore until its own end, so neither is released under it.
#pragma once

#include <pthread.h>
#include <stdint.h>

#include "mmv_instance.h"
#include "xpal_sem.h"

namespace mmv {

// The loop of a thread that posts its semaphore as it ends: it runs until its
// own stop flag *pbExit is raised (a later open's new thread has another one).
using MmvThreadLoop = void (*)(MMV_INSTANCE *pstMmv, const uint32_t *pbExit);

// Makes such a thread into *phThread with its semaphore in *ppstSem; the thread
// holds the instance until it ends. false with neither handle nor semaphore
// left when it cannot be made.
bool StartPostingThread(MMV_INSTANCE *pstMmv, pthread_t *phThread, XpalSem **ppstSem,
                        MmvThreadLoop pfnLoop);

// Ends the key-frame thread, then the inspection thread: raises the stop flag,
// waits at most 2000 ms for the post, releases the semaphore and clears the
// handle. A thread that misses the wait finishes on its own later.
void DeleteThread(MMV_INSTANCE *pstMmv);

// Raises bKeepAliveExit and joins the keep-alive thread when there is one.
void mmvStopRTPKeepAliveThread(MMV_INSTANCE *pstMmv);

// The owner's end of an instance already out of the list: threads still running
// are told to stop (the joined ones are joined, the posting ones not waited
// for), then the instance is freed now or by the end of its last late thread.
void ReleaseInstance(MMV_INSTANCE *pstMmv);

}  // namespace mmv
