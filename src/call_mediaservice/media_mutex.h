// The service's recursive mutex, owned by pointer, and its scoped lock. When the mutex
// could not be allocated, locking and unlocking do nothing.
#ifndef MEDIA_MUTEX_H
#define MEDIA_MUTEX_H

#include "xpal_mutex.h"

class mediamutex {
 public:
  mediamutex();
  ~mediamutex();
  mediamutex(const mediamutex &) = delete;
  mediamutex &operator=(const mediamutex &) = delete;

  void Lock();
  void Unlock();

 private:
  XpalMutex *m_pMutex;
};

// Holds the mutex from construction to destruction.
class MediaScopedLock {
 public:
  explicit MediaScopedLock(mediamutex *pMutex);
  ~MediaScopedLock();
  MediaScopedLock(const MediaScopedLock &) = delete;
  MediaScopedLock &operator=(const MediaScopedLock &) = delete;

 private:
  mediamutex *m_pMutex;
};

#endif
