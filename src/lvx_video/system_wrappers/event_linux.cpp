/*
 * Implements an auto-reset event on a mutex and a condition variable, plus a timer thread that
 * sets it on schedule. Set raises the state and wakes the waiters; a wait that succeeds lowers it
 * again. The timer sleeps on a second event, timerEvent_: a time-out there means that a tick is
 * due, while a signal means that the timer was restarted or is being stopped.
 */
#include "event_linux.h"

#include <errno.h>

namespace lvx_engine {

namespace {

constexpr long kNanosPerSecond = 1000000000L;

void AddMilliseconds(timespec &t, uint64_t ms)
{
  // Adding 1500 ms to a time with 700000000 ns gives 1200000000 ns, which becomes one more second
  // and 200000000 ns. One carry is enough, as both parts are below a second.
  t.tv_sec += static_cast<time_t>(ms / 1000);
  t.tv_nsec += static_cast<long>((ms % 1000) * 1000000);
  if (t.tv_nsec >= kNanosPerSecond) {
    t.tv_sec += 1;
    t.tv_nsec -= kNanosPerSecond;
  }
}

bool Passed(const timespec &deadline)
{
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return now.tv_sec > deadline.tv_sec ||
         (now.tv_sec == deadline.tv_sec && now.tv_nsec >= deadline.tv_nsec);
}

}  // namespace

EventWrapper *EventWrapper::Create()
{
  return EventLinux::Create();
}

EventWrapper *EventLinux::Create()
{
  EventLinux *event = new EventLinux();
  // Construct can fail halfway; the destructor then destroys only the parts whose made flags are
  // set.
  if (event->Construct() != 0) {
    delete event;
    return nullptr;
  }
  return event;
}

EventLinux::EventLinux() {}

// The condition measures its deadlines on the monotonic clock, so a step of the
// wall clock neither shortens nor stretches a wait.
int EventLinux::Construct()
{
  if (pthread_mutex_init(&mutex_, nullptr) != 0) {
    return -1;
  }
  mutexMade_ = true;
  pthread_condattr_t attr;
  if (pthread_condattr_init(&attr) != 0) {
    return -1;
  }
  pthread_condattr_setclock(&attr, CLOCK_MONOTONIC);
  int result = pthread_cond_init(&cond_, &attr);
  pthread_condattr_destroy(&attr);
  if (result != 0) {
    return -1;
  }
  condMade_ = true;
  return 0;
}

EventLinux::~EventLinux()
{
  // The timer thread calls Set on this object, so it has to end before the mutex and condition go.
  // On a half-built event both timer pointers are null and StopTimer returns without touching the
  // mutex.
  StopTimer();
  if (condMade_) {
    pthread_cond_destroy(&cond_);
  }
  if (mutexMade_) {
    pthread_mutex_destroy(&mutex_);
  }
}

bool EventLinux::Set()
{
  if (pthread_mutex_lock(&mutex_) != 0) {
    return false;
  }
  state_ = kUp;
  ++generation_;
  pthread_cond_broadcast(&cond_);
  pthread_mutex_unlock(&mutex_);
  return true;
}

bool EventLinux::Reset()
{
  if (pthread_mutex_lock(&mutex_) != 0) {
    return false;
  }
  state_ = kDown;
  pthread_mutex_unlock(&mutex_);
  return true;
}

// Called with the mutex held. Every thread waiting when Set comes returns
// signalled, also when an earlier one has reset the event already; a wake-up
// without a Set (spurious) waits on until the deadline.
EventWaitResult EventLinux::WaitLocked(const timespec *deadline)
{
  // If the event is already up, the loop is skipped and the wait returns at once.
  const uint64_t generation = generation_;
  while (state_ == kDown && generation_ == generation) {
    int result = deadline == nullptr ? pthread_cond_wait(&cond_, &mutex_)
                                     : pthread_cond_timedwait(&cond_, &mutex_, deadline);
    // Checked ahead of the result, so a Set that coincides with the time-out still counts as a
    // signal.
    const bool signalled = state_ == kUp || generation_ != generation;
    if (!signalled &&
        (result == ETIMEDOUT || (result == 0 && deadline != nullptr && Passed(*deadline)))) {
      pthread_mutex_unlock(&mutex_);
      return kEventTimeout;
    }
    if (!signalled && result != 0) {
      pthread_mutex_unlock(&mutex_);
      return kEventError;
    }
  }
  // Takes the signal. A Set that found nobody waiting stays up until one wait reaches this line or
  // Reset is called.
  state_ = kDown;
  pthread_mutex_unlock(&mutex_);
  return kEventSignaled;
}

EventWaitResult EventLinux::Wait(unsigned long timeout)
{
  if (pthread_mutex_lock(&mutex_) != 0) {
    return kEventError;
  }
  if (timeout == kEventInfinite) {
    return WaitLocked(nullptr);
  }
  timespec deadline;
  clock_gettime(CLOCK_MONOTONIC, &deadline);
  // Fixing the deadline once keeps spurious wake-ups from lengthening the wait.
  AddMilliseconds(deadline, timeout);
  return WaitLocked(&deadline);
}

EventWaitResult EventLinux::Wait(const timespec &deadline)
{
  if (pthread_mutex_lock(&mutex_) != 0) {
    return kEventError;
  }
  return WaitLocked(&deadline);
}

bool EventLinux::StartTimer(int periodic, unsigned long time)
{
  if (timerThread_ != nullptr) {
    if (periodic_) {
      return false;  // a periodic timer cannot be restarted
    }
    // Restart the one-shot timer: the timer thread takes a new reference.
    pthread_mutex_lock(&mutex_);
    time_ = time;
    // Zero seconds makes Process take a new reference and count from tick 1. It is written before
    // the Set below, so the woken thread finds it.
    referenceTime_.tv_sec = 0;
    pthread_mutex_unlock(&mutex_);
    timerEvent_->Set();
    return true;
  }
  // An event left from a failed attempt is used again.
  if (timerEvent_ == nullptr) {
    timerEvent_ = static_cast<EventLinux *>(EventLinux::Create());
    if (timerEvent_ == nullptr) {
      return false;
    }
  }
  timerThread_ =
      ThreadWrapper::CreateThread(Run, this, kRealtimePriority, "LVX_event_timer_thread");
  if (timerThread_ == nullptr) {
    return false;
  }
  // Stored before Start is called, because Process computes its first deadline from these values.
  pthread_mutex_lock(&mutex_);
  periodic_ = periodic;
  time_ = time;
  pthread_mutex_unlock(&mutex_);
  unsigned int id = 0;
  return timerThread_->Start(id);
}

int EventLinux::Run(void *obj)
{
  return static_cast<EventLinux *>(obj)->Process();
}

int EventLinux::Process()
{
  pthread_mutex_lock(&mutex_);
  if (referenceTime_.tv_sec == 0) {
    clock_gettime(CLOCK_MONOTONIC, &referenceTime_);
    count_ = 0;
  }
  count_++;
  // Absolute deadlines: the ticks do not drift with the time spent between passes.
  timespec deadline = referenceTime_;
  // With a time of 20 the deadlines fall 20, 40 and 60 ms after the reference. The 64-bit cast
  // keeps the product from wrapping where unsigned long has 32 bits.
  AddMilliseconds(deadline, static_cast<uint64_t>(time_) * count_);
  // Copied so that the mutex can be released before the long wait; Set and a restart both need it.
  const uint32_t tick = count_;
  const int periodic = periodic_;
  pthread_mutex_unlock(&mutex_);

  switch (timerEvent_->Wait(deadline)) {
    // Restarted or stopping: this pass sets nothing, and after a restart the next pass starts from
    // a new reference.
    case kEventSignaled:
      return 1;
    case kEventError:
      return 0;
    case kEventTimeout:
      break;
  }
  // A one-shot timer sets the event on tick 1 only; its later passes just wait until a restart
  // brings the count back to 1.
  if (periodic || tick == 1) {
    Set();
  }
  return 1;
}

bool EventLinux::StopTimer()
{
  if (timerThread_ == nullptr && timerEvent_ == nullptr) {
    return true;
  }
  // The order matters: the thread is marked first, then woken from its deadline wait, and only
  // then stopped.
  if (timerThread_ != nullptr) {
    timerThread_->SetNotAlive();
  }
  if (timerEvent_ != nullptr) {
    timerEvent_->Set();
  }
  if (timerThread_ != nullptr) {
    // On failure the thread object and timerEvent_ are both kept, since the thread may still be
    // waiting on that event.
    if (!timerThread_->Stop()) {
      return false;
    }
    delete timerThread_;
    timerThread_ = nullptr;
  }
  delete timerEvent_;
  timerEvent_ = nullptr;
  pthread_mutex_lock(&mutex_);
  // Lets the next StartTimer begin with a fresh reference and tick 1.
  referenceTime_.tv_sec = 0;
  count_ = 0;
  pthread_mutex_unlock(&mutex_);
  return true;
}

}  // namespace lvx_engine
