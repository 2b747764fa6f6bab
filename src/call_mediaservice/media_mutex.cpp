// The service's recursive mutex: allocated by the adapter's typed allocator; a failed
// allocation leaves a mutex that neither locks nor unlocks.
#include "media_mutex.h"

#include "xpal_mem.h"

mediamutex::mediamutex()
    : m_pMutex(static_cast<XpalMutex *>(
          XPAL_MemTypeMallocD(sizeof(XpalMutex), XPAL_MEM_TYPE_DYN, __LINE__, __FILE__)))
{
  if (m_pMutex != nullptr) {
    XPAL_MutexInitRecursive(m_pMutex);
  }
}

mediamutex::~mediamutex()
{
  if (m_pMutex == nullptr) {
    return;
  }
  // A holder on another thread finishes before the mutex goes.
  XPAL_MutexLock(m_pMutex);
  XPAL_MutexUnLock(m_pMutex);
  XPAL_MutexDestroy(m_pMutex);
  XPAL_MemTypeFreeD(m_pMutex, XPAL_MEM_TYPE_DYN, __LINE__, __FILE__);
  m_pMutex = nullptr;
}

void mediamutex::Lock()
{
  if (m_pMutex != nullptr) {
    XPAL_MutexLock(m_pMutex);
  }
}

void mediamutex::Unlock()
{
  if (m_pMutex != nullptr) {
    XPAL_MutexUnLock(m_pMutex);
  }
}

MediaScopedLock::MediaScopedLock(mediamutex *pMutex) : m_pMutex(pMutex)
{
  m_pMutex->Lock();
}

MediaScopedLock::~MediaScopedLock()
{
  m_pMutex->Unlock();
}
