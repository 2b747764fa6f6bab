#include "critical_section_linux.h"

namespace lvx_engine {

CriticalSectionWrapper *CriticalSectionWrapper::CreateCriticalSection()
{
  return new CriticalSectionLinux();
}

CriticalSectionLinux::CriticalSectionLinux()
{
  pthread_mutexattr_t attr;
  pthread_mutexattr_init(&attr);
  pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
  pthread_mutex_init(&mutex_, &attr);
  pthread_mutexattr_destroy(&attr);
}

CriticalSectionLinux::~CriticalSectionLinux()
{
  pthread_mutex_destroy(&mutex_);
}

void CriticalSectionLinux::Enter()
{
  pthread_mutex_lock(&mutex_);
}

void CriticalSectionLinux::Leave()
{
  pthread_mutex_unlock(&mutex_);
}

}  // namespace lvx_engine
