/* Controls of the Android stand-ins, for tests and examples on Linux. */
#ifndef CORVANE_PLATFORM_H
#define CORVANE_PLATFORM_H

#include "corvane_platform_api.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Receives every Android log record, one call per record. */
typedef void (*CorvaneLogSink)(int prio, const char *tag, const char *text, void *user);

/* Replaces the sink; a null sink restores the default, which writes one line
 * per record to stderr unless CORVANE_LOG_QUIET is set in the environment. */
CORVANE_PLATFORM_API void CorvanePlatform_SetLogSink(CorvaneLogSink sink, void *user);

/* Sets (or with a null value removes) a system property. Values longer than
 * PROP_VALUE_MAX - 1 bytes are refused with -1. */
CORVANE_PLATFORM_API int CorvanePlatform_SetProperty(const char *name, const char *value);
CORVANE_PLATFORM_API void CorvanePlatform_ClearProperties(void);

#ifdef __cplusplus
}
#endif

#endif
