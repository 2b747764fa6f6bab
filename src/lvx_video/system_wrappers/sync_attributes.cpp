// The attribute objects of the engine's reader/writer lock and condition:
// plain integers that say whether the lock is shared between processes.
#include <errno.h>

#include "rw_lock_primitive.h"

namespace lvx_engine {

namespace {

template <typename Attr>
int StoreAttr(Attr *attr, long value)
{
  if (attr == nullptr) {
    return EINVAL;
  }
  *attr = static_cast<Attr>(value);
  return 0;
}

template <typename Attr>
int SetShared(Attr *attr, int pshared)
{
  return pshared == 0 || pshared == 1 ? StoreAttr(attr, pshared) : EINVAL;
}

template <typename Attr>
int GetShared(const Attr *attr, int *pshared)
{
  if (attr == nullptr || pshared == nullptr) {
    return EINVAL;
  }
  *pshared = static_cast<int>(*attr);
  return 0;
}

}  // namespace

int pthread_rwlockattr_init(pthread_rwlockattr_t *attr)
{
  return StoreAttr(attr, 0);
}

int pthread_rwlockattr_destroy(pthread_rwlockattr_t *attr)
{
  return StoreAttr(attr, -1);
}

int pthread_rwlockattr_setpshared(pthread_rwlockattr_t *attr, int pshared)
{
  return SetShared(attr, pshared);
}

int pthread_rwlockattr_getpshared(const pthread_rwlockattr_t *attr, int *pshared)
{
  return GetShared(attr, pshared);
}

int pthread_condattr_init(pthread_condattr_t *attr)
{
  return StoreAttr(attr, 0);
}

int pthread_condattr_destroy(pthread_condattr_t *attr)
{
  return StoreAttr(attr, kConditionAttrDestroyed);
}

int pthread_condattr_setpshared(pthread_condattr_t *attr, int pshared)
{
  return SetShared(attr, pshared);
}

int pthread_condattr_getpshared(const pthread_condattr_t *attr, int *pshared)
{
  return GetShared(attr, pshared);
}

}  // namespace lvx_engine
