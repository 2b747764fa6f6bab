// The stack's trace lines, caught by the print function the tests install.
#ifndef TESTS_RTP_TRACE_CAPTURE_H
#define TESTS_RTP_TRACE_CAPTURE_H

#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

inline std::vector<std::string> &TraceLines()
{
  static std::vector<std::string> lines;
  return lines;
}

inline int CaptureTrace(const char *format, ...)
{
  char line[512];
  va_list args;
  va_start(args, format);
  const int n = std::vsnprintf(line, sizeof line, format, args);
  va_end(args);
  TraceLines().push_back(line);
  return n;
}

#endif
