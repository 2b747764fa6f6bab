// The Android-log mirror of the trace: the lines the engine writes to the
// Android log, gated by the C interface's logcat switch.
#include <stdarg.h>
#include <string.h>

#include <atomic>

#include "trace.h"

namespace lvx_engine {

namespace {

const char kAndroidLogTag[] = "lvx_engine";

std::atomic<const int32_t *> g_logcatSwitch{nullptr};

bool GateOpen(AndroidLogGate gate)
{
  if (gate == kAndroidLogAlways) {
    return true;
  }
  const int32_t *logcatSwitch = g_logcatSwitch.load(std::memory_order_acquire);
  const int32_t value = logcatSwitch != nullptr ? *logcatSwitch : 1;
  return gate == kAndroidLogWhileOne ? value == 1 : value != 0;
}

}  // namespace

void Trace::SetLogcatSwitch(const int32_t *logcatSwitch)
{
  g_logcatSwitch.store(logcatSwitch, std::memory_order_release);
}

void Trace::AndroidLog(AndroidLogGate gate, int priority, const char *msg, ...)
{
  if (!GateOpen(gate)) {
    return;
  }
  va_list args;
  va_start(args, msg);
  __android_log_vprint(priority, kAndroidLogTag, msg, args);
  va_end(args);
}

const char *Trace::BaseName(const char *path)
{
  const char *slash = strrchr(path, '/');
  return slash == nullptr ? path : slash + 1;
}

}  // namespace lvx_engine
