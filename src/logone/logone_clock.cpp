/*
 * Supplies local time and the time zone from the system, or from replacement functions when these
 * are installed; each reader loads the pointer once, so a concurrent change cannot turn it null
 * between test and call.
 */
#include "logone_clock.h"

#include <atomic>

#include "xpal_time.h"

namespace {

std::atomic<LogOneTimeSource> g_timeSource{nullptr};
std::atomic<LogOneZoneSource> g_zoneSource{nullptr};

}  // namespace

void LogOneTest_SetClock(LogOneTimeSource now, LogOneZoneSource zone)
{
  g_timeSource.store(now);
  g_zoneSource.store(zone);
}

// When the time cannot be read or converted, microseconds is left unset.
bool LogClock_LocalNow(struct tm *local, long *microseconds)
{
  struct timeval now = {0, 0};
  LogOneTimeSource source = g_timeSource.load();
  int result = source != nullptr ? source(&now) : XPAL_GetTimeOfDay(&now, nullptr);
  if (result != 0) {
    return false;
  }
  time_t seconds = now.tv_sec;
  if (XPAL_LocalTime_S(local, &seconds) != 0) {
    return false;
  }
  *microseconds = static_cast<long>(now.tv_usec);
  return true;
}

int LogClock_Timezone()
{
  LogOneZoneSource source = g_zoneSource.load();
  return source != nullptr ? source() : XPAL_GetTimezone();
}
