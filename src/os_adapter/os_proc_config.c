/* Sleeping and process pass-throughs. */
#include "xpal_process.h"

#include "os_time_internal.h"

#include <signal.h>
#include <sys/reboot.h>
#include <sys/wait.h>
#include <unistd.h>

/* Passes sleep and process calls on to the system. Only the millisecond sleep converts its
   argument, through xpalMsToTimespec: 2500 ms becomes 2 s and 500000000 ns, which keeps tv_nsec
   below one second as nanosleep requires. */
struct timespec xpalMsToTimespec(uint32_t uiMilliSeconds)
{
  struct timespec stSpan;
  stSpan.tv_sec = (time_t)(uiMilliSeconds / 1000u);
  stSpan.tv_nsec = (long)(uiMilliSeconds % 1000u) * 1000000L;
  return stSpan;
}

unsigned int XPAL_Sleep(uint32_t uiSeconds)
{
  /* A signal can end the sleep early; the result is then the number of seconds left. */
  return sleep(uiSeconds);
}

/* Formed as seconds and nanoseconds: milliseconds x 1000 would wrap in 32
 * bits for sleeps over about 71 minutes. */
int XPAL_SleepMs(uint32_t uiMilliSeconds)
{
  struct timespec stSpan = xpalMsToTimespec(uiMilliSeconds);
  return nanosleep(&stSpan, NULL);
}

int XPAL_USleep(uint32_t uiMicroSeconds)
{
  return usleep(uiMicroSeconds);
}

pid_t XPAL_GetPID(void)
{
  return getpid();
}

void XPAL_Exit(int iStatus)
{
  /* Ends the process without running atexit handlers or flushing stdio buffers. */
  _exit(iStatus);
}

int XPAL_Kill(pid_t pid, int iSignal)
{
  return kill(pid, iSignal);
}

pid_t XPAL_Fork(void)
{
  return fork();
}

pid_t XPAL_Wait(int *piStatus)
{
  return wait(piStatus);
}

pid_t XPAL_Waitpid(pid_t pid, int *piStatus, int iOptions)
{
  return waitpid(pid, piStatus, iOptions);
}

int XPAL_Reboot(int iCommand)
{
  return reboot(iCommand);
}

int XPAL_CreateProcess(void)
{
  return 0;
}
