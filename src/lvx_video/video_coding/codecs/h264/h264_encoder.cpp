/*
 * Drives a software H.264 encoder library from a thread of its own. InitEncode checks the codec,
 * keeps or re-creates the library encoder, sends it the control settings and starts the thread.
 * Encode then copies each picture into one of two holders, queues it and posts a semaphore, so it
 * returns before the picture is encoded. The setters change the shared control block under
 * _ctrlLock and send it to the library whole, and many of them return -7 until InitEncode has
 * succeeded. Release stops the thread, frees the encoder and gathers the holders, after which
 * InitEncode can be called again.
 */
#include "h264_encoder.h"

#include <stdlib.h>
#include <string.h>
#include <strings.h>

#include "checked_string.h"
#include "critical_section_scoped.h"
#include "trace.h"
#include "h264_memory.h"
#include "sys_info_get_wrapper.h"

namespace lvx_engine {

// These totals are shared by all encoder objects, while each object has its own _ctrlLock. They
// are atomic because that lock cannot guard them between objects.
std::atomic<uint64_t> H264Encoder::_uiEncodeKeyFrames{0};
std::atomic<uint64_t> H264Encoder::_uiEncodeDeltaFrames{0};
std::atomic<uint64_t> H264Encoder::_uiEncodeBytesOut{0};
std::atomic<uint32_t> g_encOverTimeThresholdMs{0};

namespace {

// The 16 spare bytes let the constructor move the start up to a 16-byte boundary and still leave
// kH264HolderSize usable bytes.
constexpr uint32_t kHolderBlockSize = kH264HolderSize + 16;
constexpr uint32_t kKeyPeriodMax = 300;
constexpr uint32_t kQualityMax = 4;
// Asks ChangeRestorable for the saved value. It lies above both upper limits, 300 and 4, so it
// cannot be mistaken for a real setting.
constexpr uint32_t kRestoreValue = 0xFFFF;
constexpr uint32_t kRateOnlyFrameRate = 0xFFFFFFFF;
constexpr char kVersionText[] = "XJ/H264 version 1.0.0\n";

bool FrameRateValid(uint32_t frameRate)
{
  return frameRate >= 1 && frameRate <= 60;
}

// The three-layer ratio mode for a picture area and bits per frame; 0 keeps the mode.
int32_t ThreeLayerRatioMode(int32_t area, double bitsPerFrame)
{
  struct Row {
    int32_t area;
    double mode1Above;  // a negative bound: never mode 1
    double mode2Above;
  };
  static const Row kRows[] = {
      {129600, -1, 23}, {230400, -1, 29}, {360000, -1, 35},
      {518400, -1, 41}, {705600, 52, 49}, {921600, 75, 65},
  };
  // The area must match exactly, so sizes not in the table return 0. For 1280x720 (921600), 1200
  // kbit/s at 15 frames is 80 per frame and gives mode 1, 1050 gives 70 and mode 2, and 900 gives
  // 60 and mode 3. A value equal to a bound falls to the next mode.
  for (const Row &row : kRows) {
    if (row.area != area) {
      continue;
    }
    if (row.mode1Above >= 0 && bitsPerFrame > row.mode1Above) {
      return 1;
    }
    return bitsPerFrame > row.mode2Above ? 2 : 3;
  }
  return 0;
}

}  // namespace

// The thread object is made here but does not run until ConfigureAndStart starts it. The holders
// are allocated once and reused across Release and InitEncode.
H264Encoder::H264Encoder()
    : _encodingProcessThread(ThreadWrapper::CreateThread(EncodingThreadRun, this, kHighPriority,
                                                         "H264EncodingThread")),
      _freeLock(CriticalSectionWrapper::CreateCriticalSection(LockReentry::kNone)),
      _pendingLock(CriticalSectionWrapper::CreateCriticalSection(LockReentry::kNone)),
      // Re-entered: EncodeNextPicture holds it through ConfigurePicture, whose ApplyControl
      // takes it.
      _ctrlLock(CriticalSectionWrapper::CreateCriticalSection(LockReentry::kRecursive)),
      _encoderLock(CriticalSectionWrapper::CreateCriticalSection(LockReentry::kNone))
{
  memset(&_initParam, 0, sizeof(_initParam));
  memset(&_ctrlCfg, 0, sizeof(_ctrlCfg));
  _encodedImage.frameType = kDeltaFrame;
  sem_init(&_frameSem, 0, 0);
  for (int i = 0; i < 2; ++i) {
    uint8_t *block = new uint8_t[kHolderBlockSize];
    RawImage *holder = new RawImage();
    // Moves the start up to the next multiple of 16: an address with remainder 8 moves by 8, and
    // one with remainder 0 stays because of the outer modulo.
    holder->buffer = block + (16 - reinterpret_cast<uintptr_t>(block) % 16) % 16;
    holder->size = kH264HolderSize;
    holder->rawType = kRawTypeCameraStream;
    holder->rawParam1 = 1;
    holder->rawParam2 = 5;
    // The map owns the holders and is keyed by the address new[] returned. The destructor needs
    // that address for delete[], since holder->buffer may point past it.
    _imageBlocks.Insert(reinterpret_cast<int64_t>(block), holder);
    _freeImages.PushBack(holder);
  }
}

H264Encoder::~H264Encoder()
{
  // Release must come first: it stops the thread, which uses the locks, lists and holders
  // destroyed below.
  Release();
  for (SliceData &slice : _slicesData0) {
    free(slice._nalBuffer);
  }
  delete _encoderLock;
  delete _encodingProcessThread;
  delete _freeLock;
  delete _pendingLock;
  delete _ctrlLock;
  // The lists hold plain pointers to holders that the map owns, so emptying them frees nothing.
  // The loop over _imageBlocks deletes each holder once.
  while (!_freeImages.Empty()) {
    _freeImages.PopFront();
  }
  while (!_pendingImages.Empty()) {
    _pendingImages.PopFront();
  }
  while (MapItem *item = _imageBlocks.First()) {
    delete[] reinterpret_cast<uint8_t *>(item->GetId());
    delete static_cast<RawImage *>(item->GetItem());
    _imageBlocks.Erase(item);
  }
  sem_destroy(&_frameSem);
}

// Compares the wanted codec with the settings in force, where a missing encoder counts as a
// change. Bit rates and frame rate are left out, because ConfigureAndStart can send those to a
// running encoder. A field that a setter has altered since, such as quality cleared by fast mode,
// counts as a difference too.
bool H264Encoder::SettingsUnchanged(const VideoCodec &codec, const int32_t refs[3]) const
{
  const VideoCodecH264 &h = codec.codecSpecific.H264;
  return _encoder != nullptr && h.maxWidth == _initParam.iMaxWidth &&
         h.maxHeight == _initParam.iMaxHeight &&
         refs[0] == static_cast<int32_t>(h.numShortTermRefs) &&
         refs[1] == static_cast<int32_t>(h.numLongTermRefs) &&
         refs[2] == static_cast<int32_t>(h.longTermRefInterval) &&
         codec.width == _ctrlCfg.iImgWidth && codec.height == _ctrlCfg.iImgHeight &&
         h.qualityLevel == _ctrlCfg.quality &&
         static_cast<int32_t>(h.keyFrameInterval) == _ctrlCfg.iKeyInterval &&
         h.sliceSizeLimit == _ctrlCfg.iSliceBytes &&
         static_cast<int32_t>(h.profile) == _ctrlCfg.eProfile &&
         static_cast<int32_t>(h.rateControlType) == _ctrlCfg.eRcType && h.cabac == _ctrlCfg.cabac &&
         h.transform8x8 == _ctrlCfg.dct8x8 && static_cast<int32_t>(h.fmo) == _ctrlCfg.fmo &&
         h.peakRatio == _ctrlCfg.fPeakRatio && h.skipThreshold == _ctrlCfg.fSkipThresh &&
         static_cast<int32_t>(h.intraRefresh) == _ctrlCfg.iMIR && codec.codecMode == _codecMode;
}

void H264Encoder::FillControl(const VideoCodec &codec, uint16_t width, uint16_t height)
{
  const VideoCodecH264 &h = codec.codecSpecific.H264;
  // The stride equals the width, so picture rows must follow one another without padding. Encode's
  // size check of width * height * 3 / 2 counts on the same layout.
  _ctrlCfg.iImgWidth = _ctrlCfg.iImgStride = width;
  _ctrlCfg.iImgHeight = height;
  // With a start rate of 800 and a maximum of 500, rate control type 1 keeps the rates already in
  // force, while the other types use 800 for both.
  if (codec.startBitrate <= codec.maxBitrate) {
    _ctrlCfg.iBitRate = static_cast<int32_t>(codec.startBitrate);
    _ctrlCfg.iMaxBitRate = static_cast<int32_t>(codec.maxBitrate);
  } else if (h.rateControlType == 1) {
    LVX_TRACE(kTraceError, -1,
              "set VBR bitrate failed !inst->maxBitrate:%d,inst->startBitrate:%d,use old bitrate",
              codec.maxBitrate, codec.startBitrate);
  } else {
    _ctrlCfg.iBitRate = _ctrlCfg.iMaxBitRate = static_cast<int32_t>(codec.startBitrate);
  }
  _ctrlCfg.fFrameRate = static_cast<float>(codec.maxFramerate);
  _ctrlCfg.quality = h.qualityLevel;
  _ctrlCfg.iKeyInterval = static_cast<int32_t>(h.keyFrameInterval);
  _ctrlCfg.iSliceBytes = h.sliceSizeLimit;
  _ctrlCfg.eProfile = static_cast<int32_t>(h.profile);
  _ctrlCfg.eRcType = static_cast<int32_t>(h.rateControlType);
  _ctrlCfg.cabac = h.cabac;
  _ctrlCfg.dct8x8 = h.transform8x8;
  _ctrlCfg.fmo = static_cast<int32_t>(h.fmo);
  _ctrlCfg.fPeakRatio = h.peakRatio;
  _ctrlCfg.fSkipThresh = h.skipThreshold;
  _ctrlCfg.iMIR = static_cast<int32_t>(h.intraRefresh);
  _ctrlCfg.svc_extension_flag = h.scalableExtension;
  _ctrlCfg.iDesktopShare = h.desktopShare;
  _ctrlCfg.iSkipMode = static_cast<int32_t>(h.skipMode);
  _ctrlCfg.iMinQP = _ctrlCfg.iMaxQP = 0;
  _ctrlCfg.isFastEncode = 0;
  _ctrlCfg.isAdaptQPmax = 0;
  _ctrlCfg.iFMEThresh = 20;
  _ctrlCfg.isEnhanceRegion = 0;
  _codecMode = codec.codecMode;
  // Hierarchical flag, temporal layers, small P frames, ratio mode per layer mode.
  static const int32_t kLayers[4][4] = {{0, 0, 0, 0}, {1, 2, 1, 0}, {1, 2, 2, 0}, {1, 3, 1, 3}};
  // A mode above 3 falls back to row 0, which also keeps the index inside the table. Mode 3 means
  // three temporal layers starting at ratio mode 3, which SetRates may later change.
  const int32_t *layers = kLayers[h.temporalLayerMode <= 3 ? h.temporalLayerMode : 0];
  _ctrlCfg.iHierarchical_flag = layers[0];
  _ctrlCfg.temporallayer_num = layers[1];
  _ctrlCfg.iSmallPFrame_num = layers[2];
  _ctrlCfg.i3PpDiffRatioMode = layers[3];
}

// The argument checks return -4 before anything is changed, so a refused call leaves a running
// encoder as it was.
int32_t H264Encoder::InitEncode(const VideoCodec *codec, int32_t numberOfCores, uint32_t,
                                int32_t longTermRefEnable)
{
  if (codec == nullptr) {
    LVX_TRACE(kTraceError, -1, "inst == NULL");
    return -4;
  }
  if (!FrameRateValid(codec->maxFramerate)) {
    LVX_TRACE(kTraceError, -1, "inst->maxFramerate:%d", codec->maxFramerate);
    return -4;
  }
  if (codec->width == 0 || codec->height == 0) {
    LVX_TRACE(kTraceError, -1, "inst->width:%d,inst->height:%d", codec->width, codec->height);
    return -4;
  }
  if (numberOfCores <= 0) {
    LVX_TRACE(kTraceError, -1, "numberOfCores:%d", numberOfCores);
    return -4;
  }
  const VideoCodecH264 &h = codec->codecSpecific.H264;
  const int32_t threads = ThreadCount(codec->width, codec->height, h.sliceSizeLimit);
  bool recreate = false;
  {
    // Release stops the encoding thread, which takes _ctrlLock: not under it.
    CriticalSectionScoped lock(_ctrlLock);
    recreate = PrepareReferences(*codec, longTermRefEnable, threads);
  }
  if (recreate) {
    const int32_t released = Release();
    if (released < 0) {
      LVX_TRACE(kTraceError, -1, "h264 enc release failed!");
      return released;
    }
  }
  // Held through ConfigureAndStart, whose ApplyControl takes the same lock again; this relies on
  // the lock being recursive.
  CriticalSectionScoped lock(_ctrlLock);
  if (recreate) {
    LVX_TRACE(kTraceInfo, -1, "marker use %d instead of %d thread for %dx%d", threads,
              _initParam.iThreadNum, codec->width, codec->height);
    // Stored only now so that the trace above can still show the old count. It must be set before
    // ConfigureAndStart passes _initParam to the library.
    _initParam.iThreadNum = threads;
  }
  return ConfigureAndStart(codec, recreate);
}

// Stores the reference counts for the next creation and tells whether a new encoder is needed. The
// caller holds _ctrlLock. Without long-term references the counts are one short-term frame and no
// long-term ones, whatever the codec asks for.
bool H264Encoder::PrepareReferences(const VideoCodec &codec, int32_t longTermRefEnable,
                                    int32_t threads)
{
  const VideoCodecH264 &h = codec.codecSpecific.H264;
  _longTermRefEnabled = longTermRefEnable;
  int32_t refs[3] = {1, 0, 0};
  if (longTermRefEnable != 0) {
    refs[0] = static_cast<int32_t>(h.numShortTermRefs);
    refs[1] = static_cast<int32_t>(h.numLongTermRefs);
    refs[2] = static_cast<int32_t>(h.longTermRefInterval);
  }
  // Mode 3 turns on three temporal layers and gets at least two short-term references: {1, 0, 0}
  // becomes {2, 0, 0}.
  if (h.temporalLayerMode == 3 && refs[0] < 2) {
    refs[0] = 2;
  }
  _initParam.iShortTermRefFrmCnt = refs[0];
  _initParam.iLongTermRefFrmCnt = refs[1];
  _initParam.iLongTermRefFrmInterval = refs[2];

  // The thread count is part of the creation parameters, which the control call does not carry, so
  // a new count needs a new encoder.
  return !SettingsUnchanged(codec, refs) || threads != _initParam.iThreadNum;
}

// Expects _ctrlLock to be held and, when recreate is set, Release to have run already. A kept
// encoder skips the creation and the thread start and only gets the new control settings.
int32_t H264Encoder::ConfigureAndStart(const VideoCodec *codec, bool recreate)
{
  const VideoCodecH264 &h = codec->codecSpecific.H264;
  uint16_t width = codec->width;
  uint16_t height = codec->height;
  // A picture larger than the codec's maximum is configured at the maximum and not refused: a
  // width of 5000 with a limit of 4096 is set up as 4096.
  if (width > h.maxWidth) {
    LVX_TRACE(kTraceError, -1, "change inst->width:%d to iMaxValue:%d", width, h.maxWidth);
    width = h.maxWidth;
  }
  if (height > h.maxHeight) {
    LVX_TRACE(kTraceError, -1, "change inst->height:%d to iMaxValue:%d", height, h.maxHeight);
    height = h.maxHeight;
  }

  // Hands the object's address to the library, as a plain function such as OutputStream has no
  // object of its own.
  _initParam.ullUserData = reinterpret_cast<uint64_t>(this);
  _initParam.iMaxWidth = h.maxWidth;
  _initParam.iMaxHeight = h.maxHeight;
  _initParam.iRefNum = static_cast<int32_t>(h.numRefFrames);
  _initParam.MallocFxn = XJ264_Malloc;
  _initParam.FreeFxn = XJ264_Free;
  _initParam.LogFxn = XJ264_Log;
  _initParam.StreamFxn = OutputStream;
  FillControl(*codec, width, height);

  if (_initParam.iRefNum == 0) {
    _initParam.iRefNum = 1;
  }
  LVX_TRACE(kTraceWarning, -1,
            "_ctrlCfg: fFrameRate:%f, maxFramerate:%d, iImgWidth:%d, iImgHeight:%d, "
            "iMaxWidth:%d, iMaxHeight:%d, iMaxBitRate:%d, iBitRate:%d, isFastEncode:%d, "
            "eRcType:%d",
            static_cast<double>(_ctrlCfg.fFrameRate), codec->maxFramerate, _ctrlCfg.iImgWidth,
            _ctrlCfg.iImgHeight, _initParam.iMaxWidth, _initParam.iMaxHeight, _ctrlCfg.iMaxBitRate,
            _ctrlCfg.iBitRate, _ctrlCfg.isFastEncode, _ctrlCfg.eRcType);
  if (_initParam.iMaxWidth == 0) {
    _initParam.iMaxWidth = _ctrlCfg.iImgWidth;
  }
  if (_initParam.iMaxHeight == 0) {
    _initParam.iMaxHeight = _ctrlCfg.iImgHeight;
  }

  if (recreate) {
    delete[] _encodedImage.buffer;
    _encodedImage.buffer = nullptr;
    _encodedImage.size = 0;
    // Two bytes per pixel of the largest picture: 1280x720 gives 1843200 bytes, against 1382400
    // for the raw I420 picture.
    const uint32_t size = 2u * static_cast<uint32_t>(_initParam.iMaxWidth) *
                          static_cast<uint32_t>(_initParam.iMaxHeight);
    if (size == 0) {
      LVX_TRACE(kTraceError, -1, "_encodedImage size:%d fail !", size);
      return -3;
    }
    _encodedImage.buffer = new uint8_t[size];
    _encodedImage.size = size;
    const uint32_t created = IXJ264E_Create(&_encoder, &_initParam);
    if (created != IXJ264E_OK) {
      LVX_TRACE(kTraceError, -1, "IXJ264E_Create Failed! Return Code:0x%x", created);
      // Null makes Release skip the delete, and makes the next InitEncode see a missing encoder
      // and create one.
      _encoder = nullptr;
      return -1;
    }
  }

  tagIXJ264E_VERSION version;
  memset(&version, 0, sizeof(version));
  const uint32_t versioned = IXJ264E_GetVersion(&version);
  if (versioned != IXJ264E_OK) {
    LVX_TRACE(kTraceError, -1, "IXJ264E_GetVersion Failed! Return Code:0x%x", versioned);
    return -1;
  }
  LVX_TRACE(kTraceWarning, -1, "CodecVersion:%s, ReleaseTime:%s, uiCompileVersion:%d",
            version.CodecVersion, version.ReleaseTime, version.uiCompileVersion);

  // Runs for a kept encoder as well, which is how new bit rates and a new frame rate reach it
  // without a restart.
  if (ApplyControlOrFail() != 0) {
    return -1;
  }
  _inited = 1;
  // A kept encoder still has its thread running; only the path through Release has stopped it.
  if (recreate) {
    unsigned int id = 0;
    if (!_encodingProcessThread->Start(id)) {
      LVX_TRACE(kTraceError, -1, "Create Thread _encodingProcessThread Failed");
      return -1;
    }
  }
  return 0;
}

// Sends the whole control block, so any field changed earlier goes along with the one just set.
// This is why setters put a refused value back.
uint32_t H264Encoder::ApplyControl()
{
  CriticalSectionScoped lock(_ctrlLock);
  return IXJ264E_Control(_encoder, IXJ264E_CMD_SET, &_ctrlCfg);
}

int32_t H264Encoder::ApplyControlOrFail()
{
  const uint32_t controlled = ApplyControl();
  if (controlled != IXJ264E_OK) {
    LVX_TRACE(kTraceError, -1, "IXJ264E_Control Failed! Return Code:0x%x", controlled);
    return -1;
  }
  return 0;
}

// A return of 0 means the picture was queued or dropped, not that it was encoded.
int32_t H264Encoder::Encode(const RawImage &image, const CodecSpecificInfo *,
                            VideoFrameType &frameType, int32_t skipHint)
{
  if (_inited == 0) {
    return -7;
  }
  if (image.buffer == nullptr) {
    return -4;
  }
  // Read once into a local, so the null check and the call below use the same pointer even if
  // another callback is registered meanwhile.
  EncodedImageCallback *callback = _encodedCompleteCallback;
  if (callback == nullptr) {
    return -7;
  }
  // The encoding thread reads a whole I420 picture from the holder: one that
  // does not fit the holder, or is longer than its own data, is refused.
  const uint64_t pictureBytes = static_cast<uint64_t>(image.width) * image.height * 3 / 2;
  if (pictureBytes > kH264HolderSize || image.length > kH264HolderSize ||
      pictureBytes > image.length) {
    LVX_TRACE(kTraceError, -1, "picture %ux%u of %u bytes does not fit the %u-byte holder",
              image.width, image.height, image.length, kH264HolderSize);
    return -4;
  }
  // Key frame requests are recorded before a holder is taken, so a picture dropped for lack of one
  // has still made its request.
  if (callback->IsRecordNeedIDR() != 0) {
    _keyFrameRequest = 1;
  }
  if (frameType == kKeyFrame) {
    LVX_ANDROID_LOG_AT(kAndroidLogAlways, ANDROID_LOG_ERROR, "Need Fir");
    _keyFrameRequest = 1;
  }
  // Writes back to the caller's frameType. It stands after the test above, so it does not raise a
  // request in this call.
  if (_lastFrameType == kKeyFrame) {
    frameType = kKeyFrame;
  }

  // Once taken, the holder is in neither list and belongs to this call, so it can be filled
  // without a lock until it is queued.
  RawImage *holder = TakeFirst(_freeImages, _freeLock);
  if (holder == nullptr) {
    return 0;  // both holders queued: the picture is dropped
  }
  holder->width = image.width;
  holder->height = image.height;
  holder->timeStamp = image.timeStamp;
  holder->renderTimeMs = image.renderTimeMs;
  holder->rotation = image.rotation;
  holder->camera = image.camera;
  holder->flip = image.flip;
  holder->nativeHandle = image.nativeHandle;
  holder->rawParam1 = image.rawParam1;
  holder->reserved = image.reserved;
  holder->length = image.length;
  // The check above has bounded image.length by kH264HolderSize, which is also holder->size, so
  // the copy fits.
  memcpy_s(holder->buffer, holder->size, image.buffer, image.length);

  CriticalSectionScoped lock(_pendingLock);
  _pendingImages.PushBack(holder);
  _skipHint = skipHint;
  // Posted after the push, so the picture is already queued when the thread wakes; one post goes
  // with each queued picture.
  sem_post(&_frameSem);
  return 0;
}

void H264Encoder::GetiMotionState(double *intraShare, double *motion)
{
  CriticalSectionScoped lock(_ctrlLock);
  *intraShare = _motionState[0];
  *motion = _motionState[1];
}

// Encode refuses pictures with -7 while no callback is set, so registering null stops the intake.
int32_t H264Encoder::RegisterEncodeCompleteCallback(EncodedImageCallback *callback)
{
  _encodedCompleteCallback = callback;
  return 0;
}

// Frame and byte counts are totals over all encoder objects, while the bit rates and delays belong
// to this one.
int32_t H264Encoder::GetChrEncoderStatistics(LVX_V_ENC_CHR_ENCODE_STATISTICS *stats)
{
  CriticalSectionScoped lock(_ctrlLock);
  stats->uiEncMaxBitRateSet = static_cast<uint32_t>(_ctrlCfg.iMaxBitRate);
  stats->uiEncCurrentBitRateSet = static_cast<uint32_t>(_ctrlCfg.iBitRate);
  stats->uiEncFrameCounts = _uiEncodeKeyFrames + _uiEncodeDeltaFrames;
  stats->uiEncBytesOut = _uiEncodeBytesOut;
  stats->uiCurrentEncodeDelay = _curEncodeDelay;
  stats->uiMaxEncodeDelay = _maxEncodeDelay;
  stats->uiMinEncodeDelay = _minEncodeDelay;
  stats->uiMeanEncodeDelay = _meanEncodeDelay;
  stats->uiSndFirFrameCount = static_cast<uint32_t>(_uiEncodeKeyFrames);
  stats->uiEncDelayOverTimeCnt = _encOverTimeCount;
  return 0;
}

// Clearing _inited first makes Encode and the checked setters refuse new work before the thread is
// stopped. It may be called with no encoder created, as the destructor does for an unused object.
int32_t H264Encoder::Release()
{
  _inited = 0;
  LVX_TRACE(kTraceError, -1, "Set encodingProcessThread not alive");
  _encodingProcessThread->SetNotAlive();
  // Wakes a thread that is waiting for a picture, so that it can notice it is no longer alive;
  // Stop would otherwise wait on a sleeping thread.
  sem_post(&_frameSem);
  if (!_encodingProcessThread->Stop()) {
    LVX_ANDROID_LOG_AT(kAndroidLogAlways, ANDROID_LOG_ERROR,
                       "Stop thread _encodingProcessThread failed");
  }
  {
    CriticalSectionScoped lock(_pendingLock);
    while (!_pendingImages.Empty()) {
      _pendingImages.PopFront();
    }
  }
  {
    CriticalSectionScoped lock(_freeLock);
    while (!_freeImages.Empty()) {
      _freeImages.PopFront();
    }
    // Rebuilds the free list from the owning map, so a holder that was queued or in the thread's
    // hands comes back too. Emptying the list first keeps a holder from being listed twice.
    for (MapItem *item = _imageBlocks.First(); item != nullptr; item = _imageBlocks.Next(item)) {
      _freeImages.PushBack(item->GetItem());
    }
  }
  CriticalSectionScoped lock(_ctrlLock);
  delete[] _encodedImage.buffer;
  _encodedImage.buffer = nullptr;
  _encodedImage.size = 0;
  if (_encoder != nullptr) {
    const uint32_t deleted = IXJ264E_Delete(_encoder);
    // On failure _encoder stays set and -3 is returned, which also makes InitEncode give up before
    // it creates another.
    if (deleted != IXJ264E_OK) {
      LVX_TRACE(kTraceError, -1, "H264Enc_Delete Failed! Return Code:0x%x", deleted);
      return -3;
    }
    _encoder = nullptr;
  }
  // Forgets the saved values, so a later restore cannot bring a setting of this encoder into the
  // next one.
  _keyPeriodChanged = _savedKeyPeriod = 0;
  _qualityChanged = _savedQuality = 0;
  return 0;
}

// Expects _ctrlLock to be held. The new encoder has been given only _initParam, so the caller must
// follow with ApplyControlOrFail to send the control settings. Both failure texts serve as trace
// formats and must take exactly one unsigned value.
int32_t H264Encoder::RecreateEncoder(const char *deleteFailure, int32_t deleteResult,
                                     const char *createFailure)
{
  const uint32_t deleted = IXJ264E_Delete(_encoder);
  if (deleted != IXJ264E_OK) {
    LVX_TRACE(kTraceError, -1, deleteFailure, deleted);
    return deleteResult;
  }
  _encoder = nullptr;
  const uint32_t created = IXJ264E_Create(&_encoder, &_initParam);
  if (created != IXJ264E_OK) {
    LVX_TRACE(kTraceError, -1, createFailure, created);
    _encoder = nullptr;
    return -1;
  }
  return 0;
}

// Replaces only the library encoder: the settings, the thread and any queued pictures stay, and
// the same control block is sent again.
int32_t H264Encoder::Reset()
{
  if (_inited == 0) {
    return -7;
  }
  CriticalSectionScoped lock(_ctrlLock);
  const int32_t recreated = RecreateEncoder("H264Enc_Delete Failed! Return Code:0x%x", -3,
                                            "H264Enc_Create Failed! Return Code:0x%x");
  if (recreated != 0) {
    return recreated;
  }
  return ApplyControlOrFail();
}

int32_t H264Encoder::SetPacketLoss(uint32_t)
{
  return 0;
}

// Reports success without changing anything; the cabac setting is filled from the codec in
// FillControl and cleared by the fast modes.
int32_t H264Encoder::SetCabac(int32_t)
{
  return 0;
}

int32_t H264Encoder::EnableH264ComplexityControlQP(int32_t)
{
  return 0;
}

// Holds a single request, so a second call replaces the index of the first.
int32_t H264Encoder::SetNextFrameRef(int16_t reference)
{
  LVX_TRACE(kTraceInfo, -1, "next frame will be ref");
  _nextFrameRefIndex = reference;
  _nextFrameRefPending = 1;
  return 0;
}

int32_t H264Encoder::SetRates(uint32_t newBitRateKbit, uint32_t frameRate)
{
  if (_inited == 0) {
    return -7;
  }
  // Tested ahead of the range check, which would refuse this value because it is far above 60.
  const bool rateOnly = frameRate == kRateOnlyFrameRate;
  if (!rateOnly && !FrameRateValid(frameRate)) {
    return -4;
  }
  CriticalSectionScoped lock(_ctrlLock);
  const int32_t lastBitRate = _ctrlCfg.iBitRate;
  const int32_t lastMaxBitRate = _ctrlCfg.iMaxBitRate;
  const float lastFrameRate = _ctrlCfg.fFrameRate;
  if (rateOnly) {
    LVX_TRACE(kTraceInfo, -1,
              "0xFFFFFFFF == newFrameRate => _ctrlCfg.iBitRate change kbps(%d) to kbps(%d)",
              _ctrlCfg.iBitRate, newBitRateKbit);
  }
  // With a maximum of 1000, a request for 1500 is set to 1000. A maximum of 0 or less means no
  // limit, and testing it first keeps a negative one from turning into a huge unsigned number.
  if (_ctrlCfg.iMaxBitRate >= 1 && newBitRateKbit > static_cast<uint32_t>(_ctrlCfg.iMaxBitRate)) {
    LVX_TRACE(kTraceInfo, -1,
              "newBitRateKbit(%d)>_ctrlCfg.iMaxBitRate(%d),Limit _ctrlCfg.iBitRate to "
              "_ctrlCfg.iMaxBitRate",
              newBitRateKbit, _ctrlCfg.iMaxBitRate);
    _ctrlCfg.iBitRate = _ctrlCfg.iMaxBitRate;
  } else {
    _ctrlCfg.iBitRate = static_cast<int32_t>(newBitRateKbit);
    LVX_TRACE(kTraceInfo, -1,
              " newBitRateKbit:%d, Updating _ctrlCfg.iMaxBitRate = %d and  _ctrlCfg.iBitRate = %d",
              newBitRateKbit, _ctrlCfg.iMaxBitRate, _ctrlCfg.iBitRate);
  }
  if (!rateOnly && static_cast<float>(frameRate) != _ctrlCfg.fFrameRate) {
    _ctrlCfg.fFrameRate = static_cast<float>(frameRate);
  }
  if (_codecMode == 2 && _ctrlCfg.temporallayer_num == 3) {
    // A bit-rate-only change keeps the frame rate in force.
    const double rate = rateOnly ? _ctrlCfg.fFrameRate : frameRate;
    const int32_t mode =
        ThreeLayerRatioMode(_ctrlCfg.iImgWidth * _ctrlCfg.iImgHeight, newBitRateKbit / rate);
    // For a picture size outside the table the ratio mode in force stays.
    if (mode != 0) {
      _ctrlCfg.i3PpDiffRatioMode = mode;
    }
  }
  LVX_TRACE(kTraceWarning, -1,
            "newBitRateKbit:%u, newFrameRate:%u, iLastCfgBitRate:%u, iLastCfgFrameRate:%u, "
            "ctrlWidth:%d, ctrlHeight:%d, encRatio:%u",
            newBitRateKbit, frameRate, lastBitRate, static_cast<uint32_t>(lastFrameRate),
            _ctrlCfg.iImgWidth, _ctrlCfg.iImgHeight, _ctrlCfg.i3PpDiffRatioMode);
  // Puts the refused rates back, as the next setter would otherwise send them again with the rest
  // of the block.
  if (ApplyControlOrFail() != 0) {
    _ctrlCfg.iBitRate = lastBitRate;
    _ctrlCfg.iMaxBitRate = lastMaxBitRate;
    _ctrlCfg.fFrameRate = lastFrameRate;
    return -1;
  }
  return 0;
}

// Changes one control field and remembers what it was before the first change. With a key period
// of 300, setting 100 and then 50 keeps 300 as the saved value, and 0xFFFF brings 300 back and
// clears the mark. The caller passes a changed and saved pair that belongs to that field alone.
int32_t H264Encoder::ChangeRestorable(int32_t tagIXJ264E_CTRL_PARAM::*field, uint32_t value,
                                      uint32_t maxValue, int32_t &changed, int32_t &saved,
                                      bool logQuality)
{
  if (_inited == 0) {
    return -7;
  }
  if (value > maxValue && value != kRestoreValue) {
    return -4;
  }
  CriticalSectionScoped lock(_ctrlLock);
  int32_t newValue = static_cast<int32_t>(value);
  if (changed == 0) {
    saved = _ctrlCfg.*field;
    changed = 1;
  }
  // A restore with no change before it has just saved the current value, so it ends at the
  // equality test below without a library call.
  if (value == kRestoreValue) {
    newValue = saved;
    changed = 0;
  }
  const int32_t oldValue = _ctrlCfg.*field;
  _ctrlCfg.*field = newValue;
  if (newValue == oldValue) {
    return 0;
  }
  const uint32_t controlled = ApplyControl();
  if (logQuality) {
    LVX_TRACE(kTraceError, -1, "#H264_soft# change quality,old %u new %u result %u", oldValue,
              newValue, controlled);
  }
  if (controlled != IXJ264E_OK) {
    LVX_TRACE(kTraceError, -1, "#H264_soft# IXJ264E_Control Failed! Return Code:0x%x", controlled);
    _ctrlCfg.*field = oldValue;
    return -1;
  }
  return 0;
}

// Uses its own saved pair, so restoring the key period leaves a changed quality alone.
int32_t H264Encoder::SetKeyFramePeriod(keyFramePeriod period)
{
  return ChangeRestorable(&tagIXJ264E_CTRL_PARAM::iKeyInterval, period, kKeyPeriodMax,
                          _keyPeriodChanged, _savedKeyPeriod, false);
}

int32_t H264Encoder::SetCodecQuality(codecQuality quality)
{
  return ChangeRestorable(&tagIXJ264E_CTRL_PARAM::quality, quality, kQualityMax, _qualityChanged,
                          _savedQuality, true);
}

// The threshold is global: a call on one encoder object sets it for all, and it needs no
// initialised encoder.
int32_t H264Encoder::SetChrSoftEncParams(LVX_V_ENC_CHR_SOFT_ENCODE_PARAMS *params)
{
  g_encOverTimeThresholdMs = params->uiEncDelayOverTimeInterval;
  return 0;
}

// Turning the mode off clears only the flag. Quality, cabac and dct8x8 stay at 0 until something
// sets them again, such as InitEncode from the codec.
int32_t H264Encoder::EnableH264FaseMode(int32_t enable)
{
  if (_inited == 0) {
    return -7;
  }
  CriticalSectionScoped lock(_ctrlLock);
  _ctrlCfg.isFastEncode = enable;
  if (enable != 0) {
    _ctrlCfg.quality = _ctrlCfg.cabac = _ctrlCfg.dct8x8 = 0;
  }
  return ApplyControlOrFail();
}

// The count is read at creation, so the encoder is replaced while the control block is kept. A
// later InitEncode compares this count with its own from ThreadCount and re-creates the encoder if
// they differ.
int32_t H264Encoder::SetH264ThreadNumber(int32_t threads)
{
  if (_inited == 0) {
    return -7;
  }
  CriticalSectionScoped lock(_ctrlLock);
  _initParam.iThreadNum = threads;
  const int32_t recreated = RecreateEncoder("IXJ264E_Delete_LVX falied! Return Code:0x%x", -1,
                                            "IXJ264E_Create_LVX falied! Return Code:0x%x");
  if (recreated != 0) {
    return recreated;
  }
  // Two or more threads force the fast settings, and this has to happen before the control block
  // is sent to the new encoder.
  if (threads >= 2) {
    _ctrlCfg.cabac = _ctrlCfg.dct8x8 = _ctrlCfg.quality = 0;
    _ctrlCfg.isFastEncode = 1;
  }
  return ApplyControlOrFail();
}

// Returns the text length without the terminator, 22. A buffer of 22 bytes gets the text
// unterminated, one of 23 or more gets the terminator too, and a shorter one gives -4.
int32_t H264Encoder::VersionStatic(char *buffer, int32_t length)
{
  const int32_t textLength = static_cast<int32_t>(sizeof(kVersionText) - 1);
  if (length < textLength) {
    return -4;
  }
  // With room for it the terminator goes too.
  const size_t count = length > textLength ? sizeof(kVersionText) : sizeof(kVersionText) - 1;
  memcpy_s(buffer, static_cast<size_t>(length), kVersionText, count);
  return textLength;
}

// Returns 4 or 1, nothing between. Four threads need a large picture, no slice size limit, the one
// matching manufacturer and at least five cores by either count; 1280x720 and 540x960 are large,
// 640x360 is not.
int32_t H264Encoder::ThreadCount(int32_t width, int32_t height, int32_t sliceBytes)
{
  const char *maker = SysInfoGetAndroid::ProductManufacturer();
  const int cores = SysInfoGetAndroid::NumOfCpuCores();
  const int available = SysInfoGetAndroid::NumOfAvailableCpuCores();
  const bool large =
      (width >= 960 && height >= 540) || (width >= 540 && width < 960 && height >= 960);
  // The null test must stay ahead of strcasecmp, which cannot take a null string.
  if (sliceBytes != 0 || !large || maker == nullptr || strcasecmp(maker, "zelvor") != 0) {
    return 1;
  }
  return cores >= 5 || available >= 5 ? 4 : 1;
}

}  // namespace lvx_engine
