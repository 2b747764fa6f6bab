// Auto-reset event with a millisecond time-out and an optional timer thread.
#pragma once

namespace lvx_engine {

enum EventWaitResult { kEventSignaled = 1, kEventError = 2, kEventTimeout = 3 };

// Wait time-out that never expires.
constexpr unsigned long kEventInfinite = 0xFFFFFFFFUL;

class EventWrapper {
 public:
  // Null when the event's mutex or condition variable cannot be made.
  static EventWrapper *Create();

  virtual ~EventWrapper() {}
  virtual bool Set() = 0;
  virtual bool Reset() = 0;
  virtual EventWaitResult Wait(unsigned long maxTime) = 0;
  // Sets the event once (periodic 0) or every period ms, from a thread of its own.
  virtual bool StartTimer(int periodic, unsigned long time) = 0;
  virtual bool StopTimer() = 0;
};

}  // namespace lvx_engine
