/*
 * Brings one I420 frame to the target size held in the object and writes the result into the
 * caller's output frame. Both public entries go through Resample, which settles orientation, plain
 * copies, input checks and the H.263 limits, then passes the frame to CheapPath or ScalerPath.
 * Resample may itself swap or lower the target fields, and such a change stays in force for later
 * frames. Scaling needs a size set first, and again after Reset. The scaler's handle and its
 * chroma scratch share one block, _workFrame, which outlives the call so that a later frame can
 * reuse the handle.
 */
#include "spatial_resampler.h"

#include <unistd.h>

#include "checked_string.h"
#include "cpu_wrapper.h"
#include "i420_geometry.h"
#include "engine_switches.h"
#include "trace.h"

namespace lvx_engine {

namespace {

// Records that carry the name of the public operation they belong to.

const int kScalingCubic = 4;
const int kScalingBilinear = 2;
// Highest load, inclusive, at which PrepareHandle still picks cubic scaling.
const int32_t kMaxCpuLoadForCubic = 90;
const unsigned kTraceTextSize = 2048;

// The sizes H.263 can code, largest first.
const struct {
  // The order matters, because ApplyH263Ladder stops at the first size that fits inside the input.
  unsigned width, height;
} kH263Ladder[] = {{704, 576}, {352, 288}, {176, 144}, {128, 96}};

// Records quoted whole, so that they can be searched for.
// clang-format off
const char kH263RangeInvalid[] = "User want to encode Width:%d Height:%d, but input frame width %d, height %d, res range is invalidn";
// clang-format on

// The log callback handed to the RESIZE scaler.
void ResizeTrace(int level, const char *text)
{
  char buffer[kTraceTextSize];
  // Going through "%s" keeps percent signs in the scaler's text from being read as format fields.
  if (snprintf_s(buffer, sizeof(buffer), sizeof(buffer) - 1, "%s", text) < 0) {
    LVX_TRACE(kTraceError, 0, "snprintf_s failed ");
  }
  // The level is cast straight to TraceLevel, so text with a level outside 0 to 3 is dropped.
  if (level >= 0 && level <= 3) {
    Trace::Add(nullptr, 0, nullptr, kTraceClassInternal, static_cast<TraceLevel>(level), 0, "%s",
               buffer);
  }
}

uint32_t I420Size(uint32_t width, uint32_t height)
{
  // Luma takes width * height bytes and each chroma plane a quarter of that: 640x360 gives 230400
  // * 3 / 2 = 345600. The multiplication by 3 happens in 32 bits before the division, which limits
  // the picture to about 1.43 billion pixels.
  return width * height * 3 / 2;
}

uint32_t Align16(uint32_t value)
{
  // Adding 15 and clearing the low four bits rounds up: 17 becomes 32, while 16 stays 16.
  return (value + 15) & ~15u;
}

bool Aligned8(const uint8_t *p)
{
  return (reinterpret_cast<uintptr_t>(p) & 7) == 0;
}

// Both size pairs, and the length and recorded capacity of a byte frame.
void FinishFrame(VideoFrame &frame, uint32_t width, uint32_t height)
{
  frame.SetSize(width, height);
  // Length and capacity change only when the buffer can hold the picture. A larger capacity is
  // then recorded as just the picture's size.
  if (frame.IsByteFrame() && frame._bufferSize >= I420Size(width, height)) {
    frame._bufferLength = I420Size(width, height);
    frame._bufferSize = I420Size(width, height);
  }
}

}  // namespace

// _SC_NPROCESSORS_CONF counts configured processors, including offline ones. PrepareHandle
// considers cubic scaling only from three upwards.
VPMSimpleSpatialResampler::VPMSimpleSpatialResampler()
    : _cpuCount(static_cast<uint8_t>(sysconf(_SC_NPROCESSORS_CONF)))
{
  LVX_TRACE(kTraceInfo, static_cast<int>(_id), "Get CPU num :%d", _cpuCount);
}

VPMSimpleSpatialResampler::~VPMSimpleSpatialResampler()
{
  delete _interpolator;
}

// In copy-only mode the size is ignored although 0 is returned, so a caller leaving that mode has
// to set the new mode before the size. A zero side gives -3 and leaves the former target in force.
int VPMSimpleSpatialResampler::SetTargetFrameSize(unsigned width, unsigned height)
{
  LVX_TRACE(kTraceInfo, static_cast<int>(_id), "width %u height %u", width, height);
  if (_resamplingMode == kNoRescaling) {
    return 0;
  }
  if (width == 0 || height == 0) {
    LVX_TRACE(kTraceError, static_cast<int>(_id), "Error. width:%u height:%u", width, height);
    return -3;
  }
  _targetWidth = width;
  _targetHeight = height;
  SetMaxMinResolution(width, height);
  _userWidth = width;
  _userHeight = height;
  return 0;
}

// Each side is tracked on its own, so the extremes need not be a size that was ever set: 1280x720
// followed by 720x1280 gives a maximum of 1280x1280 and a minimum of 720x720. A minimum of 0 means
// that nothing has been recorded yet.
void VPMSimpleSpatialResampler::SetMaxMinResolution(unsigned width, unsigned height)
{
  _maxWidth = width > _maxWidth ? width : _maxWidth;
  _maxHeight = height > _maxHeight ? height : _maxHeight;
  _minWidth = (_minWidth == 0 || width < _minWidth) ? width : _minWidth;
  _minHeight = (_minHeight == 0 || height < _minHeight) ? height : _minHeight;
}

void VPMSimpleSpatialResampler::SetInputFrameResampleMode(VideoFrameResampling resamplingMode)
{
  _resamplingMode = resamplingMode;
}

void VPMSimpleSpatialResampler::SetUpResampleCallback(ViEUpResample *callback)
{
  _upResampleCallback = callback;
}

// The H.263 flag changes how Resample works: the target no longer turns with the input, enlarging
// is not reported, and ApplyH263Ladder limits the size.
void VPMSimpleSpatialResampler::SetTargetCodecType(VideoCodecType codecType)
{
  LVX_TRACE(kTraceInfo, static_cast<int>(_id), "codecType:%d", codecType);
  _codecType = codecType;
  _isH263 = codecType == kVideoCodecH263 ? 1 : 0;
}

// With the target at zero, frames that need scaling fail with -3 until SetTargetFrameSize is
// called. The recorded extremes, the codec type and the enlarging notice are kept.
void VPMSimpleSpatialResampler::Reset()
{
  LVX_TRACE(kTraceInfo, static_cast<int>(_id), "kBiLinear %d", kBiLinear);
  _resamplingMode = kBiLinear;
  _targetWidth = 0;
  _targetHeight = 0;
}

// No average is computed; a request for it gets the current target. An unknown status gives 0.
int VPMSimpleSpatialResampler::TargetWidth(VieStatusType status)
{
  switch (status) {
    case kVieStatusCurrent:
    case kVieStatusAverage:
      return static_cast<int>(_targetWidth);
    case kVieStatusMin:
      return static_cast<int>(_minWidth);
    case kVieStatusMax:
      return static_cast<int>(_maxWidth);
    default:
      return 0;
  }
}

int VPMSimpleSpatialResampler::TargetHeight(VieStatusType status)
{
  switch (status) {
    case kVieStatusCurrent:
    case kVieStatusAverage:
      return static_cast<int>(_targetHeight);
    case kVieStatusMin:
      return static_cast<int>(_minHeight);
    case kVieStatusMax:
      return static_cast<int>(_maxHeight);
    default:
      return 0;
  }
}

int VPMSimpleSpatialResampler::OutputHeight()
{
  return static_cast<int>(_outputHeight);
}

int VPMSimpleSpatialResampler::OutputWidth()
{
  return static_cast<int>(_outputWidth);
}

void VPMSimpleSpatialResampler::SetOutputHeight(unsigned height)
{
  _outputHeight = height;
}

void VPMSimpleSpatialResampler::SetOutputWidth(unsigned width)
{
  _outputWidth = width;
}

int VPMSimpleSpatialResampler::Release()
{
  // Clearing the pointer after the delete lets Release run twice, or be followed by the
  // destructor, without a double free.
  delete _interpolator;
  _interpolator = nullptr;
  return 0;
}

// For a 1280x720 target, 320x180 gives 4 on both sides and passes, while 640x180 gives 2 and 4 and
// fails. A zero input side is refused before the remainders are taken, and a zero target yields
// factor 0, which is not in the list.
bool VPMSimpleSpatialResampler::ExactMultiplier(unsigned width, unsigned height) const
{
  if (width == 0 || height == 0 || _targetWidth % width != 0 || _targetHeight % height != 0) {
    return false;
  }
  const unsigned factor = _targetWidth / width;
  return factor == _targetHeight / height &&
         (factor == 1 || factor == 2 || factor == 4 || factor == 8);
}

// With a 320x180 target, a 1280x720 input fails at 8 and passes at 4, so nothing is cut; 1000x700
// passes only at 2 and gives 640x360. If no factor fits, the result is the target itself, which
// may exceed the input and then means padding.
int VPMSimpleSpatialResampler::CropSize(unsigned width, unsigned height, unsigned &outWidth,
                                        unsigned &outHeight) const
{
  static const unsigned kFactors[3] = {8, 4, 2};
  unsigned k = 1;
  for (unsigned factor : kFactors) {
    if (width >= factor * _targetWidth && height >= factor * _targetHeight) {
      k = factor;
      break;
    }
  }
  outWidth = k * _targetWidth;
  outHeight = k * _targetHeight;
  return 0;
}

// Each pass works on the picture left by the one before: for a 320x180 target, 1280x720 becomes
// 640x360 and then 320x180, where the quotient is 1 and the loop ends. The frame's size is set
// only after the last pass, and the zero test guards the divisions.
int VPMSimpleSpatialResampler::SubsampleMultipleOf2(VideoFrame &frame)
{
  unsigned width = frame._width, height = frame._height;
  while (_targetWidth != 0 && _targetHeight != 0 && width / _targetWidth >= 2 &&
         height / _targetHeight >= 2) {
    ScaleI420FrameQuarter(width, height, frame._buffer);
    width /= 2;
    height /= 2;
  }
  frame.SetSize(width, height);
  return 0;
}

int VPMSimpleSpatialResampler::ResampleFrame(const VideoFrame &inFrame, VideoFrame &outFrame,
                                             int resizeMode)
{
  return Resample(inFrame, outFrame, resizeMode, false, "ResampleFrame");
}

int VPMSimpleSpatialResampler::ResampleFrameGray(const VideoFrame &inFrame, VideoFrame &outFrame,
                                                 int resizeMode)
{
  return Resample(inFrame, outFrame, resizeMode, true, "ResampleFrameGray");
}

// Picks the largest listed size that fits in the input and caps each target side by it. A 640x480
// input is too small for 704x576, so 352x288 applies and a 640x480 target becomes 352x288. An
// input below 128x96 fits nothing and returns false, which Resample turns into -3.
bool VPMSimpleSpatialResampler::ApplyH263Ladder(unsigned width, unsigned height,
                                                const char *function)
{
  LVX_TRACE_AS(function, kTraceClassInternal, kTraceDebug, static_cast<int>(_id),
               "User want to encode Width:%d Height:%d, width %d, height %d", _userWidth,
               _userHeight, width, height);
  for (const auto &size : kH263Ladder) {
    if (width >= size.width && height >= size.height) {
      _userWidth = size.width;
      _userHeight = size.height;
      _targetWidth = _targetWidth > size.width ? size.width : _targetWidth;
      _targetHeight = _targetHeight > size.height ? size.height : _targetHeight;
      LVX_TRACE_AS(function, kTraceClassInternal, kTraceDebug, static_cast<int>(_id),
                   "Actually encode Width:%d Height:%d", _targetWidth, _targetHeight);
      return true;
    }
  }
  LVX_TRACE_AS(function, kTraceClassInternal, kTraceError, static_cast<int>(_id), kH263RangeInvalid,
               _targetWidth, _targetHeight, width, height);
  return false;
}

int VPMSimpleSpatialResampler::Resample(const VideoFrame &inFrame, VideoFrame &outFrame,
                                        int resizeMode, bool gray, const char *function)
{
  const uint32_t width = inFrame._width, height = inFrame._height;
  // In a scene mode the target is only reported as the output size; outFrame is left untouched.
  if (SceneMode() != 0) {
    _outputWidth = _targetWidth;
    _outputHeight = _targetHeight;
    return 0;
  }
  // Follow the input's orientation.
  bool skipCopyOnly = false;
  // A square input counts as landscape here, so a 720x1280 target turns into 1280x720 for it.
  // Modes 4 and 5 keep the target but still record it in the extremes. For H.263 the target is not
  // turned; instead the copy-only exit is skipped so that the frame goes on to the size checks.
  if ((_targetWidth > _targetHeight) != (width >= height)) {
    if (_isH263) {
      skipCopyOnly = true;
    } else {
      if (resizeMode != 4 && resizeMode != 5) {
        const uint32_t swapped = _targetWidth;
        _targetWidth = _targetHeight;
        _targetHeight = swapped;
      }
      SetMaxMinResolution(_targetWidth, _targetHeight);
    }
  }
  if (_resamplingMode == kNoRescaling && !skipCopyOnly) {
    _outputWidth = width;
    _outputHeight = height;
    return outFrame.CopyFrame(inFrame);
  }
  if (_targetWidth == 0 || _targetHeight == 0) {
    LVX_TRACE_AS(function, kTraceClassInternal, kTraceError, static_cast<int>(_id),
                 "Error. width:%u height:%u", _targetWidth, _targetHeight);
    return -3;
  }
  // This must come after the swap: a 720x1280 target with a 1280x720 input has become equal by now
  // and needs only a copy.
  if (width == _targetWidth && height == _targetHeight) {
    _outputWidth = width;
    _outputHeight = height;
    if (outFrame.CopyFrame(inFrame) != 0) {
      return -1;
    }
    if (outFrame.IsByteFrame() && outFrame._bufferSize >= I420Size(width, height)) {
      outFrame._bufferSize = I420Size(width, height);
    }
    return 0;
  }
  // The paths below read the input's whole picture.
  if (inFrame._buffer == nullptr || inFrame._bufferLength < I420Size(width, height)) {
    LVX_TRACE_AS(function, kTraceClassInternal, kTraceError, static_cast<int>(_id),
                 "Error. width:%u height:%u", width, height);
    return -3;
  }
  // One larger side is enough. The flag is not cleared by Reset or by a new callback, so one
  // resampler reports at most once.
  if ((_targetWidth > width || _targetHeight > height) && !_isH263 && _upResampleCallback &&
      !_upResampleNotified) {
    _upResampleCallback->UpResample();
    _upResampleNotified = 1;
  }
  if (_isH263 && !ApplyH263Ladder(width, height, function)) {
    return -3;
  }
  // For example, mode 2 with a 1280x720 input and a 960x720 target shares the height, so cutting
  // the sides is enough and the scaler is not needed.
  const bool cheap = (resizeMode == 2 && (width == _targetWidth || height == _targetHeight)) ||
                     _resamplingMode == kFastRescaling;
  return cheap ? CheapPath(inFrame, outFrame, function)
               : ScalerPath(inFrame, outFrame, resizeMode, gray, function);
}

// Tries an exact enlargement first; otherwise it cuts or pads to the size from CropSize and halves
// the result inside outFrame down to the target.
int VPMSimpleSpatialResampler::CheapPath(const VideoFrame &inFrame, VideoFrame &outFrame,
                                         const char *function)
{
  const uint32_t width = inFrame._width, height = inFrame._height;
  const uint32_t tw = _targetWidth, th = _targetHeight;
  _outputWidth = tw;
  _outputHeight = th;
  outFrame._timeStamp = inFrame._timeStamp;
  outFrame._frameId = inFrame._frameId;
  if (tw > width && tw % width == 0 && th % height == 0 && tw / width == th / height) {
    const uint32_t factor = tw / width;
    if (factor == 2 || factor == 4 || factor == 8) {
      if (outFrame.IsByteFrame()) {
        // A failure here is left to the growth of the scaling steps.
        outFrame.VerifyAndAllocate(I420Size(tw + 8, th + 8));
      }
      return UpsampleFrame(inFrame, outFrame);
    }
  }
  unsigned cropWidth, cropHeight;
  CropSize(width, height, cropWidth, cropHeight);
  // Room is needed for the crop size, not just the target, because the halving starts from the
  // full crop in this same buffer.
  if (!outFrame.IsByteFrame() || outFrame.VerifyAndAllocate(I420Size(cropWidth, cropHeight)) != 0) {
    LVX_TRACE_AS(function, kTraceClassInternal, kTraceError, static_cast<int>(_id),
                 "outFrame.VerifyAndAllocate failed.");
    return -3;
  }
  if (ConvertI420ToI420(inFrame._buffer, width, height, outFrame._buffer, cropWidth, cropHeight) <
      0) {
    LVX_TRACE_AS(function, kTraceClassInternal, kTraceError, static_cast<int>(_id),
                 "ConvertI420ToI420 failed: %ux%u to %ux%u", width, height, cropWidth, cropHeight);
    return -1;
  }
  // SubsampleMultipleOf2 reads its starting size from the frame, so the crop size has to be set
  // before the call.
  outFrame.SetSize(cropWidth, cropHeight);
  SubsampleMultipleOf2(outFrame);
  FinishFrame(outFrame, outFrame._width, outFrame._height);
  return 0;
}

// Works in outFrame on a copy of the input, in one or two fixed scaling steps, then cuts what goes
// beyond the target. The input frame stays unchanged.
int VPMSimpleSpatialResampler::UpsampleFrame(const VideoFrame &inFrame, VideoFrame &outFrame)
{
  if (outFrame.CopyFrame(inFrame) != 0) {
    LVX_TRACE(kTraceError, 0, "could not copy frame inFrame to outFrame ");
    return -1;
  }
  const uint32_t tw = _targetWidth, th = _targetHeight;
  const float ratioWidth = static_cast<float>(tw) / static_cast<float>(inFrame._width);
  const float ratioHeight = static_cast<float>(th) / static_cast<float>(inFrame._height);
  if (ratioWidth <= 1.0f && ratioHeight <= 1.0f) {
    LVX_TRACE(kTraceError, static_cast<int>(_id), "Invaild ratio.ratioWidth:%f ratioHeight:%f",
              ratioWidth, ratioHeight);
    return -1;
  }
  typedef int (*Scaler)(unsigned, unsigned, unsigned char *&, unsigned, unsigned &, unsigned &);
  Scaler steps[2] = {nullptr, nullptr};
  // The larger ratio decides, so that neither side ends short of the target. The limits are the
  // products of the steps: 1.5, 2, 1.5 * 1.5 = 2.25, 2 * 1.5 = 3 and 2 * 2 = 4.
  const float ratio = ratioWidth > ratioHeight ? ratioWidth : ratioHeight;
  if (ratio <= 1.5f) {
    steps[0] = ScaleI420Up3_2;
  } else if (ratio <= 2.0f) {
    steps[0] = ScaleI420Up2;
  } else if (ratio <= 2.25f) {
    steps[0] = steps[1] = ScaleI420Up3_2;
  } else if (ratio <= 3.0f) {
    steps[0] = ScaleI420Up2;
    steps[1] = ScaleI420Up3_2;
  } else if (ratio <= 4.0f) {
    steps[0] = steps[1] = ScaleI420Up2;
  }
  unsigned width = inFrame._width, height = inFrame._height;
  unsigned scaledWidth = 0, scaledHeight = 0;
  for (Scaler step : steps) {
    if (step == nullptr) {
      break;
    }
    // The buffer pointer goes by reference because a step may replace the buffer.
    if (step(width, height, outFrame._buffer, outFrame._bufferSize, scaledWidth, scaledHeight) >=
        0) {
      // A replaced buffer holds exactly the scaled picture.
      if (outFrame._bufferSize < I420Size(scaledWidth, scaledHeight)) {
        outFrame._bufferSize = I420Size(scaledWidth, scaledHeight);
      }
      width = scaledWidth;
      height = scaledHeight;
    }
  }
  if (scaledWidth == 0 || scaledHeight == 0) {
    LVX_TRACE(kTraceError, static_cast<int>(_id), "Invaild scale. scaledWidth:%u scaledHeight:%u",
              scaledWidth, scaledHeight);
    return -1;
  }
  // Unequal ratios leave an excess: 320x240 to 640x360 has ratios 2 and 1.5, is doubled to 640x480
  // and then loses 120 rows.
  if (scaledWidth > tw || scaledHeight > th) {
    CutI420Frame(outFrame._buffer, scaledWidth, scaledHeight, tw, th);
  }
  FinishFrame(outFrame, tw, th);
  return 0;
}

// Leaves _resizeHandle ready for this frame or returns -3. After a failure the handle is null, so
// the next call builds a new one.
int VPMSimpleSpatialResampler::PrepareHandle(unsigned width, unsigned height, int resizeMode,
                                             const char *function)
{
  const uint32_t tw = _targetWidth, th = _targetHeight;
  // _handleAspect stays at 1, so only resize mode 1 can reuse a handle; the other modes build one
  // for each frame.
  if (_resizeHandle != nullptr && width == _handleSrcWidth && height == _handleSrcHeight &&
      _outputWidth == tw && _outputHeight == th && _resamplingMode == _handleResampleMode &&
      resizeMode == _handleAspect && _handleCreatedMode == resizeMode) {
    return 0;
  }
  // The old handle dies with the block that is about to be rebuilt or moved.
  _resizeHandle = nullptr;
  // The load counts only when a handle is built; a reused one keeps its mode. A negative load
  // becomes a huge unsigned number and so selects bilinear.
  const int mode = (_cpuCount >= 3 && static_cast<uint32_t>(g_iCpuLoad) <= kMaxCpuLoadForCubic)
                       ? kScalingCubic
                       : kScalingBilinear;
  // Modes 4 and 5 become policies 1 and 2; their difference in orientation was already dealt with
  // in Resample.
  const uint32_t aspect = static_cast<uint32_t>(resizeMode > 3 ? resizeMode - 3 : resizeMode);
  int32_t bytes = 0;
  if (RESIZE_QuerryMem(mode, width, height, width, tw, th, tw, &bytes, aspect) != 0) {
    LVX_TRACE_AS(function, kTraceClassInternal, kTraceError, -1, "RESIZE_QuerryMem failed!");
    return -3;
  }
  // Behind the handle: aligned room for the chroma planes of the input and the output.
  const uint32_t scratchOffset = Align16(static_cast<uint32_t>(bytes));
  // Going from 1280x720 to 640x360, this is 2 * 230400 + 2 * 57600 + 16 = 576016 bytes. The sum
  // with the handle's bytes is checked in 64 bits, so it cannot wrap before the comparison.
  const uint32_t scratch = 2 * Align16(width * height / 4) + 2 * Align16(tw * th / 4) + 16;
  if (bytes <= 0 || !_workFrame.IsByteFrame() ||
      static_cast<uint64_t>(scratchOffset) + scratch > 2147483631u ||
      _workFrame.VerifyAndAllocate(scratchOffset + scratch) != 0) {
    LVX_TRACE_AS(function, kTraceClassInternal, kTraceError, -1,
                 "Malloc memory for resize frame failed!");
    return -3;
  }
  ResizeHandle *handle = nullptr;
  if (RESIZE_Create(&handle, 0, static_cast<uint32_t>(mode), width, height, width, tw, th, tw,
                    _workFrame._buffer, bytes, ResizeTrace, aspect) != 0) {
    LVX_TRACE_AS(function, kTraceClassInternal, kTraceError, -1, "RESIZE_Create failed!");
    return -3;
  }
  _resizeHandle = handle;
  _handleCreatedMode = resizeMode;
  _scratchOffset = scratchOffset;
  return 0;
}

// Needs the handle and scratch from PrepareHandle and an outFrame buffer that already has room for
// the target. The planes lie one after another: luma, then the two chroma planes.
int VPMSimpleSpatialResampler::ZoomPlanes(const VideoFrame &inFrame, VideoFrame &outFrame,
                                          int aspect, bool gray, const char *function)
{
  const uint32_t width = inFrame._width, height = inFrame._height;
  const uint32_t tw = _targetWidth, th = _targetHeight;
  const uint32_t inChroma = width * height / 4, outChroma = tw * th / 4;
  // The scaler never writes its input; only the padded copies it makes.
  uint8_t *in[3] = {inFrame._buffer, inFrame._buffer + width * height,
                    inFrame._buffer + width * height + inChroma};
  uint8_t *out[3] = {outFrame._buffer, outFrame._buffer + tw * th,
                     outFrame._buffer + tw * th + outChroma};
  if (gray) {
    if (RESIZE_Zoom_Gray(_resizeHandle, in, out, static_cast<uint32_t>(aspect)) != 0) {
      LVX_TRACE_AS(function, kTraceClassInternal, kTraceError, static_cast<int>(_id),
                   "RESIZE_Zoom Error. _resizeHandle:0x%x",
                   static_cast<unsigned>(reinterpret_cast<uintptr_t>(_resizeHandle)));
      return -3;
    }
    return 0;
  }
  // Chroma planes that are not 8-byte aligned go through aligned scratch.
  uint8_t *scratch = _workFrame._buffer + _scratchOffset;
  // Slots 0 and 1 take the input's chroma, slots 2 and 3 the output's, so plane k uses slot k - 1
  // or k + 1.
  uint8_t *slots[4] = {scratch, scratch + Align16(inChroma), scratch + 2 * Align16(inChroma),
                       scratch + 2 * Align16(inChroma) + Align16(outChroma)};
  uint8_t *outPlaces[2] = {out[1], out[2]};
  for (int k = 1; k <= 2; ++k) {
    // In an aligned 100x100 buffer the chroma planes start at 10000 and 12500; only the second is
    // off an 8-byte boundary and gets copied.
    if (!Aligned8(in[k])) {
      memcpy_s(slots[k - 1], inChroma, in[k], inChroma);
      in[k] = slots[k - 1];
    }
    if (!Aligned8(out[k])) {
      out[k] = slots[k + 1];
    }
  }
  if (RESIZE_Zoom(_resizeHandle, in, out, static_cast<uint32_t>(aspect)) != 0) {
    LVX_TRACE_AS(function, kTraceClassInternal, kTraceError, static_cast<int>(_id),
                 "RESIZE_Zoom Error. _resizeHandle:0x%x",
                 static_cast<unsigned>(reinterpret_cast<uintptr_t>(_resizeHandle)));
    return -3;
  }
  // Planes that were scaled into scratch are copied to their real places, which outPlaces has
  // kept.
  for (int k = 1; k <= 2; ++k) {
    if (out[k] != outPlaces[k - 1]) {
      memcpy_s(outPlaces[k - 1], outChroma, out[k], outChroma);
    }
  }
  return 0;
}

int VPMSimpleSpatialResampler::ScalerPath(const VideoFrame &inFrame, VideoFrame &outFrame,
                                          int resizeMode, bool gray, const char *function)
{
  const uint32_t width = inFrame._width, height = inFrame._height;
  const uint32_t tw = _targetWidth, th = _targetHeight;
  outFrame._timeStamp = inFrame._timeStamp;
  outFrame._frameId = inFrame._frameId;
  int result = PrepareHandle(width, height, resizeMode, function);
  if (result != 0) {
    return result;
  }
  // This follows PrepareHandle, so a failed handle leaves the output buffer and its size as they
  // were.
  if (!outFrame.IsByteFrame() || outFrame.VerifyAndAllocate(I420Size(tw, th) + 16) != 0) {
    LVX_TRACE_AS(function, kTraceClassInternal, kTraceError, static_cast<int>(_id),
                 "outFrame.VerifyAndAllocate failed.");
    return -3;
  }
  const int aspect = resizeMode > 3 ? resizeMode - 3 : resizeMode;
  result = ZoomPlanes(inFrame, outFrame, aspect, gray, function);
  if (result != 0) {
    return result;
  }
  outFrame.SetSize(tw, th);
  if (outFrame._bufferSize >= I420Size(tw, th)) {
    outFrame._bufferLength = I420Size(tw, th);
  }
  // PrepareHandle compares the next frame with these values, so they are written only once a frame
  // has been scaled.
  _handleSrcWidth = width;
  _handleSrcHeight = height;
  _outputWidth = tw;
  _outputHeight = th;
  _handleResampleMode = _resamplingMode;
  return 0;
}

}  // namespace lvx_engine
