// Frame preprocessor behind the video processing module: drops frames for the
// target rate, brings each picture to the encoder's (aligned) resolution,
// mirrors it on request and hands back a frame it owns. It has no lock: the
// module calls it under its critical section.
#pragma once

#include <stdint.h>

#include "spatial_resampler.h"
#include "video_codec_types.h"
#include "video_decimator.h"
#include "video_frame.h"
#include "vie_types.h"

namespace lvx_engine {

class SetTargetFramerateCB;

class VPMFramePreprocessor {
 public:
  VPMFramePreprocessor();
  ~VPMFramePreprocessor();
  VPMFramePreprocessor(const VPMFramePreprocessor &) = delete;
  VPMFramePreprocessor &operator=(const VPMFramePreprocessor &) = delete;

  virtual void SetUpResampleCallback(ViEUpResample *callback);
  virtual void RegisterFramerateCB(SetTargetFramerateCB *callback);
  virtual void EnableMirrorLeftRight(int enable);

  void SetID(unsigned id);
  void Reset();
  void EnableTemporalDecimation(int enable);
  void EnableContentAnalysis(int enable);
  void SetInputFrameResampleMode(VideoFrameResampling resamplingMode);
  int SetMaxFrameRate(unsigned maxFrameRate);
  void SetEnable16BitCrop(int8_t enable);
  int SetTargetResolution(unsigned width, unsigned height, unsigned frameRate);
  void SetTargetCodecType(VideoCodecType codecType);
  void UpdateIncomingFrameRate();
  int DecimatedFrameRate();
  int TargetFrameRate();
  int DecimatedWidth(VieStatusType status) const;
  int DecimatedHeight(VieStatusType status) const;
  int PreprocessFrame(const VideoFrame *frame, VideoFrame **processedFrame, int resizeMode);
  VideoContentMetrics *ContentMetrics() const;

 protected:
  // Takes over a decimator that runs on the caller's clock.
  explicit VPMFramePreprocessor(VPMVideoDecimator *decimator);
  // Wall-clock milliseconds of the rate window; tests replace the clock.
  virtual int64_t NowMs();

 private:
  // Low 16 bits of the module id: the channel, for the frame-rate callback.
  int ChannelId() const;
  void RollRateWindow();
  void SearchAlignedTarget();
  // The matched row's size, oriented like the target.
  void RealSize(unsigned &width, unsigned &height) const;
  int PassNativeBuffer(VideoFrame &frame, VideoFrame **processedFrame);
  int ResampleBytes(const VideoFrame &frame, int resizeMode);
  int DeliverRealSize(const VideoFrame &frame, unsigned realWidth, unsigned realHeight);
  int Mirror(VideoFrame **processedFrame);

  VideoContentMetrics *_contentMetrics;
  uint32_t _id = 0;
  uint32_t _maxFrameRate = 0;
  VideoFrame _resampledFrame;
  VPMSimpleSpatialResampler *_spatialResampler;
  VPMVideoDecimator *_videoDecimator;
  int _enableContentAnalysis = 0;
  VideoCodecType _codecType = kVideoCodecH264;
  SetTargetFramerateCB *_framerateCallback = nullptr;
  uint32_t _pendingTargetFrameRate = 0;
  int _mirrorLeftRight = 0;
  VideoFrame _mirrorFrame;
  int64_t _windowStartMs = 0;
  int _inComeRate = 0;
  int _oldRate = 0;  // logged with the window; nothing counts it
  int _newRate = 0;
  uint32_t _targetHeight = 0;
  uint32_t _targetWidth = 0;
  uint32_t _lastSearchHeight = 0;
  uint32_t _lastSearchWidth = 0;
  int _searchIndex = -1;
  VideoFrame _scaledFrame;
  int8_t _enable16BitCrop = 1;
};

}  // namespace lvx_engine
