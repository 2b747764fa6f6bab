// Ending the worker threads of a video call instance. The inspection and
// key-frame threads post their semaphore as their last touch of the
// instance; the keep-alive thread is joined.
#pragma once

#include "mmv_instance.h"

namespace mmv {

// Ends the key-frame thread, then the inspection thread: raises the stop
// flag and waits 2000 ms for the post. A thread that misses it is waited for
// until it posts, so neither the instance nor the semaphore is released under
// it. Then the semaphore is released and the handle cleared.
void DeleteThread(MMV_INSTANCE *pstMmv);

// Raises bKeepAliveExit and joins the keep-alive thread when there is one.
void mmvStopRTPKeepAliveThread(MMV_INSTANCE *pstMmv);

}  // namespace mmv
