// Subsampled luma histogram of a frame; nothing in the engine calls it.
#include "checked_string.h"
#include "video_processing.h"
#include "trace.h"

namespace lvx_engine {

namespace {

// Larger pictures are sampled more sparsely: every 2^shift-th row and column.
uint8_t SubsamplingShift(uint64_t pixels)
{
  if (pixels >= 307200) {
    return 3;
  }
  if (pixels >= 101376) {
    return 2;
  }
  return pixels >= 25344 ? 1 : 0;
}

}  // namespace

int32_t VideoProcessingModule::GetFrameStats(FrameStats &stats, const VideoFrame &frame)
{
  // The luma plane must be within the frame's bytes.
  if (frame._buffer != nullptr &&
      frame._bufferLength < static_cast<uint64_t>(frame._width) * frame._height) {
    LVX_TRACE(kTraceError, -1, "Invalid frame size");
    return -3;
  }
  return GetFrameStats(stats, frame._buffer, frame._width, frame._height);
}

int32_t VideoProcessingModule::GetFrameStats(FrameStats &stats, const uint8_t *frame,
                                             unsigned width, unsigned height)
{
  if (frame == nullptr) {
    LVX_TRACE(kTraceError, -1, "Null frame pointer");
    return -3;
  }
  if (width == 0 || height == 0) {
    LVX_TRACE(kTraceError, -1, "Invalid frame size");
    return -3;
  }
  ClearFrameStats(stats);
  const uint8_t shift = SubsamplingShift(static_cast<uint64_t>(width) * height);
  stats.widthShift = shift;
  stats.heightShift = shift;
  const unsigned step = 1u << shift;
  for (unsigned y = 0; y < height; y += step) {
    const uint8_t *row = frame + static_cast<size_t>(y) * width;
    for (unsigned x = 0; x < width; x += step) {
      ++stats.histogram[row[x]];
      stats.sum += row[x];
    }
  }
  // The samples taken, also where a side is not a multiple of the step.
  stats.pixelCount = ((width + step - 1) >> shift) * ((height + step - 1) >> shift);
  stats.mean = stats.pixelCount > 1 ? stats.sum / stats.pixelCount : stats.sum;
  return 0;
}

int32_t VideoProcessingModule::ClearFrameStats(FrameStats &stats)
{
  stats.mean = 0;
  stats.sum = 0;
  stats.pixelCount = 0;
  stats.widthShift = 0;
  stats.heightShift = 0;
  return memset_s(stats.histogram, sizeof(stats.histogram), 0, sizeof(stats.histogram));
}

bool VideoProcessingModule::ValidFrameStats(const FrameStats &stats)
{
  return stats.pixelCount != 0;
}

}  // namespace lvx_engine
