/* Monotonic and wall clocks, time zone and calendar conversions. */
#include "xpal_time.h"

#include "os_time_internal.h"
#include "xpal_timer.h"

#include <stddef.h>

/* Reads the monotonic clock for run times and the wall clock for dates, and converts between
   seconds, calendar fields and text. Run times suit measuring intervals, because setting the
   system time does not move them. Calendar wrappers without a caller's buffer return storage the C
   library reuses, so their result must be used before the next such call and not shared between
   threads. The _S forms fill the caller's storage and return 0 or -1. */
uint32_t xpalRunTimeMs(const struct timespec *pstNow)
{
  /* The sum is made in 64 bits and then cut to 32, so it wraps about every 49.7 days: 4294967 s
     and 296 ms make 4294967296, which becomes 0. Unsigned subtraction of two readings still gives
     the right interval across one wrap. */
  return (uint32_t)((uint64_t)pstNow->tv_sec * 1000u + (uint64_t)pstNow->tv_nsec / 1000000u);
}

uint32_t XPAL_GetSysRunTime(void)
{
  struct timespec stNow;
  (void)clock_gettime(CLOCK_MONOTONIC, &stNow);
  return xpalRunTimeMs(&stNow);
}

uint32_t XPAL_GetSysRunTimeSec(void)
{
  struct timespec stNow;
  (void)clock_gettime(CLOCK_MONOTONIC, &stNow);
  return (uint32_t)stNow.tv_sec;
}

uint64_t XPAL_GetSystemTime(void)
{
  struct timeval stNow;
  if (gettimeofday(&stNow, NULL) != 0 || stNow.tv_sec < 0) {
    return 0;
  }
  /* Widening before the multiplication keeps the product from overflowing 32 bits: 1000000000 s
     and 250000 us give 1000000000250 ms. */
  return (uint64_t)(uint32_t)stNow.tv_sec * 1000u + (uint64_t)stNow.tv_usec / 1000u;
}

uint32_t XPAL_GetSysTimeSec(void)
{
  struct timeval stNow;
  (void)gettimeofday(&stNow, NULL);
  return (uint32_t)stNow.tv_sec;
}

/* The result has two meanings: seconds since the epoch when pstTm is null, otherwise the address
   of pstTm after it is filled with UTC fields. */
int64_t XPAL_GetTime(struct tm *pstTm)
{
  time_t now = time(NULL);
  if (pstTm == NULL) {
    return (int64_t)now;
  }
  (void)gmtime_r(&now, pstTm);
  return (int64_t)(intptr_t)pstTm;
}

XpalTimeEx *XPAL_GetTimeEx(XpalTimeEx *pstTime)
{
  struct timeval stNow;
  struct tm stTm;
  if (pstTime == NULL || gettimeofday(&stNow, NULL) != 0) {
    return NULL;
  }
  time_t sec = stNow.tv_sec;
  if (gmtime_r(&sec, &stTm) == NULL) {
    return NULL;
  }
  /* Fields are written after both calls have succeeded, so a failure leaves the struct as it was.
     Month and year keep struct tm's form: January 2024 is month 0, year 124, in UTC. */
  pstTime->iMilliSecond = (int32_t)(stNow.tv_usec / 1000);
  pstTime->iSecond = stTm.tm_sec;
  pstTime->iMinute = stTm.tm_min;
  pstTime->iHour = stTm.tm_hour;
  pstTime->iDay = stTm.tm_mday;
  pstTime->iMonth = stTm.tm_mon;
  pstTime->iYear = stTm.tm_year;
  return pstTime;
}

int XPAL_GetTimeOfDay(struct timeval *pstTv, struct timezone *pstTz)
{
  if (pstTv == NULL) {
    return 0;
  }
  return gettimeofday(pstTv, pstTz);
}

int XPAL_GetTimezone(void)
{
  struct timeval stNow;
  struct timezone stZone = {0, 0};
  (void)gettimeofday(&stNow, &stZone);
  return stZone.tz_minuteswest;
}

int XPAL_SetTimezone(int iMinutesWest)
{
  struct timeval stNow;
  struct timezone stZone = {0, 0};
  (void)gettimeofday(&stNow, &stZone);
  stZone.tz_minuteswest = iMinutesWest;
  return settimeofday(&stNow, &stZone);
}

/* Takes local time with a full year and months from 1, unlike the form XPAL_GetTimeEx returns.
   Setting the clock needs privilege. */
int XPAL_SetSysTime(const XpalTimeSpec *pstTime)
{
  if (YEV_IsSysTimeValid(pstTime) == 0) {
    return -1;
  }
  struct tm stLocal = *pstTime;
  /* Works on a copy, since the fields are shifted to struct tm's form: year 2024, month 3 becomes
     124 and 2. */
  stLocal.tm_year -= 1900;
  stLocal.tm_mon -= 1;
  /* -1 makes mktime work out from the time zone whether daylight saving applies. */
  stLocal.tm_isdst = -1;
  time_t when = mktime(&stLocal);
  if (when == (time_t)-1) {
    return -1;
  }
  struct timeval stSet = {when, 0};
  return settimeofday(&stSet, NULL) == 0 ? 0 : -1;
}

struct tm *XPAL_LocalTime(const time_t *pTime)
{
  return pTime == NULL ? NULL : localtime(pTime);
}

struct tm *XPAL_GmTime(const time_t *pTime)
{
  return pTime == NULL ? NULL : gmtime(pTime);
}

int XPAL_LocalTime_S(struct tm *pstTm, const time_t *pTime)
{
  if (pstTm == NULL || pTime == NULL || localtime_r(pTime, pstTm) == NULL) {
    return -1;
  }
  return 0;
}

int XPAL_GmTime_S(struct tm *pstTm, const time_t *pTime)
{
  if (pstTm == NULL || pTime == NULL || gmtime_r(pTime, pstTm) == NULL) {
    return -1;
  }
  return 0;
}

char *XPAL_AscTime(const struct tm *pstTm)
{
  return pstTm == NULL ? NULL : asctime(pstTm);
}

char *XPAL_CTime(const time_t *pTime)
{
  return pTime == NULL ? NULL : ctime(pTime);
}

/* asctime_r and ctime_r take no size, so pszBuf must hold at least 26 bytes. */
int XPAL_AscTime_S(const struct tm *pstTm, char *pszBuf)
{
  if (pstTm == NULL || pszBuf == NULL || asctime_r(pstTm, pszBuf) == NULL) {
    return -1;
  }
  return 0;
}

int XPAL_CTime_S(const time_t *pTime, char *pszBuf)
{
  if (pTime == NULL || pszBuf == NULL || ctime_r(pTime, pszBuf) == NULL) {
    return -1;
  }
  return 0;
}

/* mktime also normalises the caller's struct. Null gives 0, while a time that cannot be
   represented gives -1. */
time_t XPAL_MkTime(struct tm *pstTm)
{
  return pstTm == NULL ? 0 : mktime(pstTm);
}

uint64_t XPAL_StrFtime(char *pszBuf, uint64_t ullSize, const char *pszFormat,
                       const struct tm *pstTm)
{
  if (pszBuf == NULL || pstTm == NULL || pszFormat == NULL || pszFormat[0] == '\0') {
    return 0;
  }
  /* strftime returns 0 when the text and its terminator do not fit, and the buffer content is then
     not to be used. */
  return strftime(pszBuf, (size_t)ullSize, pszFormat, pstTm);
}
