// The engine's reader/writer lock over one pthread mutex and one condition.
#include "rw_lock_primitive.h"

#include <errno.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace lvx_engine {

namespace {

// Kernel thread ids are distinct across processes, so the owner check also suits a process-shared
// lock, and no thread has id 0, which marks "no writer".
pid_t CallerId()
{
  return static_cast<pid_t>(syscall(SYS_gettid));
}

// The holding writer may always take more holds, read or write.
bool ReaderMustWait(const RwLock &lock, pid_t caller)
{
  // A waiting writer stops new readers even while only readers hold the lock. A thread with a read
  // hold must therefore not ask for a second one: it could wait for a writer that waits for it.
  return lock.writer != caller && (lock.writer != 0 || lock.writersWaiting > 0);
}

bool WriterMustWait(const RwLock &lock, pid_t caller)
{
  // A reader cannot upgrade: with its own read hold, holds is 1 and writer is 0, so it would wait
  // for itself.
  return lock.holds != 0 && lock.writer != caller;
}

int Wait(RwLock &lock, const timespec *deadline)
{
  return deadline == nullptr ? ::pthread_cond_wait(&lock.cond, &lock.mutex)
                             : ::pthread_cond_timedwait(&lock.cond, &lock.mutex, deadline);
}

using MustWait = bool (*)(const RwLock &, pid_t);

// Waits, counted in waiting, while mustWait holds; under the mutex.
int WaitUntilFree(RwLock &lock, const timespec *deadline, int &waiting, MustWait mustWait,
                  pid_t caller)
{
  // The loop is needed because a broadcast wakes every waiter and wakes can be spurious. A free
  // lock is taken even if the deadline has passed, since the wait is then never entered.
  while (mustWait(lock, caller)) {
    // Counted before sleeping, so that RwLockUnlock knows to broadcast and, for a writer, new
    // readers hold back.
    ++waiting;
    int error = Wait(lock, deadline);
    --waiting;
    if (error != 0) {
      // Readers held back only by this writer would otherwise sleep on
      // while the lock is free to them.
      if (lock.writersWaiting == 0 && lock.readersWaiting > 0) {
        ::pthread_cond_broadcast(&lock.cond);
      }
      return error;
    }
  }
  return 0;
}

// Common path of all lock calls: exclusive picks the rule and the waiting count, and wait false
// answers EBUSY at once without being counted as a waiter.
int Acquire(RwLock *lock, const timespec *deadline, bool exclusive, bool wait)
{
  if (lock == nullptr) {
    return EINVAL;
  }
  pid_t caller = CallerId();
  MustWait mustWait = exclusive ? WriterMustWait : ReaderMustWait;
  int &waiting = exclusive ? lock->writersWaiting : lock->readersWaiting;
  ::pthread_mutex_lock(&lock->mutex);
  int error = 0;
  if (!wait) {
    error = mustWait(*lock, caller) ? EBUSY : 0;
  } else {
    error = WaitUntilFree(*lock, deadline, waiting, mustWait, caller);
  }
  if (error == 0) {
    // A writer's nested read and write holds share this count: a write followed by a read gives 2
    // and needs two unlocks.
    ++lock->holds;
    if (exclusive) {
      lock->writer = caller;
    }
  }
  ::pthread_mutex_unlock(&lock->mutex);
  return error;
}

int InitShared(RwLock *lock, bool shared)
{
  ::pthread_mutexattr_t mutexAttr;
  ::pthread_condattr_t condAttr;
  ::pthread_mutexattr_init(&mutexAttr);
  ::pthread_condattr_init(&condAttr);
  if (shared) {
    ::pthread_mutexattr_setpshared(&mutexAttr, PTHREAD_PROCESS_SHARED);
    ::pthread_condattr_setpshared(&condAttr, PTHREAD_PROCESS_SHARED);
  }
  int error = ::pthread_mutex_init(&lock->mutex, &mutexAttr);
  if (error == 0) {
    error = ::pthread_cond_init(&lock->cond, &condAttr);
    // Undoes the mutex, so a failed init leaves nothing to destroy.
    if (error != 0) {
      ::pthread_mutex_destroy(&lock->mutex);
    }
  }
  ::pthread_condattr_destroy(&condAttr);
  ::pthread_mutexattr_destroy(&mutexAttr);
  return error;
}

}  // namespace

int RwLockInit(RwLock *lock, const RwLockAttr *attr)
{
  if (lock == nullptr) {
    return EINVAL;
  }
  // A null attribute, or any value but 1, gives a process-private lock.
  int error = InitShared(lock, attr != nullptr && *attr == 1);
  if (error == 0) {
    lock->holds = 0;
    lock->writer = 0;
    lock->readersWaiting = 0;
    lock->writersWaiting = 0;
  }
  return error;
}

int RwLockDestroy(RwLock *lock)
{
  if (lock == nullptr) {
    return EINVAL;
  }
  ::pthread_mutex_lock(&lock->mutex);
  // Read under the mutex, which must be released again before it can be destroyed. The caller must
  // see to it that no other thread still uses the lock.
  bool held = lock->holds != 0;
  ::pthread_mutex_unlock(&lock->mutex);
  if (held) {
    return EBUSY;
  }
  ::pthread_cond_destroy(&lock->cond);
  ::pthread_mutex_destroy(&lock->mutex);
  return 0;
}

int RwLockRead(RwLock *lock)
{
  return Acquire(lock, nullptr, false, true);
}

int RwLockTimedRead(RwLock *lock, const timespec *deadline)
{
  return Acquire(lock, deadline, false, true);
}

int RwLockTryRead(RwLock *lock)
{
  return Acquire(lock, nullptr, false, false);
}

int RwLockWrite(RwLock *lock)
{
  return Acquire(lock, nullptr, true, true);
}

int RwLockTimedWrite(RwLock *lock, const timespec *deadline)
{
  return Acquire(lock, deadline, true, true);
}

int RwLockTryWrite(RwLock *lock)
{
  return Acquire(lock, nullptr, true, false);
}

int RwLockUnlock(RwLock *lock)
{
  if (lock == nullptr) {
    return EINVAL;
  }
  ::pthread_mutex_lock(&lock->mutex);
  int error = 0;
  // Read holds carry no owner, so with writer 0 an unlock from any thread drops one of them.
  if (lock->holds == 0 || (lock->writer != 0 && lock->writer != CallerId())) {
    error = EPERM;
  } else if (--lock->holds == 0) {
    lock->writer = 0;
    // Readers and writers share one condition, so all are woken; a single signal could reach a
    // reader that must go on waiting while the writer sleeps.
    if (lock->readersWaiting > 0 || lock->writersWaiting > 0) {
      ::pthread_cond_broadcast(&lock->cond);
    }
  }
  ::pthread_mutex_unlock(&lock->mutex);
  return error;
}

}  // namespace lvx_engine
