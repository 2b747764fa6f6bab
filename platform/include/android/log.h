/* Android log interface, as this system calls it. */
#ifndef CORVANE_ANDROID_LOG_H
#define CORVANE_ANDROID_LOG_H

#include <stdarg.h>

#include "corvane_platform_api.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The values run from 0 to 8 without gaps and index the letter table of android_log.c, so the two
   must change together. */
typedef enum android_LogPriority {
  ANDROID_LOG_UNKNOWN = 0,
  ANDROID_LOG_DEFAULT,
  ANDROID_LOG_VERBOSE,
  ANDROID_LOG_DEBUG,
  ANDROID_LOG_INFO,
  ANDROID_LOG_WARN,
  ANDROID_LOG_ERROR,
  ANDROID_LOG_FATAL,
  ANDROID_LOG_SILENT
} android_LogPriority;

CORVANE_PLATFORM_API int __android_log_write(int prio, const char *tag, const char *text);
CORVANE_PLATFORM_API int __android_log_print(int prio, const char *tag, const char *fmt, ...)
    __attribute__((format(printf, 3, 4)));
/* The 0 limits the compiler to checking fmt itself, since the arguments behind a va_list can't be
   seen at compile time. */
CORVANE_PLATFORM_API int __android_log_vprint(int prio, const char *tag, const char *fmt,
                                              va_list ap) __attribute__((format(printf, 3, 0)));

#ifdef __cplusplus
}
#endif

#endif
