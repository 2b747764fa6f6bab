/* Validity of calendar patterns. */
#include "xpal_timer.h"

#include <stddef.h>

/* Checks a date and time pattern in which -1 in a field means any value. Each field is tested
   against its own range first, then a fixed day against the length of its month. */
#define ANY (-1)

static int IsLeapYear(int iYear)
{
  return (iYear % 4 == 0 && iYear % 100 != 0) || iYear % 400 == 0;
}

int Max_date(int iYear, int iMonth)
{
  switch (iMonth) {
    case 4:
    case 6:
    case 9:
    case 11:
      return 30;
    case 2:
      /* With any year allowed, 29 February must pass, since some years have it. */
      return (iYear == ANY || IsLeapYear(iYear)) ? 29 : 28;
    default:
      return 31;
  }
}

/* value + 1 compared unsigned: -1 (any) and 0 to max pass. */
static int InRange(int iValue, unsigned uMax)
{
  return (unsigned)(iValue + 1) <= uMax + 1u;
}

int YEV_IsSysTimeValid(const XpalTimeSpec *pstTime)
{
  if (pstTime == NULL) {
    return 0;
  }
  int bValid =
      (pstTime->tm_year >= 1970 || pstTime->tm_year == ANY) && InRange(pstTime->tm_mday, 31) &&
      pstTime->tm_mday != 0 && InRange(pstTime->tm_mon, 12) && pstTime->tm_mon != 0 &&
      InRange(pstTime->tm_hour, 23) && InRange(pstTime->tm_min, 59) && InRange(pstTime->tm_sec, 59);
  /* A month of -1 gets 31 days from Max_date. */
  if (bValid && pstTime->tm_mday != ANY &&
      pstTime->tm_mday > Max_date(pstTime->tm_year, pstTime->tm_mon)) {
    bValid = 0;
  }
  return bValid;
}
