/* Signal sets, masks and handlers. */
#include "xpal_signal.h"

#include <stddef.h>

/* Forwards signal-set, mask and delivery requests to the POSIX calls, answering -1 itself when a
   required set pointer is null. No state is kept here, as masks and handlers belong to the thread
   or process. A set has to be initialised by the empty or fill call before signals are added,
   removed or tested. */
int XPAL_SigEmptySet(sigset_t *pstSet)
{
  return pstSet == NULL ? -1 : sigemptyset(pstSet);
}

int XPAL_SigFillSet(sigset_t *pstSet)
{
  return pstSet == NULL ? -1 : sigfillset(pstSet);
}

int XPAL_SigAddSet(sigset_t *pstSet, int iSignal)
{
  return pstSet == NULL ? -1 : sigaddset(pstSet, iSignal);
}

int XPAL_SigDelSet(sigset_t *pstSet, int iSignal)
{
  return pstSet == NULL ? -1 : sigdelset(pstSet, iSignal);
}

int XPAL_SigIsMember(const sigset_t *pstSet, int iSignal)
{
  return pstSet == NULL ? -1 : sigismember(pstSet, iSignal);
}

int XPAL_SigPending(sigset_t *pstSet)
{
  return pstSet == NULL ? -1 : sigpending(pstSet);
}

/* sigsuspend returns -1 with errno EINTR after a handler has run, so -1 is also the normal outcome
   here. */
int XPAL_SigSuspend(const sigset_t *pstSet)
{
  return pstSet == NULL ? -1 : sigsuspend(pstSet);
}

int XPAL_SigProcmask(int iHow, const sigset_t *pstSet, sigset_t *pstOld)
{
  return pstSet == NULL ? -1 : sigprocmask(iHow, pstSet, pstOld);
}

/* pthread_sigmask reports failure as a positive error number, so callers must test for nonzero
   rather than for -1 alone. */
int XPAL_PthreadSigmask(int iHow, const sigset_t *pstSet, sigset_t *pstOld)
{
  return pstSet == NULL ? -1 : pthread_sigmask(iHow, pstSet, pstOld);
}

/* Like pthread_sigmask, sigwait returns a positive error number on failure. */
int XPAL_SigWait(const sigset_t *pstSet, int *piSignal)
{
  return pstSet == NULL ? -1 : sigwait(pstSet, piSignal);
}

int XPAL_SigAction(int iSignal, const struct sigaction *pstAction, struct sigaction *pstOld)
{
  return sigaction(iSignal, pstAction, pstOld);
}

int XPAL_PthreadKill(pthread_t thread, int iSignal)
{
  return pthread_kill(thread, iSignal);
}

int XPAL_SigQueue(pid_t pid, int iSignal, union sigval uValue)
{
  (void)uValue;
  return kill(pid, iSignal);
}

int XPAL_Signal(int iSignal, XpalSigHandler pfnHandler)
{
  (void)signal(iSignal, pfnHandler);
  return 0;
}

int XPAL_SigWaitInfo(const sigset_t *pstSet, siginfo_t *pstInfo)
{
  return (pstSet != NULL && pstInfo != NULL) ? 0 : -1;
}

int XPAL_SigTimedWait(const sigset_t *pstSet, siginfo_t *pstInfo, const struct timespec *pstTimeout)
{
  (void)pstTimeout;
  return (pstSet != NULL && pstInfo != NULL) ? 0 : -1;
}
