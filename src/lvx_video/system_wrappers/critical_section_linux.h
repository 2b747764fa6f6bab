// The pthread mutex behind CriticalSectionWrapper: normal or recursive.
#pragma once

#include <pthread.h>

#include <atomic>

#include "critical_section_wrapper.h"

namespace lvx_engine {

class CriticalSectionLinux : public CriticalSectionWrapper {
 public:
  explicit CriticalSectionLinux(LockReentry reentry = LockReentry::kRecursive,
                                const char *file = __builtin_FILE(), int line = __builtin_LINE());
  ~CriticalSectionLinux() override;
  void Enter() override;
  void Leave() override;
  bool TryEnter() override;

 private:
  friend class ConditionVariableLinux;  // sleeps on the mutex itself
  // The owner's depth, given up for a condition wait and taken back after it.
  int BeginWait();
  void EndWait(int depth);
#ifdef CORVANE_LOCK_REENTRY_CHECK
  // Before taking the mutex: reports the first re-entry of its owner.
  void CheckReentry();
  // After taking it: the caller owns it one level deeper.
  void NoteEntered();
#endif

  pthread_mutex_t mutex_;
#ifdef CORVANE_LOCK_REENTRY_CHECK
  const char *file_;
  int line_;
  std::atomic<pthread_t> owner_{};
  int depth_ = 0;  // the owner's only
  std::atomic<bool> reported_{false};
#endif
};

}  // namespace lvx_engine
