// Trace records of the coding module: verbosity class 4.
#pragma once

#include <stdint.h>

#include "trace.h"

#define VCM_TRACE(level, id, ...)                                                               \
  ::lvx_engine::Trace::Add(__FILE__, __LINE__, __FUNCTION__, ::lvx_engine::kTraceClassInternal, \
                           ::lvx_engine::level, (id), __VA_ARGS__)

namespace lvx_engine {

// Trace id of a coding-module object.
inline int32_t VCMId(int32_t moduleId)
{
  return static_cast<int32_t>(static_cast<uint32_t>(moduleId) << 16);
}

}  // namespace lvx_engine
