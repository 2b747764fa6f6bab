/*
 * Puts one lock in front of a frame preprocessor, so that control calls and frame processing can
 * come from different threads. Create builds a module and Destroy releases it; in between, each
 * setter, query and frame call takes the module's lock, forwards to the preprocessor and returns.
 * The lock is held for a whole frame, so a setter called from another thread meanwhile waits until
 * that frame is done. Several setters return 0 whatever the preprocessor does, while
 * SetTargetResolution and SetMaxFrameRate pass its result on.
 */
#include "video_processing_impl.h"

#include "critical_section_scoped.h"
#include "trace.h"

namespace lvx_engine {

// The caller owns the returned module and gives it back through Destroy.
VideoProcessingModule *VideoProcessingModule::Create(int32_t id)
{
  LVX_TRACE(kTraceDebug, id, "VideoProcessingModule::Create()");
  return new VideoProcessingModuleImpl(id);
}

// Null is accepted and counts as success. Any other pointer must come from Create, because the
// downcast below is unchecked.
int32_t VideoProcessingModule::Destroy(VideoProcessingModule *module)
{
  if (module == nullptr) {
    return 0;
  }
  LVX_TRACE(kTraceDebug, static_cast<VideoProcessingModuleImpl *>(module)->Id(),
            "VideoProcessingModule::destroy()");
  delete module;
  return 0;
}

VideoProcessingModuleImpl::VideoProcessingModuleImpl(int32_t id)
    // Re-entered: PreprocessFrame calls the frame-rate and up-resample callbacks under it.
    : _id(id), _mutex(CriticalSectionWrapper::CreateCriticalSection(LockReentry::kRecursive))
{
  // The cast keeps the bits, so an id of -1 reaches the preprocessor as 4294967295.
  _preprocessor.SetID(static_cast<unsigned>(id));
  LVX_TRACE(kTraceDebug, _id, "Created");
}

// Takes no lock, since the lock itself is deleted here: no other call may still be running.
// _preprocessor is destroyed after this body, when the lock no longer exists.
VideoProcessingModuleImpl::~VideoProcessingModuleImpl()
{
  LVX_TRACE(kTraceDebug, _id, "Destroyed");
  delete _mutex;
}

int32_t VideoProcessingModuleImpl::Id() const
{
  CriticalSectionScoped lock(_mutex);
  return _id;
}

int VideoProcessingModuleImpl::Reset()
{
  CriticalSectionScoped lock(_mutex);
  _preprocessor.Reset();
  return 0;
}

int VideoProcessingModuleImpl::EnableTemporalDecimation(int enable)
{
  CriticalSectionScoped lock(_mutex);
  _preprocessor.EnableTemporalDecimation(enable);
  return 0;
}

int VideoProcessingModuleImpl::SetTargetResolution(unsigned width, unsigned height,
                                                   unsigned frameRate)
{
  CriticalSectionScoped lock(_mutex);
  return _preprocessor.SetTargetResolution(width, height, frameRate);
}

int VideoProcessingModuleImpl::SetEnable16BitCrop(int8_t enable)
{
  CriticalSectionScoped lock(_mutex);
  _preprocessor.SetEnable16BitCrop(enable);
  return 0;
}

int VideoProcessingModuleImpl::SetTargetCodecType(VideoCodecType codecType)
{
  CriticalSectionScoped lock(_mutex);
  _preprocessor.SetTargetCodecType(codecType);
  return 0;
}

int VideoProcessingModuleImpl::SetMaxFrameRate(unsigned maxFrameRate)
{
  CriticalSectionScoped lock(_mutex);
  return _preprocessor.SetMaxFrameRate(maxFrameRate);
}

int VideoProcessingModuleImpl::DecimatedFrameRate()
{
  CriticalSectionScoped lock(_mutex);
  return _preprocessor.DecimatedFrameRate();
}

int VideoProcessingModuleImpl::TargetFrameRate()
{
  CriticalSectionScoped lock(_mutex);
  return _preprocessor.TargetFrameRate();
}

int VideoProcessingModuleImpl::DecimatedWidth(VieStatusType status) const
{
  CriticalSectionScoped lock(_mutex);
  return _preprocessor.DecimatedWidth(status);
}

int VideoProcessingModuleImpl::DecimatedHeight(VieStatusType status) const
{
  CriticalSectionScoped lock(_mutex);
  return _preprocessor.DecimatedHeight(status);
}

int VideoProcessingModuleImpl::SetInputFrameResampleMode(VideoFrameResampling resamplingMode)
{
  CriticalSectionScoped lock(_mutex);
  _preprocessor.SetInputFrameResampleMode(resamplingMode);
  return 0;
}

// Callbacks run on this thread inside the lock and may call the module again, but one that waits
// for another thread which needs this module would deadlock.
int VideoProcessingModuleImpl::PreprocessFrame(const VideoFrame *frame, VideoFrame **processedFrame,
                                               int resizeMode)
{
  CriticalSectionScoped lock(_mutex);
  return _preprocessor.PreprocessFrame(frame, processedFrame, resizeMode);
}

// The lock covers only fetching the pointer, not what the caller later reads through it.
VideoContentMetrics *VideoProcessingModuleImpl::ContentMetrics() const
{
  CriticalSectionScoped lock(_mutex);
  return _preprocessor.ContentMetrics();
}

int VideoProcessingModuleImpl::EnableContentAnalysis(int enable)
{
  CriticalSectionScoped lock(_mutex);
  _preprocessor.EnableContentAnalysis(enable);
  return 0;
}

int VideoProcessingModuleImpl::SetUpResampleCallback(ViEUpResample *callback)
{
  CriticalSectionScoped lock(_mutex);
  _preprocessor.SetUpResampleCallback(callback);
  return 0;
}

int VideoProcessingModuleImpl::RegisterFramerateCB(SetTargetFramerateCB *callback)
{
  CriticalSectionScoped lock(_mutex);
  _preprocessor.RegisterFramerateCB(callback);
  return 0;
}

int VideoProcessingModuleImpl::EnableMirrorLeftRight(int enable)
{
  CriticalSectionScoped lock(_mutex);
  _preprocessor.EnableMirrorLeftRight(enable);
  return 0;
}

}  // namespace lvx_engine
