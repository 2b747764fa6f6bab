// One encoder as the coding module's facade drives it: rates, the key-frame
// interval, encode timings, input gaps and frame requests for encoders that
// take their pictures themselves. The facade calls it under its send lock.
#pragma once

#include <stdint.h>

#include <atomic>

#include "encoded_frame_callback.h"
#include "lvx_v_enc_chr.h"
#include "video_codec_interface.h"
#include "video_frame.h"

namespace lvx_engine {

// Input gap in milliseconds above which an encode call counts as a long gap;
// shared by every encoder of the process: one channel's start sets it while
// another's encoder thread reads it.
extern std::atomic<uint32_t> g_inputGapThresholdMs;

class VCMGenericEncoder {
 public:
  VCMGenericEncoder(VideoEncoder &encoder, int32_t id, int32_t internalSource);
  VCMGenericEncoder(const VCMGenericEncoder &) = delete;
  VCMGenericEncoder &operator=(const VCMGenericEncoder &) = delete;

  int32_t InitEncode(const VideoCodec *settings, int32_t numberOfCores, uint32_t maxPayloadSize,
                     int32_t longTermRefEnable);
  // frameType may come back as kVideoFrameKey when the key-frame interval has passed.
  int32_t Encode(const VideoFrame &frame, const CodecSpecificInfo *codecSpecificInfo,
                 FrameType &frameType, int32_t drop);
  int32_t Reset();
  int32_t Release();
  // Release without clearing, and the clearing alone.
  int32_t ReleaseEncoder();
  void ReleaseClearinnerparas();

  int32_t SetRates(uint32_t bitRate, uint32_t frameRate);
  int32_t SetEncInitBitrate(int32_t rate);
  int32_t SetCabac(int32_t cabac);
  int32_t CodecConfigParameters(uint8_t *buffer, int32_t size);
  uint32_t BitRate() const
  {
    return _appliedBitRate;
  }
  uint32_t FrameRate() const
  {
    return _appliedFrameRate;
  }
  int32_t SetChrEncoderParams(const LVX_V_ENC_VCM_CHR_PARAMS *params);
  int32_t GetChrEncoderStatistics(LVX_V_ENC_CHR_ENCODE_STATISTICS *stats);

  void GetiMotionState(double *intraShare, double *motion);
  int32_t SetNextFrameRef(int16_t reference);
  int32_t SetPacketLoss(uint32_t packetLoss);
  int32_t SetPeriodicKeyFrames(int32_t enable);
  int32_t SetKeyFramePeriod(keyFramePeriod period);
  int32_t SetCodecQuality(codecQuality quality);
  int32_t EnableComplexityControlQP(int32_t enable);
  int32_t EnableFastMode(int32_t enable);
  int32_t SetTheadNumber(int32_t threads);
  int32_t SetResizeMode(VideoRenderDisplayMode mode);
  int32_t RegSpecialSource(SpecialSourceModule *source);
  int32_t GetResizeResolution(uint32_t width, uint32_t height, uint8_t resizeTimes,
                              uint32_t &outWidth, uint32_t &outHeight);

  // An empty encode call asking an internal-source encoder for a frame.
  int32_t RequestFrame(FrameType frameType);
  int32_t RegisterEncodeCallback(VCMEncodedFrameCallback *callback);
  VideoEncoder *WrappedEncoder() const
  {
    return &_encoder;
  }
  int32_t InternalSource() const
  {
    return _internalSource;
  }
  VideoCodecType GetVideoCodecType() const
  {
    return _encoderCodecType;
  }
  int32_t GetVideoCodecSps(uint8_t *buffer, int32_t size, uint32_t *length);
  int32_t EnableMetaData(int32_t enable);
  int32_t IncomingFrameRemind();

  // Counters since creation and since the last initialisation.
  uint32_t EncodeCount() const
  {
    return _encodeCount;
  }
  uint32_t KeyFrameCount() const
  {
    return _keyFrameCount;
  }
  uint32_t FramesSinceInit() const
  {
    return _framesSinceInit;
  }
  uint32_t KeyFramesSinceInit() const
  {
    return _keyFramesSinceInit;
  }
  uint64_t LongGapCount() const
  {
    return _longGapCount;
  }
  uint32_t MaxEncodeTimeMs() const
  {
    return _maxEncodeTimeMs;
  }
  uint32_t MinEncodeTimeMs() const
  {
    return _minEncodeTimeMs;
  }
  uint32_t AvgEncodeTimeMs() const
  {
    return _avgEncodeTimeMs;
  }
  uint32_t LastEncodeTimeMs() const
  {
    return _lastEncodeTimeMs;
  }

 private:
  void ClearSinceInit();
  void NoteEncodeTime(uint32_t durationMs);
  void ClearAfterRelease();

  uint32_t _maxEncodeTimeMs = 0;
  uint32_t _minEncodeTimeMs = 100000;
  uint32_t _avgEncodeTimeMs = 0;
  uint32_t _lastEncodeTimeMs = 0;
  uint32_t _sumEncodeTimeMs = 0;
  uint32_t _encodeCount = 0;
  uint32_t _keyFrameCount = 0;
  uint32_t _framesSinceInit = 0;
  uint32_t _keyFramesSinceInit = 0;
  uint32_t _codecMaxBitRate = 0;
  uint32_t _codecMinBitRate = 0;
  uint32_t _lastSetBitRate = 0;
  int32_t _id;
  VideoEncoder &_encoder;
  VideoCodecType _encoderCodecType = kVideoCodecUnknown;
  VCMEncodedFrameCallback *_frameCallback = nullptr;
  uint32_t _appliedBitRate = 0;
  uint32_t _appliedFrameRate = 0;
  int32_t _internalSource;
  int32_t _keyFrameIntervalMs = 0;
  int64_t _lastKeyFrameTimeMs = 0;
  int64_t _lastInputTimeMs = 0;
  uint64_t _longGapCount = 0;
};

}  // namespace lvx_engine
