// Trace ids of the coding module.
#pragma once

#include <stdint.h>

#include "engine_switches.h"
#include "trace.h"

namespace lvx_engine {

// Trace id of a coding-module object.
inline int32_t VCMId(int32_t moduleId)
{
  return static_cast<int32_t>(static_cast<uint32_t>(moduleId) << 16);
}

}  // namespace lvx_engine
