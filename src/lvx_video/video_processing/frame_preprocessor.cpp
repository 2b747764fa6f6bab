/*
 * Turns a captured frame into the picture the encoder gets. PreprocessFrame counts the frame, lets
 * the decimator drop it, and then either passes a native buffer object on with the wanted size
 * noted on it, or scales the bytes and mirrors them if asked. SetTargetResolution sets the target;
 * the next frame that is kept looks it up in the aligned table, and _searchIndex then steers both
 * paths. Results point into frames this object owns, so a later call overwrites them.
 */
#include "frame_preprocessor.h"

#include <time.h>

#include <atomic>

#include "align_resolution.h"
#include "checked_string.h"
#include "i420_scale.h"
#include "engine_switches.h"
#include "target_framerate_callback.h"
#include "trace.h"

namespace lvx_engine {

namespace {

const int kDecimatorStartCount = 4;  // no start-up drops
const int64_t kRateWindowMs = 1000;

// Writes a record on the 1st, 513th, 1025th ... call, whichever module calls.
// Atomic, as the encoder channels call from their own threads.
class PeriodTracer {
 public:
  // fetch_add returns the value before the increment, so the first call sees 0 and is due. Relaxed
  // order is enough because the counter guards no other data.
  bool Due()
  {
    return (_counter.fetch_add(1, std::memory_order_relaxed) & _mask) == 0;
  }

