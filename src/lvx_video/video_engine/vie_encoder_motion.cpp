// Motion grading of the encoder's input frames: the pre-analysis where the
// hardware encoder codes, else the coding module's own measures.
#include "critical_section_scoped.h"
#include "h264_memory.h"
#include "video_frame.h"
#include "video_type.h"
#include "vie_encoder.h"
#include "vie_trace.h"

namespace lvx_engine {

void ViEEncoder::DestroyMotionHandle()
{
  if (_motionhandle != nullptr) {
    IXJ264PreA_Delete(_motionhandle);
    _motionhandle = nullptr;
  }
}

void ViEEncoder::CreateMotionHandle(int32_t width, int32_t height)
{
  // A failed creation leaves the handle untouched: it must be null before.
  DestroyMotionHandle();
  _preaWidth = width;
  _preaHeight = height;
  tagIXJ264PREA_INIT_PARAM init = {};
  init.ullUserData = 0;
  init.iMaxWidth = width;
  init.iMaxHeight = height;
  init.MallocFxn = XJ264_Malloc;
  init.FreeFxn = XJ264_Free;
  init.LogFxn = XJ264_Log;
  const uint32_t result = IXJ264PreA_Create(&_motionhandle, &init);
  LVX_TRACE(kTraceInfo, TraceId(), "_motionhandle %x,ret %d",
            static_cast<unsigned>(reinterpret_cast<uintptr_t>(_motionhandle)),
            static_cast<int>(result));
}

int32_t ViEEncoder::MotionAnalyze(const VideoFrame &videoFrame)
{
  double results[2] = {0.0, 0.0};
  CriticalSectionScoped cs(_callbackCritsect);
  if (_motionhandle != nullptr) {
    const int32_t width = static_cast<int32_t>(videoFrame.Width());
    const int32_t height = static_cast<int32_t>(videoFrame.Height());
    if (width != _preaWidth || height != _preaHeight) {
      LVX_TRACE(kTraceInfo, TraceId(), "prea_width %d, prea_height %d Width %d,Height %d ",
                _preaWidth, _preaHeight, width, height);
      CreateMotionHandle(width, height);
    }
    // The analysis reads a whole picture: a frame that holds less (raw type
    // 16 carries a handle only) is graded from zero results.
    const uint32_t pictureBytes =
        CalcBufferSize(kVplibI420, videoFrame.Width(), videoFrame.Height());
    if (_motionhandle != nullptr && videoFrame.Buffer() != nullptr &&
        videoFrame.Length() >= pictureBytes) {
      const uint8_t *y = videoFrame.Buffer();
      const size_t lumaBytes = static_cast<size_t>(width) * height;
      tagIXJ264PREA_IN_ARGS in = {};
      in.pY = y;
      in.pU = y + lumaBytes;
      in.pV = y + lumaBytes * 5 / 4;
      in.isIdr = 0;
      IXJ264_PreAnalyse(_motionhandle, &in, results);
    }
  } else {
    _vcm->GetVideoMotion(&results[0], &results[1]);
  }
  return GradeMotion(results[0], results[1]);
}

int32_t ViEEncoder::GradeMotion(double intraShare, double meanMotion)
{
  // Mostly inter-predicted: the motion vectors tell how much moves.
  if (intraShare < 0.35) {
    if (meanMotion < 0.1)
      return 0;
    if (meanMotion < 0.5)
      return 1;
    if (meanMotion < 1.5)
      return 2;
    if (meanMotion < 4)
      return 3;
    return 4;
  }
  // A scene cut or a fast pan: much of the picture is new.
  if (intraShare < 0.75) {
    if (meanMotion > 4)
      return 4;
    if (meanMotion > 1.5)
      return 3;
    return 2;
  }
  return 4;
}

}  // namespace lvx_engine
