// The attribute objects of the engine's reader/writer lock and condition:
// plain integers that say whether the lock is shared between processes.
#include <errno.h>

#include "rw_lock_primitive.h"

namespace lvx_engine {

namespace {

// The null check sits here once, so the Init, Destroy and SetShared calls of both attribute kinds
// answer EINVAL for a null attribute and write nothing.
template <typename Attr>
int StoreAttr(Attr *attr, long value)
{
  if (attr == nullptr) {
    return EINVAL;
  }
  *attr = static_cast<Attr>(value);
  return 0;
}

// Accepts only 0 and 1: a value such as 2 gives EINVAL and leaves the attribute as it was.
template <typename Attr>
int SetShared(Attr *attr, int pshared)
{
  return pshared == 0 || pshared == 1 ? StoreAttr(attr, pshared) : EINVAL;
}

// The stored integer is copied out unchecked, so a destroyed attribute yields its marker along
// with a return of 0.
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

int RwLockAttrInit(RwLockAttr *attr)
{
  return StoreAttr(attr, 0);
}

// -1 lies outside the values SetShared accepts, which keeps a destroyed attribute apart from a
// live one until Init stores 0 again.
int RwLockAttrDestroy(RwLockAttr *attr)
{
  return StoreAttr(attr, -1);
}

int RwLockAttrSetShared(RwLockAttr *attr, int pshared)
{
  return SetShared(attr, pshared);
}

int RwLockAttrGetShared(const RwLockAttr *attr, int *pshared)
{
  return GetShared(attr, pshared);
}

int CondAttrInit(CondAttr *attr)
{
  return StoreAttr(attr, 0);
}

int CondAttrDestroy(CondAttr *attr)
{
  return StoreAttr(attr, kConditionAttrDestroyed);
}

int CondAttrSetShared(CondAttr *attr, int pshared)
{
  return SetShared(attr, pshared);
}

int CondAttrGetShared(const CondAttr *attr, int *pshared)
{
  return GetShared(attr, pshared);
}

}  // namespace lvx_engine
