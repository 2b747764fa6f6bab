#include "lvx_v_hook_registration.h"

#include <new>

#include "lvx_v_frame.h"

namespace {

void LogRefusal(const char *line)
{
  LVX_TRACE_API(kTraceError, "%s", line);
}

}  // namespace

int DeregisterDataHook(DataHookImpl *&slot, const HookSite &site)
{
  if (slot == nullptr) {
    return 0;
  }
  const int result = site.deregisterHook();
  if (result != 0 && site.deregisterFailed != nullptr) {
    LogRefusal(site.deregisterFailed);
    return result;
  }
  delete slot;
  slot = nullptr;
  return 0;
}

// A second registration hands the engine a fresh adapter and drops the old
// one after the engine's swap: the engine calls hooks under the lock its
// registration takes, so no call is in flight on the old one, whereas an
// update in place would race with the engine thread's reads.
int RegisterDataHook(DataHookImpl *&slot, void *owner, _LVX_V_DATA_HOOK_PID point, uint64_t userId,
                     LVX_V_HOOK_CALLBACK callback, const HookSite &site)
{
  if (callback == nullptr) {
    DeregisterDataHook(slot, site);
    return 0;
  }
  // A slot keeps the hook point it was made for.
  const _LVX_V_DATA_HOOK_PID slotPoint = slot != nullptr ? slot->HookPoint() : point;
  DataHookImpl *adapter = new (std::nothrow) DataHookImpl(owner, slotPoint, userId, callback);
  if (adapter == nullptr) {
    return LVX_V_ERR_ALLOC;
  }
  const int result = site.registerHook(*adapter);
  if (result != 0) {
    LogRefusal(site.registerFailed);
    // The engine never took it; the old adapter, if any, stays where it was.
    delete adapter;
    return result;
  }
  delete slot;
  slot = adapter;
  return 0;
}

int RegisterCaptureFirstFrame(lvx_engine::ViECapture &capture, int captureId,
                              CapFirFrameImpl *&slot, void *owner, uint64_t userId,
                              LVX_V_MSG_CALLBACK callback)
{
  if (callback == nullptr) {
    return 0;
  }
  CapFirFrameImpl *adapter = new (std::nothrow) CapFirFrameImpl(owner, userId, callback);
  if (adapter == nullptr) {
    return LVX_V_ERR_ALLOC;
  }
  const int result = capture.RegisterCapFirFrame(captureId, *adapter);
  if (result != 0) {
    LogRefusal("Register video capture data hook callback failed!");
    delete adapter;
    return result;
  }
  delete slot;
  slot = adapter;
  return 0;
}

int RegisterUpResample(lvx_engine::ViECodec &codec, int channel, ViEUpResampleImpl *&slot,
                       void *owner, uint64_t userId, LVX_V_MSG_CALLBACK callback)
{
  ViEUpResampleImpl *adapter = nullptr;
  if (callback != nullptr) {
    adapter = new (std::nothrow) ViEUpResampleImpl(owner, userId, callback);
    if (adapter == nullptr) {
      return LVX_V_ERR_ALLOC;
    }
  } else if (slot == nullptr) {
    return 0;
  }
  codec.SetUpResampleCallback(channel, adapter);
  delete slot;
  slot = adapter;
  return 0;
}

int RegisterDeviceChange(lvx_engine::ViECapture &capture, VideoCaptureDeviceChangeImpl *&slot,
                         uint64_t userId, LVX_V_MSG_CALLBACK callback)
{
  if (slot != nullptr) {
    capture.DeRegisterDevChangedObserver();
    delete slot;
    slot = nullptr;
  }
  if (callback == nullptr) {
    return 0;
  }
  slot = new (std::nothrow) VideoCaptureDeviceChangeImpl(userId, callback);
  if (slot == nullptr) {
    return LVX_V_ERR_ALLOC;
  }
  capture.RegisterDevChangedObserver(*slot);
  return 0;
}
