// Trace ids and addresses of the engine core.
#pragma once

#include <stdint.h>

#include "trace.h"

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
