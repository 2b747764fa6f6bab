/*
 * Counts references, with ++, -- and Reset each holding the object's own lock for one change. The
 * lock is created without reentry, lives as long as the counter and is deleted with it.
 */
#include "vie_ref_count.h"

#include "critical_section_scoped.h"
#include "critical_section_wrapper.h"

namespace lvx_engine {

ViERefCount::ViERefCount()
    : _count(0), _crit(CriticalSectionWrapper::CreateCriticalSection(LockReentry::kNone))
{
}

ViERefCount::~ViERefCount()
{
  delete _crit;
}

ViERefCount &ViERefCount::operator++()
{
  CriticalSectionScoped lock(_crit);
  ++_count;
  return *this;
}

ViERefCount &ViERefCount::operator--()
{
  CriticalSectionScoped lock(_crit);
  --_count;
  return *this;
}

int ViERefCount::GetCount() const
{
  return _count;
}

void ViERefCount::Reset()
{
  CriticalSectionScoped lock(_crit);
  _count = 0;
}

}  // namespace lvx_engine
