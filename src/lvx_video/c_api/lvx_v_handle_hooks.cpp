/*
 * Connects caller callbacks to the engine's capture, codec and network interfaces. For data hooks,
 * a small builder packs the engine's register and deregister calls with their error texts into a
 * HookSite, and RegisterDataHook or DeregisterDataHook applies it to an adapter slot in the
 * handle. First-frame, up-resample and device-change callbacks skip the HookSite and work on the
 * interface directly. Registrations look the handle up before they touch it, except the
 * device-change one, which belongs to the whole engine and has no handle.
 */
#include "lvx_v_handle_hooks.h"

#include "lvx_v_capture_handle.h"
#include "lvx_v_encoder_handle.h"
#include "lvx_v_hook_registration.h"
#include "vie_capture.h"
#include "vie_codec.h"
#include "vie_network.h"

namespace {

// The pointer is dereferenced as soon as a site is built, even when the slot turns out to hold no
// hook. Removals therefore have to run before the engine's interfaces are released; the same holds
// for Codec and Network.
lvx_engine::ViECapture &Capture(const STRU_CAPTURE_HANDLE &handle)
{
  return *handle.pstVideoEngineCtx->pViECapture;
}
lvx_engine::ViECodec &Codec(const STRU_ENCODER_CHANNEL_HANDLE &handle)
{
  return *handle.pstVideoEngineCtx->pViECodec;
}
lvx_engine::ViENetwork &Network(const STRU_ENCODER_CHANNEL_HANDLE &handle)
{
  return *handle.pstVideoEngineCtx->pViENetwork;
}

bool ExternalCapture(const STRU_CAPTURE_HANDLE &handle)
{
  return handle.eCaptureType == LVX_V_CAPTURE_EXTERNAL;
}

// The lambdas keep a reference to the engine interface and a copy of the id, not the handle
// itself, so they stay usable only as long as that interface lives.
HookSite CaptureOutputSite(STRU_CAPTURE_HANDLE &handle)
{
  lvx_engine::ViECapture &capture = Capture(handle);
  const int id = handle.iCaptureId;
  return {
      [&capture, id](lvx_engine::DataHook &hook) { return capture.RegisterCapDataHook(id, hook); },
      [&capture, id] { return capture.DeregisterCapDataHook(id); },
      "Register video capture data hook callback failed!",
      "Deregister video capture data hook callback failed!"};
}

// The engine has one setter for both directions here: the hook's address installs it and null
// removes it, with the same external flag passed each time. The site has no text for a failed
// removal, so its last member is null.
HookSite CaptureInputSite(STRU_CAPTURE_HANDLE &handle, int external)
{
  lvx_engine::ViECapture &capture = Capture(handle);
  const int id = handle.iCaptureId;
  return {[&capture, id, external](lvx_engine::DataHook &hook) {
            return capture.SetCapInputDataHook(id, &hook, external);
          },
          [&capture, id, external] { return capture.SetCapInputDataHook(id, nullptr, external); },
          "Register video capture data hook callback failed!", nullptr};
}

HookSite EncInputSite(STRU_ENCODER_CHANNEL_HANDLE &handle)
{
  lvx_engine::ViECodec &codec = Codec(handle);
  const int channel = handle.iChannelId;
  return {[&codec, channel](lvx_engine::DataHook &hook) {
            return codec.RegisterEncInputDataHook(channel, hook);
          },
          [&codec, channel] { return codec.DeregisterEncInputDataHook(channel); },
          "Register encoder input data hook callback failed!",
          "Deregister encoder input data hook callback failed!"};
}

HookSite EncOutputSite(STRU_ENCODER_CHANNEL_HANDLE &handle)
{
  lvx_engine::ViECodec &codec = Codec(handle);
  const int channel = handle.iChannelId;
  return {[&codec, channel](lvx_engine::DataHook &hook) {
            return codec.RegisterEncOutputDataHook(channel, hook);
          },
          [&codec, channel] { return codec.DeregisterEncOutputDataHook(channel); },
          "Register encoder output data hook callback failed!",
          "Deregister encoder output data hook callback failed!"};
}

// Sending is hooked at the network interface, while the encoder's input and output hooks go to the
// codec interface; all three address the engine by iChannelId.
HookSite SendSite(STRU_ENCODER_CHANNEL_HANDLE &handle)
{
  lvx_engine::ViENetwork &network = Network(handle);
  const int channel = handle.iChannelId;
  return {[&network, channel](lvx_engine::DataHook &hook) {
            return network.RegisterSendDataHook(channel, hook);
          },
          [&network, channel] { return network.DeregisterSendDataHook(channel); },
          "Register send data hook callback failed!", "Deregister send data hook callback failed!"};
}

}  // namespace

int VideoCapture_CaptureOutput_RegisterHook(uint64_t userId, STRU_CAPTURE_HANDLE *handle,
                                            LVX_V_HOOK_CALLBACK callback)
{
  // The lookup has to come first, because the arguments of the registration below already
  // dereference handle. Its nonzero result goes back to the caller unchanged.
  const int found = FindCapbDeletedInVideoEngine(handle);
  if (found != 0) {
    return found;
  }
  return RegisterDataHook(handle->pDataHook, handle, LVX_V_HOOK_CAPTURE_OUTPUT, userId, callback,
                          CaptureOutputSite(*handle));
}

