// The Android-log mirror of the trace: the lines the engine writes to the
// Android log, gated by the C interface's logcat switch.
#include <stdarg.h>
#include <string.h>

#include "engine_switches.h"
#include "trace.h"

namespace lvx_engine {

namespace {

const char kAndroidLogTag[] = "lvx_engine";

bool GateOpen(AndroidLogGate gate)
{
  if (gate == kAndroidLogAlways) {
    return true;
  }
  const int32_t value = OpenLogcat();
  return gate == kAndroidLogWhileOne ? value == 1 : value != 0;
}

}  // namespace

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
