/*
 * Sets up and tears down the parts one engine instance runs on and keeps its small shared state.
 * The constructor hands both managers the same process thread, starts it and registers the device
 * monitor there; the destructor stops that thread after its users are gone. Errors pass through a
 * last error that reading clears, and interfaces give back references through ReleaseInterface,
 * which keeps the count from staying below zero.
 */
#include "vie_shared_data.h"

#include "cpu_wrapper.h"
#include "device_monitor.h"
#include "process_thread.h"
#include "vie_channel_manager.h"
#include "vie_input_manager.h"
#include "vie_ref_count.h"
#include "vie_trace.h"

namespace lvx_engine {

int ViESharedData::_instanceCounter = 0;

// Members are initialised in the order the header declares them, so _instanceId and _numberOfCores
// must stay ahead of the managers built from them.
ViESharedData::ViESharedData()
    : _instanceId(++_instanceCounter),
      _isInitialized(0),
      _numberOfCores(CpuWrapper::DetectNumberOfCores()),
      _channelManager(new ViEChannelManager(_instanceId, _numberOfCores)),
      _inputManager(new ViEInputManager(_instanceId)),
      _moduleProcessThreadPtr(ProcessThread::CreateProcessThread()),
      _deviceMonitor(new DeviceMonitorImpl()),
      _captureDeviceInfo(nullptr),
      _lastError(0)
{
  // The first reference of the process starts the trace writer.
  Trace::CreateTrace();
  _channelManager->SetModuleProcessThread(*_moduleProcessThreadPtr);
  _inputManager->SetModuleProcessThread(*_moduleProcessThreadPtr);
  _moduleProcessThreadPtr->Start();
  VideoCaptureModule::DeviceInfo *deviceInfo = VideoCaptureModule::CreateDeviceInfo(-1);
  _deviceMonitor->SetCapDevInfo(deviceInfo);
  // A failed registration is traced and construction goes on.
  if (_moduleProcessThreadPtr->RegisterModule(_deviceMonitor) == -1) {
    LVX_TRACE(kTraceWarning, ViEId(_instanceId),
              "_moduleProcessThreadPtr->RegisterModule(_deviceMonitor) has some wrong!");
  }
  _captureDeviceInfo = deviceInfo;
  LVX_TRACE(kTraceInfo, ViEId(_instanceId), "ViESharedData");
}

ViESharedData::~ViESharedData()
{
  LVX_TRACE(kTraceInfo, ViEId(_instanceId), "~ViESharedData");
  // Capturers go before the channels whose encoders they feed.
  delete _inputManager;
  delete _channelManager;
  // The thread still runs here, so the monitor is taken off it before it is deleted.
  _moduleProcessThreadPtr->DeRegisterModule(_deviceMonitor);
  delete _deviceMonitor;
  VideoCaptureModule::DestroyDeviceInfo(_captureDeviceInfo);
  _moduleProcessThreadPtr->Stop();
  ProcessThread::DestroyProcessThread(_moduleProcessThreadPtr);
  Trace::ReturnTrace();
}

bool ViESharedData::IsInitialized() const
{
  return _isInitialized != 0;
}

int ViESharedData::SetInitialized()
{
  _isInitialized = 1;
  return 0;
}

int ViESharedData::SetUnInitialized()
{
  _isInitialized = 0;
  return 0;
}

void ViESharedData::SetLastError(int error)
{
  _lastError = error;
}

// Reading clears the error: after SetLastError(12003) the first call returns 12003, the next 0.
int ViESharedData::LastErrorInternal()
{
  const int error = _lastError;
  _lastError = 0;
  return error;
}

int ViESharedData::NumberOfCores() const
{
  return _numberOfCores;
}

int ViESharedData::ReleaseInterface(ViERefCount &count, const ViEReleaseTexts &texts)
{
  LVX_TRACE(kTraceDebug, ViEId(_instanceId), "%s", texts.entry);
  // A count of 1 drops to 0 and returns 0; a count of 0 drops to -1, is put back to 0 and returns
  // -1.
  const int remaining = (--count).GetCount();
  if (remaining < 0) {
    // A count left below zero would let the next holder's reference read as
    // none and the engine be deleted under it.
    ++count;
    LVX_TRACE(kTraceWarning, ViEId(_instanceId), "%s", texts.tooMany);
    SetLastError(kViEErrorReleasedTooOften);
    return -1;
  }
  // Here the text itself is the format, so it must hold one int conversion.
  LVX_TRACE(kTraceInfo, ViEId(_instanceId), texts.count, remaining);
  return remaining;
}

}  // namespace lvx_engine
