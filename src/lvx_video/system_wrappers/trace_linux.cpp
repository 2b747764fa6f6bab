/*
 * Formats the thread id, time, build and date pieces of a trace record into buffers supplied by
 * the caller and returns a length for each. The time piece carries state: it shows the seconds
 * since the previous call of its kind, with debug-level calls tracked apart from all other levels.
 */
#include "trace_linux.h"

#include <pthread.h>
#include <string.h>
#include <sys/time.h>

#include "checked_string.h"

namespace lvx_engine {

TraceLinux::TraceLinux()
{
  // Both start at construction, so the first delta counts from the creation of the trace.
  prevApiTickCount_ = time(nullptr);
  prevTickCount_ = prevApiTickCount_;
}

TraceLinux::~TraceLinux() {}

int TraceLinux::AddThreadId(char *traceMessage) const
{
  const unsigned long long id = static_cast<unsigned long long>(pthread_self());
  sprintf_s(traceMessage, kTraceMaxMessageSize, "%10llu; ", id);
  return 12;
}

int TraceLinux::AddTime(char *traceMessage, TraceLevel level)
{
  timeval now;
  gettimeofday(&now, nullptr);
  tm utc;
  gmtime_r(&now.tv_sec, &utc);
  time_t &previous = level == kTraceDebug ? prevApiTickCount_ : prevTickCount_;
  long long delta = static_cast<long long>(now.tv_sec - previous);
  previous = now.tv_sec;
  if (delta < 0) {
    delta = 0;  // the clock went back
  } else if (delta > 99999) {
    // Five digits fill the field below; a larger value would make the text longer than the fixed
    // 22 characters returned.
    delta = 99999;
  }
  sprintf_s(traceMessage, kTraceMaxMessageSize, "(%2u:%2u:%2u:%3u |%5lu) ",
            static_cast<unsigned>(utc.tm_hour), static_cast<unsigned>(utc.tm_min),
            static_cast<unsigned>(utc.tm_sec), 0u, static_cast<unsigned long>(delta));
  return 22;
}

int TraceLinux::AddBuildInfo(char *traceMessage) const
{
  sprintf_s(traceMessage, kTraceMaxMessageSize, "Build info: %s", __DATE__ " " __TIME__);
  return static_cast<int>(strlen(traceMessage)) + 1;
}

int TraceLinux::AddDateTimeInfo(char *traceMessage) const
{
  time_t now = time(nullptr);
  char date[64] = {0};
  ctime_r(&now, date);
  size_t length = strlen(date);
  // ctime_r ends its text with a line feed, which is cut so that the date stays on one line.
  const bool hadLineEnd = length > 0 && date[length - 1] == '\n';
  if (hadLineEnd) {
    date[--length] = '\0';
  }
  sprintf_s(traceMessage, kTraceMaxMessageSize, "Local Date: %s", date);
  const int written = static_cast<int>(strlen(traceMessage));
  return hadLineEnd ? written : written + 1;
}

}  // namespace lvx_engine
