#include "log_events.h"

#include <gtest/gtest.h>
#include <stdarg.h>
#include <stdio.h>

#include "mmv_log.h"
#include "mmv_state.h"

namespace open_test {
namespace {

std::mutex g_linesMutex;
std::vector<std::string> g_lines;

void KeepLine(unsigned /*level*/, const char * /*module*/, const char *format, ...)
{
  char acLine[4200];
  va_list args;
  va_start(args, format);
  vsnprintf(acLine, sizeof(acLine), format, args);
  va_end(args);
  std::lock_guard<std::mutex> lock(g_linesMutex);
  g_lines.emplace_back(acLine);
}

}  // namespace

LogLines::LogLines()
{
  Clear();
  EXPECT_EQ(0, MmvLogChannelSwitch(MMV_LOG_CHANNEL_VIDEO, 1, nullptr, 0, 0, -1, -1, KeepLine,
                                   MMV_LOG_MODE_CALLBACK));
}

LogLines::~LogLines()
{
  (void)MmvLogChannelSwitch(MMV_LOG_CHANNEL_VIDEO, 0, nullptr, 0, 0, -1, -1, nullptr, 0);
}

bool LogLines::Has(const std::string &text) const
{
  return !With(text).empty();
}

std::vector<std::string> LogLines::With(const std::string &text) const
{
  std::vector<std::string> found;
  for (const std::string &line : All()) {
    if (line.find(text) != std::string::npos) {
      found.push_back(line);
    }
  }
  return found;
}

std::vector<std::string> LogLines::All() const
{
  std::lock_guard<std::mutex> lock(g_linesMutex);
  return g_lines;
}

void LogLines::Clear()
{
  std::lock_guard<std::mutex> lock(g_linesMutex);
  g_lines.clear();
}

void EventLog::Attach(MMV_OPEN_PARAMS *pstParams)
{
  pstParams->fnEventCallback = Callback;
  pstParams->ulUserData = reinterpret_cast<uint64_t>(this);
}

int EventLog::Callback(MMV_HANDLE /*hMmv*/, uint32_t uiEventId, uint64_t ulUserData, void *pParam,
                       uint32_t uiParamLen)
{
  auto *log = reinterpret_cast<EventLog *>(ulUserData);
  Event event{uiEventId, {}, std::this_thread::get_id()};
  if (pParam != nullptr) {
    const auto *pucParam = static_cast<const uint8_t *>(pParam);
    event.param.assign(pucParam, pucParam + uiParamLen);
  }
  std::lock_guard<std::mutex> lock(log->mutex_);
  log->events_.push_back(std::move(event));
  return 0;
}

std::vector<Event> EventLog::Events() const
{
  std::lock_guard<std::mutex> lock(mutex_);
  return events_;
}

std::vector<uint32_t> EventLog::OperationIds() const
{
  std::vector<uint32_t> ids;
  for (const Event &event : Events()) {
    if (event.uiId != MMV_RUNTIME_PARAMS && event.uiId != MMV_CHR_REPORT) {
      ids.push_back(event.uiId);
    }
  }
  return ids;
}

void EventLog::Clear()
{
  std::lock_guard<std::mutex> lock(mutex_);
  events_.clear();
}

}  // namespace open_test
