// The encoder's frame path: each delivered frame through the drop rules,
// preprocessing, the input hooks and the snapshot into the coding module.
#include <string.h>

#include "clock.h"
#include "critical_section_scoped.h"
#include "critical_section_wrapper.h"
#include "data_hook.h"
#include "engine_switches.h"
#include "video_processing.h"
#include "video_type.h"
#include "vie_effect_filter.h"
#include "vie_encoder.h"
#include "vie_trace.h"

namespace lvx_engine {

namespace {

// A data channel drops what arrives this soon after creation, at most
// kMaxEarlyDrops frames.
constexpr int64_t kEarlyDropMs = 299;
constexpr int32_t kMaxEarlyDrops = 20;
// Frames of this raw type carry no picture to preprocess.
constexpr int32_t kRawTypeUnprocessed = 16;
// One input snapshot every kInputSnapshotPeriod frames.
constexpr uint32_t kInputSnapshotPeriod = 302;

// Traced with id -1, since a free function has no encoder's TraceId() at hand.
void TraceDeliveryDrop()
{
  LVX_TRACE(kTraceError, -1, "Capture deliver frame to encoder, drop frame!");
}

// data points at the frame's own bytes, so a hook that writes through it changes the picture
// itself. bufferSize is the room it has, length the part in use.
HookParams InputHookParams(const VideoFrame &frame)
{
  HookParams params;
  params.rawVideoType = 0;
  params.codecType = kVideoCodecUnknown;
  params.width = frame.Width();
  params.height = frame.Height();
  params.data = frame.Buffer();
  params.bufferSize = frame.Size();
  params.length = frame.Length();
  return params;
}

}  // namespace

// For the paths where a frame is dropped instead of going on to the coding module.
void ViEEncoder::ReleaseFrame(VideoFrame &videoFrame)
{
  videoFrame.ReleaseNativeBuffer();
}

// Returns true once the frame is released, and the caller must then leave it alone. The lock is
// the one SendData holds when it sets _dropNextFrame after a key frame, so the flag is tested and
// cleared here as one step.
bool ViEEncoder::DropOnDelivery(VideoFrame &videoFrame)
{
  CriticalSectionScoped cs(_dataCritsect);
  if (_paused != 0 || !_rtpRtcp->SendingMedia()) {
    ReleaseFrame(videoFrame);
    TraceDeliveryDrop();
    return true;
  }
  // Counts frames that got past the pause and sending test, including those dropped further down.
  _framesDelivered.fetch_add(1, std::memory_order_relaxed);
  const int64_t nowMs = Clock::Get().RealTimeMs();
  const int64_t sinceCreation = nowMs - _createTimeMs;
  bool earlyDrop = false;
  // Both limits must hold: an encoder created at 10000 drops a frame at 10299 (gap 299) but not
  // one at 10300, and after 20 such drops even an early frame passes.
  if (_channelDataType == 1 && sinceCreation <= kEarlyDropMs && _dropNumByDelay < kMaxEarlyDrops) {
    ++_dropNumByDelay;
    earlyDrop = true;
    LVX_TRACE(kTraceWarning, TraceId(),
              "_bDataChannel [%d] encoder create time [%lld] now [%lld]  the gap is [%lld] is "
              "smaller than 300, drop this frame, dropNumByDelay:[%d]!",
              1, static_cast<long long>(_createTimeMs), static_cast<long long>(nowMs),
              static_cast<long long>(sinceCreation), _dropNumByDelay);
  }
  if (_dropNextFrame == 0 && !earlyDrop) {
    return false;
  }
  LVX_TRACE(kTraceDebug, TraceId(), "Dropping frame %llu after a key fame",
            static_cast<unsigned long long>(videoFrame._timeStamp));
  ReleaseFrame(videoFrame);
  // Cleared after an early drop too, so one lost frame settles both reasons.
  _dropNextFrame = 0;
  TraceDeliveryDrop();
  return true;
}

// The frame is changed in place on its way. imotion may be null; otherwise -1 in it means that no
// grade has been stored yet, and any other value is left as it is.
void ViEEncoder::DeliverFrame(int /*id*/, VideoFrame &videoFrame, int numCSRCs,
                              const unsigned int *CSRC, int *imotion)
{
  if (DropOnDelivery(videoFrame)) {
    return;
  }
  {
    CriticalSectionScoped cs(_callbackCritsect);
    // The filter sees the timestamp as delivered, because the 90 kHz value is written to the frame
    // only later. The lock is held through the call, and its block ends before OfferToInputHooks
    // and MotionAnalyze take the same lock.
    if (_effectFilter != nullptr) {
      _effectFilter->Transform(static_cast<int>(videoFrame.Length()), videoFrame.Buffer(),
                               static_cast<uint32_t>(videoFrame._timeStamp), videoFrame.Width(),
                               videoFrame.Height());
    }
  }
  // Milliseconds to ticks of the 90 kHz RTP video clock: 1000 ms become 90000.
  const int64_t timeStamp90kHz = videoFrame._renderTimeMs * 90;
  if (numCSRCs >= 1 && CSRC != nullptr) {
    // An entry of 1 stands for this sender itself.
    uint32_t csrcs[kRtpCsrcSize] = {};
    // Entries beyond kRtpCsrcSize are left out, which keeps the loop inside the local array.
    const int count = numCSRCs < kRtpCsrcSize ? numCSRCs : kRtpCsrcSize;
    for (int i = 0; i < count; ++i) {
      csrcs[i] = CSRC[i] == 1 ? _rtpRtcp->SSRC() : CSRC[i];
    }
    _rtpRtcp->SetCSRCs(csrcs, static_cast<uint8_t>(count));
  }
  // In this mode the frame skips the input hooks, the snapshot and the motion grading.
  if (SceneMode() == 1) {
    EncodeUnprocessed(videoFrame, timeStamp90kHz);
    return;
  }
  if (LogDue()) {
    LVX_TRACE(kTraceInfo, TraceId(),
              "come in vie_encoder->DeliverFrame g_sceneMode:%d:", SceneMode());
  }
  // Frames with either field set take the same short way as scene mode 1.
  if (videoFrame._bMetaData != 0 || videoFrame._reservedWord != 0) {
    LVX_TRACE(kTraceInfo, TraceId(),
              "come in vie_encoder->videoFrame.GetMetaDataStauts():%d:", videoFrame._bMetaData);
    EncodeUnprocessed(videoFrame, timeStamp90kHz);
    return;
  }
  // Set before preprocessing, so that its error trace shows the 90 kHz value. EncodeUnprocessed
  // does this for itself.
  videoFrame._timeStamp = timeStamp90kHz;
  VideoFrame *outputFrame = Preprocess(videoFrame);
  // Preprocess has already released and traced the frame.
  if (outputFrame == nullptr) {
    return;
  }
  OfferToInputHooks(*outputFrame);
  if (_channelSnapshot != 0) {
    WriteInputSnapshot(*outputFrame);
  }
  const VideoContentMetrics *contentMetrics = _vpm->ContentMetrics();
  // Preprocessing may hand back another frame than the delivered one, so these fields are carried
  // over. If it is the same frame, the copies change nothing.
  outputFrame->_rotation = videoFrame._rotation;
  outputFrame->_reservedA = videoFrame._reservedA;
  outputFrame->_reservedB = videoFrame._reservedB;
  const int32_t unsent = _rtpRtcp->GetSocketUnsentDataLen();
  // A negative result would turn into a huge unsigned length, so it is passed as 0.
  _vcm->SetSocketUnsentDataLen(unsent > 0 ? static_cast<uint32_t>(unsent) : 0);
  // Every sink of one delivery shares the slot: the first one grades.
  if (imotion != nullptr && _motionDetect != 0 && outputFrame->IsByteFrame() && *imotion == -1) {
    const int32_t level = MotionAnalyze(*outputFrame);
    if (level != 0) {
      LVX_TRACE(kTraceInfo, TraceId(), "motionlevel %d", level);
    }
    *imotion = level;
  }
  // A failure is only traced; the caller of DeliverFrame gets no sign of it.
  if (_vcm->AddVideoFrame(*outputFrame, contentMetrics, nullptr) != 0) {
    if (imotion != nullptr) {
      LVX_TRACE(kTraceError, TraceId(), "Error encoding frame %u, *imotion:%d",
                static_cast<uint32_t>(timeStamp90kHz), *imotion);
    } else {
      LVX_TRACE(kTraceError, TraceId(), "imotion is nullptr");
    }
  }
}

// The delivered frame itself goes to the coding module, whatever frame preprocessing puts into its
// output pointer. Only a result of 1 stops it here, unlike in Preprocess, where other nonzero
// results drop the frame as well.
void ViEEncoder::EncodeUnprocessed(VideoFrame &videoFrame, int64_t timeStamp90kHz)
{
  videoFrame._timeStamp = timeStamp90kHz;
  VideoFrame *unused = nullptr;
  if (_vpm->PreprocessFrame(&videoFrame, &unused, _resizeMode) == 1) {
    ReleaseFrame(videoFrame);
    TraceDeliveryDrop();
    return;
  }
  if (_vcm->AddVideoFrame(videoFrame, _vpm->ContentMetrics(), nullptr) != 0) {
    LVX_TRACE(kTraceError, TraceId(), "Error encoding frame %u",
              static_cast<uint32_t>(timeStamp90kHz));
  }
}

// Returns the frame to encode, or null after releasing the delivered one. Frames of
// kRawTypeUnprocessed come back as they are, without a call to the processing module.
VideoFrame *ViEEncoder::Preprocess(VideoFrame &videoFrame)
{
  VideoFrame *outputFrame = &videoFrame;
  if (videoFrame._rawType == kRawTypeUnprocessed) {
    return outputFrame;
  }
  // A result of 1 is an ordinary drop, any other nonzero value an error. 0 still needs a look at
  // the output pointer, which may be null.
  const int result = _vpm->PreprocessFrame(&videoFrame, &outputFrame, _resizeMode);
  if (result == 1) {
    ReleaseFrame(videoFrame);
    TraceDeliveryDrop();
    if (LogDue()) {
      LVX_TRACE(kTraceDebug, TraceId(), "Capture deliver frame to encoder, drop frame!");
    }
    return nullptr;
  }
  if (result != 0) {
    ReleaseFrame(videoFrame);
    LVX_TRACE(kTraceError, TraceId(), "Error preprocessing frame %u, ret  [%d]",
              static_cast<uint32_t>(videoFrame._timeStamp), result);
    TraceDeliveryDrop();
    return nullptr;
  }
  if (outputFrame == nullptr) {
    ReleaseFrame(videoFrame);
    TraceDeliveryDrop();
    return nullptr;
  }
  return outputFrame;
}

// Both hooks run under the lock, one after the other, so the second gets parameters built from
// what the first left behind. Changes the second makes to its parameters are not read back.
void ViEEncoder::OfferToInputHooks(VideoFrame &outputFrame)
{
  CriticalSectionScoped cs(_callbackCritsect);
  if (_encInputHook != nullptr) {
    HookParams params = InputHookParams(outputFrame);
    _encInputHook->OutputHookData(&params);
    // A hook may trim or replace the picture in place, but only within the
    // frame's own bytes.
    if (outputFrame.IsByteFrame() && params.length <= outputFrame.Size()) {
      // Taken before the size check below, which compares against the frame's length.
      outputFrame._bufferLength = params.length;
    }
    const bool sameSize =
        params.width == outputFrame.Width() && params.height == outputFrame.Height();
    // A new size for a byte frame must fit the bytes it holds. With 460800 bytes (640x480 in
    // I420), 320x240 needs 115200 and is taken, while 1280x720 needs 1382400 and the old size
    // stays.
    if (sameSize || !outputFrame.IsByteFrame() ||
        CalcBufferSize(kVplibI420, params.width, params.height) <= outputFrame.Length()) {
      outputFrame.SetSize(params.width, params.height);
    }
  }
  if (_encInPreRecordHook != nullptr) {
    HookParams params = InputHookParams(outputFrame);
    _encInPreRecordHook->OutputHookData(&params);
  }
}

void ViEEncoder::WriteInputSnapshot(const VideoFrame &outputFrame)
{
  if (!_encInPic.Ready(TraceId())) {
    return;
  }
  // A failed write leaves the counter at 0, so the next frame tries again.
  if (_encInPicCounter == 0 &&
      !_encInPic.Write(outputFrame.Buffer(), outputFrame.Length(), TraceId())) {
    return;
  }
  // Runs from 0 to 301 and back to 0, so with successful writes frames 1, 303 and 605 are written.
  _encInPicCounter = _encInPicCounter + 1 < kInputSnapshotPeriod ? _encInPicCounter + 1 : 0;
}

}  // namespace lvx_engine
