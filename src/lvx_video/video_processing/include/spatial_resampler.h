// Spatial resampler: brings one I420 frame to the encoder's target size by
// copying, a cheap crop/pad and halving (or exact integer upscale), or the
// RESIZE scaler.
#pragma once

#include <stdint.h>

#include "i420_scale.h"
#include "resize_api.h"
#include "video_codec_types.h"
#include "video_frame.h"
#include "vie_types.h"

namespace lvx_engine {

// Paths of the resampler.
enum VideoFrameResampling {
  kFastRescaling = 0,  // cheap path: centre crop or pad, then halving
  kBiLinear = 2,       // the RESIZE scaler (also every other value but 0 and 6)
  kNoRescaling = 6     // copy only
};

// Told once, when the resampler first has to enlarge a picture.
class ViEUpResample {
 public:
  virtual void UpResample() = 0;
  virtual ~ViEUpResample() {}
};

class VPMSimpleSpatialResampler {
 public:
  VPMSimpleSpatialResampler();
  virtual ~VPMSimpleSpatialResampler();

  virtual int SetTargetFrameSize(unsigned width, unsigned height);
  virtual void SetInputFrameResampleMode(VideoFrameResampling resamplingMode);
  virtual void SetUpResampleCallback(ViEUpResample *callback);
  virtual void SetTargetCodecType(VideoCodecType codecType);
  virtual void Reset();
  // resizeMode 0..5: the aspect policy (above 3 minus 3), 4 and 5 keep the
  // target's orientation, 2 crops by copying when one side already fits.
  virtual int ResampleFrame(const VideoFrame &inFrame, VideoFrame &outFrame, int resizeMode);
  // The same on the luma plane alone; the output's chroma stays as it was.
  virtual int ResampleFrameGray(const VideoFrame &inFrame, VideoFrame &outFrame, int resizeMode);
  virtual int TargetWidth(VieStatusType status);
  virtual int TargetHeight(VieStatusType status);
  virtual int OutputHeight();
  virtual int OutputWidth();
  virtual void SetOutputHeight(unsigned height);
  virtual void SetOutputWidth(unsigned width);
  virtual int Release();

  void SetMaxMinResolution(unsigned width, unsigned height);
  // Target / input exact, equal in both directions and one of 1, 2, 4, 8.
  bool ExactMultiplier(unsigned width, unsigned height) const;
  // The cheap path's crop size: the target times the first of 8, 4, 2 that fits.
  int CropSize(unsigned width, unsigned height, unsigned &outWidth, unsigned &outHeight) const;
  // The cheap path's halving of a frame in place while both sides stay at least the target.
  int SubsampleMultipleOf2(VideoFrame &frame);
  // Exact integer upscale of the input into outFrame.
  int UpsampleFrame(const VideoFrame &inFrame, VideoFrame &outFrame);

 private:
  int Resample(const VideoFrame &inFrame, VideoFrame &outFrame, int resizeMode, bool gray,
               const char *function);
  int CheapPath(const VideoFrame &inFrame, VideoFrame &outFrame, const char *function);
  int ScalerPath(const VideoFrame &inFrame, VideoFrame &outFrame, int resizeMode, bool gray,
                 const char *function);
  int PrepareHandle(unsigned width, unsigned height, int resizeMode, const char *function);
  int ZoomPlanes(const VideoFrame &inFrame, VideoFrame &outFrame, int aspect, bool gray,
                 const char *function);
  bool ApplyH263Ladder(unsigned width, unsigned height, const char *function);

  int _resamplingMode = kBiLinear;
  uint32_t _targetWidth = 0;
  uint32_t _targetHeight = 0;
  uint32_t _userWidth = 0;
  uint32_t _userHeight = 0;
  uint32_t _maxWidth = 0;
  uint32_t _maxHeight = 0;
  uint32_t _minWidth = 0;
  uint32_t _minHeight = 0;
  interpolator *_interpolator = nullptr;
  ResizeHandle *_resizeHandle = nullptr;
  VideoFrame _workFrame;  // holds the RESIZE handle, then aligned chroma scratch
  uint32_t _handleSrcWidth = 0;
  uint32_t _handleSrcHeight = 0;
  uint32_t _outputWidth = 0;
  uint32_t _outputHeight = 0;
  int _handleAspect = 1;
  int _handleResampleMode = 0;
  // A handle made for another aspect policy must not serve resize mode 1.
  int _handleCreatedMode = 0;
  ViEUpResample *_upResampleCallback = nullptr;
  int _upResampleNotified = 0;
  VideoCodecType _codecType = kVideoCodecH264;
  int _isH263 = 0;
  uint32_t _id = 0;
  uint8_t _cpuCount;
  uint32_t _scratchOffset = 0;  // start of the chroma scratch in _workFrame
};

}  // namespace lvx_engine
