// Whether the processor runs NEON, from the kernel's hardware capabilities: the
// auxiliary vector is there on every Linux, and a user-mode emulator fills it for
// the processor it emulates.
#pragma once

#include <asm/hwcap.h>
#include <sys/auxv.h>

namespace lvx_engine {

inline bool ProcessorHasNeon()
{
#if defined(__aarch64__)
  return (getauxval(AT_HWCAP) & HWCAP_ASIMD) != 0;
#else
  return (getauxval(AT_HWCAP) & HWCAP_NEON) != 0;
#endif
}

}  // namespace lvx_engine
