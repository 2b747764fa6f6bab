// The picture path: the caller's pictures handed to a started external
// capture handle. No allocation and no trace line here except on failures
// and every 256th call; the engine copies the picture while converting it.
#include <atomic>

#include "lvx_v_capture_handle.h"
#include "lvx_v_capture_picture_rules.h"
#include "vie_capture.h"

namespace {

constexpr uint32_t kTraceEvery = 256;
constexpr uint32_t kCounterWrapAfter = 10000;
constexpr uint32_t kCounterWrapStep = 60;

std::atomic<uint32_t> g_inputCalls{0};

// The picture path's lines are kind 2: they reach the error file, not the
// api file the exports fill.

bool FormatAccepted(int32_t format)
{
  return (format >= LVX_V_IMAGE_I420 && format <= LVX_V_IMAGE_BGRA) || format == LVX_V_IMAGE_JPEG ||
         format == LVX_V_IMAGE_H264;
}

void CountCall(const _LVX_V_FRAME &frame)
{
  // Back to 0 once past 10000 on a multiple of 60, so it never overflows.
  uint32_t counter = g_inputCalls.fetch_add(1, std::memory_order_relaxed);
  if (counter > kCounterWrapAfter && counter % kCounterWrapStep == 0) {
    g_inputCalls.store(0, std::memory_order_relaxed);
  }
  if (counter % kTraceEvery == 0) {
    LVX_TRACE(kTraceDebug, 0, "start Format:%d,uiDataLen:%d,w:%d, h:%d ! counter %d", frame.eFormat,
              frame.uiDataLen, frame.uiWidth, frame.uiHeight, counter);
  }
}

// Checks that need no engine state.
int CheckFrame(const void *handle, const _LVX_V_FRAME &frame)
{
  using namespace lvx_capi;
  if (!PictureAreaValid(frame.uiWidth, frame.uiHeight)) {
    LVX_TRACE_CLASS(
        lvx_engine::kTraceClassModule, kTraceError, 0,
        "Capture channel(%p): input width(%d) or height(%d) is invalid!Range[%d*%d, %d*%d]", handle,
        frame.uiWidth, frame.uiHeight, kPictureMinSide, kPictureMinSide, kPictureMaxWidth,
        kPictureMaxHeight);
    return LVX_V_ERR_PARAM;
  }
  if (!FormatAccepted(frame.eFormat)) {
    LVX_TRACE_CLASS(lvx_engine::kTraceClassModule, kTraceError, 0,
                    "Capture channel(%p): input rawType(%d) is invalid!", handle, frame.eFormat);
    return LVX_V_ERR_PARAM;
  }
  return 0;
}

// Under the API mutex, on a handle found in the table.
int HandOver(const STRU_CAPTURE_HANDLE &handle, const _LVX_V_FRAME &frame)
{
  const void *h = &handle;
  if (handle.eCaptureType != LVX_V_CAPTURE_EXTERNAL) {
    LVX_TRACE_CLASS(lvx_engine::kTraceClassModule, kTraceError, 0,
                    "Current capture type(%d) is not LVX_V_CAPTURE_EXTERNAL!", handle.eCaptureType);
    return LVX_V_ERR_HANDLE;
  }
  if (handle.bStarted == 0) {
    LVX_TRACE_CLASS(lvx_engine::kTraceClassModule, kTraceError, 0,
                    "Capture channel(%p) has not started!", h);
    return LVX_V_ERR_NOT_STARTED;
  }
  int rawType = 0;
  RawVideoTypeConversionTo(frame.eFormat, &rawType);
  lvx_engine::RawImage picture;
  picture.buffer = frame.pcData;
  // The caller's own length, for JPEG too: the engine reads no further.
  picture.length = frame.uiDataLen;
  picture.width = frame.uiWidth;
  picture.height = frame.uiHeight;
  picture.rawType = static_cast<uint32_t>(rawType);
  const int ret = Capture().ViECaptureIncomingFrame(handle.iCaptureId, picture);
  if (ret != 0) {
    LVX_TRACE_CLASS(lvx_engine::kTraceClassModule, kTraceError, 0,
                    "Input data to Video capture(%p) failed!", h);
  }
  return ret;
}

int InputData(LVX_V_HANDLE hCapHandle, const _LVX_V_FRAME *pstFrame)
{
  if (pstFrame == nullptr || pstFrame->pcData == nullptr || pstFrame->uiDataLen == 0) {
    LVX_TRACE_CLASS(lvx_engine::kTraceClassModule, kTraceError, 0,
                    "pstFrame is NULL or pcData is NULL or uiDataLen = 0!");
    return LVX_V_ERR_PARAM;
  }
  CountCall(*pstFrame);
  if (!LVX_Video_IsInited()) {
    return LVX_V_ERR_NOT_INITED;
  }
  if (hCapHandle == nullptr) {
    LVX_TRACE_CLASS(lvx_engine::kTraceClassModule, kTraceError, 0, "hCapHandle is NULL!");
    return LVX_V_ERR_HANDLE;
  }
  int ret = CheckFrame(hCapHandle, *pstFrame);
  if (ret != 0) {
    return ret;
  }
  gstGlobalInfo.pApiMutex->Enter();
  if (!LVX_Video_IsInited()) {
    ret = LVX_V_ERR_NOT_INITED;
  } else {
    // Looked up under the mutex: a delete on another thread cannot free the
    // record between the check and its use.
    ret = FindCapbDeletedInVideoEngine(hCapHandle);
    if (ret == 0) {
      ret = HandOver(*static_cast<const STRU_CAPTURE_HANDLE *>(hCapHandle), *pstFrame);
    }
  }
  gstGlobalInfo.pApiMutex->Leave();
  return ret;
}

}  // namespace

