// The video processing module: a lock-protected facade over one preprocessor.
#pragma once

#include <stdint.h>

#include "critical_section_wrapper.h"
#include "frame_preprocessor.h"
#include "video_processing.h"

namespace lvx_engine {

class VideoProcessingModuleImpl : public VideoProcessingModule {
 public:
  explicit VideoProcessingModuleImpl(int32_t id);
  ~VideoProcessingModuleImpl() override;
  // Copying is ruled out because two copies would delete the same _mutex.
  VideoProcessingModuleImpl(const VideoProcessingModuleImpl &) = delete;
  VideoProcessingModuleImpl &operator=(const VideoProcessingModuleImpl &) = delete;

  // Not an override, so Destroy has to cast down to this class to reach it.
  int32_t Id() const;

  int Reset() override;
  int EnableTemporalDecimation(int enable) override;
  int SetTargetResolution(unsigned width, unsigned height, unsigned frameRate) override;
  int SetEnable16BitCrop(int8_t enable) override;
  int SetTargetCodecType(VideoCodecType codecType) override;
  int SetMaxFrameRate(unsigned maxFrameRate) override;
  int DecimatedFrameRate() override;
  int TargetFrameRate() override;
  int DecimatedWidth(VieStatusType status) const override;
  int DecimatedHeight(VieStatusType status) const override;
  int SetInputFrameResampleMode(VideoFrameResampling resamplingMode) override;
  int PreprocessFrame(const VideoFrame *frame, VideoFrame **processedFrame,
                      int resizeMode) override;
  VideoContentMetrics *ContentMetrics() const override;
  int EnableContentAnalysis(int enable) override;
  int SetUpResampleCallback(ViEUpResample *callback) override;
  int RegisterFramerateCB(SetTargetFramerateCB *callback) override;
  int EnableMirrorLeftRight(int enable) override;

 private:
  int32_t _id;
  // Owned: created in the constructor and deleted in the destructor. Const methods can lock it
  // because their constness covers the pointer, not the object behind it.
  CriticalSectionWrapper *_mutex;
  // Used only under _mutex once the constructor has finished; the constructor sets its id without
  // the lock, as no other thread can know the object yet.
  VPMFramePreprocessor _preprocessor;
};

}  // namespace lvx_engine
