/* C interface of the logging library: logs opened by path and used through
 * int handles. Every call holds the interface's own lock for its whole run. */
#ifndef LOGONE_CAPI_H
#define LOGONE_CAPI_H

#include <stdarg.h>
#include <stdint.h>

#if defined(__GNUC__)
#define LOGONE_API __attribute__((visibility("default")))
#else
#define LOGONE_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Record levels; a log writes the records whose level is at most its print
 * level. */
typedef enum tagE_LOG_LEVEL {
  E_LOG_ERROR = 0,
  E_LOG_WARN = 1,
  E_LOG_INFO = 2,
  E_LOG_DEBUG = 3
} tagE_LOG_LEVEL;

/* Argument of LogOne_StartLog, read during the call only. */
typedef struct {
  const char *path;   /* required */
  int32_t maxSizeKB;  /* <= 0 keeps 5120 KB */
  int32_t fileCount;  /* <= 0 keeps 1 rolled file */
  int32_t printLevel; /* always applied; anything but 0, 1, 2 becomes 3 */
} LogOneStartParams;

/* The handle (1 or more; handles are never reused), 0 for a null record or
 * path, a log that cannot be created or a directory (after the fall-back to
 * <cwd>/Log/) that cannot be made or written, -1 when it cannot be
 * registered. A path already registered gives its handle and takes the new
 * settings. */
LOGONE_API int LogOne_StartLog(const LogOneStartParams *params);
/* Closes and forgets the log; an unknown handle does nothing. */
LOGONE_API void LogOne_CloseLog(int handle);
LOGONE_API void LogOne_SetPrintLevel(int handle, tagE_LOG_LEVEL level);
LOGONE_API void LogOne_SetMaxSizeKB(int handle, int kb);
/* Writes one record to the log of the handle; an unknown handle writes
 * nothing. */
LOGONE_API void LogOne_Outputf(int handle, const char *module, tagE_LOG_LEVEL level,
                               const char *function, const char *file, int line, const char *format,
                               va_list args);
LOGONE_API void LogOne_FlushLog(int handle);

#ifdef __cplusplus
}
#endif

#endif