extern "C" int LVX_V_Capture_InputData(LVX_V_HANDLE hCapHandle, const _LVX_V_FRAME *pstFrame)
{
  const int ret = InputData(hCapHandle, pstFrame);
  if (ret != 0) {
    LVX_TRACE_CLASS(lvx_engine::kTraceClassModule, kTraceError, 0,
                    "Input data to Video capture(%p) failed, err = %d.", hCapHandle, ret);
  }
  return ret;
}

int VideoCapture_CheckImageParams(const _LVX_V_FRAME *frame)
{
  using namespace lvx_capi;
  if (frame->eFormat == LVX_V_IMAGE_I420) {
    const uint64_t size = static_cast<uint64_t>(frame->uiWidth) * frame->uiHeight * 3 / 2;
    if (frame->uiDataLen != size) {
      LVX_TRACE_API(kTraceError, " input data length(%d) is not equal imageSize(%d)!",
                    frame->uiDataLen, static_cast<uint32_t>(size));
      return LVX_V_ERR_PARAM;
    }
  } else if (frame->eFormat != LVX_V_IMAGE_JPEG) {
    LVX_TRACE_API(kTraceError, "just support LVX_V_IMAGE_I420 or LVX_V_IMAGE_JPEG!");
    return LVX_V_ERR_PARAM;
  }
  if (frame->pcData == nullptr) {
    LVX_TRACE_API(kTraceError, "pstFrame->pcData is NULL!");
    return LVX_V_ERR_PARAM;
  }
  if (frame->eFormat != LVX_V_IMAGE_I420) {
    return 0;
  }
  if (frame->uiWidth < kPictureMinSide || frame->uiWidth > kPictureMaxWidth) {
    LVX_TRACE_API(kTraceError, "imageWidth(%u) is invalid!Range[%u, %u]!", frame->uiWidth,
                  kPictureMinSide, kPictureMaxWidth);
    return LVX_V_ERR_PARAM;
  }
  if (frame->uiHeight < kPictureMinSide || frame->uiHeight > kPictureMaxHeight) {
    LVX_TRACE_API(kTraceError, " imageHeight(%u) is invalid!Range[%u, %u]!", frame->uiHeight,
                  kPictureMinSide, kPictureMaxHeight);
    return LVX_V_ERR_PARAM;
  }
  if (frame->uiWidth % 4 != 0 || frame->uiHeight % 2 != 0) {
    LVX_TRACE_API(kTraceError,
                  "imageWidth(%u) or imageHeight(%u) is invalid! Not with align 4 or 2!",
                  frame->uiWidth, frame->uiHeight);
    return LVX_V_ERR_PARAM;
  }
  return 0;
}
