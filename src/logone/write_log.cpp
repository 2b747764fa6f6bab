/*
 * Supplies the time stamp, process and thread ids and executable directory used in log text, and
 * formats single lines for a callback. WriteLog puts a time, thread and location prefix before the
 * caller's message and passes the finished line on, keeping no state between calls.
 */
#include "write_log.h"

#include <unistd.h>

#include <cstdarg>

#include "checked_string.h"
#include "logone_clock.h"

namespace {

constexpr int kLineSize = 4096;
constexpr int kTimeSize = 64;

}  // namespace

// Leaves out untouched when the clock fails, so callers clear it and test for an empty string.
void GetCurTime(char *out, int size)
{
  struct tm local;
  long microseconds = 0;
  if (out == nullptr || size <= 0 || !LogClock_LocalNow(&local, &microseconds)) {
    return;
  }
  (void)sprintf_s(out, static_cast<size_t>(size), "%d-%02d-%02d %02d:%02d:%02d.%03d",
                  local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                  local.tm_min, local.tm_sec, static_cast<int>(microseconds / 1000));
}

long GetThreadID()
{
  return static_cast<long>(gettid());
}

long GetProcessID()
{
  return static_cast<long>(getpid());
}

void GetCurrentDir(char *out, int size)
{
  if (out == nullptr || size <= 0) {
    return;
  }
  // readlink adds no terminator, so one byte is held back for it. A failure returns -1, which
  // gives an empty string and skips the loop.
  ssize_t length = readlink("/proc/self/exe", out, static_cast<size_t>(size) - 1);
  out[length > 0 ? length : 0] = '\0';
  // Cuts at the last slash: "/system/bin/app" becomes "/system/bin".
  for (ssize_t i = length - 1; i >= 0; --i) {
    if (out[i] == '/') {
      out[i] = '\0';
      break;
    }
  }
}

void WriteLog(LogCallback output, const _LogBasicInfo *info, ...)
{
  if (output == nullptr || info == nullptr || info->function == nullptr ||
      info->format == nullptr || info->module == nullptr) {
    return;
  }
  char time[kTimeSize] = {0};
  GetCurTime(time, sizeof(time));

  char line[kLineSize] = {0};
  int count = sprintf_s(line, sizeof(line), "[%s][T:%lu][%s:%d]", time,
                        static_cast<unsigned long>(GetThreadID()), info->function, info->line);
  if (count < 1 || count >= kLineSize) {
    return;
  }
  va_list args;
  va_start(args, info);
  int message = vsprintf_s(line + count, sizeof(line) - count, info->format, args);
  va_end(args);
  if (message <= 0) {
    return;
  }
  // Passed as an argument to "%s", so percent signs in the finished line are not interpreted
  // again.
  output(info->level, info->module, "%s", line);
}