 private:
  std::atomic<uint64_t> _counter{0};
  const uint64_t _mask = 511;
};

PeriodTracer _freePeriodTracer9;

uint32_t I420Size(uint32_t width, uint32_t height)
{
  // Evaluated left to right, so the halving comes last: 640 x 360 gives 230400 * 3 / 2 = 345600
  // bytes, one luma plane and two quarter-size chroma planes.
  return width * height * 3 / 2;
}

// rows rows of rowBytes bytes, each at the same offset in both buffers; a
// failed row is traced and the copy goes on.
void PreProcess_Copy2d2d(uint8_t *dst, const uint8_t *src, uint32_t rowBytes, uint32_t rows)
{
  for (uint32_t r = 0; r < rows; ++r) {
    const size_t offset = static_cast<size_t>(r) * rowBytes;
    if (memcpy_s(dst + offset, rowBytes, src + offset, rowBytes) != 0) {
      LVX_TRACE(kTraceError, -1, "memcpy_s fails.");
    }
  }
}

// A frame that held a native buffer object becomes an empty byte frame; a
// borrowed object (kind 4) is only dropped, not released.
void DropNativeBuffer(VideoFrame &frame)
{
  frame.ReleaseNativeBuffer();
  frame._surfType = kSurfaceBytes;
  frame._nativeBuffer = nullptr;
}

}  // namespace

int64_t VPMFramePreprocessor::NowMs()
{
  struct timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  // Whole milliseconds, the rest cut off: 5 s and 7900000 ns give 5007. The cast keeps the
  // multiplication in 64 bits.
  return (static_cast<int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec) / 1000000;
}

VPMFramePreprocessor::VPMFramePreprocessor()
    : VPMFramePreprocessor(new VPMVideoDecimator(kDecimatorStartCount))
{
}

// Ownership passes to this object: the destructor deletes the decimator, so it must come from new,
// and it is used without a null check.
VPMFramePreprocessor::VPMFramePreprocessor(VPMVideoDecimator *decimator)
    : _contentMetrics(new VideoContentMetrics()),
      _spatialResampler(new VPMSimpleSpatialResampler()),
      _videoDecimator(decimator)
{
}

VPMFramePreprocessor::~VPMFramePreprocessor()
{
  _videoDecimator->Reset();
  *_contentMetrics = VideoContentMetrics();
  _spatialResampler->Reset();
  delete _spatialResampler;
  delete _videoDecimator;
  delete _contentMetrics;
}

void VPMFramePreprocessor::SetID(unsigned id)
{
  _id = id;
}

// The target size, search result, mirror flag, crop flag and frame-rate callback are left as they
// were.
void VPMFramePreprocessor::Reset()
{
  _videoDecimator->Reset();
  *_contentMetrics = VideoContentMetrics();
  _spatialResampler->Reset();
  _enableContentAnalysis = 0;
}

void VPMFramePreprocessor::EnableTemporalDecimation(int enable)
{
  _videoDecimator->EnableTemporalDecimation(enable);
}

void VPMFramePreprocessor::EnableContentAnalysis(int enable)
{
  _enableContentAnalysis = enable;
}

void VPMFramePreprocessor::SetInputFrameResampleMode(VideoFrameResampling resamplingMode)
{
  _spatialResampler->SetInputFrameResampleMode(resamplingMode);
}

void VPMFramePreprocessor::SetUpResampleCallback(ViEUpResample *callback)
{
  _spatialResampler->SetUpResampleCallback(callback);
}

void VPMFramePreprocessor::EnableMirrorLeftRight(int enable)
{
  _mirrorLeftRight = enable;
}

int VPMFramePreprocessor::SetMaxFrameRate(unsigned maxFrameRate)
{
  if (maxFrameRate == 0) {
    LVX_TRACE(kTraceError, static_cast<int>(_id), "maxFrameRate == 0");
    return -3;
  }
  _maxFrameRate = maxFrameRate;
  return _videoDecimator->SetMaxFrameRate(maxFrameRate);
}

void VPMFramePreprocessor::SetEnable16BitCrop(int8_t enable)
{
  LVX_TRACE(kTraceDebug, static_cast<int>(_id), "iEnable16BitCrop:%d", enable);
  _enable16BitCrop = enable;
}

int VPMFramePreprocessor::SetTargetResolution(unsigned width, unsigned height, unsigned frameRate)
{
  if (width == 0 || height == 0 || frameRate == 0) {
    LVX_TRACE(kTraceError, static_cast<int>(_id),
              "Invaild argument. width:%u height:%u frameRate:%u", width, height, frameRate);
    return -3;
  }
  // The resampler is asked first, so a size it refuses leaves the stored target, the callback and
  // the decimator untouched.
  int result = _spatialResampler->SetTargetFrameSize(width, height);
  if (result < 0) {
    LVX_TRACE(kTraceError, static_cast<int>(_id),
              "SetTargetResolution failed!width:%u height:%u frameRate:%u", width, height,
              frameRate);
    return result;
  }
  _targetHeight = height;
  _targetWidth = width;
  if (_framerateCallback != nullptr) {
    _framerateCallback->SetTargetFramerate(ChannelId(), static_cast<int>(frameRate));
  } else {
    // With no callback registered the rate is parked here, and RegisterFramerateCB delivers it to
    // the next one.
    _pendingTargetFrameRate = frameRate;
  }
  result = _videoDecimator->SetTargetFrameRate(static_cast<int>(frameRate));
  if (result < 0) {
    LVX_TRACE(kTraceError, static_cast<int>(_id), "SetTargetFrameRate frameRate:%u failed!",
              frameRate);
    return result;
  }
  return 0;
}

void VPMFramePreprocessor::SetTargetCodecType(VideoCodecType codecType)
{
  _codecType = codecType;
  _spatialResampler->SetTargetCodecType(codecType);
}

void VPMFramePreprocessor::UpdateIncomingFrameRate()
{
  _videoDecimator->UpdateIncomingFrameRate();
}

int VPMFramePreprocessor::DecimatedFrameRate()
{
  return _videoDecimator->DecimatedFrameRate();
}

int VPMFramePreprocessor::TargetFrameRate()
{
  return _videoDecimator->TargetFrameRate();
}

int VPMFramePreprocessor::DecimatedWidth(VieStatusType status) const
{
  // In a scene mode the answer is the target for the given status, otherwise the resampler's
  // output size, which PassNativeBuffer also sets.
  return SceneMode() != 0 ? _spatialResampler->TargetWidth(status)
                          : _spatialResampler->OutputWidth();
}

int VPMFramePreprocessor::DecimatedHeight(VieStatusType status) const
{
  return SceneMode() != 0 ? _spatialResampler->TargetHeight(status)
                          : _spatialResampler->OutputHeight();
}

VideoContentMetrics *VPMFramePreprocessor::ContentMetrics() const
{
  return _contentMetrics;
}

void VPMFramePreprocessor::RegisterFramerateCB(SetTargetFramerateCB *callback)
{
  // A new callback gets the parked rate at once, where 0 means none is parked. Null unregisters:
  // the old callback is told 0 and the parked rate is forgotten.
  if (callback != nullptr) {
    if (_pendingTargetFrameRate != 0) {
      callback->SetTargetFramerate(ChannelId(), static_cast<int>(_pendingTargetFrameRate));
    }
  } else if (_framerateCallback != nullptr) {
    _framerateCallback->SetTargetFramerate(ChannelId(), 0);
    _pendingTargetFrameRate = 0;
  }
  _framerateCallback = callback;
}

int VPMFramePreprocessor::ChannelId() const
{
  return static_cast<int>(_id & 0xFFFF);
}

// Returns -3 for bad arguments, 1 for a dropped frame, 0 on success and otherwise the error of a
// later step. A 0 does not promise a picture: in a scene mode, and for byte frames with metadata,
// *processedFrame is not written, so the caller must set it beforehand.
int VPMFramePreprocessor::PreprocessFrame(const VideoFrame *frame, VideoFrame **processedFrame,
                                          int resizeMode)
{
  if (frame == nullptr || processedFrame == nullptr || frame->_height == 0 || frame->_width == 0) {
    return -3;
  }
  RollRateWindow();
  // Runs before the drop decision, so frames about to be dropped count as incoming too.
  _videoDecimator->UpdateIncomingFrameRate();
  ++_inComeRate;
  if (_videoDecimator->DropFrameNew() != 0) {
    LVX_TRACE(kTraceInfo, 0, "New Drop frame due to frame rate");
    return 1;
  }
  ++_newRate;
  // The table is searched again only after the target changed. Before a target is set both pairs
  // are 0 x 0, so the index stays -1 and bytes are scaled without alignment.
  if (_targetWidth != _lastSearchWidth || _targetHeight != _lastSearchHeight) {
    SearchAlignedTarget();
  }
  if (_freePeriodTracer9.Due()) {
    LVX_TRACE(kTraceInfo, 0, "frame->GetSurfaceType() = %d,_searchIndex = %d", frame->_surfType,
              _searchIndex);
  }
  if (frame->_surfType != kSurfaceBytes) {
    // The caller's frame hands its native buffer object over to this module.
    return PassNativeBuffer(*const_cast<VideoFrame *>(frame), processedFrame);
  }
  if (frame->_bMetaData != 0) {
    return 0;
  }
  const int err = ResampleBytes(*frame, resizeMode);
  if (SceneMode() != 0) {
    return 0;
  }
  if (err != 0) {
    return err;
  }
  if (_mirrorLeftRight == 0) {
    *processedFrame = &_resampledFrame;
    return 0;
  }
  return Mirror(processedFrame);
}

void VPMFramePreprocessor::RollRateWindow()
{
  const int64_t now = NowMs();
  // 0 means no window is open yet; the first frame opens it.
  if (_windowStartMs == 0) {
    _windowStartMs = now;
  }
  // A frame exactly 1000 ms after the start still belongs to the window. The caller counts a frame
  // after this check, so the one that closes a window is the first of the next.
  if (now - _windowStartMs > kRateWindowMs) {
    LVX_TRACE(kTraceWarning, 0, "_inComeRate:%2d, _oldRate:%2d, _newRate:%2d, TargetFrameRate:%2d",
              _inComeRate, _oldRate, _newRate, _videoDecimator->TargetFrameRate());
    _windowStartMs = NowMs();
    _inComeRate = 0;
    _oldRate = 0;
    _newRate = 0;
  }
}

// A portrait target of 368 x 640 is looked up as 640 x 368 and finds row 4, {640, 360}.
void VPMFramePreprocessor::SearchAlignedTarget()
{
  // The table is in landscape order; a portrait target is looked up turned.
  _searchIndex = _targetWidth < _targetHeight
                     ? SearchFromAlignResolution(_targetHeight, _targetWidth)
                     : SearchFromAlignResolution(_targetWidth, _targetHeight);
  // Remembered even when nothing matched, so a target outside the table is not searched for again
  // with each frame.
  _lastSearchHeight = _targetHeight;
  _lastSearchWidth = _targetWidth;
}

// Needs _searchIndex >= 0, which the callers check. For a 368 x 640 target and row 4 it gives 360
// x 640.
void VPMFramePreprocessor::RealSize(unsigned &width, unsigned &height) const
{
  const AlignResolution &row = kAlignResolutions[_searchIndex];
  const bool portrait = _targetWidth < _targetHeight;
  width = portrait ? row.height : row.width;
  height = portrait ? row.width : row.height;
}

int VPMFramePreprocessor::PassNativeBuffer(VideoFrame &frame, VideoFrame **processedFrame)
{
  // The object kept from an earlier frame is let go before the new one takes its place.
  if (!_resampledFrame.IsByteFrame()) {
    DropNativeBuffer(_resampledFrame);
  }
  _resampledFrame.CopyFrame(frame);  // a native-buffer source cannot fail
  // The object now belongs to _resampledFrame. Clearing the caller's frame keeps both from
  // releasing it.
  if (frame._nativeBuffer != nullptr) {
    frame._surfType = kSurfaceBytes;
    frame._nativeBuffer = nullptr;
  }
  unsigned width = _targetWidth, height = _targetHeight;
  // No pixels are scaled on this path; the size is only recorded for whoever uses the object. A
  // 640 x 368 target records 640 x 360, while a frame with metadata keeps the target as set.
  if (_searchIndex >= 0 && frame._bMetaData == 0) {
    RealSize(width, height);
  }
  NativeBuffer *object = _resampledFrame._nativeBuffer;
  if (object != nullptr) {
    object->_outputWidth = width;
    object->_outputHeight = height;
  }
  _resampledFrame._width2 = width;
  _resampledFrame._height2 = height;
  // Keeps DecimatedWidth and DecimatedHeight in step with the recorded size, since the resampler
  // itself does not run here.
  _spatialResampler->SetOutputWidth(width);
  _spatialResampler->SetOutputHeight(height);
  if (SceneMode() != 0) {
    return 0;
  }
  if (object != nullptr) {
    // Mirroring is likewise a flag on the object; Mirror() handles byte frames.
    object->_mirror = _mirrorLeftRight;
  }
  _resampledFrame._frameId = frame._frameId;
  *processedFrame = &_resampledFrame;
  return 0;
}

int VPMFramePreprocessor::ResampleBytes(const VideoFrame &frame, int resizeMode)
{
  // An object kept from an earlier native-buffer frame has been delivered;
  // the frame needs its bytes back to grow.
  if (!_resampledFrame.IsByteFrame()) {
    DropNativeBuffer(_resampledFrame);
  }
  // Without a matching row one pass scales straight into the output frame.
  if (_searchIndex < 0) {
    return _spatialResampler->ResampleFrame(frame, _resampledFrame, resizeMode);
  }
  unsigned realWidth, realHeight;
  RealSize(realWidth, realHeight);
  // First pass of two: the picture is scaled to the real size in _scaledFrame. For a 640 x 368
  // target that is 640 x 360.
  int err = _spatialResampler->SetTargetFrameSize(realWidth, realHeight);
  err += _spatialResampler->ResampleFrame(frame, _scaledFrame, resizeMode);
  // With the crop flag set the 360 real lines are delivered as they are; otherwise a second pass
  // stretches them to 368.
  if (_enable16BitCrop != 0) {
    return err + DeliverRealSize(frame, realWidth, realHeight);
  }
  // Stretched to the aligned target given in landscape order; the resampler
  // turns it to the picture's orientation.
  const unsigned longer = _targetWidth > _targetHeight ? _targetWidth : _targetHeight;
  // A 368 x 640 target gives longer 640 and shorter 368.
  const unsigned shorter = _targetWidth > _targetHeight ? _targetHeight : _targetWidth;
  err += _spatialResampler->SetTargetFrameSize(longer, shorter);
  err += _spatialResampler->ResampleFrame(_scaledFrame, _resampledFrame, 1);
  return err;
}

int VPMFramePreprocessor::DeliverRealSize(const VideoFrame &frame, unsigned realWidth,
                                          unsigned realHeight)
{
  const uint32_t w = _scaledFrame._width, h = _scaledFrame._height;
  // Computed from the size the resampler actually produced, which is also what gets copied.
  const uint32_t size = I420Size(w, h);
  // The scaled picture must be whole, and the output must take it.
  if (_scaledFrame._bufferLength < size || _resampledFrame.VerifyAndAllocate(size + 16) != 0) {
    LVX_TRACE(kTraceError, static_cast<int>(_id), "VerifyAndAllocate() failed!size=%d",
              static_cast<int>(size + 16));
    return -1;
  }
  // For 640 x 360 luma takes 230400 bytes, the first chroma plane starts at 230400 and the second
  // at 288000. Both are 320 x 180, or 57600 bytes, so the copy ends at 345600, which equals size.
  const uint32_t lumaSize = w * h;
  uint8_t *dst = _resampledFrame._buffer;
  const uint8_t *src = _scaledFrame._buffer;
  PreProcess_Copy2d2d(dst, src, w, h);
  PreProcess_Copy2d2d(dst + lumaSize, src + lumaSize, w / 2, h / 2);
  PreProcess_Copy2d2d(dst + lumaSize + lumaSize / 4, src + lumaSize + lumaSize / 4, w / 2, h / 2);
  _resampledFrame._width = w;
  _resampledFrame._height = h;
  _resampledFrame._width2 = realWidth;
  _resampledFrame._height2 = realHeight;
  // The 16 extra bytes asked for above are room in the buffer, not picture data, so the length
  // leaves them out.
  _resampledFrame._bufferLength = size;
  // The copy moved pixels only, so the time stamp and id come from the source frame.
  _resampledFrame._timeStamp = frame._timeStamp;
  _resampledFrame._frameId = frame._frameId;
  return 0;
}

int VPMFramePreprocessor::Mirror(VideoFrame **processedFrame)
{
  // The capacity, not the picture length, sizes the mirror frame, so it can hold whatever the
  // resampled frame holds.
  const uint32_t size = _resampledFrame._bufferSize;
  const uint32_t w = _resampledFrame._width, h = _resampledFrame._height;
  // The mirror reads and writes a whole picture of w x h.
  if (size == 0 || _resampledFrame._bufferLength < I420Size(w, h) || !_mirrorFrame.IsByteFrame() ||
      _mirrorFrame.VerifyAndAllocate(size) != 0) {
    LVX_TRACE(kTraceError, static_cast<int>(_id), "VerifyAndAllocate() failed!size=%d",
              static_cast<int>(size));
    return -1;
  }
  const int result = MirrorI420LeftRight(_resampledFrame._buffer, _mirrorFrame._buffer, w, h);
  if (result != 0) {
    LVX_TRACE(kTraceError, static_cast<int>(_id), "inFrame=%p, outFrame=%p, width=%d, height=%d",
              static_cast<void *>(_resampledFrame._buffer),
              static_cast<void *>(_mirrorFrame._buffer), static_cast<int>(w), static_cast<int>(h));
    return result;
  }
  // From here the mirror frame takes over the size, times and id of the picture it replaces. On
  // the error returns above, *processedFrame stays unwritten.
  _mirrorFrame.SetSize(w, h);
  _mirrorFrame._timeStamp = _resampledFrame._timeStamp;
  _mirrorFrame._frameId = _resampledFrame._frameId;
  _mirrorFrame._renderTimeMs = _resampledFrame._renderTimeMs;
  // The length is taken over only when the mirror buffer can hold it, so it never claims more than
  // the capacity.
  if (_mirrorFrame._bufferSize >= _resampledFrame._bufferLength) {
    _mirrorFrame._bufferLength = _resampledFrame._bufferLength;
  }
  *processedFrame = &_mirrorFrame;
  return 0;
}

}  // namespace lvx_engine
