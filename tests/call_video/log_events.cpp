/*
 * Lets a test ask what was logged and which events were raised since it last cleared. LogLines
 * puts the video channel in callback mode for its lifetime and gathers the lines from the one
 * buffer behind TakeOutput, so two of them alive together would split the lines. EventLog must be
 * attached to the open parameters before they are used, and it hides old events by count.
 */
#include "log_events.h"

#include <gtest/gtest.h>

#include "log_fixture.h"
#include "mmv_log.h"
#include "mmv_state.h"

namespace open_test {

LogLines::LogLines()
{
  EXPECT_EQ(0, MmvLogChannelSwitch(MMV_LOG_CHANNEL_VIDEO, 1, nullptr, 0, 0, -1, -1,
                                   call_video_test::RecordOutput, MMV_LOG_MODE_CALLBACK));
  (void)call_video_test::TakeOutput();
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
  std::lock_guard<std::mutex> lock(mutex_);
  for (call_video_test::OutputLine &line : call_video_test::TakeOutput()) {
    // TakeOutput empties the shared buffer, so the lines are kept here; otherwise a second query
    // would miss what the first one saw.
    lines_.push_back(std::move(line.text));
  }
  return lines_;
}

void LogLines::Clear()
{
  std::lock_guard<std::mutex> lock(mutex_);
  (void)call_video_test::TakeOutput();
  lines_.clear();
}

void EventLog::Attach(MMV_OPEN_PARAMS *pstParams)
{
  pstParams->fnEventCallback = mmv_test::EventRecorder::Callback;
  pstParams->ulUserData = recorder_.UserData();
}

std::vector<mmv_test::RecordedEvent> EventLog::Events()
{
  std::vector<mmv_test::RecordedEvent> events = recorder_.All();
  // With five events recorded and uiSeen_ at 3, the last two remain.
  events.erase(events.begin(), events.begin() + static_cast<std::ptrdiff_t>(uiSeen_));
  return events;
}

std::vector<uint32_t> EventLog::OperationIds()
{
  std::vector<uint32_t> ids;
  for (const mmv_test::RecordedEvent &event : Events()) {
    if (event.uiId != MMV_RUNTIME_PARAMS && event.uiId != MMV_CHR_REPORT) {
      ids.push_back(event.uiId);
    }
  }
  return ids;
}

void EventLog::Clear()
{
  uiSeen_ = recorder_.All().size();
}

}  // namespace open_test
