/*
 * Polls the list of capture devices and tells a registered observer when devices appear or vanish.
 * While an observer and a device source are set, Process takes a new snapshot of names and ids
 * into one of two alternating slots and compares it with the other. Differences go into a small
 * record table, from which the observer is given the last entry.
 */
#include <string.h>

#include "device_monitor.h"
#include "monitor_clock.h"
#include "critical_section_scoped.h"
#include "trace.h"

namespace lvx_engine {

int64_t DeviceMonitorImpl::NowNs()
{
  return RealTimeNs();
}

DeviceMonitorImpl::DeviceMonitorImpl()
    // Re-entered: Process calls the observer under it, which may deregister itself.
    : _lastProcessTime(RealTimeNs()),
      _lock(CriticalSectionWrapper::CreateCriticalSection(LockReentry::kRecursive))
{
}

DeviceMonitorImpl::~DeviceMonitorImpl()
{
  LVX_TRACE(kTraceInfo, -1, "~DeviceMonitorImpl");
  delete _lock;
}

int32_t DeviceMonitorImpl::RegisterDeviceChangeCallback(VideoCaptureDeviceChange &observer)
{
  LVX_TRACE(kTraceInfo, -1, "RegisterDeviceChangeCallback");
  CriticalSectionScoped lock(_lock);
  _observer = &observer;
  // Makes the next check only store a baseline, so devices already present are not reported as
  // added.
  _firstCheck = 1;
  return 0;
}

int32_t DeviceMonitorImpl::DeregisterDeviceChangeCallback()
{
  LVX_TRACE(kTraceInfo, -1, "DeregisterDeviceChangeCallback");
  // Waits for a Process running on another thread, so the observer is no longer called once this
  // returns.
  CriticalSectionScoped lock(_lock);
  _observer = nullptr;
  _firstCheck = 0;
  return 0;
}

int32_t DeviceMonitorImpl::SetCapDevInfo(VideoCaptureModule::DeviceInfo *deviceInfo)
{
  _deviceInfo = deviceInfo;
  return 0;
}

int32_t DeviceMonitorImpl::TimeUntilNextProcess()
{
  return MsUntil(1000, _lastProcessTime, NowNs());
}

int32_t DeviceMonitorImpl::Process()
{
  _lastProcessTime = NowNs();
  CriticalSectionScoped lock(_lock);
  if (_observer == nullptr || _deviceInfo == nullptr) {
    return 0;
  }
  int added = 0;
  int removed = 0;
  CheckDeviceStateChange(&added, &removed);
  if ((added > 0 || removed > 0) && _changeCount > 0) {
    const DeviceChangeRecord &last = _changes[_changeCount - 1];
    // Removals are recorded before additions, so the last record is an added device if both fit
    // the table. The pointer leads into that table, which a later check overwrites, so an observer
    // that needs the data longer must copy it.
    _observer->OnCapDeviceChangeHandle(const_cast<DeviceChangeRecord *>(&last));
    LVX_TRACE_CLASS(kTraceClassAlways, kTraceInfo, -1,
                    "OnCapDeviceChangeHandle acCaptureName:%s ID:%s,IncNum:%d,DecNum:%d",
                    last.acCaptureName, last.acCaptureUniqueId, added, removed);
  }
  return 0;
}

void DeviceMonitorImpl::RecordChange(int snapshot, int device, int kind)
{
  // Changes beyond the record table are counted but not kept.
  if (_changeCount >= kMaxDevices) {
    return;
  }
  DeviceChangeRecord &record = _changes[_changeCount];
  memcpy(record.acCaptureName, _names[snapshot][device], sizeof(record.acCaptureName));
  memcpy(record.acCaptureUniqueId, _uniqueIds[snapshot][device], sizeof(record.acCaptureUniqueId));
  // The kind is 1 for an added device and 2 for a removed one.
  _changeKinds[_changeCount] = kind;
  ++_changeCount;
}

int32_t DeviceMonitorImpl::CheckDeviceStateChange(int *added, int *removed)
{
  // The slots swap roles: if slot 0 was current, it becomes the previous one and slot 1 is filled
  // anew.
  _previous = _current;
  _current = 1 - _current;
  const uint32_t reported = _deviceInfo->NumberOfDevicesMonitor();
  // Only the first 16 devices fit a snapshot.
  const int count = reported > kMaxDevices ? kMaxDevices : static_cast<int>(reported);
  _deviceCount[_current] = count;
  for (int i = 0; i < count; ++i) {
    // Cleared first because the slot still holds an older snapshot and the result of the query is
    // not checked.
    _names[_current][i][0] = '\0';
    _uniqueIds[_current][i][0] = '\0';
    _deviceInfo->GetDeviceNameMonitor(i, _names[_current][i], 256, _uniqueIds[_current][i], 256,
                                      nullptr, 0);
    // Ends strings that fill all 256 bytes; the strcmp below depends on it.
    _names[_current][i][255] = '\0';
    _uniqueIds[_current][i][255] = '\0';
  }
  if (_firstCheck != 0) {
    _firstCheck = 0;
    return 0;
  }
  if (_deviceCount[_current] == _deviceCount[_previous]) {
    return 0;
  }
  _changeCount = 0;
  const auto known = [this](int snapshot, const char *id) {
    for (int j = 0; j < _deviceCount[snapshot]; ++j) {
      if (strcmp(_uniqueIds[snapshot][j], id) == 0) {
        return true;
      }
    }
    return false;
  };
  for (int i = 0; i < _deviceCount[_previous]; ++i) {
    if (!known(_current, _uniqueIds[_previous][i])) {
      RecordChange(_previous, i, 2);
      ++*removed;
    }
  }
  for (int i = 0; i < _deviceCount[_current]; ++i) {
    if (!known(_previous, _uniqueIds[_current][i])) {
      RecordChange(_current, i, 1);
      ++*added;
    }
  }
  return 0;
}

}  // namespace lvx_engine
