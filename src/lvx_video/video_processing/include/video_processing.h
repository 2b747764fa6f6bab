// The video processing module: every encoder channel hands each raw frame to
// PreprocessFrame (decimation, alignment, resizing, cropping, mirroring)
// before the frame goes to the coding module.
#pragma once

#include <stdint.h>

#include "module.h"
#include "spatial_resampler.h"
#include "video_codec_types.h"
#include "video_frame.h"
#include "vie_types.h"

namespace lvx_engine {

class SetTargetFramerateCB;

class VideoProcessingModule : public Module {
 public:
  // Subsampled luma histogram of a frame.
  struct FrameStats {
    uint32_t histogram[256];
    uint32_t mean;
    uint32_t sum;
    uint32_t pixelCount;  // 0 marks the record invalid
    uint8_t widthShift;
    uint8_t heightShift;  // always equal to widthShift
  };

  static VideoProcessingModule *Create(int32_t id);
  static int32_t Destroy(VideoProcessingModule *module);

  static int32_t GetFrameStats(FrameStats &stats, const VideoFrame &frame);
  static int32_t GetFrameStats(FrameStats &stats, const uint8_t *frame, unsigned width,
                               unsigned height);
  static int32_t ClearFrameStats(FrameStats &stats);
  static bool ValidFrameStats(const FrameStats &stats);

  // Not driven by a process thread.
  int32_t TimeUntilNextProcess() override
  {
    return -1;
  }
  int32_t Process() override
  {
    return -1;
  }
  ~VideoProcessingModule() override {}

  virtual int Reset() = 0;
  virtual int EnableTemporalDecimation(int enable) = 0;
  virtual int SetTargetResolution(unsigned width, unsigned height, unsigned frameRate) = 0;
  virtual int SetEnable16BitCrop(int8_t enable) = 0;
  virtual int SetTargetCodecType(VideoCodecType codecType) = 0;
  virtual int SetMaxFrameRate(unsigned maxFrameRate) = 0;
  virtual int DecimatedFrameRate() = 0;
  virtual int TargetFrameRate() = 0;
  virtual int DecimatedWidth(VieStatusType status) const = 0;
  virtual int DecimatedHeight(VieStatusType status) const = 0;
  virtual int SetInputFrameResampleMode(VideoFrameResampling resamplingMode) = 0;
  // 0 with *processedFrame naming the frame to encode (a module-owned frame,
  // valid until the next call, or left as the caller set it); 1 the frame is
  // dropped for the frame rate; any other value is an error.
  virtual int PreprocessFrame(const VideoFrame *frame, VideoFrame **processedFrame,
                              int resizeMode) = 0;
  virtual VideoContentMetrics *ContentMetrics() const = 0;
  virtual int EnableContentAnalysis(int enable) = 0;
  virtual int SetUpResampleCallback(ViEUpResample *callback) = 0;
  virtual int RegisterFramerateCB(SetTargetFramerateCB *callback) = 0;
  virtual int EnableMirrorLeftRight(int enable) = 0;
};

}  // namespace lvx_engine
