// Trace records of the engine core: verbosity class 4 unless given.
#pragma once

#include <stdint.h>

#include "trace.h"

#define VIE_TRACE(level, id, ...)                                                               \
  ::lvx_engine::Trace::Add(__FILE__, __LINE__, __FUNCTION__, ::lvx_engine::kTraceClassInternal, \
                           ::lvx_engine::level, (id), __VA_ARGS__)
#define VIE_TRACE_CLASS(traceClass, level, id, ...)                                             \
  ::lvx_engine::Trace::Add(__FILE__, __LINE__, __FUNCTION__, (traceClass), ::lvx_engine::level, \
                           (id), __VA_ARGS__)

namespace lvx_engine {

// An id of -1 stands for "no object" in the low half.
inline int ViEId(int engineId, int id = -1)
{
  return id == -1 ? (engineId << 16) + 0xFFFF : (engineId << 16) + id;
}

// An address for a "0x%x" record: its low 32 bits.
inline unsigned ViETraceAddress(const void *address)
{
  return static_cast<unsigned>(reinterpret_cast<uintptr_t>(address));
}

}  // namespace lvx_engine
