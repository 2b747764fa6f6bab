/*
 * Wraps a pthread mutex as the engine's lock, recursive or normal as its creator asks. With
 * CORVANE_LOCK_REENTRY_CHECK defined, Enter and TryEnter first compare the caller with the
 * recorded owner, then take the mutex and record owner and depth; Leave takes that record back
 * before it unlocks. BeginWait and EndWait save and restore the record around a condition wait,
 * during which other threads may own the mutex.
 */
#include "critical_section_linux.h"

#ifdef CORVANE_LOCK_REENTRY_CHECK
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>
#endif

namespace lvx_engine {

#ifdef CORVANE_LOCK_REENTRY_CHECK
namespace {

// One line per re-entered lock, to stderr and, when CORVANE_LOCK_REENTRY_LOG names a
// file, appended to it so that a whole test run gathers its sites in one place.
void ReportReentry(const char *file, int line)
{
  char text[512];
  const int length =
      snprintf(text, sizeof(text), "lock re-entered: created at %s:%d\n", file, line);
  if (length <= 0) {
    return;
  }
  // snprintf returns the untruncated length: for 600 only 511 characters are in the buffer, so 511
  // are written.
  const size_t size = length < static_cast<int>(sizeof(text)) ? length : sizeof(text) - 1;
  if (write(STDERR_FILENO, text, size) < 0) {
    return;
  }
  const char *path = getenv("CORVANE_LOCK_REENTRY_LOG");
  if (path != nullptr) {
    const int fd = open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd >= 0) {
      if (write(fd, text, size) < 0) {
        // nothing more to do for a report
      }
      close(fd);
    }
  }
}

}  // namespace
#endif

CriticalSectionWrapper *CriticalSectionWrapper::CreateCriticalSection(LockReentry reentry,
                                                                      const char *file, int line)
{
  return new CriticalSectionLinux(reentry, file, line);
}

CriticalSectionLinux::CriticalSectionLinux(LockReentry reentry, const char *file, int line)
#ifdef CORVANE_LOCK_REENTRY_CHECK
    : file_(file), line_(line)
#endif
{
  pthread_mutexattr_t attr;
  pthread_mutexattr_init(&attr);
#ifdef CORVANE_LOCK_REENTRY_CHECK
  // Recursive underneath so that a run goes on past a re-entry and finds them all.
  reentry = LockReentry::kRecursive;
#else
  (void)file;
  (void)line;
#endif
  pthread_mutexattr_settype(
      &attr, reentry == LockReentry::kRecursive ? PTHREAD_MUTEX_RECURSIVE : PTHREAD_MUTEX_NORMAL);
  pthread_mutex_init(&mutex_, &attr);
  pthread_mutexattr_destroy(&attr);
}

CriticalSectionLinux::~CriticalSectionLinux()
{
  pthread_mutex_destroy(&mutex_);
}

#ifdef CORVANE_LOCK_REENTRY_CHECK
void CriticalSectionLinux::CheckReentry()
{
  // Relaxed order is enough: only the calling thread ever stores its own id, so a match means it
  // holds the lock now. The exchange runs only on a match and limits the report to one per lock.
  if (owner_.load(std::memory_order_relaxed) == pthread_self() &&
      !reported_.exchange(true, std::memory_order_relaxed)) {
    ReportReentry(file_, line_);
  }
}

void CriticalSectionLinux::NoteEntered()
{
  // Needs the mutex held, since depth_ is a plain int.
  owner_.store(pthread_self(), std::memory_order_relaxed);
  ++depth_;
}
#endif

void CriticalSectionLinux::Enter()
{
#ifdef CORVANE_LOCK_REENTRY_CHECK
  CheckReentry();
#endif
  pthread_mutex_lock(&mutex_);
#ifdef CORVANE_LOCK_REENTRY_CHECK
  NoteEntered();
#endif
}

bool CriticalSectionLinux::TryEnter()
{
#ifdef CORVANE_LOCK_REENTRY_CHECK
  CheckReentry();
#endif
  if (pthread_mutex_trylock(&mutex_) != 0) {
    return false;
  }
#ifdef CORVANE_LOCK_REENTRY_CHECK
  NoteEntered();
#endif
  return true;
}

void CriticalSectionLinux::Leave()
{
#ifdef CORVANE_LOCK_REENTRY_CHECK
  // Must come before the unlock, or it could wipe the next owner's record. After two Enters the
  // first Leave brings depth_ to 1 and keeps the owner; the second clears it.
  if (--depth_ == 0) {
    owner_.store(pthread_t(), std::memory_order_relaxed);
  }
#endif
  pthread_mutex_unlock(&mutex_);
}

int CriticalSectionLinux::BeginWait()
{
#ifdef CORVANE_LOCK_REENTRY_CHECK
  const int depth = depth_;
  depth_ = 0;
  owner_.store(pthread_t(), std::memory_order_relaxed);
  return depth;
#else
  return 0;
#endif
}

void CriticalSectionLinux::EndWait(int depth)
{
#ifdef CORVANE_LOCK_REENTRY_CHECK
  // The mutex must be held again here.
  owner_.store(pthread_self(), std::memory_order_relaxed);
  depth_ = depth;
#else
  (void)depth;
#endif
}

}  // namespace lvx_engine
