/* Clocks, calendar records and their conversions. */
#ifndef XPAL_TIME_H
#define XPAL_TIME_H

#include "xpal_api.h"

#include <stdint.h>
#include <sys/time.h>
#include <time.h>

XPAL_BEGIN_DECLS

struct timezone;

/* Wall-clock time in UTC, split into fields. */
typedef struct {
  int32_t iMilliSecond; /* 0 to 999 */
  int32_t iSecond;
  int32_t iMinute;
  int32_t iHour;
  int32_t iDay;   /* day of month */
  int32_t iMonth; /* 0 to 11 */
  int32_t iYear;  /* years since 1900 */
} XpalTimeEx;

/* Calendar pattern of absolute timers and of XPAL_SetSysTime: the layout of
 * struct tm, with the month counted 1 to 12, the year written in full and -1
 * in any of the first six fields standing for any value. */
typedef struct tm XpalTimeSpec;

XPAL_API uint32_t XPAL_GetSysRunTime(void);
XPAL_API uint32_t XPAL_GetSysRunTimeSec(void);
XPAL_API uint64_t XPAL_GetSystemTime(void);
XPAL_API uint32_t XPAL_GetSysTimeSec(void);
XPAL_API int64_t XPAL_GetTime(struct tm *pstTm);
XPAL_API XpalTimeEx *XPAL_GetTimeEx(XpalTimeEx *pstTime);
XPAL_API int XPAL_GetTimeOfDay(struct timeval *pstTv, struct timezone *pstTz);
XPAL_API int XPAL_GetTimezone(void);
XPAL_API int XPAL_SetTimezone(int iMinutesWest);
XPAL_API int XPAL_SetSysTime(const XpalTimeSpec *pstTime);

XPAL_API struct tm *XPAL_LocalTime(const time_t *pTime);
XPAL_API struct tm *XPAL_GmTime(const time_t *pTime);
XPAL_API int XPAL_LocalTime_S(struct tm *pstTm, const time_t *pTime);
XPAL_API int XPAL_GmTime_S(struct tm *pstTm, const time_t *pTime);
XPAL_API char *XPAL_AscTime(const struct tm *pstTm);
XPAL_API char *XPAL_CTime(const time_t *pTime);
XPAL_API int XPAL_AscTime_S(const struct tm *pstTm, char *pszBuf);
XPAL_API int XPAL_CTime_S(const time_t *pTime, char *pszBuf);
XPAL_API time_t XPAL_MkTime(struct tm *pstTm);
XPAL_API uint64_t XPAL_StrFtime(char *pszBuf, uint64_t ullSize, const char *pszFormat,
                                const struct tm *pstTm);

XPAL_END_DECLS

#endif
