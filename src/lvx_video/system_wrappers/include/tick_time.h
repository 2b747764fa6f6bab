// Sleeping and the local calendar time for log records and dump-file names.
#pragma once

namespace lvx_engine {

struct TIME_INFO {
  int iYear;       // calendar year, such as 2021
  int iMonth;      // 1-12
  int iDayOfWeek;  // left as the caller set it
  int iDay;        // 1-31
  int iHour;       // 0-23
  int iMinute;
  int iSecond;
  int iMillisecond;  // 0-999
};

class TickTime {
 public:
  static void SleepMS(int ms);
  // Local time; when the calendar conversion fails only the millisecond is set.
  static void AllPlatformGetCurrentTime(TIME_INFO &info);
};

}  // namespace lvx_engine
