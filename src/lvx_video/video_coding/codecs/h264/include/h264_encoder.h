// The software H.264 encoder behind the coding module's encoder interface.
// Encode only queues the picture; "H264EncodingThread" runs the encoder core
// and hands each Annex-B frame to the registered callback.
#pragma once

#include <semaphore.h>
#include <stdint.h>

#include <atomic>

#include "critical_section_wrapper.h"
#include "ixj264e.h"
#include "list_wrapper.h"
#include "map_wrapper.h"
#include "thread_wrapper.h"
#include "video_codec_interface.h"

namespace lvx_engine {

// Room of one picture holder: one 2560 x 1440 I420 picture.
constexpr uint32_t kH264HolderSize = 5529600;
// Longest frame the adapter delivers; a longer one is dropped for a key frame.
constexpr int32_t kH264MaxStreamLen = 1530000;
constexpr int kH264MaxSlices = 4;

class H264Encoder : public VideoEncoder {
 public:
  H264Encoder();
  ~H264Encoder() override;

  int32_t InitEncode(const VideoCodec *codecSettings, int32_t numberOfCores,
                     uint32_t maxPayloadSize, int32_t longTermRefEnable) override;
  int32_t Encode(const RawImage &inputImage, const CodecSpecificInfo *codecSpecificInfo,
                 VideoFrameType &frameType, int32_t skipHint) override;
  void GetiMotionState(double *intraShare, double *motion) override;
  int32_t RegisterEncodeCompleteCallback(EncodedImageCallback *callback) override;
  int32_t GetChrEncoderStatistics(LVX_V_ENC_CHR_ENCODE_STATISTICS *statistics) override;
  int32_t Release() override;
  int32_t Reset() override;
  int32_t SetPacketLoss(uint32_t packetLoss) override;
  int32_t SetNextFrameRef(int16_t reference) override;
  int32_t SetRates(uint32_t newBitRateKbit, uint32_t frameRate) override;
  int32_t SetCabac(int32_t cabac) override;
  int32_t SetKeyFramePeriod(keyFramePeriod period) override;
  int32_t SetCodecQuality(codecQuality quality) override;
  int32_t SetChrSoftEncParams(LVX_V_ENC_CHR_SOFT_ENCODE_PARAMS *params) override;
  int32_t EnableH264ComplexityControlQP(int32_t enable) override;
  int32_t EnableH264FaseMode(int32_t enable) override;
  int32_t SetH264ThreadNumber(int32_t threads) override;
  // 1 when the NAL unit's nal_ref_idc is non-zero.
  virtual int32_t IsReferenceFrame(const uint8_t *nal);

  static int32_t VersionStatic(char *buffer, int32_t length);
  // Encoder threads for a picture: 4 only for large pictures without a slice
  // limit on a "zelvor" device with five or more cores.
  static int32_t ThreadCount(int32_t width, int32_t height, int32_t sliceBytes);
  // The core's stream callback: collects the NAL units of one slice context.
  static void OutputStream(uint64_t userData, int32_t sliceIndex, tagIXJ264E_NAL *nal);

 private:
  struct SliceData {
    uint8_t *_nalBuffer = nullptr;
    int32_t _nalSize = 0;
    int32_t _bufferSize = 0;
  };

