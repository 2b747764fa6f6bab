// Log lines handed to an output function of the application, and the small
// time, id and directory helpers they use.
#ifndef WRITE_LOG_H
#define WRITE_LOG_H

#include <cstdint>

#include "logone_capi.h"

// One constant record per log statement, owned by the caller.
struct _LogBasicInfo {
  const char *format;    // required
  const char *module;    // required
  const char *function;  // required
  int32_t line;
  uint32_t level;  // handed to the output function (3 error, 4 warning, 6 info, 7 debug)
};

typedef void (*LogCallback)(unsigned level, const char *module, const char *format, ...);

// Formats "[time][T:tid][function:line]" and the message (at most 4095
// characters) and calls output(info->level, info->module, "%s", line). A
// missing argument, an empty message or a line that does not fit writes
// nothing.
LOGONE_API void WriteLog(LogCallback output, const _LogBasicInfo *info, ...);

// Local time as "%d-%02d-%02d %02d:%02d:%02d.%03d"; nothing when the local
// time is not available.
LOGONE_API void GetCurTime(char *out, int size);
LOGONE_API long GetThreadID();
LOGONE_API long GetProcessID();
// Directory of the running executable, without a trailing "/".
LOGONE_API void GetCurrentDir(char *out, int size);

#endif
