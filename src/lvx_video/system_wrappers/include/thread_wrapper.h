// Named worker thread that calls its run function until it returns 0 or is stopped.
#pragma once

namespace lvx_engine {

// A non-zero result asks to be called again; 0 ends the loop.
typedef int (*ThreadRunFunction)(void *object);

enum ThreadPriority {
  kLowPriority = 1,
  kNormalPriority = 2,
  kHighPriority = 3,
  kHighestPriority = 4,
  kRealtimePriority = 5
};

class ThreadWrapper {
 public:
  // A thread object that is not started yet, or null. The name may be null.
  static ThreadWrapper *CreateThread(ThreadRunFunction func, void *obj,
                                     ThreadPriority prio = kNormalPriority,
                                     const char *threadName = nullptr);

  // Process-wide switch for test runs with root rights: when set, Start leaves
  // the SCHED_RR request out (a real-time busy thread would stall the machine)
  // and still applies the nice value of the priority.
  static void KeepSchedulingPolicy(bool keep);

  virtual ~ThreadWrapper() {}
  virtual void SetNotAlive() = 0;
  virtual bool Start(unsigned int &id) = 0;
  virtual bool SetAffinity(const int *processorNumbers, unsigned int amountOfProcessors) = 0;
  // Waits at most about 10 s; true when the loop has ended.
  virtual bool Stop() = 0;
  virtual bool Shutdown() = 0;
};

}  // namespace lvx_engine
