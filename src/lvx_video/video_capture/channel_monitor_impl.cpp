/*
 * Periodically logs how many capture, encode and decode channels exist. TimeUntilNextProcess tells
 * how much of the interval is left, and Process writes the record and starts the interval anew.
 * The two count sources are borrowed pointers, and nothing is logged until both are set.
 */
#include "channel_monitor.h"
#include "monitor_clock.h"
#include "critical_section_scoped.h"
#include "trace.h"

namespace lvx_engine {

namespace {

// clang-format off
const char kStatusRecord[] = "Engine_Status:capChannelNum=%d encChannelNum=%d decChannelNum=%d renderChannelNum=%d";
// clang-format on

}  // namespace

int64_t ChannelMonitorImpl::NowNs()
{
  return RealTimeNs();
}

ChannelMonitorImpl::ChannelMonitorImpl()
    : _lastProcessTime(RealTimeNs()),
      _lock(CriticalSectionWrapper::CreateCriticalSection(LockReentry::kNone))
{
}

ChannelMonitorImpl::~ChannelMonitorImpl()
{
  delete _lock;
}

int32_t ChannelMonitorImpl::TimeUntilNextProcess()
{
  return MsUntil(5000, _lastProcessTime, NowNs());
}

int32_t ChannelMonitorImpl::Process()
{
  _lastProcessTime = NowNs();
  // Held across the GetChannelNum calls, so once a setter returns the old source is no longer in
  // use. The lock is not re-entrant, so those calls must not come back to the setters.
  CriticalSectionScoped lock(_lock);
  if (_channelManager == nullptr || _inputManager == nullptr) {
    return 0;
  }
  int encoders = 0;
  int decoders = 0;
  int captures = 0;
  _channelManager->GetChannelNum(&encoders, &decoders);
  _inputManager->GetChannelNum(&captures, nullptr);
  LVX_TRACE(kTraceDebug, 0xFFFF, kStatusRecord, captures, encoders, decoders, 0);
  return 0;
}

int32_t ChannelMonitorImpl::SetChannelManager(ChannelNumGet *channelManager)
{
  CriticalSectionScoped lock(_lock);
  _channelManager = channelManager;
  return 0;
}

int32_t ChannelMonitorImpl::SetInputManager(ChannelNumGet *inputManager)
{
  CriticalSectionScoped lock(_lock);
  _inputManager = inputManager;
  return 0;
}

}  // namespace lvx_engine
