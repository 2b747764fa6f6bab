/* Clock arithmetic shared by the clocks and sleeps, separate so it can be
 * checked at any clock reading. */
#ifndef OS_TIME_INTERNAL_H
#define OS_TIME_INTERNAL_H

#include <stdint.h>
#include <time.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Milliseconds of a monotonic reading, wrapping in 32 bits. */
uint32_t xpalRunTimeMs(const struct timespec *pstNow);

/* A relative sleep of milliseconds, without 32-bit overflow. */
struct timespec xpalMsToTimespec(uint32_t uiMilliSeconds);

#ifdef __cplusplus
}
#endif

#endif
