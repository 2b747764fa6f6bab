// Creation, capture thread and destruction of a capturer.
#include "vie_capturer.h"

#include <string.h>

#include "critical_section_scoped.h"
#include "critical_section_wrapper.h"
#include "event_wrapper.h"
#include "engine_switches.h"
#include "process_thread.h"
#include "thread_wrapper.h"
#include "tick_time.h"
#include "video_capture.h"
#include "video_coding.h"
#include "video_processing.h"
#include "vie_encoder.h"
#include "vie_trace.h"

namespace lvx_engine {

namespace {

// Stands in for a device id on the screen path. It must not be null, since Init treats a null id
// as a capturer without a module.
const char kScreenCaptureName[] = "screen_capture";
// Neither prefix begins with the other, as they part right after "STB_V4L2_", so a name matches at
// most one and the order of the tests does not matter.
const char kStbH264Prefix[] = "STB_V4L2_H264_YUV";
const char kStbYuvPrefix[] = "STB_V4L2_YUV";
// Consecutive empty 100 ms waits before the no-data record.
const int16_t kNoDataWaits = 51;

bool NameStartsWith(const char *name, const char *prefix)
{
  // Compares only as many characters as the prefix has, so whatever follows it in the device name
  // is ignored, and a name shorter than the prefix fails at its terminating zero.
  return strncmp(name, prefix, strlen(prefix)) == 0;
}

// Frees a capturer whose set-up failed; its destructor undoes what was done.
ViECapturer *Keep(ViECapturer *capturer, int32_t initResult)
{
  if (initResult != 0) {
    delete capturer;
    return nullptr;
  }
  return capturer;
}

}  // namespace

// Creation takes two steps because a constructor has no return value to report failure with:
// construct, then Init, and null to the caller if Init fails. Init stores the module before
// anything can go wrong, so even a failed creation runs the destructor's Release on the caller's
// module.
ViECapturer *ViECapturer::CreateViECapture(int captureId, int engineId,
                                           VideoCaptureModule &captureModule,
                                           ProcessThread &moduleProcessThread)
{
  LVX_TRACE(kTraceInfo, ViEId(engineId, captureId), "Begin---- -->(captureId:%d engineId:%d)",
            captureId, engineId);
  ViECapturer *capturer = new ViECapturer(captureId, engineId, moduleProcessThread);
  capturer = Keep(capturer, capturer->Init(captureModule));
  // The trace id is built from the parameters, not from the capturer, which may be null by now.
  LVX_TRACE(kTraceInfo, ViEId(engineId, captureId), "End------ <--(ViECapturer :%p)",
            static_cast<void *>(capturer));
  return capturer;
}

// With a null device id this yields a capturer without a capture module; any other id makes Init
// create the module itself.
ViECapturer *ViECapturer::CreateViECapture(int captureId, int engineId,
                                           const char *deviceUniqueIdUTF8,
                                           uint32_t deviceUniqueIdUTF8Length,
                                           ProcessThread &moduleProcessThread, int *cameraMode,
                                           int captureType)
{
  LVX_TRACE(kTraceInfo, ViEId(engineId, captureId), "captureId:%d engineId:%d", captureId,
            engineId);
  ViECapturer *capturer = new ViECapturer(captureId, engineId, moduleProcessThread);
  return Keep(capturer, capturer->Init(deviceUniqueIdUTF8, deviceUniqueIdUTF8Length, cameraMode,
                                       captureType));
}

ViECapturer *ViECapturer::CreateViECapture(int captureId, int engineId,
                                           ProcessThread &moduleProcessThread)
{
  return CreateViECapture(captureId, engineId, moduleProcessThread,
                          static_cast<TagVideoCaptureSurfType>(0));
}

ViECapturer *ViECapturer::CreateViECapture(int captureId, int engineId,
                                           ProcessThread &moduleProcessThread,
                                           TagVideoCaptureSurfType surfType)
{
  LVX_TRACE(kTraceInfo, ViEId(engineId, captureId),
            "Begin---- -->(captureId:%d engineId:%d surfType:%d)", captureId, engineId,
            static_cast<int>(surfType));
  ViECapturer *capturer = new ViECapturer(captureId, engineId, moduleProcessThread);
  int cameraMode = 0;
  // The 1 is not the length of the name: Init looks at the length only when the id is null.
  capturer = Keep(capturer, capturer->Init(kScreenCaptureName, 1, &cameraMode, 0));
  LVX_TRACE(kTraceInfo, ViEId(engineId, captureId), "End------ <--(ViECapturer:%p)",
            static_cast<void *>(capturer));
  return capturer;
}

ViECapturer *ViECapturer::CreateViECapture(int captureId, int engineId,
                                           VieVideoCaptureExternal *pullSource,
                                           ProcessThread &moduleProcessThread)
{
  LVX_TRACE(kTraceInfo, ViEId(engineId, captureId), "captureId:%d engineId:%d", captureId,
            engineId);
  ViECapturer *capturer = new ViECapturer(captureId, engineId, pullSource, moduleProcessThread);
  // Only the thread has to start here. _captureModule stays null for a pull source, so the
  // destructor skips each of its module steps.
  return Keep(capturer, capturer->StartCaptureThread());
}

// Creates the locks, events and thread object and sets the rest to its empty state, so that the
// destructor can run after a failure at any later step. The thread is handed this object but does
// not run before StartCaptureThread, so it cannot see a half-built capturer.
ViECapturer::ViECapturer(int captureId, int engineId, ProcessThread &moduleProcessThread)
    : ViEFrameProviderBase(captureId, engineId),
      _captureModule(nullptr),
      // Re-entered: DeliverI420Frame calls the sinks and the first-frame notifier under it, and
      // either may register or deregister with the capturer.
      _deliverCritsect(CriticalSectionWrapper::CreateCriticalSection(LockReentry::kRecursive)),
      // Re-entered: ViECaptureGetFrame calls the caller's pull source under it, and the source
      // may read or change the capture settings.
      _captureCritsect(CriticalSectionWrapper::CreateCriticalSection(LockReentry::kRecursive)),
      _moduleProcessThread(moduleProcessThread),
      _captureId(captureId),
      _vieCaptureThread(ThreadWrapper::CreateThread(ViECaptureThreadFunction, this,
                                                    kRealtimePriority, "ViECaptureThread")),
      _vieCaptureEvent(EventWrapper::Create()),
      _vieDeliverEvent(EventWrapper::Create()),
      _externalCaptureModule(0),
      _captureStarted(0),
      _rotateFrame(kCameraRotate0),
      _pullBuffer(nullptr),
      _pullBufferSize(0),
      _inputWidth(0),
      _inputHeight(0),
      _inputRawType(kVideoUnknown),
      _lastWidth(0),
      _lastHeight(0),
      _captureEncoder(nullptr),
      _capDevCfgStatus(0),
      _capOutDataHook(nullptr),
      _capFirFrame(nullptr),
      _capOutPreRecord(nullptr),
      // Re-entered: CallOutputHooks calls the hooks under it, and a hook may set the hooks again.
      _hookCritsect(CriticalSectionWrapper::CreateCriticalSection(LockReentry::kRecursive)),
      _pullSource(nullptr),
      _rotateWarned(0),
      _noDataCount(0),
      _cvoEnabled(0),
      _frameCallbackCodec(0),
      // Re-entered: OnCaptureFrameRate and OnNoPictureAlarm call the observer under it, and the
      // observer may register again.
      _observerCritsect(CriticalSectionWrapper::CreateCriticalSection(LockReentry::kRecursive)),
      _observer(nullptr),
      _effectFilter(nullptr),
      _imageProcModule(nullptr),
      _imageProcModuleRefCounter(0),
      _contrastEnhancement(0),
      // Re-entered: the camera's encoder is called under it, and a camera that delivers a frame
      // on the way reaches the encoder, which encodes through this capturer's Encode.
      _encodingCritsect(CriticalSectionWrapper::CreateCriticalSection(LockReentry::kRecursive)),
      // Re-entered: DeliverCodedFrame calls the encode-complete callback under it, and the coding
      // module behind it may release the capturer as its encoder.
      _codedOutputCritsect(CriticalSectionWrapper::CreateCriticalSection(LockReentry::kRecursive)),
      _renderCritsect(CriticalSectionWrapper::CreateCriticalSection(LockReentry::kNone)),
      _encodeCompleteCallback(nullptr),
      _encodedCodec(),
      _vieEncoder(nullptr),
      _vieEncoderId(captureId),
      _vcm(nullptr),
      _requestKeyFrame(1),
      _localRender(0)
{
  LVX_TRACE(kTraceInfo, TraceId(),
            "ViECapturer::ViECapturer(captureId: %d, engineId: %d) - Constructor", captureId,
            engineId);
}

ViECapturer::ViECapturer(int captureId, int engineId, VieVideoCaptureExternal *pullSource,
                         ProcessThread &moduleProcessThread)
    : ViECapturer(captureId, engineId, moduleProcessThread)
{
  LVX_TRACE(kTraceInfo, TraceId(), "captureId:%d engineId:%d", captureId, engineId);
  // The pull source's thread runs below the application's capture threads.
  delete _vieCaptureThread;
  // The first constructor's thread object was not started yet, so it could be deleted without a
  // stop. The replacement differs in its function too: ViECaptureThreadFunction2 fetches a picture
  // from the pull source before it delivers.
  _vieCaptureThread = ThreadWrapper::CreateThread(ViECaptureThreadFunction2, this, kHighPriority,
                                                  "ViECaptureThread");
  _externalCaptureModule = 1;
  _pullSource = pullSource;
}

int32_t ViECapturer::StartCaptureThread()
{
  unsigned int threadId = 0;
  // Start comes last in the condition, so a missing event is found before the thread runs; the
  // thread waits on _vieCaptureEvent at once and would otherwise use a null pointer.
  if (_vieCaptureThread == nullptr || _vieCaptureEvent == nullptr || _vieDeliverEvent == nullptr ||
      !_vieCaptureThread->Start(threadId)) {
    LVX_TRACE(kTraceError, TraceId(), "Could not start _vieCaptureThread");
    return -1;
  }
  LVX_TRACE(kTraceInfo, TraceId(), "thread started: %u", threadId);
  return 0;
}

int32_t ViECapturer::Init(VideoCaptureModule &captureModule)
{
  LVX_TRACE(kTraceInfo, TraceId(), "Begin---- -->");
  // Stored before the first step that can fail, because the destructor undoes the registrations
  // through this field.
  _captureModule = &captureModule;
  _captureModule->RegisterCaptureDataCallback(*this);
  if (_moduleProcessThread.RegisterModule(_captureModule) != 0) {
    LVX_TRACE(kTraceError, TraceId(), "RegisterModule failed!");
    return -1;
  }
  if (StartCaptureThread() != 0) {
    return -1;
  }
  LVX_TRACE(kTraceInfo, TraceId(), "End------ <--");
  return 0;
}

int32_t ViECapturer::Init(const char *deviceUniqueIdUTF8, uint32_t deviceUniqueIdUTF8Length,
                          int *cameraMode, int captureType)
{
  LVX_TRACE(kTraceInfo, TraceId(), "cameraMode:%d", captureType);
  // The thread may start before the module exists: with no event set it just waits in 100 ms
  // rounds and finds both slots empty.
  if (StartCaptureThread() != 0) {
    return -1;
  }
  // A null id ends the set-up successfully without a module. Only a length of 0 with it also marks
  // the capturer as external.
  if (deviceUniqueIdUTF8 == nullptr) {
    // App-fed: the application hands in every picture.
    if (deviceUniqueIdUTF8Length == 0) {
      _externalCaptureModule = 1;
    }
    return 0;
  }
  _captureModule = CreateCaptureModule(deviceUniqueIdUTF8, cameraMode, captureType);
  if (_captureModule == nullptr) {
    LVX_TRACE(kTraceError, TraceId(), "_captureModule is NULL!");
    return -1;
  }
  return RegisterWithModule(deviceUniqueIdUTF8);
}

VideoCaptureModule *ViECapturer::CreateCaptureModule(const char *deviceUniqueIdUTF8,
                                                     int *cameraMode, int captureType)
{
  return VideoCaptureModule::Create(TraceId(),
                                    reinterpret_cast<const unsigned char *>(deviceUniqueIdUTF8),
                                    cameraMode, captureType);
}

// The device name decides how frames arrive. A set-top box prefix sets _frameCallbackCodec and
// selects the frame callback; for other names the field keeps the constructor's 0 and the data
// callback is used. The caller must have set _captureModule.
int32_t ViECapturer::RegisterWithModule(const char *deviceUniqueIdUTF8)
{
  if (NameStartsWith(deviceUniqueIdUTF8, kStbH264Prefix)) {
    _frameCallbackCodec = kVideoCodecH264Hardware;
  } else if (NameStartsWith(deviceUniqueIdUTF8, kStbYuvPrefix)) {
    _frameCallbackCodec = kVideoCodecUnknown;
  }
  if (_frameCallbackCodec != 0) {
    _captureModule->RegisterCaptureFrameCallback(*this, _frameCallbackCodec);
  } else {
    _captureModule->RegisterCaptureDataCallback(*this);
  }
  const bool setTopBox =
      _frameCallbackCodec == kVideoCodecH264Hardware || _frameCallbackCodec == kVideoCodecUnknown;
  // RegisterModule is on the left of the &&, so it is called for each device, but its failure ends
  // the set-up only for devices that are not set-top boxes.
  if (_moduleProcessThread.RegisterModule(_captureModule) != 0 && !setTopBox) {
    LVX_TRACE(kTraceError, TraceId(), "RegisterModule failed!");
    return -1;
  }
  LVX_TRACE(kTraceInfo, TraceId(), "GetCameraOrientation deviceUniqueIdUTF8:%s",
            deviceUniqueIdUTF8);
  _captureModule->GetCameraOrientation(reinterpret_cast<const unsigned char *>(deviceUniqueIdUTF8));
  // In this scene mode the camera's own H.264 encoder is needed, so failing to get it fails the
  // whole set-up. The codec is zeroed first and carries nothing but its type.
  if (SceneMode() == 4 && _frameCallbackCodec == kVideoCodecH264Hardware) {
    VideoCodec codec = {};
    codec.codecType = kVideoCodecH264Hardware;
    _captureEncoder = _captureModule->GetEncodeInterface(codec);
    if (_captureEncoder == nullptr) {
      LVX_TRACE(kTraceError, TraceId(), "GetEncodeInterface failed");
      return -1;
    }
  }
  _rotateFrame = kCameraRotate0;
  LVX_TRACE(kTraceInfo, TraceId(), "rotation:%d", 0);
  // Sent to the module as well as stored in _rotateFrame, so that both start from the same
  // rotation.
  _captureModule->SetCaptureRotation(kCameraRotate0, 0, 0);
  return 0;
}

// Order matters throughout: wake the thread, let go of the encoder, detach the module, wait for
// the thread, and only then free what the thread and the callbacks use. It also runs on a capturer
// whose Init failed, hence the null checks.
ViECapturer::~ViECapturer()
{
  LVX_TRACE(kTraceInfo, TraceId(), "Begin---- -->(captureId: %d, engineId: %d)", _captureId,
            _engineId);
  {
    // A waiting capture step ends at once.
    CriticalSectionScoped lock(_deliverCritsect);
    // The lock covers only this block. Held on into the Stop loop it could deadlock, because a
    // thread in the middle of DeliverI420Frame needs the same lock to finish.
    if (_vieCaptureThread != nullptr) {
      _vieCaptureThread->SetNotAlive();
    }
    if (_vieCaptureEvent != nullptr) {
      _vieCaptureEvent->Set();
    }
  }
  // Forgotten first, so that a release on the way does not hand the encoder
  // back to this capturer.
  if (ViEEncoder *encoder = _vieEncoder) {
    _vieEncoder = nullptr;
    encoder->DeRegisterExternalEncoder(_encodedCodec.plType);
  }
  if (_captureModule != nullptr) {
    // The module loses its callbacks while the locks and frame slots still exist; a frame arriving
    // after they were freed would use dead memory. Both kinds of callback are deregistered,
    // whichever one was registered.
    _moduleProcessThread.DeRegisterModule(_captureModule);
    _captureModule->DeRegisterCaptureDataCallback();
    _captureModule->DeRegisterCaptureFrameCallback(_frameCallbackCodec);
  }
  // Everything below is the thread's too: wait for it however long it takes.
  while (_vieCaptureThread != nullptr && !_vieCaptureThread->Stop()) {
    LVX_TRACE(kTraceWarning, TraceId(), "Not able to stop capture thread for device %d, waiting",
              _captureId);
  }
  delete _vieCaptureThread;
  delete _vieCaptureEvent;
  delete _vieDeliverEvent;
  // Destroy is called only when Release returns a negative value; otherwise Release has settled
  // the module and it must not be touched again.
  if (_captureModule != nullptr && _captureModule->Release() < 0) {
    VideoCaptureModule::Destroy(_captureModule);
  }
  delete[] _pullBuffer;
  if (_imageProcModule != nullptr) {
    VideoProcessingModule::Destroy(_imageProcModule);
  }
  if (_vcm != nullptr) {
    VideoCodingModule::Destroy(_vcm);
  }
  // The locks go last, since the steps above, from the encoder's release to the end of the thread,
  // may still enter them.
  delete _encodingCritsect;
  delete _codedOutputCritsect;
  delete _renderCritsect;
  delete _observerCritsect;
  delete _deliverCritsect;
  delete _hookCritsect;
  delete _captureCritsect;
  LVX_TRACE(kTraceInfo, TraceId(), "End------ <--");
}

int ViECapturer::ViECaptureThreadFunction(void *obj)
{
  // The step's result is dropped: the function returns 1 after a timeout just as after a delivery.
  static_cast<ViECapturer *>(obj)->ViECaptureProcess();
  return 1;
}

int ViECapturer::ViECaptureThreadFunction2(void *obj)
{
  return static_cast<ViECapturer *>(obj)->ViECaptureProcess2();
}

// One round for a pull source: fetch a picture if capture is started, then deliver what is
// waiting. A nonzero result from ViECaptureGetFrame ends the round early, while a capturer that is
// not started skips the fetch and goes straight on.
int32_t ViECapturer::ViECaptureProcess2()
{
  if (_captureStarted.load() != 0 && ViECaptureGetFrame() != 0) {
    return 1;
  }
  if (SceneMode() == 1) {
    // This scene mode sleeps instead of delivering. Setting _vieCaptureEvent does not cut the
    // sleep short, so the destructor may have to wait up to a second for the thread.
    TickTime::SleepMS(1000);
  } else {
    ViECaptureProcess();
  }
  return 1;
}

bool ViECapturer::ViECaptureProcess()
{
  // The limited wait brings the thread back regularly even without frames. Any result other than a
  // signal counts as an empty wait.
  if (_vieCaptureEvent->Wait(100) != kEventSignaled) {
    // The counter reaches 51 after about 5.1 s without a signal, then restarts, so a camera that
    // stays silent is recorded again about every 5.1 s rather than on each wait.
    if (++_noDataCount >= kNoDataWaits) {
      LVX_TRACE(kTraceInfo, TraceId(), "CAP_ERROR:No capture data in 5s");
      _noDataCount = 0;
    }
    return true;
  }
  // The event does not tell which slot was filled, so both are tried, the raw one first. An empty
  // slot returns false, which is ignored here: the signal alone resets the counter.
  DeliverWaitingFrame(_capturedFrame, false);
  DeliverWaitingFrame(_encodedFrame, true);
  _noDataCount = 0;
  return true;
}

// Moves a waiting frame out of its slot by a swap under _captureCritsect and delivers it after the
// lock is released, so whoever fills the slot waits for the swap and not for the sinks or the
// encoder. Returns false if the slot was empty.
bool ViECapturer::DeliverWaitingFrame(VideoFrame &slot, bool coded)
{
  _captureCritsect->Enter();
  // A raw frame in a native buffer can have length 0, so its pointer counts as content too. A
  // coded frame is judged by its length alone.
  const bool waiting =
      slot.Length() != 0 || (!coded && !slot.IsByteFrame() && slot._nativeBuffer != nullptr);
  if (!waiting) {
    _captureCritsect->Leave();
    return false;
  }
  // Must come before the swap, which would otherwise move an old native buffer into the slot,
  // where it would look like a new frame.
  _deliverFrame.ReleaseNativeBuffer();
  _deliverFrame.SwapFrame(slot);
  if (coded || slot.IsByteFrame()) {
    // After the swap the slot holds the storage of the previously delivered frame. Length 0 marks
    // it empty, so that old frame is not delivered a second time, while the storage stays there
    // for the next one.
    slot._bufferLength = 0;
  }
  if (coded) {
    // Set as soon as the coded slot is free again, before the frame itself is delivered.
    _vieDeliverEvent->Set();
  }
  // Entered and left by hand, because the lock has to end before the delivery and not with the
  // function. Each return above this point needs its own Leave.
  _captureCritsect->Leave();
  if (coded) {
    DeliverCodedFrame(_deliverFrame);
  } else {
    DeliverI420Frame(_deliverFrame);
  }
  // The native buffer travelled with the delivered frame.
  _deliverFrame._nativeBuffer = nullptr;
  // Leaves _deliverFrame as an empty byte frame, because the next swap puts it into a slot, where
  // a leftover pointer or surface type would pass for a waiting picture.
  _deliverFrame._surfType = kSurfaceBytes;
  return true;
}

// Chroma limiter -------------------------------------------------------------

namespace {

unsigned char ClampToByte(int value)
{
  // For example 250 + 20 gives 255 instead of wrapping to 14, and 5 - 20 gives 0.
  return static_cast<unsigned char>(value < 0 ? 0 : (value > 255 ? 255 : value));
}

// Caps one chroma sample; a capped block takes its top-left luma plus offset.
void LimitChroma(unsigned char &chroma, int limit, int offset, unsigned char *luma[4])
{
  // A sample equal to the limit passes unchanged, and so does its luma. With limit 160 and offset
  // 10, a chroma of 200 over a top-left luma of 100 becomes 160, and all four luma samples become
  // 110.
  if (chroma <= limit) {
    return;
  }
  chroma = static_cast<unsigned char>(limit);
  // Worked out before the loop because the loop overwrites *luma[0] first. Computed inside it, the
  // offset would be added again: 110 for the first sample, 120 for the other three.
  const unsigned char value = ClampToByte(*luma[0] + offset);
  for (int i = 0; i < 4; ++i) {
    *luma[i] = value;
  }
}

}  // namespace

// Limits both chroma planes of a planar 4:2:0 picture in place and returns 1, or 0 for a null
// buffer. The planes must follow each other without row padding. Halves are rounded down, so with
// an odd width or height the last luma column or row is left as it is.
int OnYUV420Process(int width, int height, unsigned char *buffer, int uLimit, int vLimit,
                    int uOffset, int vOffset)
{
  if (buffer == nullptr) {
    return 0;
  }
  const int chromaWidth = width / 2;
  // For a 4 x 4 picture luma takes bytes 0 to 15, U starts at 16 and V at 20.
  unsigned char *uPlane = buffer + width * height;
  unsigned char *vPlane = uPlane + chromaWidth * (height / 2);
  for (int row = 0; row < height / 2; ++row) {
    for (int column = 0; column < chromaWidth; ++column) {
      // Each chroma sample covers a 2 x 2 luma block. With width 4, row 1 and column 1 give offset
      // 10, so the block is bytes 10, 11, 14 and 15.
      unsigned char *top = buffer + 2 * row * width + 2 * column;
      unsigned char *luma[4] = {top, top + 1, top + width, top + width + 1};
      LimitChroma(uPlane[row * chromaWidth + column], uLimit, uOffset, luma);
      // Runs on the luma the U step may have changed, so the offsets add up when both samples are
      // capped: a top-left luma of 100 with offsets 10 and 5 ends at 115.
      LimitChroma(vPlane[row * chromaWidth + column], vLimit, vOffset, luma);
    }
  }
  return 1;
}

}  // namespace lvx_engine
