/* A write to a peer that reset the connection raises SIGPIPE, whose default ends the
 * process. The library leaves the process's disposition alone: plain sends pass
 * MSG_NOSIGNAL, and around a TLS call the signal is held blocked on the calling thread
 * and one the call raised is taken back before the mask is restored. */
#include <signal.h>
#include <time.h>

#include "https_tls.h"

void HTTPS_SigPipeHold(HttpsSigPipeGuard *pstGuard)
{
  sigset_t stPipe;
  sigemptyset(&stPipe);
  sigaddset(&stPipe, SIGPIPE);
  (void)pthread_sigmask(SIG_BLOCK, &stPipe, &pstGuard->stOld);
  sigset_t stPending;
  sigemptyset(&stPending);
  pstGuard->iWasPending = sigpending(&stPending) == 0 && sigismember(&stPending, SIGPIPE) == 1;
}

void HTTPS_SigPipeRelease(HttpsSigPipeGuard *pstGuard)
{
  sigset_t stPending;
  sigemptyset(&stPending);
  if (!pstGuard->iWasPending && sigpending(&stPending) == 0 &&
      sigismember(&stPending, SIGPIPE) == 1) {
    sigset_t stPipe;
    sigemptyset(&stPipe);
    sigaddset(&stPipe, SIGPIPE);
    const struct timespec stNow = {0, 0};
    (void)sigtimedwait(&stPipe, NULL, &stNow);
  }
  (void)pthread_sigmask(SIG_SETMASK, &pstGuard->stOld, NULL);
}
