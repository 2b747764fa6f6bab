/*
 * Turns the pictures handed in for capture into one shared frame, _captureFrame, and passes it to
 * the registered data handler. IncomingFrame counts a picture, may drop a raw one for rate, then
 * copies coded bytes, converts raw bytes to I420 or stores a native buffer's pointer, before it
 * stamps the time and delivers. IncomingScreenCaptureFrame is a shorter path that copies bytes
 * without conversion. Both hold _callBackCs from the arrival history update until the handler
 * returns, which keeps Process and the callback setters out meanwhile. The surface type in
 * _captureFrame decides who owns the buffer and how it is given up.
 */
#include "video_capture_impl.h"

#include <sys/time.h>

#include "checked_string.h"
#include "convert_to_i420.h"
#include "i420_layout.h"
#include "engine_switches.h"
#include "critical_section_scoped.h"
#include "trace.h"

namespace lvx_engine {

namespace {

// Lies 18 below 2^31, so a length that passes this limit also fits a signed 32-bit int.
const uint32_t kMaxFrameLength = 2147483630u;
const char kDropRecord[] = "Capture deliver frame to encoder, drop frame!";
const char kRateDropRecord[] = "Drop kVideoCodecUnknown frame due to frame rate in capture module";
// clang-format off
const char kIncomingRecord[] = "width %d, height %d, eRotation %d, rawType %d, codecType %d, maxFPS %d, fastMotionState %d, rotate %d, bMetaData %d, videoFrameLength %d, surfType %d";
// clang-format on

bool TakesOwnership(int surfType)
{
  // With these two types the picture's reference passes to _captureFrame, so a drop after that
  // point, as in StampRenderTime, has to release it.
  return surfType == kSurfaceNative || surfType == kSurfaceNativeAlt;
}

// Pictures beyond 2^31 bytes in any format are refused before any size is computed.
bool PictureSizeFits(int32_t width, int32_t height)
{
  // The product is taken in 64 bits, where even two maximal int32 sides times 4 cannot wrap. At
  // four bytes per pixel 1920x1080 gives 8294400 and passes, while 30000x20000 gives 2400000000
  // and is refused.
  return width > 0 && height > 0 &&
         static_cast<uint64_t>(width) * static_cast<uint64_t>(height) * 4 <= kMaxFrameLength;
}

// Decides only whether ConvertRotated logs its warning; a type not listed here still goes through
// both conversion passes.
bool RotationSupported(VideoType type)
{
  return type == kVplibI420 || type == kVplibYV12 || type == kVplibNV21 || type == kVplibNV12 ||
         static_cast<int>(type) == 18;
}

}  // namespace

// Microseconds since the epoch, from the system's wall clock. Callers divide by 1000 before
// comparing with settings kept in milliseconds.
int64_t VideoCaptureImpl::NowUs()
{
  struct timeval tv;
  gettimeofday(&tv, nullptr);
  return static_cast<int64_t>(tv.tv_sec) * 1000000 + tv.tv_usec;
}

VideoCaptureImpl::VideoCaptureImpl(int32_t id)
    : _id(id),
      // Re-entered: a frame handler called under the setters (SetDeviceImage) may call a setter.
      _apiCs(CriticalSectionWrapper::CreateCriticalSection(LockReentry::kRecursive)),
      // Re-entered: frames go to OnIncomingCapturedFrame under it, whose handler may call a setter.
      _callBackCs(CriticalSectionWrapper::CreateCriticalSection(LockReentry::kRecursive)),
      _lastProcessTime(NowUs()),
      _lastFrameRateCallbackTime(NowUs()),
      _lastStatusTime(NowUs()),
      // Re-entered: DeliverCaptureFrame calls the frame handler under it, which may deregister.
      _frameCallbackCs(CriticalSectionWrapper::CreateCriticalSection(LockReentry::kRecursive)),
      _lastIncomingFrameTime(NowUs()),
      _frameDecimator(new VPMVideoDecimator(0)),
      _targetFrameRateCs(CriticalSectionWrapper::CreateCriticalSection(LockReentry::kNone)),
      _dropDecimator(new VPMVideoDecimator(0)),
      _chrLastFrameTime(NowUs())
{
  // Defaults that hold until StartCapture replaces the whole structure.
  _requestedCapability.width = 640;
  _requestedCapability.height = 480;
  _requestedCapability.maxFPS = 30;
  _requestedCapability.rawType = kVideoI420;
}

VideoCaptureImpl::~VideoCaptureImpl()
{
  _chrStatistics = {0, 0};
  _chrIntervalThresholdMs = 0;
  _chrHasLastFrame = 0;
  LVX_TRACE(kTraceDebug, _id, "DeRegisterCaptureDataCallback");
  // Same order as ScopedBothCs: the API lock first, then the callback lock. Clearing the handler
  // under both waits for a delivery in progress on another thread. The locks may be deleted only
  // after this and after DeRegisterCaptureCallback, which takes them again.
  _apiCs->Enter();
  _callBackCs->Enter();
  _dataCallBack = nullptr;
  _callBackCs->Leave();
  _apiCs->Leave();
  // Qualified: the back end's part is already gone.
  VideoCaptureImpl::DeRegisterCaptureCallback();
  delete _callBackCs;
  delete _apiCs;
  delete _targetFrameRateCs;
  delete _frameCallbackCs;
  // The stored values are frame rates cast to pointers, see SetTargetFramerate, so there is
  // nothing behind them to free.
  while (MapItem *item = _targetFrameRates.First()) {
    _targetFrameRates.Erase(item);
  }
  delete _frameDecimator;
  delete _dropDecimator;
  delete[] _deviceUniqueId;
  if (_hookFile != nullptr) {
    fclose(_hookFile);
  }
  // A borrowed native buffer is not ours, but the bytes kept beside it are.
  if (_captureFrame._surfType == kSurfaceNativeBorrowed) {
    _captureFrame._nativeBuffer = nullptr;
    _captureFrame._surfType = kSurfaceBytes;
  }
  LVX_TRACE(kTraceDebug, _id, "go out ~VideoCaptureImpl()");
}

// Only remembers the request and reports -1, since no device is opened here. The interlaced flag
// kept this way is later handed to ConvertToI420.
int32_t VideoCaptureImpl::StartCapture(const VideoCaptureCapability &capability)
{
  _requestedCapability = capability;
  return -1;
}

// Lets one call through whenever the counter's masked bits are all zero: with a mask of 7, calls
// 0, 8 and 16 write. The counter is shared by the several places in IncomingFrame that ask, so one
// picture advances it more than once.
bool VideoCaptureImpl::Throttled()
{
  const bool write = (_logCounter & _logMask) == 0;
  ++_logCounter;
  return write;
}

// Keeps arrival times newest first: the history moves up one slot, the oldest entry falls out, and
// slot 0 takes the present time. CalculateFrameRate relies on this order, and the no-picture alarm
// compares slot 0 with its snapshot. Call it with _callBackCs held, as both incoming paths do.
void VideoCaptureImpl::UpdateFrameCount()
{
  if (NowUs() != 0) {
    memmove(&_incomingFrameTimes[1], &_incomingFrameTimes[0],
            sizeof(_incomingFrameTimes[0]) * (kFrameRateCountHistorySize - 1));
  }
  _incomingFrameTimes[0] = NowUs();
  _lastIncomingFrameTime = NowUs();
}

// Runs before any rate drop, so dropped pictures are counted too. A gap is overtime only when its
// whole milliseconds exceed the threshold: with 100, a gap of 100.9 ms does not count and one of
// 101 ms does. The first picture has no predecessor and is never overtime. The returned start time
// goes to ReportProcessingTime.
int64_t VideoCaptureImpl::CountPicture()
{
  ++_chrStatistics.uiOutCapFrames;
  const int64_t startUs = NowUs();
  if (_chrHasLastFrame != 0 &&
      (startUs - _chrLastFrameTime) / 1000 > static_cast<int64_t>(_chrIntervalThresholdMs)) {
    ++_chrStatistics.uiCapOvertimeCnt;
  }
  _chrLastFrameTime = startUs;
  _chrHasLastFrame = 1;
  return startUs;
}

// Grows the buffer only when the frame holds plain bytes, and judges success by the buffer itself
// rather than by the allocation call. A frame holding a native buffer therefore passes only if
// byte storage of sufficient size is already there. With n at 0 the answer is true only if a
// buffer exists.
bool VideoCaptureImpl::EnsureCapacity(uint32_t n)
{
  if (n != 0 && _captureFrame._surfType == kSurfaceBytes && n <= kMaxFrameLength &&
      _captureFrame._bufferSize < n) {
    _captureFrame.VerifyAndAllocate(n);
  }
  return _captureFrame._buffer != nullptr && _captureFrame._bufferSize >= n;
}

// Gives back the caller's reference when a picture is dropped before _captureFrame has taken it.
// For native surfaces videoFrame is not pixel data but the NativeBuffer object itself, hence the
// cast. Bytes and borrowed buffers stay with the caller.
void VideoCaptureImpl::ReleaseIncoming(uint8_t *videoFrame, const VideoCaptureCapability &frameInfo)
{
  if (videoFrame != nullptr && frameInfo.surfType != kSurfaceBytes &&
      frameInfo.surfType != kSurfaceNativeBorrowed) {
    reinterpret_cast<NativeBuffer *>(videoFrame)->Release();
  }
}

// Either the pixels are turned or the frame is tagged, not both: with _cvoEnabled at 0 the tag is
// 0. Otherwise the angle is reported as a positive number, so the -90 that SetCaptureRotation
// stores becomes 270.
int16_t VideoCaptureImpl::RotationTag() const
{
  if (_cvoEnabled == 0) {
    return 0;
  }
  switch (_rotateFrame) {
    case 180:
      return 180;
    case 90:
      return 90;
    case -90:
      return 270;
    default:
      return 0;
  }
}

// Copies coded bytes as they are. The copy is bounded by the capacity just checked, and length and
// size are written only after it, so a refused picture leaves the earlier ones in place.
int32_t VideoCaptureImpl::TakeEncodedPicture(uint8_t *videoFrame, int videoFrameLength,
                                             const VideoCaptureCapability &frameInfo)
{
  const uint32_t length = static_cast<uint32_t>(videoFrameLength);
  if (videoFrame == nullptr || !EnsureCapacity(length)) {
    LVX_TRACE(kTraceError, _id, "Failed to copy captured frame of length:%d error:%d",
              videoFrameLength, -1);
    LVX_TRACE(kTraceError, -1, kDropRecord);
    ReleaseIncoming(videoFrame, frameInfo);
    return -1;
  }
  memcpy_s(_captureFrame._buffer, _captureFrame._bufferSize, videoFrame, length);
  _captureFrame._bufferLength = length;
  _captureFrame.SetSize(frameInfo.width, frameInfo.height);
  return 0;
}

// Stores the caller's pointer instead of copying pixels. From here the reference belongs to
// _captureFrame, and the caller must not release it.
void VideoCaptureImpl::TakeNativeBuffer(uint8_t *videoFrame,
                                        const VideoCaptureCapability &frameInfo)
{
  VideoFrame &f = _captureFrame;
  if (f._surfType != kSurfaceNativeBorrowed) {
    f.ReleaseNativeBuffer();
    FreeFrameBuffer(f._buffer);
  }
  f._buffer = nullptr;
  // A size of 0 makes EnsureCapacity allocate afresh once the frame is back to kSurfaceBytes.
  f._bufferSize = 0;
  f._bufferLength = 0;
  // Frame id and render time are only cleared here; IncomingFrame fills them in afterwards, the
  // time through StampRenderTime.
  f._timeStamp = 0;
  f._frameId = 0;
  f._renderTimeMs = 0;
  f._nativeBuffer = reinterpret_cast<NativeBuffer *>(videoFrame);
  f._surfType = frameInfo.surfType;
  f.SetSize(frameInfo.width, frameInfo.height);
  f._rotation = static_cast<int16_t>(frameInfo.eRotation);
  f._rawType = frameInfo.rawType;
  f._fastMotionState = frameInfo.fastMotionState;
}

// Keeps a pointer without taking a reference, so the caller's buffer has to stay alive while the
// frame is in use. The byte storage is left in place, ready for a later picture of plain bytes.
void VideoCaptureImpl::TakeBorrowedBuffer(uint8_t *videoFrame,
                                          const VideoCaptureCapability &frameInfo)
{
  VideoFrame &f = _captureFrame;
  // An owned object held from an earlier picture is given back first.
  f.ReleaseNativeBuffer();
  const int64_t nowUs = NowUs();
  f.SetSize(frameInfo.width, frameInfo.height);
  f._surfType = kSurfaceNativeBorrowed;
  f._rawType = frameInfo.rawType;
  f._nativeBuffer = reinterpret_cast<NativeBuffer *>(videoFrame);
  // Provisional values: StampRenderTime and IncomingFrame overwrite the render time and the frame
  // id before delivery, while _timeStamp stays as set here, in milliseconds.
  f._renderTimeMs = nowUs / 1000;
  f._timeStamp = static_cast<uint32_t>(nowUs / 1000);
  f._bMetaData = 0;
  f._frameId = nowUs;
}

void VideoCaptureImpl::RepairEvenLines(unsigned width, unsigned height)
{
  const I420Layout frame(width, height);
  const I420Planes planes(_captureFrame._buffer, frame);
  for (unsigned row = 0; row + 1 < height; row += 2) {
    memcpy(planes.y + (row + 1) * width, planes.y + row * width, width);
  }
  const unsigned chromaWidth = planes.chromaStride;
  const unsigned chromaRows = frame.chromaHeight;
  for (uint8_t *plane : {planes.u, planes.v}) {
    for (unsigned row = 0; row + 1 < chromaRows; row += 2) {
      memcpy(plane + (row + 1) * chromaWidth, plane + row * chromaWidth, chromaWidth);
    }
  }
}

// Works in two passes: the raw picture becomes upright I420 in a scratch block, then that block is
// turned into _captureFrame's buffer. The first pass's result goes back through firstResult, since
// ConvertPicture uses it as the frame's byte length; the return value is that of the second pass.
int VideoCaptureImpl::ConvertRotated(VideoType type, const uint8_t *videoFrame, unsigned width,
                                     unsigned height, int *firstResult)
{
  // Logged once per object, however many pictures of such a type arrive.
  if (!RotationSupported(type) && _rotateWarned == 0) {
    LVX_TRACE(kTraceWarning, _id, "raw video type:%d not support rotate:%d", type, _rotateFrame);
    _rotateWarned = 1;
  }
  const uint32_t scratchSize = CalcBufferSize(kVplibI420, width, height);
  // Without a scratch block the picture cannot be rotated: it fails.
  uint8_t *scratch = scratchSize == 0 || scratchSize > kMaxFrameLength
                         ? nullptr
                         : AllocateFrameBuffer(scratchSize);
  if (scratch == nullptr) {
    *firstResult = -1;
    return -1;
  }
  *firstResult = ConvertToI420(type, videoFrame, width, height, scratch,
                               _requestedCapability.interlaced, kRotateNone);
  // Stays -1 if the first pass produced nothing, so the caller sees a failure without the scratch
  // block being read.
  int second = -1;
  if (*firstResult > 0) {
    second = ConvertToI420(kVplibI420, scratch, width, height, _captureFrame._buffer, 0,
                           RotationFromDegrees(_rotateFrame));
  }
  FreeFrameBuffer(scratch);
  // The pixels are turned by now. Leaving the tag that ConvertPicture set would announce the same
  // turn a second time.
  _captureFrame._rotation = 0;
  return second;
}

// The order matters: the input is checked, the frame goes back to plain bytes, the buffer is
// sized, and only then is anything written. A rejected input therefore leaves the frame's buffer
// untouched.
int32_t VideoCaptureImpl::ConvertPicture(uint8_t *videoFrame, int videoFrameLength,
                                         const VideoCaptureCapability &frameInfo, int keepEvenLines)
{
  const VideoType type = RawVideoTypeToVplibVideoType(frameInfo.rawType);
  const bool sizeFits = PictureSizeFits(frameInfo.width, frameInfo.height);
  const unsigned width = static_cast<unsigned>(frameInfo.width);
  const unsigned height = static_cast<unsigned>(frameInfo.height);
  // Left at 0 for sizes that do not fit, so CalcBufferSize never sees a negative or oversized
  // dimension. The length must match exactly: an I420 picture of 640x480 needs 307200 + 2 * 76800
  // = 460800 bytes, and one byte more or less is refused.
  const unsigned expected = sizeFits ? CalcBufferSize(type, width, height) : 0;
  if (!sizeFits || videoFrame == nullptr || videoFrameLength < 0 ||
      expected != static_cast<unsigned>(videoFrameLength)) {
    LVX_TRACE(kTraceError, _id, "Wrong incoming frame length. size%d, videoFrameLength:%d ",
              expected, videoFrameLength);
    LVX_TRACE(kTraceError, -1, kDropRecord);
    return -1;
  }
  // A frame left holding a native buffer goes back to bytes before it is written.
  if (_captureFrame._surfType == kSurfaceNativeBorrowed) {
    _captureFrame._nativeBuffer = nullptr;
    _captureFrame._surfType = kSurfaceBytes;
  }
  _captureFrame.ReleaseNativeBuffer();
  // Comes after the native buffer is given up, because EnsureCapacity grows only a frame of type
  // kSurfaceBytes.
  if (!EnsureCapacity(CalcBufferSize(kVplibI420, width, height))) {
    LVX_TRACE(kTraceError, _id, "Failed to allocate frame buffer.");
    LVX_TRACE(kTraceError, -1, kDropRecord);
    return -1;
  }
  // The picture's own rotation replaces whatever SetCaptureRotation left in _rotateFrame. A value
  // of 0 leads to the single pass below, anything else to ConvertRotated.
  switch (frameInfo.eRotation) {
    case kCameraRotate0:
      _rotateFrame = 0;
      break;
    case kCameraRotate90:
    case kCameraRotate180:
    case kCameraRotate270:
      _captureFrame._rotation = static_cast<int16_t>(frameInfo.eRotation);
      _rotateFrame = frameInfo.eRotation == kCameraRotate90    ? 90
                     : frameInfo.eRotation == kCameraRotate180 ? 180
                                                               : 270;
      break;
    default:
      // An unlisted angle is only noted on the frame; the pixels stay as they came.
      _captureFrame._rotation = static_cast<int16_t>(frameInfo.eRotation);
      _rotateFrame = 0;
      break;
  }
  int first = 0;
  bool converted = false;
  if (_rotateFrame == 0) {
    first = ConvertToI420(type, videoFrame, width, height, _captureFrame._buffer,
                          _requestedCapability.interlaced, kRotateNone);
    converted = first > 0;
  } else {
    const int second = ConvertRotated(type, videoFrame, width, height, &first);
    converted = first > 0 && second >= 1;
  }
  if (!converted) {
    LVX_TRACE(kTraceError, _id, "Failed to convert capture frame from type %d to I420",
              frameInfo.rawType);
    LVX_TRACE(kTraceError, -1, kDropRecord);
    return -1;
  }
  // first is positive here, so the cast keeps its value, and the capacity test stops the recorded
  // length from exceeding the buffer.
  if (_captureFrame._surfType == kSurfaceBytes &&
      _captureFrame._bufferSize >= static_cast<uint32_t>(first)) {
    _captureFrame._bufferLength = static_cast<uint32_t>(first);
  }
  if (keepEvenLines == 1 && height >= 2) {
    RepairEvenLines(width, height);
  }
  // A quarter turn exchanges the sides: 640x480 is announced as 480x640.
  const bool swapped = _rotateFrame == 90 || _rotateFrame == 270 || _rotateFrame == -90;
  _captureFrame.SetSize(swapped ? height : width, swapped ? width : height);
  return 0;
}

// Treats the input as NV21 whatever rawType says, unless bMetaData is set; then the bytes are
// copied verbatim and the NV21 length check does not apply.
int32_t VideoCaptureImpl::ConvertSceneOnePicture(uint8_t *videoFrame, int videoFrameLength,
                                                 const VideoCaptureCapability &frameInfo,
                                                 int bMetaData)
{
  LVX_TRACE(kTraceInfo, -1, "IncomingFrame  Capture come in g_sceneMode is %d", SceneMode());
  const uint32_t length = static_cast<uint32_t>(videoFrameLength);
  const bool sizeFits = PictureSizeFits(frameInfo.width, frameInfo.height);
  const unsigned width = static_cast<unsigned>(frameInfo.width);
  const unsigned height = static_cast<unsigned>(frameInfo.height);
  // The NV21 picture must be as long as its size says, or it is not read.
  if (videoFrame == nullptr || videoFrameLength < 0 ||
      (bMetaData == 0 && (!sizeFits || CalcBufferSize(kVplibNV21, width, height) != length))) {
    LVX_TRACE(kTraceError, _id, "Wrong incoming frame length. size%d, videoFrameLength:%d ",
              sizeFits ? CalcBufferSize(kVplibNV21, width, height) : 0, videoFrameLength);
    LVX_TRACE(kTraceError, -1, kDropRecord);
    ReleaseIncoming(videoFrame, frameInfo);
    return -1;
  }
  if (!EnsureCapacity(length)) {
    LVX_TRACE(kTraceInfo, _id, "Failed to allocate frame buffer.");
    LVX_TRACE(kTraceInfo, -1, kDropRecord);
    ReleaseIncoming(videoFrame, frameInfo);
    return -1;
  }
  LVX_TRACE(kTraceInfo, -1, "IncomingFrame  Capture come in bMetaData is %d", bMetaData);
  _captureFrame._bMetaData = bMetaData;
  if (bMetaData != 0) {
    memcpy_s(_captureFrame._buffer, _captureFrame._bufferSize, videoFrame, length);
    _captureFrame.SetSize(width, height);
  } else {
    // The pixels are turned only while _cvoEnabled is 0. Otherwise they stay upright and
    // RotationTag carries the angle, and the side swap below follows the same condition.
    const int rotation = _cvoEnabled == 0 ? _rotateFrame : 0;
    if (ConvertToI420(kVplibNV21, videoFrame, width, height, _captureFrame._buffer, 0,
                      RotationFromDegrees(rotation)) <= 0) {
      LVX_TRACE_CLASS(kTraceClassModule, kTraceError, _id, " ConvertToI420 Failed ");
      LVX_TRACE(kTraceError, -1, kDropRecord);
      return -1;
    }
    const bool swapped = (_rotateFrame == 90 || _rotateFrame == -90) && _cvoEnabled == 0;
    _captureFrame.SetSize(swapped ? height : width, swapped ? width : height);
  }
  // The input length also holds for the converted picture, since NV21 and I420 are equally large:
  // 460800 bytes each at 640x480.
  if (_captureFrame._surfType == kSurfaceBytes && _captureFrame._bufferSize >= length) {
    _captureFrame._bufferLength = length;
  }
  _captureFrame._rotation = RotationTag();
  return 0;
}

// A non-zero captureTime is used as it is and leaves _lastRenderTime alone. Without one the
// current millisecond is used, and a second picture in the same millisecond is dropped so that two
// frames never share such a stamp. False means dropped, which both callers report as 0, not as an
// error.
bool VideoCaptureImpl::StampRenderTime(int64_t captureTime, bool reportSameTime)
{
  if (captureTime != 0) {
    _captureFrame._renderTimeMs = captureTime;
    return true;
  }
  const int64_t nowMs = NowMs();
  if (nowMs == _lastRenderTime) {
    // The frame already owns this buffer, so the drop must release it here; the caller no longer
    // can.
    if (TakesOwnership(_captureFrame._surfType)) {
      _captureFrame.ReleaseNativeBuffer();
    }
    if (reportSameTime) {
      LVX_TRACE(kTraceWarning, _id, "Current time is the same as _lastRenderTime(%lld)",
                static_cast<long long>(_lastRenderTime));
    }
    LVX_TRACE(kTraceError, -1, kDropRecord);
    return false;
  }
  _captureFrame._renderTimeMs = nowMs;
  _lastRenderTime = nowMs;
  return true;
}

// Measures from before _callBackCs was requested until after the handler returned, so waiting for
// the lock counts as well. Whole milliseconds are compared: 10.9 ms stays quiet, 11 ms is
// reported.
void VideoCaptureImpl::ReportProcessingTime(int64_t startUs)
{
  const int64_t elapsedMs = (NowUs() - startUs) / 1000;
  if (elapsedMs >= 11) {
    LVX_TRACE(kTraceWarning, _id, "Too long processing time of Incoming frame: %ums",
              static_cast<unsigned>(elapsedMs));
  }
}

// Returns 0 for a delivered picture and also for one dropped for rate or for an equal time stamp;
// -1 means the picture was refused.
int32_t VideoCaptureImpl::IncomingFrame(uint8_t *videoFrame, int videoFrameLength,
                                        const VideoCaptureCapability &frameInfo, int keepEvenLines,
                                        int64_t captureTime, int bMetaData)
{
  if (Throttled()) {
    LVX_TRACE(kTraceInfo, -1, kIncomingRecord, frameInfo.width, frameInfo.height,
              frameInfo.eRotation, frameInfo.rawType, frameInfo.codecType, frameInfo.maxFPS,
              frameInfo.fastMotionState, _rotateFrame, bMetaData, videoFrameLength,
              frameInfo.surfType);
  }
  _cfgCapability = frameInfo;
  _captureFrame._bMetaData = bMetaData;
  const int64_t startUs = CountPicture();

  CriticalSectionScoped lock(_callBackCs);
  UpdateFrameCount();
  // Coded pictures bypass the decimator; only raw ones can be dropped for rate.
  if (frameInfo.codecType != kVideoCodecUnknown) {
    if (videoFrameLength < 0 || TakeEncodedPicture(videoFrame, videoFrameLength, frameInfo) != 0) {
      return -1;
    }
  } else {
    if (Throttled()) {
      LVX_TRACE(kTraceInfo, -1, "IncomingFrame  come in codecType==kVideoCodecUnknown");
    }
    if (_frameDecimator != nullptr) {
      // Counted before the drop question, so dropped pictures still feed the incoming rate that
      // Process reports.
      _frameDecimator->UpdateIncomingFrameRate();
      if (_frameDecimator->DropFrame()) {
        ReleaseIncoming(videoFrame, frameInfo);
        if (Throttled()) {
          LVX_TRACE(kTraceDebug, _id, kDropRecord);
        }
        LVX_TRACE(kTraceWarning, _id, kRateDropRecord);
        return 0;
      }
    }
    // Scene mode 1 takes precedence over the surface type, so native buffers are not taken over in
    // that mode.
    if (SceneMode() == 1) {
      if (ConvertSceneOnePicture(videoFrame, videoFrameLength, frameInfo, bMetaData) != 0) {
        return -1;
      }
    } else if (TakesOwnership(frameInfo.surfType)) {
      TakeNativeBuffer(videoFrame, frameInfo);
    } else if (frameInfo.surfType == kSurfaceNativeBorrowed) {
      TakeBorrowedBuffer(videoFrame, frameInfo);
    } else if (frameInfo.surfType == kSurfaceBytes) {
      if (ConvertPicture(videoFrame, videoFrameLength, frameInfo, keepEvenLines) != 0) {
        return -1;
      }
    }
  }
  if (!StampRenderTime(captureTime, true)) {
    return 0;
  }
  _captureFrame._frameId = frameInfo.frameNumber;
  if (Throttled()) {
    LVX_TRACE(kTraceInfo, _id, "Start process this frame[%lld]",
              static_cast<long long>(frameInfo.frameNumber));
  }
  // The handler runs with _callBackCs held; a slow one holds up Process and the setters that need
  // the lock.
  if (_dataCallBack != nullptr) {
    _dataCallBack->OnIncomingCapturedFrame(_id, _captureFrame, frameInfo.codecType);
  }
  ReportProcessingTime(startUs);
  return 0;
}

// memcpy_s refuses a payload larger than _bufferSize, so length, size and rotation change only
// after a complete copy.
int32_t VideoCaptureImpl::SetCaptureFrameParams(uint8_t *videoFrame, int videoFrameLength,
                                                const VideoCaptureCapability &frameInfo,
                                                int bMetaData)
{
  const uint32_t length = static_cast<uint32_t>(videoFrameLength);
  _captureFrame._bMetaData = bMetaData;
  // The payload must fit the frame as it is; a failed copy delivers nothing.
  if (videoFrameLength < 0 || videoFrame == nullptr ||
      memcpy_s(_captureFrame._buffer, _captureFrame._bufferSize, videoFrame, length) != 0) {
    LVX_TRACE(kTraceError, _id, "Failed to copy captured frame of length:%d error:%d",
              videoFrameLength, -1);
    return -1;
  }
  if (_captureFrame._surfType == kSurfaceBytes && _captureFrame._bufferSize >= length) {
    _captureFrame._bufferLength = length;
  }
  _captureFrame.SetSize(frameInfo.width, frameInfo.height);
  _captureFrame._rotation = RotationTag();
  return 0;
}

// Bytes go into the frame unconverted and the surface type is not consulted. Only raw pictures
// pass the decimator and may grow the buffer; a coded one has to fit the buffer already there.
int32_t VideoCaptureImpl::IncomingScreenCaptureFrame(uint8_t *videoFrame, int videoFrameLength,
                                                     const VideoCaptureCapability &frameInfo, int,
                                                     int64_t captureTime, int bMetaData)
{
  _cfgCapability = frameInfo;
  const int64_t startUs = CountPicture();

  CriticalSectionScoped lock(_callBackCs);
  UpdateFrameCount();
  const uint32_t length = static_cast<uint32_t>(videoFrameLength);
  if (frameInfo.codecType == kVideoCodecUnknown) {
    _frameDecimator->UpdateIncomingFrameRate();
    if (_frameDecimator->DropFrame()) {
      LVX_TRACE(kTraceWarning, _id, kRateDropRecord);
      return 0;
    }
    if (videoFrameLength < 0 || !EnsureCapacity(length)) {
      LVX_TRACE(kTraceInfo, _id, "Failed to allocate frame buffer.");
      return -1;
    }
  }
  if (SetCaptureFrameParams(videoFrame, videoFrameLength, frameInfo, bMetaData) != 0) {
    return -1;
  }
  if (!StampRenderTime(captureTime, false)) {
    return 0;
  }
  // Ninety ticks per millisecond make a 90 kHz time stamp: 1000 ms become 90000. It has to follow
  // StampRenderTime, which sets the factor used here.
  _captureFrame._timeStamp = _captureFrame._renderTimeMs * 90;
  _captureFrame._frameId = frameInfo.frameNumber;
  if (_dataCallBack != nullptr) {
    _dataCallBack->OnIncomingCapturedFrame(_id, _captureFrame, frameInfo.codecType);
  }
  ReportProcessingTime(startUs);
  return 0;
}

}  // namespace lvx_engine