  static int EncodingThreadRun(void *object);
  void EncodeNextPicture();
  // Steps of one picture on the encoding thread; false gives the holder back.
  bool ConfigurePicture(const RawImage &picture);
  bool RunEncoder(const RawImage &picture, tagIXJ264E_OUT_ARGS &out);
  bool AssembleFrame();
  // Labels the coded frame from the encoder's state; holds _ctrlLock, which the
  // setters take on the caller's threads.
  void LabelFrame(const RawImage &picture, const tagIXJ264E_OUT_ARGS &out);
  // Hands the labelled frame on; outside _ctrlLock, since the callback may
  // call the encoder's setters.
  void DeliverFrame(const RawImage &picture);
  void ClearSlices();
  // The first holder of a list, taken off under its lock; null when empty.
  static RawImage *TakeFirst(ListWrapper &list, CriticalSectionWrapper *lock);
  void GiveBack(RawImage *holder);
  void UpdateEncodeTime(int64_t startMs, int64_t endMs);
  void AppendNal(int32_t sliceIndex, const tagIXJ264E_NAL &nal);
  // Applies _ctrlCfg; holds _ctrlLock. Returns the core's result.
  uint32_t ApplyControl();
  // ApplyControl with the failure record; 0 or -1.
  int32_t ApplyControlOrFail();
  // Sets the reference counts; true when the instance must be made again.
  bool PrepareReferences(const VideoCodec &codec, int32_t longTermRefEnable, int32_t threads);
  int32_t ConfigureAndStart(const VideoCodec *codec, bool recreate);
  bool SettingsUnchanged(const VideoCodec &codec, const int32_t refs[3]) const;
  void FillControl(const VideoCodec &codec, uint16_t width, uint16_t height);
  // The shared pattern of SetKeyFramePeriod and SetCodecQuality.
  int32_t ChangeRestorable(int32_t tagIXJ264E_CTRL_PARAM::*field, uint32_t value, uint32_t maxValue,
                           int32_t &changed, int32_t &saved, bool logQuality);
  int32_t RecreateEncoder(const char *deleteFailure, int32_t deleteResult,
                          const char *createFailure);

  ThreadWrapper *_encodingProcessThread;
  sem_t _frameSem;
  CriticalSectionWrapper *_freeLock;
  CriticalSectionWrapper *_pendingLock;
  ListWrapper _freeImages;
  ListWrapper _pendingImages;
  MapWrapper _imageBlocks;
  std::atomic<int32_t> _lastFrameType{kReferenceFrame};
  std::atomic<int32_t> _keyFrameRequest{1};
  std::atomic<int32_t> _skipHint{0};
  EncodedImage _encodedImage;
  std::atomic<EncodedImageCallback *> _encodedCompleteCallback{nullptr};
  std::atomic<int32_t> _inited{0};
  int32_t _keyPeriodChanged = 0;
  int32_t _savedKeyPeriod = 0;
  int32_t _qualityChanged = 0;
  int32_t _savedQuality = 0;
  IXJ264E_HANDLE _encoder = nullptr;
  tagIXJ264E_INIT_PARAM _initParam;
  tagIXJ264E_CTRL_PARAM _ctrlCfg;
  // Serialises _ctrlCfg, the core instance and the encode-time statistics
  // between the setters and the encoding thread.
  CriticalSectionWrapper *_ctrlLock;
  std::atomic<int32_t> _nextFrameRefPending{0};
  int32_t _longTermRefEnabled = 0;
  std::atomic<int16_t> _nextFrameRefIndex{-1};
  SliceData _slicesData0[kH264MaxSlices];
  CriticalSectionWrapper *_encoderLock;
  uint32_t _encTimeWindowSum = 0;
  int64_t _encTimeWindowStartMs = 0;
  int32_t _encTimeStarted = 0;
  int32_t _encTimeFirstWindowDone = 0;
  uint32_t _encTimeWindowCount = 0;
  uint32_t _curEncodeDelay = 0;
  uint32_t _maxEncodeDelay = 0;
  uint32_t _minEncodeDelay = 0;
  uint32_t _meanEncodeDelay = 0;
  uint64_t _totalEncodeTimeMs = 0;
  uint64_t _totalEncodedFrames = 0;
  uint64_t _encOverTimeCount = 0;
  double _motionState[2] = {1.0, 0.0};
  uint32_t _codecMode = 0;

  static std::atomic<uint64_t> _uiEncodeKeyFrames;
  static std::atomic<uint64_t> _uiEncodeDeltaFrames;
  static std::atomic<uint64_t> _uiEncodeBytesOut;
};

// Encode-time threshold of the over-time count, ms; set by SetChrSoftEncParams.
extern std::atomic<uint32_t> g_encOverTimeThresholdMs;

}  // namespace lvx_engine
