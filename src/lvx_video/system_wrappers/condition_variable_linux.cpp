/*
 * Blocks threads on a pthread condition tied to a caller's critical section. Both SleepCS forms
 * bracket the wait with BeginWait and EndWait, handing the depth from one to the other, while
 * pthreads releases the mutex for the wait and takes it again before returning.
 */
#include "condition_variable_linux.h"

#include <errno.h>
#include <time.h>

#include "critical_section_linux.h"
#include "event_wrapper.h"

namespace lvx_engine {

ConditionVariableWrapper *ConditionVariableWrapper::CreateConditionVariable()
{
  return new ConditionVariableLinux();
}

// Deadlines on the monotonic clock: a step of the wall clock does not move them.
ConditionVariableLinux::ConditionVariableLinux()
{
  pthread_condattr_t attr;
  pthread_condattr_init(&attr);
  pthread_condattr_setclock(&attr, CLOCK_MONOTONIC);
  pthread_cond_init(&cond_, &attr);
  pthread_condattr_destroy(&attr);
}

ConditionVariableLinux::~ConditionVariableLinux()
{
  pthread_cond_destroy(&cond_);
}

void ConditionVariableLinux::SleepCS(CriticalSectionWrapper &critSect)
{
  CriticalSectionLinux &cs = static_cast<CriticalSectionLinux &>(critSect);
  const int depth = cs.BeginWait();
  pthread_cond_wait(&cond_, &cs.mutex_);
  cs.EndWait(depth);
}

bool ConditionVariableLinux::SleepCS(CriticalSectionWrapper &critSect, unsigned long maxTimeInMS)
{
  if (maxTimeInMS == kEventInfinite) {
    SleepCS(critSect);
    return true;
  }
  CriticalSectionLinux &cs = static_cast<CriticalSectionLinux &>(critSect);
  timespec deadline;
  clock_gettime(CLOCK_MONOTONIC, &deadline);
  deadline.tv_sec += static_cast<time_t>(maxTimeInMS / 1000);
  deadline.tv_nsec += static_cast<long>((maxTimeInMS % 1000) * 1000000);
  // The nanoseconds must stay below one second: 1500 ms added at 700000000 ns gives 1200000000,
  // which becomes one more second and 200000000 ns.
  if (deadline.tv_nsec >= 1000000000L) {
    deadline.tv_sec += deadline.tv_nsec / 1000000000L;
    deadline.tv_nsec %= 1000000000L;
  }
  const int depth = cs.BeginWait();
  // Anything but a timeout counts as woken, spurious wakeups included, so the caller must test its
  // condition again after a true result.
  const bool woken = pthread_cond_timedwait(&cond_, &cs.mutex_, &deadline) != ETIMEDOUT;
  cs.EndWait(depth);
  return woken;
}

void ConditionVariableLinux::Wake()
{
  pthread_cond_signal(&cond_);
}

void ConditionVariableLinux::WakeAll()
{
  pthread_cond_broadcast(&cond_);
}

}  // namespace lvx_engine
