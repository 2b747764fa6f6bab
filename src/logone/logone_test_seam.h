// Seams for the test program only, which links the library's objects;
// product code never calls them.
#ifndef LOGONE_TEST_SEAM_H
#define LOGONE_TEST_SEAM_H

#include <sys/time.h>

#ifdef __cplusplus
extern "C" {
#endif

// Replaces the wall clock and the time-zone source of every time stamp;
// null restores the system's.
typedef int (*LogOneTimeSource)(struct timeval *now);
typedef int (*LogOneZoneSource)(void);
void LogOneTest_SetClock(LogOneTimeSource now, LogOneZoneSource zone);

// Compression threads started and finished so far, so that a test can wait
// for the worker instead of sleeping.
void LogOneTest_CompressionCounts(unsigned *started, unsigned *finished);

#ifdef __cplusplus
}
#endif

#endif
