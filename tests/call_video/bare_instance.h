// An instance record as the library allocates it, released the way the
// instance's end releases it: a worker thread still running holds it until it
// ends.
#pragma once

#include <memory>

#include "mmv_instance.h"
#include "mmv_thread_close.h"
#include "xpal_mem.h"

namespace mmv_test {

struct InstanceRelease {
  void operator()(MMV_INSTANCE *pstMmv) const
  {
    mmv::ReleaseInstance(pstMmv);
  }
};
using BareInstance = std::unique_ptr<MMV_INSTANCE, InstanceRelease>;

inline BareInstance NewBareInstance()
{
  return BareInstance(static_cast<MMV_INSTANCE *>(
      XPAL_MemTypeMallocS(sizeof(MMV_INSTANCE), 0, XPAL_MEM_TYPE_DYN, __LINE__, __FILE__)));
}

}  // namespace mmv_test
