/* Signal sets, masks and handlers. */
#ifndef XPAL_SIGNAL_H
#define XPAL_SIGNAL_H

#include "xpal_api.h"

#include <pthread.h>
#include <signal.h>
#include <stdint.h>
#include <sys/types.h>
#include <time.h>

/* Groups the signal calls around sigset_t: a set is emptied or filled, adjusted signal by signal,
   then handed to a mask, suspend or wait function. Handlers are installed through XPAL_SigAction
   or the simpler XPAL_Signal. */
XPAL_BEGIN_DECLS

typedef void (*XpalSigHandler)(int iSignal);

/* A sigset_t has no defined content until it is emptied or filled, so do that before adding or
   deleting signals. */
XPAL_API int XPAL_SigEmptySet(sigset_t *pstSet);
XPAL_API int XPAL_SigFillSet(sigset_t *pstSet);
XPAL_API int XPAL_SigAddSet(sigset_t *pstSet, int iSignal);
XPAL_API int XPAL_SigDelSet(sigset_t *pstSet, int iSignal);
XPAL_API int XPAL_SigIsMember(const sigset_t *pstSet, int iSignal);
XPAL_API int XPAL_SigPending(sigset_t *pstSet);
XPAL_API int XPAL_SigSuspend(const sigset_t *pstSet);
XPAL_API int XPAL_SigProcmask(int iHow, const sigset_t *pstSet, sigset_t *pstOld);
XPAL_API int XPAL_PthreadSigmask(int iHow, const sigset_t *pstSet, sigset_t *pstOld);
XPAL_API int XPAL_SigWait(const sigset_t *pstSet, int *piSignal);
XPAL_API int XPAL_SigAction(int iSignal, const struct sigaction *pstAction,
                            struct sigaction *pstOld);
XPAL_API int XPAL_PthreadKill(pthread_t thread, int iSignal);
XPAL_API int XPAL_SigQueue(pid_t pid, int iSignal, union sigval uValue);
/* Returns an int, unlike the standard signal(), which returns the previous handler; use pstOld of
   XPAL_SigAction when the old handler must be restored. */
XPAL_API int XPAL_Signal(int iSignal, XpalSigHandler pfnHandler);
XPAL_API int XPAL_SigWaitInfo(const sigset_t *pstSet, siginfo_t *pstInfo);
XPAL_API int XPAL_SigTimedWait(const sigset_t *pstSet, siginfo_t *pstInfo,
                               const struct timespec *pstTimeout);

XPAL_END_DECLS

#endif
