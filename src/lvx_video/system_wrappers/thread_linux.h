// ThreadWrapper on a detached POSIX thread.
#pragma once

#include <pthread.h>

#include <atomic>
#include <memory>

#include "event_wrapper.h"
#include "thread_wrapper.h"

namespace lvx_engine {

class ThreadLinux : public ThreadWrapper {
 public:
  static ThreadWrapper *Create(ThreadRunFunction func, void *obj, ThreadPriority prio,
                               const char *threadName);
  ~ThreadLinux() override;

  void SetNotAlive() override;
  bool Start(unsigned int &id) override;
  bool SetAffinity(const int *processorNumbers, unsigned int amountOfProcessors) override;
  bool Stop() override;
  bool Shutdown() override;

  // Applies the nice value of a priority to the started thread.
  bool setThreadPriority(ThreadPriority priority);
  // Sets the calling thread's priority within its current policy.
  static bool setIOSThreadPriority(int priority);

  // What the thread itself touches. The running thread holds a share, so it
  // outlives an object deleted after a failed start.
  struct State {
    std::atomic<ThreadRunFunction> runFunction{nullptr};
    void *obj = nullptr;
    std::atomic<int> alive{0};
    std::atomic<int> dead{1};
    std::atomic<int> tid{-1};
    std::unique_ptr<EventWrapper> startEvent;
    char name[64] = {0};
    bool named = false;
  };

 private:
  ThreadLinux(ThreadRunFunction func, void *obj, ThreadPriority prio);
  static void *StartThread(void *arg);
  static void Run(const std::shared_ptr<State> &state);
  void LogSchedulingInfo(int minPrio, int maxPrio);

  std::shared_ptr<State> state_;
  ThreadPriority prio_;
  pthread_attr_t attr_;
  pthread_t thread_ = 0;
};

}  // namespace lvx_engine
