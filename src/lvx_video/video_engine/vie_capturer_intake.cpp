// Frame intake of a capturer (application pictures, module frames, the pull
// source) and the delivery of I420 frames to the frame callbacks.
#include <atomic>

#include "checked_string.h"
#include "clock.h"
#include "convert_to_i420.h"
#include "critical_section_scoped.h"
#include "critical_section_wrapper.h"
#include "data_hook.h"
#include "event_wrapper.h"
#include "vie_capturer.h"
#include "vie_trace.h"

namespace lvx_engine {

namespace {

// Raw type whose payload is carried as it is: its first 4 bytes only.
const int32_t kRawPassThrough = 16;
const uint32_t kPassThroughBytes = 4;
// Coded frames wait this long for the capture thread to take the previous one.
const unsigned long kCodedSlotWaitMs = 5000;

// Thins out the delivery record: one in 512 over all capturers.
std::atomic<uint64_t> g_deliveredFrames{0};

// Render time and capture time from one reading of the real-time clock; the
// timestamp in units of 1 / (1000 * scale) s.
void StampFrame(VideoFrame &frame, int64_t timestampScale)
{
  // One clock reading feeds all the stamps, so they agree with each other: at 1000 ms a scale of
  // 90 gives a timestamp of 90000 and a capture time of 1000000 us, while a scale of 1 gives a
  // timestamp of 1000.
  const int64_t nowMs = Clock::Get().RealTimeMs();
  frame._renderTimeMs = nowMs;
  frame._timeStamp = nowMs * timestampScale;
  // The capture slot is reused from picture to picture, so a metadata pointer from earlier use
  // must not stay on the new one.
  frame._metaData = nullptr;
  frame._captureTimeUs = nowMs * 1000;
}

// Degrees handed to the converter for a rotation code; false for no code.
bool RotationDegrees(int32_t code, int &degrees)
{
  // The signs are turned round between code and result: the 90 code gives -90 and the 270 code
  // gives 90. An unknown code leaves the caller's value untouched and reports false.
  switch (code) {
    case kCameraRotate0:
      degrees = 0;
      return true;
    case kCameraRotate90:
      degrees = -90;
      return true;
    case kCameraRotate180:
      degrees = 180;
      return true;
    case kCameraRotate270:
      degrees = 90;
      return true;
    default:
      return false;
  }
}

// The sources the raw-image library turns; the others keep their size.
bool Rotatable(VideoType type)
{
  // The answer also decides whether ViECaptureConvertFrame swaps width and height after a quarter
  // turn, so a type added here changes the reported frame size too.
  return type == kVplibI420 || type == kVplibYV12 || type == kVplibNV12 || type == kVplibNV21;
}

VideoType SourceType(const RawImage &picture)
{
  return RawVideoTypeToVplibVideoType(static_cast<RawVideoType>(picture.rawType));
}

// The record points at the frame's own buffer, so bytes a hook edits are changed in the frame at
// once. A new length or size stays in the record until CallOutputHooks copies it back.
HookParams PictureRecord(const VideoFrame &frame)
{
  return HookParams{0,
                    kVideoCodecUnknown,
                    frame.Width(),
                    frame.Height(),
                    frame.Buffer(),
                    frame.Size(),
                    frame.Length()};
}

// What a hook handed back, as long as the frame's bytes hold it: the length at
// most what it was, the size at most what that length carries.
bool HookValuesFit(const VideoFrame &frame, const HookParams &params)
{
  // A 640x480 I420 picture needs 460800 bytes. A frame of that length may be relabelled 320x240,
  // which needs 115200, but not 1280x720. A computed size of 0 is refused as well, since it would
  // pass the length comparison for nothing.
  const unsigned needed = CalcBufferSize(kVplibI420, params.width, params.height);
  return params.length <= frame.Length() && params.width > 0 && params.height > 0 && needed != 0 &&
         needed <= params.length;
}

}  // namespace

// Sorts frames by kind: coded ones go to the coded slot, those with metadata are delivered at once
// on the caller's thread, and the rest are put in the capture slot for the capture thread. The
// codec type is tested first, so a coded frame with metadata still takes the coded path. A raw
// frame still waiting in the slot is replaced, not waited for.
void ViECapturer::OnIncomingCapturedFrame(int32_t, VideoFrame &videoFrame, VideoCodecType codecType)
{
  if (codecType != kVideoCodecUnknown) {
    IncomingCodedFrame(videoFrame);
    return;
  }
  if (videoFrame._metaData != nullptr) {
    OnAndroidIncomingCapturedFrame(videoFrame);
    return;
  }
  _captureCritsect->Enter();
  // Must come before the swap, while the slot still holds its old contents; afterwards the call
  // would act on the frame that has just arrived.
  _capturedFrame.ReleaseNativeBuffer();
  _capturedFrame.SwapFrame(videoFrame);
  _captureCritsect->Leave();
  // Signalled after the lock is left, so a thread woken by it does not have to wait for this one
  // to get out of the section.
  _vieCaptureEvent->Set();
}

void ViECapturer::OnAndroidIncomingCapturedFrame(VideoFrame &videoFrame)
{
  // Delivered from the producer's own frame: the delivery slot belongs to the
  // capture thread, which may be delivering from it right now.
  DeliverI420Frame(videoFrame);
}

// Holds one coded frame at a time, and a non-zero length marks the slot as taken. Unlike a raw
// frame, a waiting coded frame is not overwritten: the producer blocks for up to 5 s, and if the
// slot is still full the new frame is dropped. The caller must therefore be able to stand that
// delay.
void ViECapturer::IncomingCodedFrame(VideoFrame &videoFrame)
{
  _captureCritsect->Enter();
  if (_encodedFrame.Length() != 0) {
    // The lock is given up for the wait, otherwise other users of the frame slots would be shut
    // out for as long as 5 s.
    _captureCritsect->Leave();
    _vieDeliverEvent->Reset();
    if (_vieDeliverEvent->Wait(kCodedSlotWaitMs) == kEventTimeout) {
      LVX_TRACE(kTraceWarning, TraceId(), "wait timeout");
    }
    _captureCritsect->Enter();
    // The slot's state decides, not the result of the wait: a frame is accepted after a timeout if
    // the slot is empty by now, and dropped after a signal if another producer has filled it
    // first.
    if (_encodedFrame.Length() != 0) {
      _captureCritsect->Leave();
      return;
    }
  }
  _encodedFrame.ReleaseNativeBuffer();
  _encodedFrame.SwapFrame(videoFrame);
  _captureCritsect->Leave();
  _vieCaptureEvent->Set();
}

// Returns 0 when the picture is in the slot, 1 when capture is not started and -1 for bad input or
// a failed conversion. The lock is held through the conversion, because the helpers write straight
// into _capturedFrame and take no lock themselves.
int32_t ViECapturer::ViECaptureIncomingFrame(const RawImage &picture)
{
  CriticalSectionScoped lock(_captureCritsect);
  if (_captureStarted.load() == 0) {
    LVX_TRACE(kTraceWarning, TraceId(), "Capture has not stared !");
    return 1;
  }
  if (picture.buffer == nullptr) {
    LVX_TRACE(kTraceError, TraceId(), "data is NULL");
    return -1;
  }
  // Handled before the length check, since this payload is not a picture and its length need not
  // match the width and height.
  if (static_cast<int32_t>(picture.rawType) == kRawPassThrough) {
    return IncomingRawFrame(picture);
  }
  // The converter is given no source length, so this is where a short buffer must be stopped: an
  // I420 picture of 640x480 needs 460800 bytes, and one of 460799 is refused.
  const unsigned expected = CalcBufferSize(SourceType(picture), picture.width, picture.height);
  if (picture.length < expected) {
    LVX_TRACE(kTraceError, TraceId(), "uiDataLen:%u is less than :%d", picture.length,
              static_cast<int>(expected));
    return -1;
  }
  if (ViECaptureConvertFrame(picture, false) != 0) {
    LVX_TRACE(kTraceError, TraceId(), "ViECaptureConvertFrame failed!");
    return -1;
  }
  _vieCaptureEvent->Set();
  return 0;
}

// Must be called with _captureCritsect held. The buffer is allocated for the declared length
// although at most 4 bytes are filled, and the frame's length then tells how many are valid. A
// frame that is not a byte frame gets the stamps, size and type but no payload.
int32_t ViECapturer::IncomingRawFrame(const RawImage &picture)
{
  VideoFrame &frame = _capturedFrame;
  frame.ReleaseNativeBuffer();
  const uint32_t declared = picture.length;
  if (declared != 0 && frame.IsByteFrame() && frame.VerifyAndAllocate(declared) != 0) {
    LVX_TRACE(kTraceError, TraceId(), "Failed to allocate frame buffer.");
    return -1;
  }
  StampFrame(frame, 1);
  frame.SetSize(picture.width, picture.height);
  frame._rawType = kRawPassThrough;
  if (frame.IsByteFrame()) {
    // Only what was handed in counts: never more than the declared length.
    uint32_t copied = declared < kPassThroughBytes ? declared : kPassThroughBytes;
    // The smallest of three limits wins: a declared length of 100 copies 4 bytes, a length of 3
    // copies 3, and a length of 0 copies none and leaves an empty frame.
    copied = copied < frame.Size() ? copied : frame.Size();
    if (copied != 0) {
      memcpy_s(frame.Buffer(), frame.Size(), picture.buffer, copied);
    }
    frame._bufferLength = copied;
  }
  _vieCaptureEvent->Set();
  return 0;
}

// Turns a picture into I420 inside _capturedFrame, rotated by the current setting. The caller must
// hold _captureCritsect and signals _vieCaptureEvent itself after a result of 0.
int32_t ViECapturer::ViECaptureConvertFrame(const RawImage &picture, bool fromPullBuffer)
{
  const VideoType sourceType = SourceType(picture);
  const unsigned width = picture.width;
  const unsigned height = picture.height;
  // A pulled picture arrives without a length of its own, so its computed size is held against the
  // pull buffer instead. Pushed pictures were already measured in ViECaptureIncomingFrame.
  if (fromPullBuffer && _pullBufferSize != 0 &&
      CalcBufferSize(sourceType, width, height) > static_cast<unsigned>(_pullBufferSize)) {
    LVX_TRACE(kTraceError, TraceId(), "Wrong incoming frame length.");
    return -1;
  }
  VideoFrame &frame = _capturedFrame;
  frame.ReleaseNativeBuffer();
  // The size is worked out before any rotation, which is enough because a quarter turn only swaps
  // the sides: 640x480 and 480x640 both need 460800 bytes.
  const unsigned needed = CalcBufferSize(kVplibI420, width, height);
  if (!frame.IsByteFrame() || frame.VerifyAndAllocate(needed) != 0 || frame.Buffer() == nullptr) {
    LVX_TRACE(kTraceError, TraceId(), "Failed to allocate frame buffer.");
    return -1;
  }
  int degrees = 0;
  if (!RotationDegrees(_rotateFrame.load(), degrees)) {
    LVX_TRACE(kTraceError, TraceId(), "convertedRotation=%d.is invalid!", 0);
    return -1;
  }
  const bool rotatable = Rotatable(sourceType);
  // The flag keeps the warning from being repeated for each picture. The conversion goes ahead
  // regardless, and the frame keeps its width and height.
  if (degrees != 0 && !rotatable && _rotateWarned == 0) {
    LVX_TRACE(kTraceWarning, TraceId(), "rawvideotype:%d not support rotate:%d",
              static_cast<int>(sourceType), degrees);
    _rotateWarned = 1;
  }
  const int converted = ConvertToI420(sourceType, picture.buffer, width, height, frame.Buffer(), 0,
                                      RotationFromDegrees(degrees));
  // A positive result is the byte count used for the frame length below, so 0 counts as a failure
  // just like a negative value.
  if (converted <= 0) {
    LVX_TRACE(kTraceError, TraceId(), "Failed to convert capture frame from type %d to I420",
              picture.rawType);
    return -1;
  }
  if (static_cast<unsigned>(converted) <= frame.Size()) {
    frame._bufferLength = static_cast<uint32_t>(converted);
  }
  StampFrame(frame, 90);
  // A slot that last carried a pass-through payload holds I420 again.
  frame._rawType = kVideoUnknown;
  // A 640x480 NV12 picture turned by 90 or -90 is reported as 480x640. A turn of 180, or a type
  // that cannot be turned, leaves it at 640x480.
  const bool turned = rotatable && (degrees == 90 || degrees == -90);
  frame.SetSize(turned ? height : width, turned ? width : height);
  return 0;
}

// Asks the application for one picture, checks it against the configured input and converts it
// into the capture slot. Having no pull source is not an error: the result is 0 and no event is
// set.
int32_t ViECapturer::ViECaptureGetFrame()
{
  if (_pullSource == nullptr) {
    return 0;
  }
  // The pull buffer and settings change only under the frame lock.
  CriticalSectionScoped lock(_captureCritsect);
  VideoCaptureCapability fetched;
  if (_pullSource->FetchFrame(_pullBuffer, _pullBufferSize, fetched) != 0) {
    LVX_TRACE(kTraceError, TraceId(), "there is no frame from app !");
    return -1;
  }
  // The type must match exactly, while the width and height below may be smaller than configured;
  // only larger ones are refused.
  if (fetched.rawType != _inputRawType) {
    LVX_TRACE(kTraceError, TraceId(), "Config rawType(%d) != callback rawType(%d)!", _inputRawType,
              static_cast<int>(fetched.rawType));
    return -1;
  }
  if (fetched.width > _inputWidth) {
    LVX_TRACE(kTraceError, TraceId(), "Config _inputWidth(%d) < callback width(%d)!", _inputWidth,
              fetched.width);
    return -1;
  }
  if (fetched.height > _inputHeight) {
    LVX_TRACE(kTraceError, TraceId(), "Config _inputHeight(%d) != callback height(%d)!",
              _inputHeight, fetched.height);
    return -1;
  }
  RawImage picture;
  picture.buffer = _pullBuffer;
  picture.size = static_cast<uint32_t>(_pullBufferSize);
  picture.width = static_cast<uint32_t>(fetched.width);
  picture.height = static_cast<uint32_t>(fetched.height);
  picture.rawType = static_cast<uint32_t>(_inputRawType);
  // The second argument marks the picture as pulled, which turns on the check against the pull
  // buffer's size. The picture's length field is not set here.
  if (ViECaptureConvertFrame(picture, true) != 0) {
    LVX_TRACE(kTraceError, TraceId(), "ViECaptureConvertFrame failed");
    return -1;
  }
  _vieCaptureEvent->Set();
  return 0;
}

int ViECapturer::IncomingFrame(unsigned char *, unsigned int, uint16_t width, uint16_t height,
                               RawVideoType, unsigned long long captureTime)
{
  LVX_TRACE(kTraceInfo, TraceId(),
            "ExternalCapture::IncomingFrame width %d, height %d, captureTime %u", width, height,
            static_cast<unsigned>(captureTime));
  LVX_TRACE(kTraceError, TraceId(), "_externalCaptureModule is NULL");
  return -1;
}

int ViECapturer::capGetEncodeFrameRate(int &frameRate)
{
  frameRate = 0;
  return 0;
}

int ViECapturer::capDropFrame(int)
{
  return 0;
}

int32_t ViECapturer::capGetEncFrameRate(int &frameRate)
{
  GetEncodeFrameRate(frameRate);
  return 0;
}

// Delivers on the caller's thread, so the frame callbacks have run by the time this returns.
int32_t ViECapturer::FrameToRender(VideoFrame &videoFrame)
{
  DeliverI420Frame(videoFrame);
  return 0;
}

// Byte frames pass the hooks first and then go out to the callbacks; other frames skip the hooks,
// the size notice and the count. The hook lock is released before _deliverCritsect is taken, so
// the two are not nested here. _deliverCritsect keeps producer threads and the capture thread from
// delivering at the same time.
int32_t ViECapturer::DeliverI420Frame(VideoFrame &videoFrame)
{
  if (!videoFrame.IsByteFrame()) {
    CriticalSectionScoped lock(_deliverCritsect);
    DeliverFrame(videoFrame, 0, nullptr);
    _lastWidth = videoFrame.Width();
    _lastHeight = videoFrame.Height();
    return 0;
  }
  CallOutputHooks(videoFrame);
  CriticalSectionScoped lock(_deliverCritsect);
  // Compared after the hooks have run, so a size changed by a hook counts too. After 640x480, a
  // frame of 480x640 triggers the notice, which goes out before the frame does and with
  // _deliverCritsect held.
  const bool sizeChanged = static_cast<int32_t>(videoFrame.Width()) != _lastWidth ||
                           static_cast<int32_t>(videoFrame.Height()) != _lastHeight;
  if (sizeChanged && _capFirFrame != nullptr) {
    LVX_TRACE(kTraceError, TraceId(), "_capFirFrame->NotifyCapFirFrame();");
    _capFirFrame->NotifyCapFirFrame();
  }
  // fetch_add returns the count before the increment, so the trace is written for counts 0, 512,
  // 1024 and so on, starting with the first byte frame.
  if ((g_deliveredFrames.fetch_add(1) & 511) == 0) {
    LVX_TRACE(kTraceInfo, TraceId(), "vie_capturer->DeliverFrame() _isMetaData");
  }
  DeliverFrame(videoFrame, 0, nullptr);
  _lastWidth = videoFrame.Width();
  _lastHeight = videoFrame.Height();
  return 0;
}

// The output hook may change the picture, and the pre-record hook then sees the outcome. Both
// pointers are read and called under _hookCritsect, so a hook that blocks holds up other
// deliveries of byte frames.
void ViECapturer::CallOutputHooks(VideoFrame &videoFrame)
{
  CriticalSectionScoped lock(_hookCritsect);
  if (DataHook *hook = _capOutDataHook.load()) {
    HookParams params = PictureRecord(videoFrame);
    hook->OutputHookData(&params);
    const bool changed = params.length != videoFrame.Length() ||
                         params.width != videoFrame.Width() || params.height != videoFrame.Height();
    // Length and size are taken over together or not at all. Refused values leave the frame's own
    // in place, but edits the hook made to the bytes remain.
    if (changed && HookValuesFit(videoFrame, params)) {
      videoFrame._bufferLength = params.length;
      videoFrame.SetSize(params.width, params.height);
    } else if (changed) {
      LVX_TRACE(kTraceError, TraceId(), "hook values beyond the frame: length %u, %ux%u",
                params.length, params.width, params.height);
    }
  }
  if (DataHook *preRecord = _capOutPreRecord.load()) {
    // A fresh record, so this hook gets the size and length accepted above. Changes it makes to
    // the record itself are discarded.
    HookParams params = PictureRecord(videoFrame);
    preRecord->OutputHookData(&params);
  }
}

}  // namespace lvx_engine
