// The encoding thread of H264Encoder and the NAL collection of the core's
// stream callback.
#include <stdlib.h>
#include <string.h>

#include "clock.h"
#include "critical_section_scoped.h"
#include "h264_encoder.h"
#include "trace.h"

namespace lvx_engine {

namespace {

int64_t WallClockMs()
{
  return Clock::Get().RealTimeMs();
}

constexpr int32_t kFrameTypeP = 0;
constexpr int32_t kFrameTypeDelta = 1;
constexpr int32_t kFrameTypeI = 2;
constexpr int32_t kFrameTypeIdr = 3;
constexpr int kLtrLogEntries = 10;

}  // namespace

// Handles one picture per call: EncodeNextPicture blocks on the semaphore until there is something
// to do, so the thread does not spin between pictures.
int H264Encoder::EncodingThreadRun(void *object)
{
  static_cast<H264Encoder *>(object)->EncodeNextPicture();
  return 1;
}

// Takes the holder pointer out of the item before the pop, so the item is not touched once the
// list has dropped it. The caller owns the holder from here on and must return it through
// GiveBack, or the pool shrinks by one.
RawImage *H264Encoder::TakeFirst(ListWrapper &list, CriticalSectionWrapper *lock)
{
  CriticalSectionScoped scoped(lock);
  ListItem *item = list.First();
  if (item == nullptr) {
    return nullptr;
  }
  RawImage *holder = static_cast<RawImage *>(item->GetItem());
  list.PopFront();
  return holder;
}

// Puts the holder at the front of the free list, where TakeFirst would pick it up again first.
void H264Encoder::GiveBack(RawImage *holder)
{
  CriticalSectionScoped lock(_freeLock);
  _freeImages.PushFront(holder);
}

void H264Encoder::ClearSlices()
{
  for (SliceData &slice : _slicesData0) {
    slice._nalSize = 0;
  }
}

// Takes one queued picture through configure, encode, assemble and label under _ctrlLock, then
// delivers it with the lock released. The first step that returns false ends the chain, yet the
// holder still goes back to the free list.
void H264Encoder::EncodeNextPicture()
{
  // sem_wait also returns non-zero when a signal interrupts it; the loop waits again, so the
  // wake-up is not mistaken for a queued picture.
  while (sem_wait(&_frameSem) != 0) {
  }
  // A wake-up while the encoder is not initialised takes no holder, so there is nothing to give
  // back on this return.
  if (_inited == 0) {
    return;
  }
  RawImage *holder = TakeFirst(_pendingImages, _pendingLock);
  if (holder == nullptr) {
    return;
  }
  tagIXJ264E_OUT_ARGS out;
  bool encoded = false;
  {
    CriticalSectionScoped lock(_ctrlLock);
    encoded = ConfigurePicture(*holder) && RunEncoder(*holder, out) && AssembleFrame();
    if (encoded) {
      LabelFrame(*holder, out);
    }
  }
  if (encoded) {
    DeliverFrame(*holder);
  }
  // Comes last because DeliverFrame still reads the raw picture; once given back, the holder may
  // be filled with another one.
  GiveBack(holder);
}

// Brings the core in line with the picture before it is encoded. A new size either re-applies the
// control block or, when it also changes the thread count, replaces the core instance. The skip
// hint is applied for every picture, whether or not the size changed.
bool H264Encoder::ConfigurePicture(const RawImage &picture)
{
  const int32_t width = static_cast<int32_t>(picture.width);
  const int32_t height = static_cast<int32_t>(picture.height);
  if (width != _ctrlCfg.iImgWidth || height != _ctrlCfg.iImgHeight) {
    const int32_t threads = ThreadCount(width, height, _ctrlCfg.iSliceBytes);
    // The thread count is part of the create parameters and not of the control block, so going
    // from 1 thread to 4, for example, needs a delete and a create.
    if (threads != _initParam.iThreadNum) {
      const uint32_t deleted = IXJ264E_Delete(_encoder);
      if (deleted != IXJ264E_OK) {
        LVX_TRACE(kTraceError, -1, "H264Enc_Delete Failed! Return Code:0x%x", deleted);
        return false;
      }
      // Cleared at once so that the member does not keep a deleted handle while the new instance
      // is being made.
      _encoder = nullptr;
      LVX_TRACE(kTraceError, -1, "marker use %d instead of %d thread for %dx%d", threads,
                _initParam.iThreadNum, width, height);
      _initParam.iThreadNum = threads;
      // The stride equals the width because the planes are packed without padding, as the offsets
      // in RunEncoder assume.
      _ctrlCfg.iImgWidth = _ctrlCfg.iImgStride = width;
      _ctrlCfg.iImgHeight = height;
      _ctrlCfg.isEnhanceRegion = 0;
      const uint32_t created = IXJ264E_Create(&_encoder, &_initParam);
      if (created != IXJ264E_OK) {
        LVX_TRACE(kTraceError, -1, "IXJ264E_Create Failed! Return Code:0x%x", created);
        _encoder = nullptr;
        return false;
      }
      if (ApplyControlOrFail() != 0) {
        return false;
      }
    } else {
      _ctrlCfg.iImgWidth = _ctrlCfg.iImgStride = width;
      _ctrlCfg.iImgHeight = height;
      if (ApplyControl() != IXJ264E_OK) {
        LVX_TRACE(kTraceError, -1, "IXJ264E_Control fail! iImgWidth[%d] > iImgHeight[%d]", width,
                  height);
        return false;
      }
    }
    // The first picture of a new size must not refer to pictures of the old size; RunEncoder turns
    // this request into bForceIdr.
    _keyFrameRequest = 1;
  }
  // Reads and clears the hint in one atomic step: it affects one picture, and a hint set by
  // another thread just afterwards is kept for the next one.
  _ctrlCfg.iSkipMode = _skipHint.exchange(0) != 0 ? 1 : 0;
  if (ApplyControl() != IXJ264E_OK) {
    LVX_TRACE(kTraceError, -1, "IXJ264E_Control fail! iImgWidth[%d] > iImgHeight[%d]", width,
              height);
    return false;
  }
  return true;
}

// Fills the input arguments, runs the core and checks its result. On success the coded bytes lie
// in _slicesData0, where OutputStream collected them, and not in out.
bool H264Encoder::RunEncoder(const RawImage &picture, tagIXJ264E_OUT_ARGS &out)
{
  tagIXJ264E_IN_ARGS in;
  memset(&in, 0, sizeof(in));
  const size_t lumaSize = static_cast<size_t>(picture.width) * picture.height;
  in.pY = picture.buffer;
  // The picture is packed I420. For 1280 x 720 the luma takes 921600 bytes, so U starts at 921600
  // and V at 921600 * 5 / 4 = 1152000.
  in.pU = picture.buffer + lumaSize;
  in.pV = picture.buffer + lumaSize * 5 / 4;
  // The memset left 0 in every entry, which would read as an index; -1 is the value
  // _nextFrameRefIndex also takes when no reference is chosen.
  for (int32_t &index : in.iLTRFIdxArray) {
    index = -1;
  }
  // A requested reference is used only while long-term references are enabled. Otherwise the
  // request is dropped here, so AssembleFrame does not set referenceFlag for a frame that did not
  // use it.
  if (_nextFrameRefPending != 0 && _longTermRefEnabled != 0) {
    LVX_TRACE(kTraceError, -1, "Build ref,0x%x", static_cast<unsigned>(_nextFrameRefIndex));
    in.bCurFrmUseLTR = 1;
    in.iLTRFIdxArray[0] = _nextFrameRefIndex;
    const int32_t *a = in.iLTRFIdxArray;
    static_assert(kLtrLogEntries == 10, "ten entries are logged");
    LVX_TRACE(kTraceError, -1,
              "stInArgs.iLTRFIdxArray[0:8]:%ld,%ld,%ld,%ld,%ld,%ld,%ld,%ld,%ld,%ld", long{a[0]},
              long{a[1]}, long{a[2]}, long{a[3]}, long{a[4]}, long{a[5]}, long{a[6]}, long{a[7]},
              long{a[8]}, long{a[9]});
    int32_t held[IXJ264E_LTR_IDX_NUM];
    for (int32_t &index : held) {
      index = -1;
    }
    IXJ264E_GetLongIndex(_encoder, held);
    LVX_TRACE(kTraceError, -1, "Encode Index[0:8]:%ld,%ld,%ld,%ld,%ld,%ld,%ld,%ld,%ld",
              long{held[0]}, long{held[1]}, long{held[2]}, long{held[3]}, long{held[4]},
              long{held[5]}, long{held[6]}, long{held[7]}, long{held[8]});
  } else {
    _nextFrameRefPending = 0;
  }
  in.bCurFrmMarkLTR = 0;
  // The request is not cleared here but in LabelFrame, after the core has reported a key frame. A
  // picture dropped in between therefore leaves the request standing for the next one.
  if (_keyFrameRequest == 1) {
    LVX_TRACE(kTraceWarning, -1, "Request enc Key Frame! CurTickMs:%ld ",
              static_cast<long>(WallClockMs()));
    in.bForceIdr = 1;
  }
  memset(&out, 0, sizeof(out));
  // A frame that is dropped below must leave none of its NAL units behind.
  ClearSlices();
  const int64_t startMs = WallClockMs();
  const uint32_t result = IXJ264E_Encode(_encoder, &in, &out);
  // Copied before the checks below, so the motion state also follows pictures that are then
  // dropped.
  _motionState[0] = out.dIntraRatio;
  _motionState[1] = out.dMotionLevel;
  const int64_t endMs = WallClockMs();
  // A stream of exactly 1530000 bytes passes, one byte more is dropped. Later frames could refer
  // to the dropped one, which the receiver never gets, so the next picture is forced to be a key
  // frame.
  if (out.iStreamLen > kH264MaxStreamLen) {
    LVX_TRACE(kTraceWarning, -1, "stOutArgs.iStreamLen is :%d > MAX_STREAMLEN:%d!", out.iStreamLen,
              kH264MaxStreamLen);
    _keyFrameRequest = 1;
    return false;
  }
  if (result != IXJ264E_OK) {
    LVX_TRACE(kTraceError, -1, "IXJ264E_Encode Failed! Return Code:0x%x", result);
    return false;
  }
  UpdateEncodeTime(startMs, endMs);
  return true;
}

// Joins the slices in index order into one frame in _encodedImage.buffer. An empty result returns
// false, so it is neither labelled nor delivered.
bool H264Encoder::AssembleFrame()
{
  _encodedImage.length = 0;
  for (int32_t i = 0; i < _initParam.iThreadNum && i < kH264MaxSlices; ++i) {
    SliceData &slice = _slicesData0[i];
    // Checked before each copy. With room for 1000 bytes, 800 already joined and a slice of 300,
    // the sum of 1100 drops the whole frame.
    if (_encodedImage.length + static_cast<uint32_t>(slice._nalSize) > _encodedImage.size) {
      LVX_TRACE(kTraceError, -1, "i [%d] encoder data too large _slicesData0[i]._nalSize [%d]\n", i,
                slice._nalSize);
      // A cut frame would break the stream: none of it goes out, a key frame follows.
      _encodedImage.length = 0;
      ClearSlices();
      _keyFrameRequest = 1;
      return false;
    }
    if (slice._nalSize > 0) {
      memcpy(_encodedImage.buffer + _encodedImage.length, slice._nalBuffer,
             static_cast<size_t>(slice._nalSize));
      _encodedImage.length += static_cast<uint32_t>(slice._nalSize);
    }
    // Only the fill level is reset; the slice buffer stays allocated for the next picture.
    slice._nalSize = 0;
  }
  // A reference request still pending here was used by this picture. It is consumed now, so the
  // next picture predicts normally unless a new request arrives.
  if (_nextFrameRefPending != 0) {
    _nextFrameRefIndex = -1;
    _nextFrameRefPending = 0;
    _encodedImage.referenceFlag = 1;
  } else {
    _encodedImage.referenceFlag = 0;
  }
  return _encodedImage.length != 0;
}

// Turns the core's frame type into the module's type and updates the counters, which are static
// and so add up over all encoder instances.
void H264Encoder::LabelFrame(const RawImage &picture, const tagIXJ264E_OUT_ARGS &out)
{
  _uiEncodeBytesOut += _encodedImage.length;
  switch (out.eFrmType) {
    case kFrameTypeI:
    case kFrameTypeIdr:
      _encodedImage.frameType = kKeyFrame;
      _lastFrameType = kKeyFrame;
      _keyFrameRequest = 0;
      break;
    case kFrameTypeDelta:
      _encodedImage.frameType = kDeltaFrame;
      _lastFrameType = kDeltaFrame;
      break;
    // A P frame counts as a reference frame only if the header of its first NAL unit says that
    // others may refer to it.
    case kFrameTypeP: {
      const VideoFrameType kind =
          IsReferenceFrame(_encodedImage.buffer) != 0 ? kReferenceFrame : kDeltaFrame;
      _encodedImage.frameType = kind;
      _lastFrameType = kind;
      break;
    }
    default:
      LVX_TRACE(kTraceWarning, -1, "IXJ264E_Encode! err stOutArgs.eFrmType:%d", out.eFrmType);
      _encodedImage.frameType = kDeltaFrame;
      break;
  }
  if (out.eFrmType == kFrameTypeI || out.eFrmType == kFrameTypeIdr) {
    ++_uiEncodeKeyFrames;
  } else {
    ++_uiEncodeDeltaFrames;
  }
  // The height goes first: the coding module's size class reads it there.
  _encodedImage.encodedWidth = static_cast<uint32_t>(_ctrlCfg.iImgHeight);
  _encodedImage.encodedHeight = static_cast<uint32_t>(_ctrlCfg.iImgWidth);
  _encodedImage.timeStamp = static_cast<uint32_t>(picture.timeStamp);
  _encodedImage.rotation = picture.rotation;
  // Overrides the type after the counters and _lastFrameType are set, so those two keep the type
  // derived from the core's answer.
  if (_codecMode == 1 && _ctrlCfg.iBitRate == 10 && _ctrlCfg.fFrameRate == 1.0f) {
    _encodedImage.frameType = kLowRateFrame;
  }
}

void H264Encoder::DeliverFrame(const RawImage &picture)
{
  // Loaded once, so that the raw picture and the coded frame go to the same callback even if
  // another one is registered meanwhile.
  EncodedImageCallback *callback = _encodedCompleteCallback;
  callback->TranmistRawImage(picture);
  const int32_t result = callback->Encoded(_encodedImage, nullptr, nullptr);
  if (result < 0) {
    LVX_TRACE(kTraceError, -1, "_encodedCompleteCallback->Encoded(_encodedImage, NULL, NULL) is %d",
              result);
  }
  _encodedImage.length = 0;
}

// Finds the header byte behind a 3- or 4-byte start code and tests bits 5 and 6. A header of 0x41
// gives 0x40 and returns 1, while 0x01 gives 0. The caller must supply a start code and the byte
// after it.
int32_t H264Encoder::IsReferenceFrame(const uint8_t *nal)
{
  const bool longCode = nal[0] == 0 && nal[1] == 0 && nal[2] == 0 && nal[3] == 1;
  const uint8_t header = longCode ? nal[4] : nal[3];
  const int32_t isRef = (header & 0x60) != 0 ? 1 : 0;
  LVX_TRACE(kTraceDebug, -1, "ref naluhead %u isRef %d", header, isRef);
  return isRef;
}

// Keeps the current delay as the mean of a window. During the first window it is refreshed with
// every frame; after that only when more than 1000 ms have passed. Ten frames that took 200 ms
// together give a current delay of 20 ms.
void H264Encoder::UpdateEncodeTime(int64_t startMs, int64_t endMs)
{
  const uint32_t d = static_cast<uint32_t>(endMs - startMs);
  if (d > g_encOverTimeThresholdMs) {
    ++_encOverTimeCount;
  }
  ++_totalEncodedFrames;
  _totalEncodeTimeMs += d;
  _encTimeWindowSum += d;
  ++_encTimeWindowCount;
  auto updateMinMax = [this] {
    if (_curEncodeDelay < _minEncodeDelay) {
      _minEncodeDelay = _curEncodeDelay;
    }
    if (_curEncodeDelay > _maxEncodeDelay) {
      _maxEncodeDelay = _curEncodeDelay;
    }
  };
  auto recompute = [this] {
    if (_encTimeWindowCount != 0) {
      _curEncodeDelay = _encTimeWindowSum / _encTimeWindowCount;
    }
    _meanEncodeDelay = static_cast<uint32_t>(_totalEncodeTimeMs / _totalEncodedFrames);
  };
  if (_encTimeFirstWindowDone == 0) {
    recompute();
    if (_encTimeStarted != 0) {
      updateMinMax();
    } else {
      // The first frame seeds both limits; a minimum left at 0 could never be replaced by a real
      // delay.
      _minEncodeDelay = _maxEncodeDelay = _curEncodeDelay;
      _encTimeWindowStartMs = startMs;
      _encTimeStarted = 1;
    }
  }
  if (endMs - _encTimeWindowStartMs > 1000) {
    _encTimeWindowStartMs = endMs;
    // Must run before the sum and the count are cleared, since it divides one by the other.
    recompute();
    _encTimeWindowSum = 0;
    _encTimeWindowCount = 0;
    _encTimeFirstWindowDone = 1;
    updateMinMax();
  }
}

void H264Encoder::OutputStream(uint64_t userData, int32_t sliceIndex, tagIXJ264E_NAL *nal)
{
  H264Encoder *self = reinterpret_cast<H264Encoder *>(userData);
  if (self == nullptr || nal == nullptr || nal->iSize <= 0 || nal->pucData == nullptr ||
      sliceIndex < 0 || sliceIndex >= kH264MaxSlices) {
    return;
  }
  // One lock covers all slices, so calls for different slice contexts may come from different
  // threads.
  CriticalSectionScoped lock(self->_encoderLock);
  self->AppendNal(sliceIndex, *nal);
}

void H264Encoder::AppendNal(int32_t sliceIndex, const tagIXJ264E_NAL &nal)
{
  SliceData &slice = _slicesData0[sliceIndex];
  if (slice._nalBuffer == nullptr) {
    slice._nalBuffer = static_cast<uint8_t *>(malloc(static_cast<size_t>(nal.iSize)));
    if (slice._nalBuffer == nullptr) {
      return;
    }
    slice._bufferSize = nal.iSize;
  } else if (slice._bufferSize < slice._nalSize + nal.iSize) {
    // Grows by the size of the new unit on top of the old capacity. With 1000 bytes of room, 900
    // used and a unit of 300, the new buffer has 1300 bytes and holds 1200.
    const int32_t capacity = slice._bufferSize + nal.iSize;
    uint8_t *grown = static_cast<uint8_t *>(malloc(static_cast<size_t>(capacity)));
    if (grown == nullptr) {
      return;
    }
    memcpy(grown, slice._nalBuffer, static_cast<size_t>(slice._nalSize));
    free(slice._nalBuffer);
    slice._nalBuffer = grown;
    slice._bufferSize = capacity;
  }
  memcpy(slice._nalBuffer + slice._nalSize, nal.pucData, static_cast<size_t>(nal.iSize));
  slice._nalSize += nal.iSize;
}

}  // namespace lvx_engine
