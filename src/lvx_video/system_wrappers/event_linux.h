// Auto-reset event on a pthread condition variable, with an optional timer thread.
#pragma once

#include <pthread.h>
#include <stdint.h>
#include <time.h>

#include "event_wrapper.h"
#include "thread_wrapper.h"

namespace lvx_engine {

class EventLinux : public EventWrapper {
 public:
  static EventWrapper *Create();
  ~EventLinux() override;

  bool Set() override;
  bool Reset() override;
  EventWaitResult Wait(unsigned long maxTime) override;
  // Waits until an absolute deadline of CLOCK_MONOTONIC.
  EventWaitResult Wait(const timespec &deadline);

  bool StartTimer(int periodic, unsigned long time) override;
  bool StopTimer() override;

 private:
  enum State { kUp = 1, kDown = 2 };

  EventLinux();
  int Construct();
  static int Run(void *obj);
  int Process();
  EventWaitResult WaitLocked(const timespec *deadline);

  pthread_cond_t cond_;
  pthread_mutex_t mutex_;
  bool condMade_ = false;
  bool mutexMade_ = false;

  ThreadWrapper *timerThread_ = nullptr;
  EventLinux *timerEvent_ = nullptr;
  timespec referenceTime_ = {0, 0};  // seconds 0: no reference taken yet
  int periodic_ = 0;
  unsigned long time_ = 0;
  uint32_t count_ = 0;
  State state_ = kDown;
  uint64_t generation_ = 0;  // counts Set calls: wakes every thread waiting at that moment
};

}  // namespace lvx_engine
