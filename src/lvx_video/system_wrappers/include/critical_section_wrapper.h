// The engine's lock. Which lock serves which use:
// - a lock of an engine object (members, a module's state, a process-wide table)
//   is a CriticalSectionWrapper held with CriticalSectionScoped;
// - it is made LockReentry::kNone unless its owning thread really enters it again
//   (a callback, an observer or another public method of the same object called
//   under it): those are made kRecursive, with a comment naming the path;
// - CreateCriticalSection() without a form makes the recursive lock it always made;
//   every engine site names its form;
// - a wait on a condition goes through ConditionVariableWrapper with such a lock;
//   RWLockWrapper, held with ReadLockScoped or WriteLockScoped, serves where many
//   readers meet a rare writer; raw pthread mutexes stay inside the system
//   wrappers' own implementations and the encoder's pool and row gate.
// Built with CORVANE_LOCK_REENTRY_CHECK, every lock is recursive underneath and
// reports the creation site of any lock its owner enters again.
#pragma once

namespace lvx_engine {

enum class LockReentry { kNone, kRecursive };

class CriticalSectionWrapper {
 public:
  static CriticalSectionWrapper *CreateCriticalSection(
      LockReentry reentry = LockReentry::kRecursive, const char *file = __builtin_FILE(),
      int line = __builtin_LINE());

  virtual ~CriticalSectionWrapper() {}
  // A kRecursive lock's owner may enter again and leaves as often as it entered;
  // a kNone lock's owner must not enter again.
  virtual void Enter() = 0;
  virtual void Leave() = 0;
  // Enters when that needs no wait; true when entered, to be left as Enter is.
  virtual bool TryEnter() = 0;
};

}  // namespace lvx_engine
