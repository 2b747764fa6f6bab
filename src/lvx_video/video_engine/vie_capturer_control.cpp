// Control of a capturer: start and stop, the configured format and its
// restart, rotation, the output hooks, the first-frame notifier and the
// application's capture observer.
#include <new>

#include "critical_section_scoped.h"
#include "critical_section_wrapper.h"
#include "engine_switches.h"
#include "video_capture.h"
#include "vie_capturer.h"
#include "vie_trace.h"

namespace lvx_engine {

namespace {

// Carries control calls from the application into the capturer's state and, where there is one,
// into its capture module. SetCaptureParam stores the wanted format and Start reads it back, so
// the format has to be set before the start it is meant for. FrameCallbackChanged runs Stop and
// Start again when the frame callbacks want something else. Format, delivery state, hooks and
// observer each have their own lock, and calls into the module are made with none of them held,
// because its threads call back into the capturer.
VideoCaptureCapability ModuleCapability(const CaptureCapability &configured, int32_t codecType)
{
  VideoCaptureCapability capability;
  capability.width = configured.width;
  capability.height = configured.height;
  capability.maxFPS = configured.maxFPS;
  capability.rawType = static_cast<RawVideoType>(configured.rawType);
  capability.interlaced = configured.interlaced;
  capability.eCapSource = configured.captureSource;
  capability.codecType = static_cast<VideoCodecType>(codecType);
  return capability;
}

}  // namespace

int32_t ViECapturer::Start()
{
  // A second Start is a successful no-op. The flag is set after the module has started, so a
  // failed start leaves it at 0 and the next call tries again.
  if (_captureStarted.load() != 0) {
    return 0;
  }
  _captureCritsect->Enter();
  const CaptureCapability configured = _requestedCapability;
  if (_captureModule == nullptr) {
    if (_pullSource != nullptr) {
      // A pull source gets its input format here, at start. SetCaptureParam does not touch these
      // three fields, so a new format set while running needs another Start.
      _inputWidth = configured.width;
      _inputHeight = configured.height;
      _inputRawType = configured.rawType;
    }
    _captureStarted = 1;
    _captureCritsect->Leave();
    return 0;
  }
  // The module's threads deliver under the frame lock: not held while it starts.
  _captureCritsect->Leave();
  const int32_t codecType = _frameCallbackCodec != 0 ? _frameCallbackCodec : kVideoCodecUnknown;
  const int32_t result = _captureModule->StartCapture(ModuleCapability(configured, codecType));
  if (result != 0) {
    return result;
  }
  _captureStarted = 1;
  return 0;
}

int32_t ViECapturer::Stop()
{
  LVX_TRACE(kTraceInfo, TraceId(), " ");
  {
    // The first frame after a restart tells the first-frame notifier again.
    CriticalSectionScoped lock(_deliverCritsect);
    // No real frame is 0x0, so the next one counts as a change of size whatever its format.
    _lastWidth = 0;
    _lastHeight = 0;
  }
  return StopCapture();
}

int32_t ViECapturer::StopCapture()
{
  if (_captureModule != nullptr) {
    const int32_t result =
        _frameCallbackCodec != 0
            ? _captureModule->StopCapture(static_cast<VideoCodecType>(_frameCallbackCodec))
            : _captureModule->StopCapture();
    // When the module refuses to stop, _captureStarted stays 1, and a Start that follows returns 0
    // without reaching the module.
    if (result != 0) {
      return result;
    }
  }
  CriticalSectionScoped lock(_captureCritsect);
  _captureStarted = 0;
  return 0;
}

bool ViECapturer::Started()
{
  return CaptureStarted();
}

bool ViECapturer::CaptureStarted()
{
  // With a module its own state decides, not the flag that Start tests; the flag answers for
  // app-fed and pull capturers.
  return _captureModule != nullptr ? _captureModule->CaptureStarted() : _captureStarted.load() != 0;
}

bool ViECapturer::CaptureCapabilityFixed()
{
  CriticalSectionScoped lock(_captureCritsect);
  // One missing value is enough to leave the format open: 640x480 with maxFPS 0 is not fixed, so
  // FrameCallbackChanged may still restart the module.
  return _requestedCapability.width != 0 && _requestedCapability.height != 0 &&
         _requestedCapability.maxFPS != 0;
}

int32_t ViECapturer::SetCaptureParam(CaptureCapability capability)
{
  // Bytes of one picture in the configured raw type; I420 at 640x480 takes 640 * 480 * 3 / 2 =
  // 460800. A negative result marks an unusable format and changes nothing.
  const int32_t size = static_cast<int32_t>(
      CalcBufferSize(RawVideoTypeToVplibVideoType(static_cast<RawVideoType>(capability.rawType)),
                     capability.width, capability.height));
  if (size < 0) {
    LVX_TRACE(kTraceInfo, TraceId(), "size:%d <= 0", size);
    return -1;
  }
  {
    CriticalSectionScoped lock(_captureCritsect);
    // The buffer grows but does not shrink: going from 1280x720 to 640x480 keeps the larger one.
    if (size > _pullBufferSize) {
      unsigned char *buffer = new (std::nothrow) unsigned char[size];
      if (buffer == nullptr) {
        LVX_TRACE(kTraceError, TraceId(), "Failed to allocate frame buffer.");
        return -1;
      }
      // The old buffer goes after the new one exists, so a failed allocation leaves buffer, size
      // and stored format as they were. The capture lock covers the swap, keeping pointer and size
      // in step for others that take it.
      delete[] _pullBuffer;
      _pullBuffer = buffer;
      _pullBufferSize = size;
    }
    _requestedCapability = capability;
  }
  if (_captureModule == nullptr) {
    return 0;
  }
  VideoCaptureCapability moduleCapability = ModuleCapability(capability, _frameCallbackCodec);
  // The module learns the format in either case; the settings call, whose result becomes the
  // return value, is made when a frame callback codec is set. The format stays stored even if that
  // call fails.
  _captureModule->UpdateCapacity(moduleCapability);
  return _frameCallbackCodec != 0 ? _captureModule->CaptureSettings(moduleCapability) : 0;
}

int32_t ViECapturer::GetCaptureParam(CaptureCapability &capability)
{
  CriticalSectionScoped lock(_captureCritsect);
  capability = _requestedCapability;
  return 0;
}

int ViECapturer::FrameCallbackChanged()
{
  LVX_TRACE(kTraceInfo, TraceId(), " ");
  // Restarting needs a nonzero device configuration status, a running module and an open format. A
  // format fixed by the application wins over what the callbacks want.
  if (_capDevCfgStatus.load() == 0 || !CaptureStarted() || CaptureCapabilityFixed() ||
      _captureModule == nullptr) {
    return 0;
  }
  VideoCaptureCapability current;
  _captureModule->CaptureSettings(current);
  int bestWidth = 0;
  int bestHeight = 0;
  int bestFrameRate = 0;
  GetBestFormat(bestWidth, bestHeight, bestFrameRate);
  // A zero in any of the three means there is no complete format to switch to, so the module keeps
  // running as it is.
  if (bestWidth == 0 || bestHeight == 0 || bestFrameRate == 0) {
    return 0;
  }
  // The same format causes no interruption. A module at 640x480 and 30 fps restarts when the best
  // format is 1280x720 at 30; one delivering a known codec restarts even at equal size and rate.
  if (bestWidth == current.width && bestHeight == current.height &&
      bestFrameRate == current.maxFPS && current.codecType == kVideoCodecUnknown) {
    return 0;
  }
  Stop();
  Start();
  return 0;
}

int32_t ViECapturer::SetRotateCapturedFrames(RotateCapturedFrame rotation)
{
  const int degrees = static_cast<int>(rotation);
  LVX_TRACE(kTraceInfo, TraceId(), "rotation:%d", degrees);
  // Angles other than 90, 180 and 270 end up as no rotation, 45 for instance. _rotateFrame keeps
  // this code, not the degrees, and IncomingFrameRemind compares against it.
  VideoCaptureRotation code = kCameraRotate0;
  if (degrees == 270) {
    code = kCameraRotate270;
  } else if (degrees == 180) {
    code = kCameraRotate180;
  } else if (degrees == 90) {
    code = kCameraRotate90;
  }
  _rotateFrame = code;
  return _captureModule != nullptr ? _captureModule->SetCaptureRotation(code, 0, 0) : 0;
}

int32_t ViECapturer::IncomingFrameRemind(int &drop, VFrameInfo &info)
{
  // Cameras turned by a quarter report the size they are mounted in.
  const int32_t code = _rotateFrame.load();
  // Outside TV mode and with CVO off, codes 0 and 180 swap the sides before the base class sees
  // them: 640x480 goes on as 480x640. With 90 or 270 the size passes unchanged.
  if (StbTvMode() == 0 && _cvoEnabled == 0 &&
      (code == kCameraRotate0 || code == kCameraRotate180)) {
    const uint16_t width = info.width;
    info.width = info.height;
    info.height = width;
  }
  return ViEFrameProviderBase::IncomingFrameRemind(drop, info);
}

int32_t ViECapturer::SetCapDevCfgStatus(int status)
{
  // Zero keeps FrameCallbackChanged from restarting the module.
  _capDevCfgStatus = status;
  return 0;
}

int32_t ViECapturer::RegisterCapDataHook(DataHook &hook)
{
  CriticalSectionScoped lock(_hookCritsect);
  _capOutDataHook = &hook;
  return 0;
}

int32_t ViECapturer::DeregisterCapDataHook()
{
  CriticalSectionScoped lock(_hookCritsect);
  _capOutDataHook = nullptr;
  return 0;
}

int32_t ViECapturer::SetCapOutPreRecord(DataHook *hook)
{
  CriticalSectionScoped lock(_hookCritsect);
  // Null clears the hook; there is no separate deregister call for this one.
  _capOutPreRecord = hook;
  return 0;
}

int32_t ViECapturer::RegisterCapFirFrame(CapFirFrame &capFirFrame)
{
  // The delivery lock also guards the last frame size that Stop resets, so notifier and size
  // change under one lock.
  CriticalSectionScoped lock(_deliverCritsect);
  _capFirFrame = &capFirFrame;
  return 0;
}

int32_t ViECapturer::DeregisterCapFirFrame()
{
  CriticalSectionScoped lock(_deliverCritsect);
  _capFirFrame = nullptr;
  return 0;
}

int32_t ViECapturer::RegisterObserver(ViECaptureObserver &observer)
{
  LVX_TRACE(kTraceInfo, TraceId(), " ");
  {
    CriticalSectionScoped lock(_observerCritsect);
    // There is room for one observer. A second registration fails until DeRegisterObserver, even
    // for the same object. The pointer is borrowed, so the observer must outlive its registration.
    if (_observer != nullptr) {
      LVX_TRACE(kTraceError, TraceId(), "Observer already registered");
      return -1;
    }
    _observer = &observer;
  }
  if (_captureModule != nullptr) {
    // The observer is stored before the module's reports are switched on, so the first report
    // already finds it. The observer lock is released by now, for the reason given in
    // DeRegisterObserver.
    _captureModule->RegisterCaptureCallback(*this);
    _captureModule->EnableFrameRateCallback(1);
    _captureModule->EnableNoPictureAlarm(1);
  }
  return 0;
}

int32_t ViECapturer::DeRegisterObserver()
{
  LVX_TRACE(kTraceInfo, TraceId(), " ");
  if (!IsObserverRegistered()) {
    LVX_TRACE(kTraceError, TraceId(), "No observer registered");
    return -1;
  }
  // The module reports under its own lock, which it also takes here: asking
  // it while holding the observer lock would take the two in both orders.
  if (_captureModule != nullptr) {
    _captureModule->EnableFrameRateCallback(0);
    _captureModule->EnableNoPictureAlarm(0);
    _captureModule->DeRegisterCaptureCallback();
  }
  CriticalSectionScoped lock(_observerCritsect);
  // Reports hold this lock while they use the observer, so clearing waits for a running one; later
  // ones find null and do nothing.
  _observer = nullptr;
  return 0;
}

bool ViECapturer::IsObserverRegistered()
{
  CriticalSectionScoped lock(_observerCritsect);
  return _observer != nullptr;
}

void ViECapturer::OnCaptureFrameRate(int32_t id, uint32_t frameRate)
{
  LVX_TRACE(kTraceInfo, TraceId(), "id:%d frameRate:%d", id, static_cast<int>(frameRate));
  CriticalSectionScoped lock(_observerCritsect);
  if (_observer != nullptr) {
    // The observer gets the capturer's own id and the low eight bits of the rate: 30 stays 30,
    // while 300 would arrive as 44.
    _observer->CapturedFrameRate(_captureId, static_cast<unsigned char>(frameRate & 0xFF));
  }
}

void ViECapturer::OnNoPictureAlarm(int32_t id, VideoCaptureAlarm alarm)
{
  LVX_TRACE(kTraceInfo, TraceId(), "OnNoPictureAlarm:%d", static_cast<int>(alarm));
  CriticalSectionScoped lock(_observerCritsect);
  if (_observer != nullptr) {
    _observer->NoPictureAlarm(id, alarm != 0 ? 1 : 0);
  }
}

}  // namespace lvx_engine
