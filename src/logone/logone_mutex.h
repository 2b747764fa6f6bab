// The library's recursive mutexes and their scoped guard.
#ifndef LOGONE_MUTEX_H
#define LOGONE_MUTEX_H

#include <pthread.h>

namespace logone {

// A recursive pthread mutex allocated without throwing; without one (failed
// allocation, or after destruction) Lock and Unlock do nothing and give 0.
class Mutex {
 public:
  Mutex();
  ~Mutex();
  Mutex(const Mutex &) = delete;
  Mutex &operator=(const Mutex &) = delete;
  int Lock();
  int Unlock();

 private:
  pthread_mutex_t *m_mutex;
};

class Locker {
 public:
  explicit Locker(Mutex &mutex);
  ~Locker();
  Locker(const Locker &) = delete;
  Locker &operator=(const Locker &) = delete;
  void Lock();
  void Unlock();

 private:
  Mutex *m_mutex;
  bool m_owned;
};

}  // namespace logone

// Held by every function of the C interface for its whole run; taken before
// g_logoneMutex, never after it.
extern logone::Mutex g_stLogOneMutex;
// Guards the registry and every file operation of every log.
extern logone::Mutex g_logoneMutex;
// True from the construction of the registry until its destruction.
extern bool g_bLogManagerInit;

#endif
