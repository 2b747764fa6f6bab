// A capturer's processing module, its effect filter and the picture its
// module shows while the camera is off.
#include <string.h>

#include <vector>

#include "critical_section_scoped.h"
#include "video_capture.h"
#include "video_processing.h"
#include "vie_capturer.h"
#include "vie_trace.h"

namespace lvx_engine {

// Keeps the existing module only when there is one and contrast enhancement is off; otherwise a
// new one takes its place. The reference count is not touched.
int32_t ViECapturer::SetProcessParams(const CaptureProcessParams &params)
{
  _contrastEnhancement = params.contrastEnhancement;
  if (_imageProcModule == nullptr || params.contrastEnhancement != 0) {
    VideoProcessingModule *fresh = VideoProcessingModule::Create(TraceId());
    if (_imageProcModule != nullptr) {
      // This ends the old instance, so a pointer to it that was taken earlier must not be used
      // after this call.
      VideoProcessingModule::Destroy(_imageProcModule);
    }
    _imageProcModule = fresh;
  }
  return 0;
}

// The first user creates the module, unless SetProcessParams has already done so. The count rises
// only after success, so a caller that got -1 must not call DecImageProcRefCount.
int32_t ViECapturer::IncImageProcRefCount()
{
  LVX_TRACE(kTraceInfo, TraceId(), " ");
  if (_imageProcModule == nullptr) {
    _imageProcModule = VideoProcessingModule::Create(TraceId());
    if (_imageProcModule == nullptr) {
      LVX_TRACE(kTraceError, TraceId(), "could not create video processing module");
      return -1;
    }
  }
  ++_imageProcModuleRefCounter;
  return 0;
}

// Needs one call for each successful IncImageProcRefCount. The step from 1 to 0 destroys the
// module, even if SetProcessParams created it.
int32_t ViECapturer::DecImageProcRefCount()
{
  LVX_TRACE(kTraceInfo, TraceId(), " ");
  if (--_imageProcModuleRefCounter == 0 && _imageProcModule != nullptr) {
    VideoProcessingModule::Destroy(_imageProcModule);
    _imageProcModule = nullptr;
  }
  return 0;
}

// A pointer registers a filter and null removes it. A filter cannot be replaced directly: it must
// be removed first, and removing one when none is set is an error. DeliverI420Frame holds the same
// lock, so the filter does not change in the middle of a delivery.
int32_t ViECapturer::RegisterEffectFilter(ViEEffectFilter *effectFilter)
{
  LVX_TRACE(kTraceInfo, TraceId(), " ");
  CriticalSectionScoped lock(_deliverCritsect);
  if (effectFilter != nullptr && _effectFilter != nullptr) {
    LVX_TRACE(kTraceError, TraceId(), "effect filter already added for capture device %d",
              _captureId);
    return -1;
  }
  if (effectFilter == nullptr && _effectFilter == nullptr) {
    LVX_TRACE(kTraceError, TraceId(), "no effect filter added for capture device %d", _captureId);
    return -1;
  }
  LVX_TRACE(kTraceInfo, TraceId(),
            effectFilter != nullptr ? "register effect filter for device %d"
                                    : "deregister effect filter for device %d",
            _captureId);
  _effectFilter = effectFilter;
  return 0;
}

// Hands the picture to the module, first centring it on a black canvas if its width is not a
// multiple of 16. Without a module it does nothing and returns 0.
int32_t ViECapturer::SetCaptureDeviceImage(const VideoFrame &captureDeviceImage)
{
  LVX_TRACE(kTraceInfo, TraceId(), " ");
  if (_captureModule == nullptr) {
    return 0;
  }
  const uint32_t width = captureDeviceImage.Width();
  const uint32_t height = captureDeviceImage.Height();
  if (width % 16 == 0) {
    return _captureModule->SetDeviceImage(captureDeviceImage, 1);
  }
  // The source rows are read whole: refuse a picture shorter than its size,
  // counted wide enough that a large size cannot wrap to a small one.
  const uint32_t chromaWidth = width / 2;
  // The U and V planes together have as many rows as the luma, each half as wide. For 100x50 that
  // is (100 + 50) * 50 = 7500 bytes, and the canvas is 112x50 with 8400 bytes.
  const uint64_t needed = (static_cast<uint64_t>(width) + chromaWidth) * height;
  const uint64_t paddedWidth = (static_cast<uint64_t>(width) + 15) / 16 * 16;
  const uint64_t paddedHeight = (static_cast<uint64_t>(height) + 1) / 2 * 2;
  const uint64_t paddedSize = paddedWidth * paddedHeight * 3 / 2;
  // The upper bound matters beyond the allocation: it also keeps the 32-bit products used for the
  // offsets below from wrapping.
  if (captureDeviceImage.Buffer() == nullptr || captureDeviceImage.Length() < needed ||
      paddedSize > UINT32_MAX) {
    LVX_TRACE(kTraceError, TraceId(), "image of %ux%u holds only %u bytes", width, height,
              captureDeviceImage.Length());
    return -1;
  }
  const uint32_t lumaSize = static_cast<uint32_t>(paddedWidth * paddedHeight);
  VideoFrame padded;
  if (padded.VerifyAndAllocate(static_cast<uint32_t>(paddedSize)) != 0) {
    return -1;
  }
  unsigned char *out = padded.Buffer();
  // Luma 0 with chroma 128 is black without a tint, so the borders that no row covers stay black.
  memset(out, 0, lumaSize);
  memset(out + lumaSize, 128, lumaSize / 2);
  const unsigned char *in = captureDeviceImage.Buffer();
  // For a width of 100, 12 columns are added: 6 go to the left of each luma row, and 3 to the left
  // of each chroma row, which is half as wide.
  const uint32_t added = static_cast<uint32_t>(paddedWidth) - width;
  for (uint32_t row = 0; row < height; ++row) {
    memcpy(out + row * paddedWidth + added / 2, in + row * width, width);
  }
  // The U rows and then the V rows, one after the other.
  const unsigned char *chroma = in + width * height;
  unsigned char *chromaOut = out + paddedWidth * height + added / 4;
  // One loop covers both planes because they follow each other without a gap: for a height of 50,
  // the first 25 rows are U and the next 25 are V, each 50 bytes copied into a row of 56.
  for (uint32_t row = 0; row < height; ++row) {
    memcpy(chromaOut + row * (paddedWidth / 2), chroma + row * chromaWidth, chromaWidth);
  }
  padded.SetSize(static_cast<uint32_t>(paddedWidth), static_cast<uint32_t>(paddedHeight));
  padded._bufferLength = static_cast<uint32_t>(paddedSize);
  return _captureModule->SetDeviceImage(padded, 1);
}

}  // namespace lvx_engine
