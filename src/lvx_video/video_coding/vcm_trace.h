// Trace records of the coding module: verbosity class 4.
#pragma once

#include <android/log.h>
#include <stdint.h>
#include <string.h>

#include "engine_switches.h"
#include "trace.h"

#define VCM_TRACE(level, id, ...)                                                               \
  ::lvx_engine::Trace::Add(__FILE__, __LINE__, __FUNCTION__, ::lvx_engine::kTraceClassInternal, \
                           ::lvx_engine::level, (id), __VA_ARGS__)

// Android log lines of the coding module, written only while the logcat switch
// is on; each begins with the source file's base name, the function and the line.
#define VCM_LOGCAT(prio, fmt, ...)                                           \
  do {                                                                       \
    if (lvx_engine::OpenLogcat() != 0) {                                     \
      __android_log_print((prio), "lvx_engine", "[%s:%s](%u): " fmt,         \
                          ::lvx_engine::VCMBaseName(__FILE__), __FUNCTION__, \
                          static_cast<unsigned>(__LINE__), ##__VA_ARGS__);   \
    }                                                                        \
  } while (0)

namespace lvx_engine {

inline const char *VCMBaseName(const char *path)
{
  const char *slash = strrchr(path, '/');
  return slash != nullptr ? slash + 1 : path;
}

// Trace id of a coding-module object.
inline int32_t VCMId(int32_t moduleId)
{
  return static_cast<int32_t>(static_cast<uint32_t>(moduleId) << 16);
}

}  // namespace lvx_engine
