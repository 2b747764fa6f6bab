#include "lvx_v_enc_params_env.h"

#include <stdarg.h>

#include "checked_string.h"

namespace lvx_capi {

void EncParamsLine(const EncParamsEnv &env, EncLine level, const char *format, ...)
{
  if (!env.line) {
    return;
  }
  char text[512];
  va_list args;
  va_start(args, format);
  // A line longer than the buffer keeps its first part.
  (void)vsnprintf_s(text, sizeof text, sizeof text - 1, format, args);
  va_end(args);
  env.line(level, text);
}

}  // namespace lvx_capi
