/*
 * Keeps the lines a channel hands to RecordOutput in one list until TakeOutput swaps it out, both
 * under a mutex because several threads may log.
 */
#include "log_fixture.h"

#include <stdarg.h>
#include <stdio.h>

namespace call_video_test {
namespace {

std::mutex g_outputMutex;
std::vector<OutputLine> g_output;

}  // namespace

std::vector<OutputLine> TakeOutput()
{
  std::lock_guard<std::mutex> lock(g_outputMutex);
  std::vector<OutputLine> lines;
  lines.swap(g_output);
  return lines;
}

void RecordOutput(unsigned level, const char *module, const char *format, ...)
{
  char text[4096];
  va_list args;
  va_start(args, format);
  // Longer text is cut to 4095 characters.
  vsnprintf(text, sizeof(text), format, args);
  va_end(args);
  std::lock_guard<std::mutex> lock(g_outputMutex);
  g_output.push_back({level, module, text});
}

}  // namespace call_video_test
