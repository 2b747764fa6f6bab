// Supervision on the process thread, registration, switches, rate hooks and
// statistics of the common capture module.
#include <limits.h>
#include <stdlib.h>

#include "checked_string.h"
#include "engine_switches.h"
#include "scoped_cs.h"
#include "tick_time.h"
#include "video_capture_impl.h"
#include "trace.h"

namespace lvx_engine {

namespace {

// These limits are in microseconds and compared with >. The rate report therefore needs 1001000 or
// more, that is 1001 whole milliseconds, while 999999 below already lets a gap of exactly one
// second through.
const int64_t kFrameRateReportUs = 1000999;
const int64_t kStatusRecordUs = 999999;
const int64_t kSnapshotUs = 999999;
const int64_t kRateWindowUs = 2000999;
const int kMaxRateEntries = 88;
// clang-format off
const char kStatusRecord[] = "%s:Carema ID:%s, CurrentDevicePosition:%s RotateFrame:%d Width:%d Height:%d inputFps:%d DecimatedFps:%d RawType:%d";
// clang-format on

}  // namespace

// Keeps only the handler's address, so the object must outlive its registration. A second call
// replaces the first handler.
int32_t VideoCaptureImpl::RegisterCaptureDataCallback(VideoCaptureDataCallback &dataCallback)
{
  LVX_TRACE(kTraceDebug, _id, "RegisterCaptureDataCallback");
  ScopedBothCs lock(_apiCs, _callBackCs);
  _dataCallBack = &dataCallback;
  return 0;
}

// Waits for _callBackCs, so once this returns no IncomingFrame or Process on another thread is
// still inside the handler. Called from within the handler, it returns at once because the lock is
// recursive.
int32_t VideoCaptureImpl::DeRegisterCaptureDataCallback()
{
  LVX_TRACE(kTraceDebug, _id, "DeRegisterCaptureDataCallback");
  ScopedBothCs lock(_apiCs, _callBackCs);
  _dataCallBack = nullptr;
  return 0;
}

int32_t VideoCaptureImpl::RegisterCaptureCallback(VideoCaptureFeedBack &callBack)
{
  LVX_TRACE(kTraceDebug, _id, "RegisterCaptureCallback %x", static_cast<unsigned>(_id));
  ScopedBothCs lock(_apiCs, _callBackCs);
  _captureCallBack = &callBack;
  return 0;
}

int32_t VideoCaptureImpl::DeRegisterCaptureCallback()
{
  LVX_TRACE(kTraceDebug, _id, "DeRegisterCaptureCallback");
  ScopedBothCs lock(_apiCs, _callBackCs);
  _captureCallBack = nullptr;
  return 0;
}

int32_t VideoCaptureImpl::RegisterCaptureFrameCallback(VideoCaptureDataCallback &dataCallback,
                                                       int frameType)
{
  LVX_TRACE(kTraceDebug, _id, "RegisterCaptureFrameCallback, frame_type");
  CriticalSectionScoped lock(_frameCallbackCs);
  // emplace leaves an existing entry alone: a type that already has a handler keeps it, and the
  // call still returns 0. Deregister the type first to change its handler.
  _frameCallbacks.emplace(frameType, &dataCallback);
  return 0;
}

int32_t VideoCaptureImpl::DeRegisterCaptureFrameCallback(int frameType)
{
  LVX_TRACE(kTraceDebug, _id, "DeRegisterCaptureFrameCallback frametype=%d", frameType);
  CriticalSectionScoped lock(_frameCallbackCs);
  _frameCallbacks.erase(frameType);
  return 0;
}

void VideoCaptureImpl::DeliverCaptureFrame(VideoCodecType frameType)
{
  CriticalSectionScoped lock(_frameCallbackCs);
  auto found = _frameCallbacks.find(frameType);
  if (found == _frameCallbacks.end()) {
    LVX_TRACE_CLASS(kTraceClassModule, kTraceInfo, _id,
                    "VideoCaptureImpl::DeliverCaptureFrame not find callback frame_type=%d",
                    frameType);
    return;
  }
  // The handler may deregister its own type, which erases this entry, so found must not be used
  // after the call.
  if (found->second != nullptr) {
    found->second->OnIncomingCapturedFrame(_id, _captureFrame, frameType);
  }
}

// Takes no lock and sends _captureFrame as it stands, so the caller must have filled it before.
// Without a handler nothing is sent and the result is still 0.
int32_t VideoCaptureImpl::DeliverEncodedFrame()
{
  if (_dataCallBack == nullptr) {
    return 0;
  }
  _dataCallBack->OnIncomingCapturedFrame(_id, _captureFrame, kVideoCodecH264Hardware);
  return 0;
}

int32_t VideoCaptureImpl::EnableFrameRateCallback(int enable)
{
  ScopedBothCs lock(_apiCs, _callBackCs);
  _frameRateCallBack = enable;
  if (enable != 0) {
    // Restarts the interval, so the first report covers a full period after enabling instead of
    // coming at once.
    _lastFrameRateCallbackTime = NowUs();
  }
  return 0;
}

int32_t VideoCaptureImpl::EnableNoPictureAlarm(int enable)
{
  ScopedBothCs lock(_apiCs, _callBackCs);
  _noPictureAlarmCallBack = enable;
  return 0;
}

int32_t VideoCaptureImpl::EnableCVO(int enable)
{
  LVX_TRACE(kTraceInfo, _id, "EnableCVO %d", enable);
  _cvoEnabled = enable;
  return 0;
}

int32_t VideoCaptureImpl::SetCaptureRotation(VideoCaptureRotation rotation, unsigned char,
                                             unsigned char)
{
  LVX_TRACE(kTraceDebug, _id, "rotation:%d", rotation);
  ScopedBothCs lock(_apiCs, _callBackCs);
  switch (rotation) {
    case kCameraRotate0:
      _rotateFrame = 0;
      break;
    case kCameraRotate90:
      _rotateFrame = 90;
      break;
    case kCameraRotate180:
      _rotateFrame = 180;
      break;
    case kCameraRotate270:
      // Stored as -90, which RotationTag turns back into 270. An unknown rotation leaves the
      // previous angle in force.
      _rotateFrame = -90;
      break;
    default:
      break;
  }
  return 0;
}

// Sets the still picture that Process sends while no camera pictures arrive. A bad rate or a
// failed copy returns before the interval is changed.
int32_t VideoCaptureImpl::SetDeviceImage(const VideoFrame &image, int frameRate)
{
  LVX_TRACE(kTraceDebug, _id, "SetDeviceImage, frameRate %d", frameRate);
  ScopedBothCs lock(_apiCs, _callBackCs);
  if (frameRate < 1 || frameRate > 60) {
    LVX_TRACE(kTraceError, _id, "SetDeviceImage Invalid parameter. frameRate %d", frameRate);
    return -1;
  }
  if (_startImage.CopyFrame(image) != 0) {
    LVX_TRACE(kTraceError, 0, "could not copy frame newFrame to videoFrame ");
    return -1;
  }
  // The accepted range of 1 to 60 gives 1000 down to 16 ms. It never gives 0, the value with which
  // Process and TimeUntilNextProcess recognise that no still is set.
  _startImageFrameInterval = 1000 / frameRate;
  _lastSentStartImageTime = NowUs();
  return 0;
}

// Each id holds one wish and the highest wins: with id 1 at 15 and id 2 at 30 the target is 30,
// and setting id 2 to 0 withdraws it and brings the target back to 15.
int32_t VideoCaptureImpl::SetTargetFramerate(int id, int frameRate)
{
  CriticalSectionScoped lock(_targetFrameRateCs);
  _targetFrameRates.Erase(id);
  if (frameRate != 0) {
    // The map stores pointers, so the rate itself is carried in the pointer value and cast back in
    // the loop below.
    _targetFrameRates.Insert(id, reinterpret_cast<void *>(static_cast<intptr_t>(frameRate)));
  }
  int target = 0;
  for (MapItem *item = _targetFrameRates.First(); item != nullptr;
       item = _targetFrameRates.Next(item)) {
    const int rate = static_cast<int>(reinterpret_cast<intptr_t>(item->GetItem()));
    target = rate > target ? rate : target;
  }
  LVX_TRACE(kTraceDebug, _id, "target framerate:%d", target);
  // When the last wish is withdrawn the decimator is not told, so it keeps the target it had.
  if (target != 0) {
    _frameDecimator->SetTargetFrameRate(target);
  }
  return 0;
}

// Uses a decimator of its own, so these calls do not disturb the rate counted for incoming
// pictures. Returns 1 for drop, and 0 when there is no decimator.
int32_t VideoCaptureImpl::capDropFrame(int)
{
  if (_dropDecimator == nullptr) {
    return 0;
  }
  _dropDecimator->UpdateIncomingFrameRate();
  return _dropDecimator->DropFrame() ? 1 : 0;
}

int32_t VideoCaptureImpl::capGetEncodeFrameRate(int &frameRate)
{
  if (_dataCallBack != nullptr) {
    return _dataCallBack->capGetEncFrameRate(frameRate);
  }
  frameRate = 0;
  return 0;
}

int32_t VideoCaptureImpl::IncomingFrameRemind(int &drop, int a, int b, int c, int d, int e)
{
  _frameDecimator->UpdateIncomingFrameRate();
  // DropFrameNew is asked only if DropFrame lets the picture pass. This method writes drop only to
  // set it to 1; otherwise it is left to the handler, so the caller should initialise it.
  if (_frameDecimator->DropFrame() || _frameDecimator->DropFrameNew()) {
    drop = 1;
    return 0;
  }
  VFrameInfo info;
  info.width = static_cast<uint16_t>(d);
  info.height = static_cast<uint16_t>(e);
  info.value = static_cast<uint16_t>(c);
  info.byteA = static_cast<uint8_t>(a);
  info.byteB = static_cast<uint8_t>(b);
  if (_dataCallBack != nullptr) {
    _dataCallBack->IncomingFrameRemind(drop, info);
  }
  return 0;
}

int32_t VideoCaptureImpl::GetChrCapStatistics(LVX_V_CAP_VIE_CHR_STATISTICS *statistics) const
{
  if (statistics == nullptr) {
    LVX_TRACE_CLASS(kTraceClassModule, kTraceError, 0, "NULL == pCapStatistics");
    return -1;
  }
  *statistics = _chrStatistics;
  return 0;
}

int32_t VideoCaptureImpl::SetChrCapStatistics(_LVX_V_CAP_CHR_PARAMS *params)
{
  if (params == nullptr) {
    LVX_TRACE_CLASS(kTraceClassModule, kTraceError, 0, "NULL == pCapStatistics");
    return -1;
  }
  _chrIntervalThresholdMs = params->uiCapOverTimeInterval;
  return 0;
}

void VideoCaptureImpl::SetHookStaff()
{
  char path[512];
  memset_s(path, sizeof(path), 0, sizeof(path));
  const char *dir = Trace::GetHookFilePath();
  strncpy_s(path, sizeof(path), dir == nullptr ? "" : dir, sizeof(path) - 1);
  TIME_INFO now = {};
  TickTime::AllPlatformGetCurrentTime(now);
  const size_t used = strlen(path);
  snprintf_s(path + used, sizeof(path) - used, sizeof(path) - used - 1,
             "/mnt/sdcard/convertOut_cid_%x_%d_%d_%d_%d_%d.yuv", _id & 0xFFFF, now.iMonth,
             now.iHour, now.iMinute, now.iSecond, now.iMillisecond);
  char resolved[PATH_MAX];
  if (strlen(path) > 4096 || realpath(path, resolved) == nullptr) {
    return;
  }
  _hookFile = fopen(resolved, "wb");
  if (_hookFile == nullptr) {
    LVX_TRACE(kTraceWarning, -1, "open _convertOut(%s) file failed!", resolved);
  }
}

// Returns the milliseconds until the earlier of two events. If Process ran 400 ms ago, 600 remain;
// with a still interval of 100 ms and the last picture 30 ms ago, 70 remain, so 70 is returned.
// The still's share is held at 0 or more, while an overdue report gives a negative result.
int32_t VideoCaptureImpl::TimeUntilNextProcess()
{
  const int64_t nowUs = NowUs();
  const int64_t untilReport = 1000 - (nowUs - _lastProcessTime) / 1000;
  if (_startImageFrameInterval == 0) {
    return static_cast<int32_t>(untilReport);
  }
  int64_t untilImage = _startImageFrameInterval - (nowUs - _lastIncomingFrameTime) / 1000;
  untilImage = untilImage < 0 ? 0 : untilImage;
  return static_cast<int32_t>(untilImage < untilReport ? untilImage : untilReport);
}

// If the newest arrival still equals the snapshot Process took earlier, nothing has come in since
// and the alarm is raised. Comparing with _captureAlarm makes the handler hear of a change only
// once. The test for 0 prevents a clearing before any picture has arrived.
void VideoCaptureImpl::ProcessNoPictureAlarm()
{
  const bool armed = _noPictureAlarmCallBack != 0 && _captureCallBack != nullptr;
  if (!armed) {
    return;
  }
  if (_incomingFrameTimes[0] == _lastProcessFrameTime) {
    if (_captureAlarm != Raised) {
      _captureAlarm = Raised;
      _captureCallBack->OnNoPictureAlarm(_id, Raised);
    }
  } else if (_incomingFrameTimes[0] != 0 && _captureAlarm != Cleared) {
    _captureAlarm = Cleared;
    _captureCallBack->OnNoPictureAlarm(_id, Cleared);
  }
}

void VideoCaptureImpl::ProcessStatusRecord(int64_t nowUs)
{
  const int inputFps = _frameDecimator->GetincomingFps();
  const uint32_t measured = CalculateFrameRate(nowUs);
  LVX_TRACE_CLASS(kTraceClassAlways, kTraceInfo, _id, kStatusRecord, "Cap_Status",
                  _deviceUniqueId == nullptr ? "" : _deviceUniqueId, _currentDevicePosition,
                  _rotateFrame, _cfgCapability.width, _cfgCapability.height, inputFps, measured,
                  _cfgCapability.rawType);
  _lastStatusTime = nowUs;
  // The counter is compared before it is incremented, so from 0 five low records pass silently and
  // the sixth in a row is the first to log the error. A single record above 4 fps starts the count
  // again.
  if (inputFps > 4) {
    _lowFpsCount = 0;
  } else if (_lowFpsCount++ >= 5 && SceneMode() == 0) {
    LVX_TRACE_CLASS(kTraceClassAlways, kTraceError, _id, "CAP_ERROR:Fps is smaller than 5");
  }
}

int32_t VideoCaptureImpl::ProcessStartImage(int64_t nowUs)
{
  _lastSentStartImageTime = nowUs;
  // Makes the next still wait a full interval. _incomingFrameTimes is deliberately not touched
  // here: otherwise the still would pass for a camera picture and clear the no-picture alarm.
  _lastIncomingFrameTime = nowUs;
  if (_dataCallBack == nullptr) {
    return 0;
  }
  if (_captureFrame.CopyFrame(_startImage) != 0) {
    LVX_TRACE(kTraceError, 0, "could not copy frame _startImage to _captureFrame ");
    return -1;
  }
  _captureFrame._renderTimeMs = NowMs();
  _dataCallBack->OnIncomingCapturedFrame(_id, _captureFrame, kVideoCodecUnknown);
  return 0;
}

// Runs the periodic work under _callBackCs, so the handlers called from here are inside that lock,
// and no picture can overwrite _captureFrame through the incoming paths meanwhile.
int32_t VideoCaptureImpl::Process()
{
  CriticalSectionScoped lock(_callBackCs);
  const int64_t nowUs = NowUs();
  _lastProcessTime = NowUs();
  // Must come before the snapshot below is refreshed. The other way round, the new snapshot would
  // equal the newest arrival and raise the alarm although pictures are flowing.
  ProcessNoPictureAlarm();
  if (nowUs - _lastFrameRateCallbackTime > kFrameRateReportUs) {
    if (_frameRateCallBack != 0 && _captureCallBack != nullptr) {
      _captureCallBack->OnCaptureFrameRate(
          _id, static_cast<uint32_t>(_frameDecimator->GetincomingFps()));
    }
    _lastFrameRateCallbackTime = nowUs;
  }
  if (nowUs - _lastStatusTime > kStatusRecordUs) {
    ProcessStatusRecord(nowUs);
  }
  if (nowUs - _lastProcessFrameTime > kSnapshotUs) {
    _lastProcessFrameTime = _incomingFrameTimes[0];
  }
  // UpdateFrameCount moves _lastIncomingFrameTime with each picture, so a still goes out only
  // after a silence of one interval, for example 40 ms at 25 per second.
  if (_startImageFrameInterval != 0 &&
      (nowUs - _lastIncomingFrameTime) / 1000 >= _startImageFrameInterval) {
    return ProcessStartImage(nowUs);
  }
  return 0;
}

// Divides the arrivals inside the window by the age of the oldest one. Sixty entries reaching back
// 2000 ms give 60 * 1000 / 2000 + 0.5, cut to 30. Slot 0, the newest arrival, is not counted.
uint32_t VideoCaptureImpl::CalculateFrameRate(int64_t nowUs)
{
  int count = 0;
  for (int i = 1; i <= kMaxRateEntries; ++i) {
    // Entries run from newest to oldest, so the first empty or expired one ends the search.
    if (_incomingFrameTimes[i] <= 0 || nowUs - _incomingFrameTimes[i] > kRateWindowUs) {
      break;
    }
    ++count;
  }
  if (count == 0) {
    return 0;
  }
  const int64_t diff = nowUs - _incomingFrameTimes[count];
  // Below one millisecond diff / 1000 would be 0 and the division meaningless, so the bare count
  // is returned.
  if (diff < 1000) {
    return static_cast<uint32_t>(count);
  }
  return static_cast<uint32_t>(count * 1000.0 / static_cast<float>(diff / 1000) + 0.5);
}

}  // namespace lvx_engine
