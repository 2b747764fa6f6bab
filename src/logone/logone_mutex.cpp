/*
 * Wraps a recursive pthread mutex and a guard that holds it for a scope. Recursion is required
 * because registry functions call each other, and destroy logs, while already holding the lock.
 */
#include "logone_mutex.h"

#include <new>

namespace logone {

Mutex::Mutex() : m_mutex(new (std::nothrow) pthread_mutex_t)
{
  if (m_mutex == nullptr) {
    return;
  }
  pthread_mutexattr_t attr;
  pthread_mutexattr_init(&attr);
  pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
  if (pthread_mutex_init(m_mutex, &attr) != 0) {
    delete m_mutex;
    m_mutex = nullptr;
  }
  pthread_mutexattr_destroy(&attr);
}

Mutex::~Mutex()
{
  if (m_mutex != nullptr) {
    pthread_mutex_destroy(m_mutex);
    delete m_mutex;
    // Late users at unload find no mutex and lock nothing.
    m_mutex = nullptr;
  }
}

int Mutex::Lock()
{
  return m_mutex == nullptr ? 0 : pthread_mutex_lock(m_mutex);
}

int Mutex::Unlock()
{
  return m_mutex == nullptr ? 0 : pthread_mutex_unlock(m_mutex);
}

// Expects a mutex that outlives the guard, as just its address is kept.
Locker::Locker(Mutex &mutex) : m_mutex(&mutex), m_owned(true)
{
  m_mutex->Lock();
}

Locker::~Locker()
{
  Unlock();
}

void Locker::Lock()
{
  if (!m_owned) {
    m_mutex->Lock();
    m_owned = true;
  }
}

void Locker::Unlock()
{
  // The flag lets a caller unlock early: the destructor then finds nothing owned and does not
  // unlock twice.
  if (m_owned) {
    m_mutex->Unlock();
    m_owned = false;
  }
}

}  // namespace logone
