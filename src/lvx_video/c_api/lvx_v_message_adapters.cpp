/*
 * Turns engine notices into calls of the caller's message callback, passing the stored user id, a
 * message code and, where the engine supplies one, its device-change record. The callback runs
 * synchronously on the thread that raises the notice, with a trace line before and after it. An
 * adapter without a callback sends no message.
 */
#include "lvx_v_message_adapters.h"

#include "vie_trace.h"

CapFirFrameImpl::CapFirFrameImpl(void *owner, uint64_t userId, LVX_V_MSG_CALLBACK msgCallback)
    : owner_(owner), msgCallback_(msgCallback), userId_(userId)
{
}

void CapFirFrameImpl::NotifyCapFirFrame()
{
  LVX_TRACE(kTraceInfo, -1, "NotifyCapFirFrame before");
  if (msgCallback_ != nullptr) {
    msgCallback_(userId_, LVX_V_MSG_CAPTURE_FIRST_FRAME, nullptr);
  }
  LVX_TRACE(kTraceInfo, -1, "end");
}

// Id and callback are stored one after the other without a lock, so no notice may run during the
// change, or it could pair the new id with the old callback.
void CapFirFrameImpl::SetCallback(uint64_t userId, LVX_V_MSG_CALLBACK msgCallback)
{
  userId_ = userId;
  msgCallback_ = msgCallback;
}

VideoCaptureDeviceChangeImpl::VideoCaptureDeviceChangeImpl(uint64_t userId,
                                                           LVX_V_MSG_CALLBACK msgCallback)
    : msgCallback_(msgCallback), userId_(userId)
{
}

void VideoCaptureDeviceChangeImpl::OnCapDeviceChange()
{
  if (msgCallback_ == nullptr) {
    return;
  }
  LVX_TRACE(kTraceInfo, -1, "start");
  msgCallback_(userId_, LVX_V_MSG_DEVICE_CHANGE, nullptr);
  LVX_TRACE(kTraceInfo, -1, "end");
}

void VideoCaptureDeviceChangeImpl::OnCapDeviceChangeHandle(void *deviceChangeRecord)
{
  if (msgCallback_ == nullptr) {
    return;
  }
  LVX_TRACE(kTraceInfo, -1, "OnCapDeviceChangeHandle start");
  msgCallback_(userId_, LVX_V_MSG_DEVICE_CHANGE, deviceChangeRecord);
  LVX_TRACE(kTraceInfo, -1, "OnCapDeviceChangeHandle end");
}

ViEUpResampleImpl::ViEUpResampleImpl(void *owner, uint64_t userId, LVX_V_MSG_CALLBACK msgCallback)
    : owner_(owner), msgCallback_(msgCallback), userId_(userId)
{
}

void ViEUpResampleImpl::UpResample()
{
  // The owner is only tested for null; it is not passed on.
  if (owner_ == nullptr || msgCallback_ == nullptr) {
    return;
  }
  LVX_TRACE(kTraceInfo, -1, "start");
  msgCallback_(userId_, LVX_V_MSG_ENCODER_UP_RESAMPLE, nullptr);
  LVX_TRACE(kTraceInfo, -1, "end");
}
