/*
 * Sleeps for milliseconds and splits the wall clock into local calendar fields, which the trace
 * prints in its record headers.
 */
#include "tick_time.h"

#include <sys/time.h>
#include <time.h>
#include <unistd.h>

namespace lvx_engine {

void TickTime::SleepMS(int ms)
{
  usleep(static_cast<useconds_t>(ms) * 1000);
}

void TickTime::AllPlatformGetCurrentTime(TIME_INFO &info)
{
  timeval now;
  gettimeofday(&now, nullptr);
  info.iMillisecond = static_cast<int>(now.tv_usec / 1000);
  tm local;
  if (localtime_r(&now.tv_sec, &local) == nullptr) {
    return;
  }
  // tm counts years from 1900 and months from 0, so 124 and 0 become 2024 and 1.
  info.iYear = local.tm_year + 1900;
  info.iMonth = local.tm_mon + 1;
  info.iDay = local.tm_mday;
  info.iHour = local.tm_hour;
  info.iMinute = local.tm_min;
  info.iSecond = local.tm_sec;
}

}  // namespace lvx_engine
