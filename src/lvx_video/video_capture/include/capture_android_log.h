// Android log lines of the capture back ends: tag "lvx_engine", prefixed with
// the source file's base name, the operation and the line.
#pragma once

#include <android/log.h>
#include <string.h>

namespace lvx_engine {

inline const char *CaptureLogBaseName(const char *path)
{
  const char *slash = strrchr(path, '/');
  return slash == nullptr ? path : slash + 1;
}

}  // namespace lvx_engine

#define CAP_ALOG(prio, fmt, ...)                                                \
  __android_log_print((prio), "lvx_engine", "[%s:%s](%u): " fmt,                \
                      ::lvx_engine::CaptureLogBaseName(__FILE__), __FUNCTION__, \
                      static_cast<unsigned>(__LINE__), ##__VA_ARGS__)
#define CAP_ALOG_INFO(fmt, ...) CAP_ALOG(ANDROID_LOG_INFO, fmt, ##__VA_ARGS__)
#define CAP_ALOG_ERROR(fmt, ...) CAP_ALOG(ANDROID_LOG_ERROR, fmt, ##__VA_ARGS__)