int VideoCapture_CaptureInput_RegisterHook(uint64_t userId, STRU_CAPTURE_HANDLE *handle,
                                           LVX_V_HOOK_CALLBACK callback)
{
  const int found = FindCapbDeletedInVideoEngine(handle);
  if (found != 0) {
    return found;
  }
  // The flag follows the capture type: 1 for LVX_V_CAPTURE_EXTERNAL, otherwise 0. The slot is the
  // same pDataHook that the capture output hook uses.
  return RegisterDataHook(handle->pDataHook, handle, LVX_V_HOOK_CAPTURE_INPUT, userId, callback,
                          CaptureInputSite(*handle, ExternalCapture(*handle) ? 1 : 0));
}

int EncoderChannel_RegisterEncInputHook(uint64_t userId, STRU_ENCODER_CHANNEL_HANDLE *handle,
                                        LVX_V_HOOK_CALLBACK callback)
{
  const int found = FindEncbDeletedInVideoEngine(handle);
  if (found != 0) {
    return found;
  }
  // Encoder hooks have a slot each, so input, output and send hooks can be registered side by side
  // on one channel.
  return RegisterDataHook(handle->pEncInputHook, handle, LVX_V_HOOK_ENCODER_INPUT, userId, callback,
                          EncInputSite(*handle));
}

int EncoderChannel_RegisterEncOutputHook(uint64_t userId, STRU_ENCODER_CHANNEL_HANDLE *handle,
                                         LVX_V_HOOK_CALLBACK callback)
{
  const int found = FindEncbDeletedInVideoEngine(handle);
  if (found != 0) {
    return found;
  }
  return RegisterDataHook(handle->pEncOutputHook, handle, LVX_V_HOOK_ENCODER_OUTPUT, userId,
                          callback, EncOutputSite(*handle));
}

int EncoderChannel_RegisterSendHook(uint64_t userId, STRU_ENCODER_CHANNEL_HANDLE *handle,
                                    LVX_V_HOOK_CALLBACK callback)
{
  const int found = FindEncbDeletedInVideoEngine(handle);
  if (found != 0) {
    return found;
  }
  return RegisterDataHook(handle->pSendHook, handle, LVX_V_HOOK_SEND, userId, callback,
                          SendSite(*handle));
}

int VideoCapture_RegisterCaptureFirstFrame(uint64_t userId, STRU_CAPTURE_HANDLE *handle,
                                           LVX_V_MSG_CALLBACK callback)
{
  const int found = FindCapbDeletedInVideoEngine(handle);
  if (found != 0) {
    return found;
  }
  return RegisterCaptureFirstFrame(Capture(*handle), handle->iCaptureId, handle->pCapFirFrame,
                                   handle, userId, callback);
}

int EncoderChannel_RegisterUpResampleCB(uint64_t userId, STRU_ENCODER_CHANNEL_HANDLE *handle,
                                        LVX_V_MSG_CALLBACK callback)
{
  const int found = FindEncbDeletedInVideoEngine(handle);
  if (found != 0) {
    return found;
  }
  return RegisterUpResample(Codec(*handle), handle->iChannelId, handle->pUpResample, handle, userId,
                            callback);
}

// Uses the context's own capture interface and slot, so pViECapture must already have been
// obtained when this is called.
int VideoEngine_RegisterDeviceChangeCB(uint64_t userId, LVX_V_MSG_CALLBACK callback)
{
  return RegisterDeviceChange(*g_stVideoEngineCtx.pViECapture, g_stVideoEngineCtx.pDeviceChange,
                              userId, callback);
}

// The caller supplies external here; it is not read from the handle's capture type as it is on
// registration. The handle must be live, since it is dereferenced without a lookup.
int VideoCapture_CaptureInput_DeregisterHook(STRU_CAPTURE_HANDLE *handle, int external)
{
  return DeregisterDataHook(handle->pDataHook, CaptureInputSite(*handle, external));
}

int VideoCapture_CaptureOutput_DeregisterHook(STRU_CAPTURE_HANDLE *handle)
{
  return DeregisterDataHook(handle->pDataHook, CaptureOutputSite(*handle));
}

int EncoderChannel_DeregisterEncInputHook(STRU_ENCODER_CHANNEL_HANDLE *handle)
{
  return DeregisterDataHook(handle->pEncInputHook, EncInputSite(*handle));
}

int EncoderChannel_DeregisterEncOutputHook(STRU_ENCODER_CHANNEL_HANDLE *handle)
{
  return DeregisterDataHook(handle->pEncOutputHook, EncOutputSite(*handle));
}

int EncoderChannel_DeregisterSendHook(STRU_ENCODER_CHANNEL_HANDLE *handle)
{
  return DeregisterDataHook(handle->pSendHook, SendSite(*handle));
}

int EncoderChannel_DeregisterUpResampleCB(STRU_ENCODER_CHANNEL_HANDLE *handle)
{
  // An empty slot counts as success, so a repeated removal returns 0 without reaching the engine.
  if (handle->pUpResample == nullptr) {
    return 0;
  }
  // The engine must let go of the adapter before it is deleted, or it could call into freed
  // memory. When the engine refuses, the adapter stays in its slot and the removal can be tried
  // again.
  const int result = Codec(*handle).SetUpResampleCallback(handle->iChannelId, nullptr);
  if (result != 0) {
    return result;
  }
  delete handle->pUpResample;
  // Cleared so that a later removal takes the early return above and does not delete the adapter
  // twice.
  handle->pUpResample = nullptr;
  return 0;
}
