// The capture interface: argument checks, lookups through the managers, the
// capturer's answer and the last error on failure.
#include "vie_capture_impl.h"

#include <stdint.h>

#include "critical_section_scoped.h"
#include "critical_section_wrapper.h"
#include "data_hook.h"
#include "device_monitor.h"
#include "engine_switches.h"
#include "target_framerate_callback.h"
#include "video_capture.h"
#include "video_codec_interface.h"
#include "vie_capturer.h"
#include "vie_channel_manager.h"
#include "vie_encoder.h"
#include "vie_input_manager.h"
#include "vie_trace.h"

namespace lvx_engine {

namespace {

const ViEReleaseTexts kReleaseTexts = {"ViECapture::Release()", "ViECapture release too many times",
                                       "ViECapture reference count: %d"};

// Both ends belong to the range, which gives 4351 - 4097 + 1 = 255 ids. DisconnectCaptureDevice
// treats a frame provider with an id outside it as something other than a capture device.
const int kCaptureIdFirst = 4097;
const int kCaptureIdLast = 4351;

// The capture module's answers to a start that the caller is told apart.
const int32_t kModuleStartRefused = -2;
const int32_t kModuleStartFailed = -3;

}  // namespace

ViECaptureImpl::ViECaptureImpl()
    : _inputDataHook(nullptr),
      _inputPreRecord(nullptr),
      // Re-entered: ViECaptureIncomingFrame calls the caller's hooks under it, and a hook may
      // set the hooks again.
      _hookCritsect(CriticalSectionWrapper::CreateCriticalSection(LockReentry::kRecursive))
{
  LVX_TRACE(kTraceInfo, ViEId(_instanceId), "ViECaptureImpl::ViECaptureImpl() Ctor");
}

// Only the lock is owned here; the two hooks belong to whoever set them and are not deleted.
ViECaptureImpl::~ViECaptureImpl()
{
  LVX_TRACE(kTraceInfo, ViEId(_instanceId), "ViECaptureImpl::~ViECaptureImpl() Dtor");
  delete _hookCritsect;
}

int ViECaptureImpl::Release()
{
  return ReleaseInterface(*this, kReleaseTexts);
}

// The text is used as a trace format with the instance id as its argument, so it must hold exactly
// one %d. GetOrientation makes this check itself because its format takes a string as well.
bool ViECaptureImpl::CheckInitialized(const char *notInitialized)
{
  if (IsInitialized()) {
    return true;
  }
  SetLastError(kViECaptureNotInitialized);
  LVX_TRACE(kTraceError, ViEId(_instanceId), notInitialized, _instanceId);
  return false;
}

// The common path of the per-device calls: finds the capturer, runs the operation on it and
// returns the operation's result. An unknown id gives -1, a record and the last error
// kViECaptureDeviceDoesNotExist, and the operation does not run. The text is a trace format that
// must take the capture id as its one %d.
template <class Op>
int ViECaptureImpl::WithCapturer(int captureId, const char *notFound, Op op)
{
  // Held until the operation returns, so the capturer cannot be destroyed under it. For the same
  // reason an operation must not ask the input manager to destroy a device; ReleaseCaptureDevice
  // does that after this scope has ended.
  ViEInputManagerScoped is(*_inputManager);
  ViECapturer *capturer = is.Capture(captureId);
  if (capturer == nullptr) {
    LVX_TRACE(kTraceError, ViEId(_instanceId, captureId), notFound, captureId);
    SetLastError(kViECaptureDeviceDoesNotExist);
    return -1;
  }
  return op(*capturer);
}

// Engine-level operations.

int ViECaptureImpl::RefreshCaptureDevices()
{
  LVX_TRACE(kTraceInfo, ViEId(_instanceId), " ");
  if (!CheckInitialized("ViE instance %d not initialized")) {
    return -1;
  }
  // The manager's result is returned as it is, without a last error from here; the device count
  // and device name calls below do the same.
  return _inputManager->RefreshCaptureDevices();
}

int ViECaptureImpl::NumberOfCaptureDevices()
{
  LVX_TRACE(kTraceInfo, ViEId(_instanceId), " ");
  if (!CheckInitialized("ViE instance %d not initialized")) {
    return -1;
  }
  return _inputManager->NumberOfCaptureDevices();
}

int ViECaptureImpl::GetCaptureDevice(uint32_t listNumber, uint8_t *deviceNameUTF8,
                                     uint32_t deviceNameUTF8Length, uint8_t *uniqueIdUTF8,
                                     uint32_t uniqueIdUTF8Length)
{
  LVX_TRACE(kTraceInfo, ViEId(_instanceId), "(listNumber: %d)", listNumber);
  if (!CheckInitialized("ViE instance %d not initialized")) {
    return -1;
  }
  return _inputManager->GetDeviceName(listNumber, deviceNameUTF8, deviceNameUTF8Length,
                                      uniqueIdUTF8, uniqueIdUTF8Length);
}

// Each failure is kept as the last error, but only two codes are also returned. With
// kViECaptureDeviceAlreadyAllocated the caller gets that very code; with a code other than those
// two it gets -1 and has to read the last error for the cause. Callers must therefore test for
// nonzero, not just for -1.
int ViECaptureImpl::AllocateCaptureDevice(const uint8_t *uniqueIdUTF8, uint32_t uniqueIdUTF8Length,
                                          int &captureId, int cameraMode)
{
  LVX_TRACE(kTraceInfo, ViEId(_instanceId), " ");
  if (!CheckInitialized("ViE instance %d not initialized")) {
    return -1;
  }
  const int result =
      _inputManager->CreateCaptureDevice(uniqueIdUTF8, uniqueIdUTF8Length, captureId, cameraMode);
  if (result == 0) {
    return 0;
  }
  LVX_TRACE(kTraceError, ViEId(_instanceId), "CreateCaptureDevice failed, result:%d", result);
  SetLastError(result);
  return result == kViECaptureDeviceAlreadyAllocated || result == kViECaptureDeviceModeNotCreated
             ? result
             : -1;
}

// The common ending of the other allocation calls. Unlike the call that takes a device id, these
// return -1 for each failure, and the manager's code is found only in the last error.
int ViECaptureImpl::Allocated(int result)
{
  if (result == 0) {
    return 0;
  }
  SetLastError(result);
  return -1;
}

int ViECaptureImpl::AllocateExternalCaptureDevice(int &captureId,
                                                  ViEExternalCapture *&externalCapture)
{
  LVX_TRACE(kTraceInfo, ViEId(_instanceId), " ");
  if (!CheckInitialized("ViE instance %d not initialized")) {
    return -1;
  }
  return Allocated(_inputManager->CreateExternalCaptureDevice(externalCapture, captureId));
}

int ViECaptureImpl::AllocateCaptureDevice(VideoCaptureModule &captureModule, int &captureId)
{
  LVX_TRACE(kTraceInfo, ViEId(_instanceId), " ");
  if (!CheckInitialized("ViE instance %d not initialized")) {
    return -1;
  }
  return Allocated(_inputManager->CreateCaptureDevice(captureModule, captureId));
}

int ViECaptureImpl::AllocateScreenCaptureDevice(int &captureId)
{
  LVX_TRACE(kTraceInfo, ViEId(_instanceId), " ");
  if (!CheckInitialized("ViE instance %d not initialized")) {
    return -1;
  }
  return Allocated(_inputManager->CreateScreenCaptureDevice(captureId));
}

int ViECaptureImpl::AllocateCaptureDevice(VieVideoCaptureExternal *pullSource, int &captureId)
{
  LVX_TRACE(kTraceInfo, ViEId(_instanceId), " ");
  if (!CheckInitialized("ViE instance %d not initialized")) {
    return -1;
  }
  return Allocated(_inputManager->CreateExternalCaptureDevice(pullSource, captureId));
}

// The flag keeps a null id away from the %s. The id is printed up to its terminating zero, so it
// has to be terminated even where the caller also passes a length.
void ViECaptureImpl::TraceDeviceName(const uint8_t *uniqueIdUTF8, bool named)
{
  if (named) {
    LVX_TRACE(kTraceInfo, ViEId(_instanceId), "captureDeviceName:%s",
              reinterpret_cast<const char *>(uniqueIdUTF8));
  }
}

// The length only decides whether the id is traced; the manager gets the pointer alone and so
// cannot know the length given here.
int ViECaptureImpl::NumberOfCapabilities(const uint8_t *uniqueIdUTF8, uint32_t uniqueIdUTF8Length)
{
  TraceDeviceName(uniqueIdUTF8, uniqueIdUTF8 != nullptr && uniqueIdUTF8Length != 0);
  if (!CheckInitialized("ViE instance %d not initialized")) {
    return -1;
  }
  return _inputManager->NumberOfCaptureCapabilities(uniqueIdUTF8);
}

int ViECaptureImpl::QueryCameraCapability(const uint8_t *uniqueIdUTF8, uint32_t, unsigned width,
                                          unsigned height, unsigned &result)
{
  if (!CheckInitialized("ViE instance %d not initialized")) {
    return -1;
  }
  return _inputManager->QueryCameraCapability(uniqueIdUTF8, width, height, result);
}

// Whatever code the manager fails with, the caller sees -1 and kViECaptureDeviceUnknownError.
int ViECaptureImpl::GetCaptureCapability(const uint8_t *uniqueIdUTF8, uint32_t uniqueIdUTF8Length,
                                         uint32_t capabilityNumber, CaptureCapability &capability)
{
  TraceDeviceName(uniqueIdUTF8, uniqueIdUTF8 != nullptr && uniqueIdUTF8Length != 0);
  if (!CheckInitialized("ViE instance %d not initialized")) {
    return -1;
  }
  if (_inputManager->GetCaptureCapability(uniqueIdUTF8, capabilityNumber, capability) != 0) {
    SetLastError(kViECaptureDeviceUnknownError);
    return -1;
  }
  return 0;
}

int ViECaptureImpl::GetOrientation(const uint8_t *uniqueIdUTF8, RotateCapturedFrame &orientation)
{
  TraceDeviceName(uniqueIdUTF8, uniqueIdUTF8 != nullptr);
  if (!IsInitialized()) {
    SetLastError(kViECaptureNotInitialized);
    LVX_TRACE(kTraceError, ViEId(_instanceId), "%s - ViE instance %d not initialized", "",
              _instanceId);
    return -1;
  }
  if (_inputManager->GetOrientation(uniqueIdUTF8, orientation) != 0) {
    LVX_TRACE(kTraceError, ViEId(_instanceId), "GetOrientation failed");
    SetLastError(kViECaptureDeviceUnknownError);
    return -1;
  }
  return 0;
}

int ViECaptureImpl::ShowCaptureSettingsDialogBox(const uint8_t *uniqueIdUTF8, uint32_t,
                                                 const uint8_t *dialogTitle, void *parentWindow,
                                                 uint32_t x, uint32_t y)
{
  // The empty string stands in for a null id in the record only; the manager receives the id as it
  // was given.
  LVX_TRACE(kTraceInfo, ViEId(_instanceId), "captureId (captureDeviceName: %s)",
            uniqueIdUTF8 != nullptr ? reinterpret_cast<const char *>(uniqueIdUTF8) : "");
  return _inputManager->DisplayCaptureSettingsDialogBox(uniqueIdUTF8, dialogTitle, parentWindow, x,
                                                        y);
}

// Device changes are watched by the device monitor, not by the input manager that the allocation
// calls use.
int ViECaptureImpl::RegisterDevChangedObserver(VideoCaptureDeviceChange &observer)
{
  return _deviceMonitor->RegisterDeviceChangeCallback(observer);
}

int ViECaptureImpl::DeRegisterDevChangedObserver()
{
  return _deviceMonitor->DeregisterDeviceChangeCallback();
}

// Devices.

int ViECaptureImpl::ReleaseCaptureDevice(int captureId)
{
  // The empty operation below makes the lookup a mere existence test, wanted for its record and
  // last error when the id is unknown.
  LVX_TRACE(kTraceInfo, ViEId(_instanceId, captureId), "(captureId: %d)", captureId);
  // The lookup's read lock must be gone before the manager destroys the device.
  if (WithCapturer(captureId, "Capture device %d doesn't exist", [](ViECapturer &) { return 0; }) !=
      0) {
    return -1;
  }
  // The manager gets the id, not a pointer from the lookup above, which would no longer be
  // protected by a lock.
  return _inputManager->DestroyCaptureDevice(captureId);
}

// Makes a capture device the frame source of a channel's encoder. The device may deliver either
// already encoded video or frames for the encoder to compress; the first is tried where the scene
// mode allows it, and the second is the fallback. Both lookups stay locked to the end, since the
// capturer and the encoder are used together throughout. The trace ids carry the channel, not the
// capture id.
int ViECaptureImpl::ConnectCaptureDevice(int captureId, int videoChannel)
{
  LVX_TRACE(kTraceInfo, ViEId(_instanceId, videoChannel), "(captureId: %d, videoChannel: %d)",
            captureId, videoChannel);
  // The channel manager's lock comes before the input manager's.
  ViEChannelManagerScoped cs(*_channelManager);
  ViEInputManagerScoped is(*_inputManager);
  ViECapturer *capturer = is.Capture(captureId);
  if (capturer == nullptr) {
    LVX_TRACE(kTraceError, ViEId(_instanceId, videoChannel), "Capture device %d doesn't exist",
              captureId);
    SetLastError(kViECaptureDeviceDoesNotExist);
    return -1;
  }
  ViEEncoder *encoder = cs.Encoder(videoChannel);
  if (encoder == nullptr) {
    LVX_TRACE(kTraceError, ViEId(_instanceId, videoChannel), "Channel %d doesn't exist",
              videoChannel);
    SetLastError(kViECaptureDeviceInvalidChannelId);
    return -1;
  }
  VideoCaptureModule *module = capturer->GetVideoCaptureModule();
  if (module != nullptr) {
    // Tells the module the codec of the encoder it is about to feed, before frames are set to
    // flow. A capturer may have no module, hence the null check.
    module->ConfigConnectEncType(encoder->GetCodecType());
  }
  SpecialSourceModule *specialSource = capturer->GetSpecialSourceModule();
  if (specialSource != nullptr) {
    encoder->RegSpecialSource(specialSource);
  }
  // In scene mode 3 the device only gets the encoder as a frame callback: there is no test for an
  // existing connection, no attempt to let the camera encode, and no frame rate callback.
  // DisconnectCaptureDevice leaves out the matching cleanup in this mode.
  if (SceneMode() == 3) {
    if (capturer->RegisterFrameCallback(videoChannel, encoder) != 0) {
      SetLastError(kViECaptureDeviceUnknownError);
      return -1;
    }
    return 0;
  }
  // Outside scene mode 3 an encoder has at most one source; a connected channel must be
  // disconnected before it can get another device.
  if (is.FrameProvider(encoder) != nullptr) {
    LVX_TRACE(kTraceError, ViEId(_instanceId, videoChannel),
              "Channel %d already connected to a capture device.", videoChannel);
    SetLastError(kViECaptureDeviceAlreadyConnected);
    return -1;
  }
  // Zeroed first, so that GetEncoder fills a record without leftover values.
  VideoCodec codec = {};
  // The order matters: the capturer is asked to pre-encode only once the encoder's settings have
  // been read into codec. If either step fails, this is false and the connection goes on with
  // frames instead of giving up.
  const bool cameraEncodes = encoder->GetEncoder(codec) == 0 &&
                             capturer->PreEncodeToViEEncoder(codec, *encoder, videoChannel) == 0;
  // The frame callback is registered only when the camera does not encode, so the encoder is not
  // fed twice. Its failure is the one that ends the connection with an error.
  if (!cameraEncodes && capturer->RegisterFrameCallback(videoChannel, encoder) != 0) {
    SetLastError(kViECaptureDeviceUnknownError);
    return -1;
  }
  // The cast gives null for a missing module and for one that does not implement the interface, so
  // in those cases the encoder is left without a frame rate callback.
  encoder->RegisterFramerateCB(dynamic_cast<SetTargetFramerateCB *>(module));
  if (SceneMode() == 4) {
    encoder->SetEncSrc(1);
  }
  return 0;
}

// Undoes ConnectCaptureDevice starting from the channel: the encoder leads to the provider that
// feeds it, so no capture id is needed.
int ViECaptureImpl::DisconnectCaptureDevice(int videoChannel)
{
  LVX_TRACE(kTraceInfo, ViEId(_instanceId, videoChannel), "(videoChannel: %d)", videoChannel);
  ViEChannelManagerScoped cs(*_channelManager);
  ViEEncoder *encoder = cs.Encoder(videoChannel);
  if (encoder == nullptr) {
    LVX_TRACE(kTraceError, ViEId(_instanceId), "Channel %d doesn't exist", videoChannel);
    SetLastError(kViECaptureDeviceInvalidChannelId);
    return -1;
  }
  // Taken after the channel manager's lock, as in ConnectCaptureDevice; opposite orders in two
  // threads could leave each waiting for the other.
  ViEInputManagerScoped is(*_inputManager);
  ViEFrameProviderBase *provider = is.FrameProvider(encoder);
  if (provider == nullptr) {
    LVX_TRACE(kTraceWarning, ViEId(_instanceId), "No capture device connected to channel %d",
              videoChannel);
    SetLastError(kViECaptureDeviceNotConnected);
    return -1;
  }
  // An encoder can also be fed by a provider that is not a capture device. Ids 4096 and 4352 are
  // just outside the range and are reported as not connected, so this call leaves such a source in
  // place.
  if (provider->Id() < kCaptureIdFirst || provider->Id() > kCaptureIdLast) {
    LVX_TRACE(kTraceWarning, ViEId(_instanceId), " No capture device connected to channel %d",
              videoChannel);
    SetLastError(kViECaptureDeviceNotConnected);
    return -1;
  }
  if (provider->DeregisterFrameCallback(encoder) != 0) {
    SetLastError(kViECaptureDeviceUnknownError);
    return -1;
  }
  // Scene mode 3 never set these on connecting. In the other modes the callback is cleared so that
  // the encoder does not keep a pointer into a module that may be released next.
  if (SceneMode() != 3) {
    encoder->RegisterFramerateCB(nullptr);
    encoder->SetEncSrc(-1);
  }
  return 0;
}

int ViECaptureImpl::SetDeinterleave(int captureId, int deinterleave)
{
  return WithCapturer(captureId, " Capture device %d doesn't exist", [&](ViECapturer &capturer) {
    capturer.SetVieDeinterleave(deinterleave);
    return 0;
  });
}

// Returns 0 on success and one of two specific codes when the capturer answers -3 or -2. Any other
// failure becomes -1 with kViECaptureDeviceUnknownError, so a caller should test for nonzero
// rather than for -1.
int ViECaptureImpl::StartCapture(int captureId)
{
  LVX_TRACE(kTraceInfo, ViEId(_instanceId, captureId), "(captureId: %d)", captureId);
  return WithCapturer(captureId, "Capture device %d doesn't exist", [&](ViECapturer &capturer) {
    const int32_t result = capturer.Start();
    if (result == 0) {
      return 0;
    }
    LVX_TRACE(kTraceError, ViEId(_instanceId, captureId),
              "Capture device %d Start(captureCapability) fail!", captureId);
    // The two refusals are told to the caller, not kept as the last error.
    if (result == kModuleStartFailed) {
      // The cast is needed because a lambda without a declared return type must return the same
      // type everywhere, and the other returns are int.
      return static_cast<int>(kViECaptureDeviceStartFailed);
    }
    if (result == kModuleStartRefused) {
      return static_cast<int>(kViECaptureDeviceStartRefused);
    }
    SetLastError(kViECaptureDeviceUnknownError);
    return -1;
  });
}

int ViECaptureImpl::StopCapture(int captureId)
{
  LVX_TRACE(kTraceInfo, ViEId(_instanceId, captureId), "(captureId: %d)", captureId);
  return WithCapturer(captureId, " Capture device %d doesn't exist",
                      [&](ViECapturer &capturer) { return Refused(capturer.Stop()); });
}

// Replaces any nonzero capturer result by -1 and the general last error; the original code is not
// kept.
int ViECaptureImpl::Refused(int32_t result)
{
  if (result == 0) {
    return 0;
  }
  SetLastError(kViECaptureDeviceUnknownError);
  return -1;
}

// Succeeds whenever the device exists, since no result of the capturer is looked at.
int ViECaptureImpl::SetCaptureParams(int captureId, const CaptureCapability &capability)
{
  LVX_TRACE(kTraceInfo, ViEId(_instanceId, captureId), "(captureId: %d)", captureId);
  return WithCapturer(captureId, "Capture device %d doesn't exist", [&](ViECapturer &capturer) {
    capturer.SetCaptureParam(capability);
    return 0;
  });
}

// The capturer's result is returned as it is, and a failure in it sets no last error here.
int ViECaptureImpl::GetCaptureParams(int captureId, CaptureCapability &capability)
{
  LVX_TRACE(kTraceInfo, ViEId(_instanceId, captureId), "(captureId: %d)", captureId);
  return WithCapturer(captureId, "Capture device %d doesn't exist",
                      [&](ViECapturer &capturer) { return capturer.GetCaptureParam(capability); });
}

// Unlike Refused, this traces the failure but leaves the last error alone, so after a -1 from a
// processing setting the last error may belong to an earlier call. Only an unknown device id sets
// it, in WithCapturer.
int ViECaptureImpl::ProcessSetting(int captureId, int32_t result)
{
  if (result == 0) {
    return 0;
  }
  LVX_TRACE(kTraceError, ViEId(_instanceId, captureId), "Capture %d SetProcessParams fail!",
            captureId);
  return -1;
}

int ViECaptureImpl::SetCaptureProcessParams(int captureId, const CaptureProcessParams &params)
{
  LVX_TRACE(kTraceInfo, ViEId(_instanceId, captureId), "(captureId: %d)", captureId);
  return WithCapturer(captureId, "Capture device %d doesn't exist", [&](ViECapturer &capturer) {
    return ProcessSetting(captureId, capturer.SetProcessParams(params));
  });
}

int ViECaptureImpl::SetCaptureCursorParams(int captureId, CaptureCursorParams params)
{
  LVX_TRACE(kTraceInfo, ViEId(_instanceId, captureId), "(captureId: %d)", captureId);
  return WithCapturer(captureId, "Capture device %d doesn't exist", [&](ViECapturer &capturer) {
    return ProcessSetting(captureId, capturer.SetCaptureCursorParams(params));
  });
}

int ViECaptureImpl::SetCaptureScale(int captureId, float scale)
{
  LVX_TRACE(kTraceInfo, ViEId(_instanceId, captureId), "(captureId: %d)", captureId);
  return WithCapturer(captureId, "Capture device %d doesn't exist", [&](ViECapturer &capturer) {
    return ProcessSetting(captureId, capturer.SetCaptureScale(scale));
  });
}

int ViECaptureImpl::SetCaptureMoveSateCallback(int captureId, int (*callback)(unsigned int))
{
  LVX_TRACE(kTraceInfo, ViEId(_instanceId, captureId), "(captureId: %d)", captureId);
  return WithCapturer(captureId, "Capture device %d doesn't exist", [&](ViECapturer &capturer) {
    return ProcessSetting(captureId, capturer.SetCaptureMoveSateCallback(callback));
  });
}

// A refused preview sets the last error, unlike the processing settings above, and its record
// includes the view pointer.
int ViECaptureImpl::SetCapturePreview(int captureId, void *view)
{
  LVX_TRACE(kTraceInfo, ViEId(_instanceId, captureId), "(captureId: %d)", captureId);
  return WithCapturer(captureId, "Capture device %d doesn't exist", [&](ViECapturer &capturer) {
    if (capturer.SetCapturePreview(view) == 0) {
      return 0;
    }
    LVX_TRACE(kTraceError, ViEId(_instanceId, captureId),
              "Capture device %d SetCapturePreview(pView%p) fail!", captureId, view);
    SetLastError(kViECaptureDeviceUnknownError);
    return -1;
  });
}

int ViECaptureImpl::SetRotateCapturedFrames(int captureId, RotateCapturedFrame rotation)
{
  LVX_TRACE(kTraceInfo, ViEId(_instanceId, captureId), "(rotation: %d)",
            static_cast<int>(rotation));
  return WithCapturer(captureId, " Capture device %d doesn't exist", [&](ViECapturer &capturer) {
    return Refused(capturer.SetRotateCapturedFrames(rotation));
  });
}

int ViECaptureImpl::RotateCamera(int captureId, int fixedLayout, int rotatePreview)
{
  LVX_TRACE(kTraceInfo, ViEId(_instanceId, captureId), "bFixedLayout:%d bRotatePreview:%d",
            fixedLayout, rotatePreview);
  return WithCapturer(captureId, "Capture device %d doesn't exist", [&](ViECapturer &capturer) {
    capturer.RotateCamera(fixedLayout, rotatePreview);
    return 0;
  });
}

int ViECaptureImpl::OpenFlashLight(int captureId, int on)
{
  LVX_TRACE(kTraceInfo, ViEId(_instanceId, captureId), "bOpenFlashLight:%d ", on);
  return WithCapturer(captureId, "Capture device %d doesn't exist", [&](ViECapturer &capturer) {
    capturer.OpenFlashLight(on);
    return 0;
  });
}

// A capturer has one observer at a time: a second registration is refused with its own error code,
// and DeregisterObserver must come first. The test and the registration run within one lookup, so
// the device cannot be destroyed between them.
int ViECaptureImpl::RegisterObserver(int captureId, ViECaptureObserver &observer)
{
  return WithCapturer(captureId, " Capture device %d doesn't exist", [&](ViECapturer &capturer) {
    if (capturer.IsObserverRegistered()) {
      LVX_TRACE(kTraceError, ViEId(_instanceId, captureId), "Observer already registered");
      SetLastError(kViECaptureObserverAlreadyRegistered);
      return -1;
    }
    return Refused(capturer.RegisterObserver(observer));
  });
}

// The counterpart check: removing an observer that is not there fails with its own code instead of
// reaching the capturer.
int ViECaptureImpl::DeregisterObserver(int captureId)
{
  return WithCapturer(captureId, "Capture device %d doesn't exist", [&](ViECapturer &capturer) {
    if (!capturer.IsObserverRegistered()) {
      SetLastError(kViECaptureDeviceObserverNotRegistered);
      return -1;
    }
    return Refused(capturer.DeRegisterObserver());
  });
}

// Repeats the lookup by hand because WithCapturer is not const and this method is.
const char *ViECaptureImpl::CurrentDeviceName(int captureId) const
{
  ViEInputManagerScoped is(*_inputManager);
  ViECapturer *capturer = is.Capture(captureId);
  if (capturer == nullptr) {
    LVX_TRACE(kTraceError, ViEId(_instanceId, captureId), "Capture device %d doesn't exist",
              captureId);
    // Recording the error changes shared data, which a const method may not do directly. Casting
    // the const away is valid because Create makes the engine as a non-const object.
    const_cast<ViECaptureImpl *>(this)->SetLastError(kViECaptureDeviceDoesNotExist);
    return nullptr;
  }
  return capturer->CurrentDeviceName();
}

int ViECaptureImpl::CurrentDeviceCfgCap(int captureId, CaptureCapability *capability)
{
  return WithCapturer(captureId, "Capture device %d doesn't exist", [&](ViECapturer &capturer) {
    return capturer.CurrentDeviceCfgCap(capability);
  });
}

int ViECaptureImpl::CurrentCaptureState(int captureId, CaptureState *state)
{
  return WithCapturer(captureId, "Capture device %d doesn't exist",
                      [&](ViECapturer &capturer) { return capturer.CurrentCaptureState(state); });
}

// The capturer's result is passed on unchanged here and in the statistics, EnableCVO and
// EnableMetaData calls below; they add only the unknown-device error.
int ViECaptureImpl::GetChrCapStatistics(int captureId, LVX_V_CAP_VIE_CHR_STATISTICS *statistics)
{
  return WithCapturer(captureId, "Capture device %d doesn't exist", [&](ViECapturer &capturer) {
    return capturer.GetChrCapStatistics(statistics);
  });
}

int ViECaptureImpl::SetChrCapStatistics(int captureId, _LVX_V_CAP_CHR_PARAMS *params)
{
  return WithCapturer(captureId, "Capture device %d doesn't exist",
                      [&](ViECapturer &capturer) { return capturer.SetChrCapStatistics(params); });
}

int ViECaptureImpl::EnableCVO(int captureId, int on)
{
  return WithCapturer(captureId, "Capture device %d doesn't exist",
                      [&](ViECapturer &capturer) { return capturer.EnableCVO(on); });
}

int ViECaptureImpl::EnableMetaData(int captureId, int on)
{
  return WithCapturer(captureId, "Capture device %d doesn't exist",
                      [&](ViECapturer &capturer) { return capturer.EnableMetaData(on); });
}

int ViECaptureImpl::SetCapDevCfgStatus(int captureId, int status)
{
  return WithCapturer(captureId, "Capture device %d doesn't exist", [&](ViECapturer &capturer) {
    capturer.SetCapDevCfgStatus(status);
    return 0;
  });
}

int ViECaptureImpl::RegisterCapDataHook(int captureId, DataHook &hook)
{
  return WithCapturer(captureId, "Capture device %d doesn't exist", [&](ViECapturer &capturer) {
    capturer.RegisterCapDataHook(hook);
    return 0;
  });
}

int ViECaptureImpl::RegisterCapFirFrame(int captureId, CapFirFrame &capFirFrame)
{
  return WithCapturer(captureId, "Capture device %d doesn't exist", [&](ViECapturer &capturer) {
    capturer.RegisterCapFirFrame(capFirFrame);
    return 0;
  });
}

int ViECaptureImpl::DeregisterCapFirFrame(int captureId)
{
  return WithCapturer(captureId, "Capture device %d doesn't exist", [](ViECapturer &capturer) {
    capturer.DeregisterCapFirFrame();
    return 0;
  });
}

int ViECaptureImpl::DeregisterCapDataHook(int captureId)
{
  return WithCapturer(captureId, "Capture device %d doesn't exist", [](ViECapturer &capturer) {
    capturer.DeregisterCapDataHook();
    return 0;
  });
}

int ViECaptureImpl::SetCapOutPreRecord(int captureId, DataHook *hook)
{
  return WithCapturer(captureId, "Capture device %d doesn't exist", [&](ViECapturer &capturer) {
    capturer.SetCapOutPreRecord(hook);
    return 0;
  });
}

// With external equal to 1 the hook goes into a slot of this object and is called for pictures
// handed to ViECaptureIncomingFrame; any other value gives it to the capturer. The slot is shared
// by all devices: a hook set with id 4097 also sees pictures handed in for 4098, and a later call
// with either id replaces it. The id still has to name an existing device. Null empties the slot.
int ViECaptureImpl::SetCapInputDataHook(int captureId, DataHook *hook, int external)
{
  return WithCapturer(captureId, "Capture device %d doesn't exist", [&](ViECapturer &capturer) {
    if (external == 1) {
      // ViECaptureIncomingFrame holds this lock while it calls the hooks. Once the lock is gained
      // from another thread, the old hook is not running and will not be called from the slot
      // again, so its owner may then destroy it.
      CriticalSectionScoped lock(_hookCritsect);
      _inputDataHook = hook;
    } else {
      capturer.SetInputDataHook(hook);
    }
    return 0;
  });
}

// Works as SetCapInputDataHook does, with a second slot, so that a data hook and a pre-record hook
// can be set and removed independently.
int ViECaptureImpl::SetCapInputPreRecord(int captureId, DataHook *hook, int external)
{
  return WithCapturer(captureId, "Capture device %d doesn't exist", [&](ViECapturer &capturer) {
    if (external == 1) {
      CriticalSectionScoped lock(_hookCritsect);
      _inputPreRecord = hook;
    } else {
      capturer.SetInputPreRecord(hook);
    }
    return 0;
  });
}

// Takes a picture that the caller supplies, shows it to the shared input hooks and then passes it
// to the capturer, whose result is returned. An unknown id ends the call before a hook has run.
int ViECaptureImpl::ViECaptureIncomingFrame(int captureId, const RawImage &picture)
{
  return WithCapturer(captureId, "Capture device %d doesn't exist", [&](ViECapturer &capturer) {
    {
      // The inner block ends this lock before the capturer gets the picture, so setting a hook
      // waits only for running hooks, not for the processing of the frame. It is taken inside the
      // input manager's lock, as in the two setters.
      CriticalSectionScoped lock(_hookCritsect);
      if (_inputDataHook != nullptr || _inputPreRecord != nullptr) {
        // The hooks see at most the bytes the caller says it handed in.
        const uint64_t i420 = static_cast<uint64_t>(picture.width) * picture.height * 3 / 2;
        // Fields that are not set below stay zero for the hooks.
        HookParams params = {};
        params.rawVideoType = picture.rawType;
        params.width = picture.width;
        params.height = picture.height;
        // This is the picture's own buffer, not a copy. Bytes that a hook changes are seen by the
        // next hook and by the capturer, and the data is valid for a hook only during its call.
        params.data = picture.buffer;
        // The smaller of the two sizes is used. For 1280 x 720 the I420 size is 1382400 bytes: a
        // picture of 2000000 bytes is cut to 1382400, while one of 1000000 stays at 1000000. The
        // limit is the same whatever rawType says. The product is formed in 64 bits, so large
        // dimensions do not wrap around and yield a limit that is too small.
        params.length = static_cast<uint32_t>(picture.length < i420 ? picture.length : i420);
        CallInputHook(_inputDataHook, params);
        // The slot is read only now, so if the first hook has just replaced or cleared the
        // pre-record hook, the new value counts.
        CallInputHook(_inputPreRecord, params);
      }
    }
    // Runs after the hooks, with the hook lock released but the input manager's lock still held,
    // which keeps the capturer alive during the call.
    return capturer.ViECaptureIncomingFrame(picture);
  });
}

// Accepts null because the caller enters the hook section when either slot is filled, and the
// other one may be empty.
void ViECaptureImpl::CallInputHook(DataHook *hook, const HookParams &params)
{
  if (hook == nullptr) {
    return;
  }
  // Each hook gets its own record: what one lowers does not reach the other.
  HookParams own = params;
  // Called on the thread that delivers the picture and under the hook lock, so a slow hook delays
  // both the frame and other threads that set hooks.
  hook->OutputHookData(&own);
}

}  // namespace lvx_engine
