// Log lines the library hands to an application output function, kept for a
// test as "level module text".
#pragma once

#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

namespace call_video_test {

inline std::vector<std::string> &DeliveredLines()
{
  static std::vector<std::string> lines;
  return lines;
}

inline void DeliverLine(unsigned level, const char *module, const char *format, ...)
{
  char text[4096];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof(text), format, args);
  va_end(args);
  DeliveredLines().push_back(std::to_string(level) + " " + module + " " + text);
}

}  // namespace call_video_test
