// Seams for the test program only, exported so that it can drive the shared
// library; product code never calls them.
#ifndef LOGONE_TEST_SEAM_H
#define LOGONE_TEST_SEAM_H

#include <sys/time.h>

#include "logone_capi.h"

#ifdef __cplusplus
extern "C" {
#endif

// Replaces the wall clock and the time-zone source of every time stamp;
// null restores the system's.
typedef int (*LogOneTimeSource)(struct timeval *now);
typedef int (*LogOneZoneSource)(void);
LOGONE_API void LogOneTest_SetClock(LogOneTimeSource now, LogOneZoneSource zone);

// Compression threads started and finished so far, so that a test can wait
// for the worker instead of sleeping.
LOGONE_API void LogOneTest_CompressionCounts(unsigned *started, unsigned *finished);

#ifdef __cplusplus
}
#endif

#endif
