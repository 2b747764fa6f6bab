// Creating, updating and removing the adapters that handles hold for the
// engine's hook points; the exports validate the handle first and call these
// under the API mutex.
#pragma once

#include <stdint.h>

#include <functional>

#include "lvx_v_data_hook_impl.h"
#include "lvx_v_message_adapters.h"
#include "vie_capture.h"
#include "vie_codec.h"

// One engine hook point as a data-hook slot sees it.
struct HookSite {
  std::function<int(lvx_engine::DataHook &)> registerHook;
  std::function<int()> deregisterHook;
  const char *registerFailed;
  // Null when the engine's removal cannot fail: the adapter goes in any case.
  const char *deregisterFailed;
};

// With a callback: a new adapter for point with the user id and callback is
// registered and takes the slot; the engine's refusal is returned and leaves
// the slot as it was. Without one: deregistered and deleted; a refusal is logged, the
// adapter kept and 0 returned.
int RegisterDataHook(DataHookImpl *&slot, void *owner, _LVX_V_DATA_HOOK_PID point, uint64_t userId,
                     LVX_V_HOOK_CALLBACK callback, const HookSite &site);
// The removal alone: the engine's refusal is returned, the adapter kept.
int DeregisterDataHook(DataHookImpl *&slot, const HookSite &site);

// A new first-frame adapter takes the slot; without a callback nothing happens.
int RegisterCaptureFirstFrame(lvx_engine::ViECapture &capture, int captureId,
                              CapFirFrameImpl *&slot, void *owner, uint64_t userId,
                              LVX_V_MSG_CALLBACK callback);
// A new up-resample adapter takes the slot; without a callback the old one goes.
int RegisterUpResample(lvx_engine::ViECodec &codec, int channel, ViEUpResampleImpl *&slot,
                       void *owner, uint64_t userId, LVX_V_MSG_CALLBACK callback);
// The engine's one device-change adapter is replaced, or removed without a callback.
int RegisterDeviceChange(lvx_engine::ViECapture &capture, VideoCaptureDeviceChangeImpl *&slot,
                         uint64_t userId, LVX_V_MSG_CALLBACK callback);
