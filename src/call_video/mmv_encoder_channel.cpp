// The instance's engine encoder channel: created, given its parameters and
// the send-path callbacks, connected to the capture, and removed again; and
// the channel control that switches capture and encoder while a call runs.
#include "include/mmv_api.h"
#include "mmv_capture.h"
#include "mmv_encoder.h"
#include "mmv_engine_callbacks.h"
#include "mmv_instance_list.h"
#include "mmv_log.h"
#include "mmv_start_stop.h"
#include "mmv_state.h"
#include "mmv_threads.h"

namespace mmv {
namespace {

// The same bit names the same part in ulOpenSwitch, ulOpenedStatus, ulStartSwitch and the switch
// given to MMVVideoControl. The constants are 64 bits wide so that a mask such as ~kEncoderBit
// leaves the upper half of a switch untouched.
constexpr uint64_t kCaptureBit = 0x01;
// This part and the fourth have no engine step in MMVVideoControl, which only updates their bits
// in the switches.
constexpr uint64_t kSecondPartBit = 0x02;
constexpr uint64_t kEncoderBit = 0x04;
constexpr uint64_t kFourthPartBit = 0x10;

// Action bits of MMVVideoControl, free to be combined. They run in the order stop, close, open,
// start whatever their values: 0xF04 stops the encoder, deletes its channel, creates a new one and
// starts it.
constexpr uint32_t kControlOpen = 0x100;
constexpr uint32_t kControlClose = 0x200;
constexpr uint32_t kControlStart = 0x400;
constexpr uint32_t kControlStop = 0x800;

// Registering and deregistering both choose the hook point here, so bUseRTP must keep its value
// between the two, or the null callback would go to the other point and leave the hook in place.
_LVX_V_DATA_HOOK_PID EncoderHookPoint(const MMV_INSTANCE &mmv)
{
  return mmv.bUseRTP != 0 ? LVX_V_HOOK_SEND : LVX_V_HOOK_ENCODER_OUTPUT;
}

// The instance's address as the engine's user id; a callback has to be removed under the same id
// it was registered with.
uint64_t UserId(MMV_INSTANCE *pstMmv)
{
  return static_cast<uint64_t>(reinterpret_cast<uintptr_t>(pstMmv));
}

// Lowers the encoder settings to what the camera delivers and never raises them. With a 640x480
// camera at 15 frames, 1280x720 at 30 becomes 640x480 at 15; for a codec number other than 0 the
// size stays and only the frame rate drops. The lowered values are written into the instance, so
// later opens start from them.
void ClampToCamera(MMV_INSTANCE &mmv)
{
  if (mmv.hCapture == nullptr || mmv.enCaptureType != MMV_CAPTURE_TYPE_CAMERA) {
    return;
  }
  if (mmv.iEncCodNo == 0) {
    if (mmv.uiEncWidth > mmv.uiCaptureWidth) {
      MMV_LOGI("OpenEncoder", "(H264)change encoder width from %d to %d",
               static_cast<int>(mmv.uiEncWidth), static_cast<int>(mmv.uiCaptureWidth));
      mmv.uiEncWidth = mmv.uiCaptureWidth;
    }
    if (mmv.uiEncHeight > mmv.uiCaptureHeight) {
      MMV_LOGI("OpenEncoder", "(H264)change encoder height from %d to %d",
               static_cast<int>(mmv.uiEncHeight), static_cast<int>(mmv.uiCaptureHeight));
      mmv.uiEncHeight = mmv.uiCaptureHeight;
    }
  }
  if (mmv.uiEncFrameRate > mmv.uiCaptureFrameRate) {
    MMV_LOGI("OpenEncoder", "change encoder framerate from %d to %d",
             static_cast<int>(mmv.uiEncFrameRate), static_cast<int>(mmv.uiCaptureFrameRate));
    mmv.uiEncFrameRate = mmv.uiCaptureFrameRate;
  }
}

// Only a refused creation gives false. A refused STG or crop attribute is logged and the channel
// is kept.
bool CreateEncoderChannel(MMV_INSTANCE &mmv)
{
  MMV_LOGI("OpenEncoder", "LVX_V_Encoder_Create:");
  LVX_V_HANDLE hEncChannel = nullptr;
  const int ret = LVX_V_Encoder_Create(&hEncChannel, 1, LVX_V_DATATYPE_RTP_RTCP);
  // The instance's threads read the handle while it changes.
  SetEncChannelOf(&mmv, ret == 0 ? hEncChannel : nullptr);
  if (ret != 0) {
    MMV_LOGE("OpenEncoder", "err>LVX_V_Encoder_Create:ret(%d)", ret);
    return false;
  }
  MMV_LOGI("OpenEncoder", "LVX_V_Encoder_Create ok hEncChannel: %p", mmv.hEncChannel);

  // Only mode 1 turns a side on; any other mode value is passed as 0.
  uint32_t stg[2] = {mmv.uiLocalStgMode == 1 ? 1u : 0u, mmv.uiRemoteStgMode == 1 ? 1u : 0u};
  const int stgRet =
      LVX_V_Encoder_SetHighExtAttribute(mmv.hEncChannel, LVX_V_ENCODER_STG_MODE, stg);
  if (stgRet == 0) {
    MMV_LOGI("OpenEncoder",
             "LVX_V_Encoder_SetHighExtAttribute(LVX_V_ENCODER_STG_MODE) ok local(%d) remote(%d)",
             static_cast<int>(stg[0]), static_cast<int>(stg[1]));
  } else {
    MMV_LOGE("OpenEncoder",
             "err>LVX_V_Encoder_SetHighExtAttribute(LVX_V_ENCODER_STG_MODE) ret(%d) local(%d) "
             "remote(%d)",
             stgRet, static_cast<int>(stg[0]), static_cast<int>(stg[1]));
  }
  const int cropRet = LVX_V_Encoder_SetHighExtAttribute(mmv.hEncChannel, LVX_V_ENCODER_16BIT_CROP,
                                                        &mmv.bEnableCrop);
  MMV_LOGI("OpenEncoder",
           "LVX_V_Encoder_SetHighExtAttribute(LVX_V_ENCODER_16BIT_CROP) bEnableCrop(%d) ret(%d) ",
           static_cast<int>(mmv.bEnableCrop), cropRet);
  return true;
}

// For air-aux captures only. OpenEncoder calls it on every open, also when the channel already
// exists, and a refusal does not stop the open.
void RegisterEncoderChannelHooks(MMV_INSTANCE *pstMmv)
{
  MMV_INSTANCE &mmv = *pstMmv;
  if (mmv.enCaptureType != MMV_CAPTURE_TYPE_AIRAUX) {
    return;
  }
  // Cleared before the hook is (again) in place: a later open of a running instance
  // registers it while the engine's encoding thread is inside it.
  __atomic_store_n(&mmv.uiAirAuxTimeStamp, 0u, __ATOMIC_RELAXED);
  __atomic_store_n(&mmv.uiAirAuxFrameCount, 0u, __ATOMIC_RELAXED);
  const int ret = LVX_V_DFX_SetHookCallback(mmv.hEncChannel, UserId(pstMmv), EncoderHookPoint(mmv),
                                            HookEncoderOutput);
  if (ret == 0) {
    MMV_LOGI("RegisterEncoderChannelHooks", "Register HookEncoderOutput ok[usertp:%u]!",
             mmv.bUseRTP);
  } else {
    MMV_LOGE("RegisterEncoderChannelHooks", "Register HookEncoderOutput err!");
  }
}

// Has to run before the channel is deleted, because the hook is addressed through its handle.
void DeregisterEncoderChannelHooks(MMV_INSTANCE *pstMmv)
{
  MMV_INSTANCE &mmv = *pstMmv;
  if (mmv.enCaptureType != MMV_CAPTURE_TYPE_AIRAUX) {
    return;
  }
  const int ret =
      LVX_V_DFX_SetHookCallback(mmv.hEncChannel, UserId(pstMmv), EncoderHookPoint(mmv), nullptr);
  if (ret == 0) {
    MMV_LOGI("DeregisterEncoderChannelHooks", "DeRegister HookEncoderOutput ok!");
  } else {
    MMV_LOGE("DeregisterEncoderChannelHooks", "Deregister HookEncoderOutput err");
  }
}

// One side in STG mode 1 is enough to register. The channel must exist by now, since its handle is
// part of the registration.
void RegisterTmmbrCallback(MMV_INSTANCE *pstMmv)
{
  MMV_INSTANCE &mmv = *pstMmv;
  if (mmv.uiLocalStgMode != 1 && mmv.uiRemoteStgMode != 1) {
    return;
  }
  const int ret = LVX_V_Engine_SetMsgCallback(UserId(pstMmv), LVX_V_MSG_SENDER_TMMBR,
                                              mmv.hEncChannel, NotifyFromLvx);
  if (ret == 0) {
    MMV_LOGI("OpenEncoder", "LVX_V_Engine_SetMsgCallback(LVX_V_MSG_SENDER_TMMBR) ok!userId:%p",
             static_cast<void *>(pstMmv));
  } else {
    MMV_LOGE("OpenEncoder",
             "err>LVX_V_Engine_SetMsgCallback(LVX_V_MSG_SENDER_TMMBR) err ret(%d)!userId:%p", ret,
             static_cast<void *>(pstMmv));
  }
}

// The callback is chosen by the media type, whereas the output hook goes by the capture type. The
// unsent-packet callback is set only after the packet callback was accepted, and a failure of
// either is logged without ending the open.
void EncoderSetSendParams(MMV_INSTANCE *pstMmv)
{
  MMV_INSTANCE &mmv = *pstMmv;
  bool failed = false;
  if (mmv.enMediaType == MMV_MEDIA_TYPE_AIRAUX) {
    const int ret =
        LVX_V_Encoder_SetPktCallBack(mmv.hEncChannel, UserId(pstMmv), VideoEncoderVirtualProc);
    if (ret == 0) {
      MMV_LOGI("EncoderSetSendParams", "VideoEncoderVirtualProc ok");
    } else {
      MMV_LOGE("EncoderSetSendParams", "err VideoEncoderVirtualProc:%d", ret);
      failed = true;
    }
  } else {
    const int ret =
        LVX_V_Encoder_SetPktCallBack(mmv.hEncChannel, UserId(pstMmv), VideoEncoderSendProc);
    if (ret == 0) {
      MMV_LOGI("EncoderSetSendParams", "LVX_V_Encoder_SetPktCallBack ok");
    } else {
      MMV_LOGE("EncoderSetSendParams", "err>LVX_V_Encoder_SetPktCallBack:ret(%d)", ret);
      failed = true;
    }
  }
  if (!failed) {
    const int ret =
        LVX_V_Encoder_SetUnsentPktCallBack(mmv.hEncChannel, UserId(pstMmv), VideoStgGetSockLen);
    if (ret == 0) {
      MMV_LOGI("EncoderSetSendParams", "LVX_V_Encoder_SetUnsentPktCallBack ok");
    } else {
      MMV_LOGE("EncoderSetSendParams", "err>LVX_V_Encoder_SetUnsentPktCallBack:ret(%d)", ret);
      failed = true;
    }
  }
  if (failed) {
    MMV_LOGE("OpenEncoder", "err>EncoderSetSendParams:ret(%d)", 1);
  }
}

// Data and air-aux captures have a fixed resize mode whatever the instance asks for. For the
// others 0 counts as not set: eResizeMode 0 gives 2, while 3 is passed on as 3.
void SetPreProcess(MMV_INSTANCE &mmv)
{
  _LVX_V_PREPROCESS_PARAMS pre = {};
  if (mmv.enCaptureType == MMV_CAPTURE_TYPE_DATA) {
    pre.eResizeMode = 1;
  } else if (mmv.enCaptureType == MMV_CAPTURE_TYPE_AIRAUX) {
    pre.eResizeMode = 0;
  } else {
    pre.eResizeMode = mmv.eResizeMode != 0 ? static_cast<int32_t>(mmv.eResizeMode) : 2;
  }
  MMV_LOGI("OpenEncoder", "LVX_V_Encoder_SetPreProcessParams hEncChannel:%p, eResizeMode:%u",
           mmv.hEncChannel, static_cast<unsigned>(pre.eResizeMode));
  const int ret = LVX_V_Encoder_SetPreProcessParams(mmv.hEncChannel, &pre);
  if (ret == 0) {
    MMV_LOGI("OpenEncoder", "LVX_V_Encoder_SetPreProcessParams ok");
  } else {
    MMV_LOGE("OpenEncoder", "err>LVX_V_Encoder_SetPreProcessParams:ret(%d)", ret);
  }
}

}  // namespace

void ConnectCaptureToEncoder(MMV_INSTANCE &mmv)
{
  if (mmv.hCapture == nullptr || mmv.hEncChannel == nullptr || mmv.bCaptureConnected != 0) {
    return;
  }
  MMV_LOGI("ConnectCaptureToEncoder", "LVX_V_Capture_Connect hCapture:%p hEncChannel:%p",
           mmv.hCapture, mmv.hEncChannel);
  const int ret = LVX_V_Capture_Connect(mmv.hCapture, mmv.hEncChannel);
  if (ret == 0) {
    MMV_LOGI("ConnectCaptureToEncoder", "LVX_V_Capture_Connect ok");
  } else {
    MMV_LOGE("ConnectCaptureToEncoder", "err>LVX_V_Capture_Connect(capture,encoder):ret(%d)", ret);
  }
  // Set after a refusal too, so a later OpenEncoder does not try again until the flag is cleared,
  // as CloseEncoder does.
  mmv.bCaptureConnected = 1;
}

// Serves both the first open and an update of a running channel: an existing channel is kept and
// given its parameters again. Only a refused creation returns 0; later refusals are logged and the
// encoder still counts as opened. Without the encoder bit in ulOpenSwitch it returns 1 and touches
// nothing.
uint32_t OpenEncoder(MMV_INSTANCE *pstMmv)
{
  if (pstMmv == nullptr) {
    MMV_LOGE("OpenEncoder", "err>pstMmv is null");
    return 0;
  }
  MMV_INSTANCE &mmv = *pstMmv;
  MMV_LOGI("OpenEncoder", "%s", CaptureTypeText(mmv.enCaptureType));
  if ((mmv.ulOpenSwitch & kEncoderBit) == 0) {
    MMV_LOGI("OpenEncoder", "not Opened, not Opening");
    return 1;
  }
  MMV_LOGI("OpenEncoder", "not Opened, Opening");
  // Has to come before EncoderSetParams, which builds the engine's records from these settings,
  // and takes effect only if the capture is already open.
  ClampToCamera(mmv);
  if (mmv.hEncChannel == nullptr && !CreateEncoderChannel(mmv)) {
    return 0;
  }
  RegisterEncoderChannelHooks(pstMmv);
  RegisterTmmbrCallback(pstMmv);
  const uint32_t params = EncoderSetParams(pstMmv);
  if (params != 0) {
    MMV_LOGE("OpenEncoder", "err>EncoderSetParams:ret(%d)", static_cast<int>(params));
  }
  MMV_LOGI("OpenEncoder", "code %u", static_cast<unsigned>(mmv.iEncCodNo));
  if (mmv.iEncCodNo == 0 || mmv.iEncCodNo == 4) {
    const uint32_t h264 = EncoderSetH264Params(pstMmv);
    if (h264 != 0) {
      MMV_LOGE("OpenEncoder", "err>EncoderSetH264Params:ret(%d)", static_cast<int>(h264));
    }
  }
  MMV_LOGI("OpenEncoder", "g_bExternalSend %d", 1);
  // The bit is set at the end of the first open and cleared by CloseEncoder, so the packet
  // callbacks are registered once per opened channel and not again on an update.
  if ((mmv.ulOpenedStatus & kEncoderBit) == 0) {
    EncoderSetSendParams(pstMmv);
  } else {
    MMV_LOGI("OpenEncoder", "update channparam no need setpktcallback!");
  }
  SetPreProcess(mmv);
  ConnectCaptureToEncoder(mmv);
  // CloseEncoder deletes the channel only when it finds this bit.
  mmv.ulOpenedStatus |= kEncoderBit;
  MMV_LOGD("OpenEncoder", "RETURN");
  return 1;
}

// Closes only what is opened and no longer wanted, so the caller must clear the encoder bit in
// ulOpenSwitch first. With ulOpenedStatus 0x05 and ulOpenSwitch 0x01 the channel is deleted and
// the status becomes 0x01; with 0x05 in both nothing happens. Both cases return 1, and 0 is left
// for a null instance.
uint32_t CloseEncoder(MMV_INSTANCE *pstMmv)
{
  if (pstMmv == nullptr) {
    MMV_LOGE("CloseEncoder", "err>pstMmv is null");
    return 0;
  }
  MMV_INSTANCE &mmv = *pstMmv;
  MMV_LOGI("CloseEncoder", "%s", CaptureTypeText(mmv.enCaptureType));
  const bool opened = (mmv.ulOpenedStatus & kEncoderBit) != 0;
  const bool wanted = (mmv.ulOpenSwitch & kEncoderBit) != 0;
  if (!opened) {
    MMV_LOGI("CloseEncoder", "%s", wanted ? "Closed, not Closing" : "Closed, Closing");
    return 1;
  }
  if (wanted) {
    MMV_LOGI("CloseEncoder", "not Closed, not Closing");
    return 1;
  }
  MMV_LOGI("CloseEncoder", "not Closed, Closing");

  mmv.ulStartSwitch &= ~kEncoderBit;
  const uint32_t stopped = StopEncoder(pstMmv);
  // A failed stop does not hold up the close; the channel is deleted anyway.
  if (stopped != 1) {
    MMV_LOGE("CloseEncoder", "err>StopEncoder:ret(%d)", static_cast<int>(stopped));
  }
  // A capture without an encoder channel leaves nothing to disconnect or delete, so only the
  // opened bit is cleared.
  const bool skipToEnd = mmv.hCapture != nullptr && mmv.hEncChannel == nullptr;
  if (!skipToEnd) {
    if (mmv.hCapture != nullptr) {
      MMV_LOGI("CloseEncoder", "LVX_V_Capture_Disconnect hCapture:%p hEncChannel:%p", mmv.hCapture,
               mmv.hEncChannel);
      // Comes before the deletion so that the capture is not left connected to a channel that is
      // gone. The flag below is cleared whatever the engine answers, which lets the next open
      // connect again.
      const int ret = LVX_V_Capture_Disconnect(mmv.hCapture, mmv.hEncChannel);
      if (ret == 0) {
        MMV_LOGI("CloseEncoder", "LVX_V_Capture_Disconnect ok");
      } else {
        MMV_LOGE("CloseEncoder", "err>LVX_V_Capture_Disconnect(capture,encoder):ret(%d)", ret);
      }
      mmv.bCaptureConnected = 0;
    }
    if (mmv.hEncChannel != nullptr) {
      DeregisterEncoderChannelHooks(pstMmv);
    }
    MMV_LOGI("CloseEncoder", "LVX_V_Encoder_Delete hEncChannel:%p", mmv.hEncChannel);
    const int ret = LVX_V_Encoder_Delete(mmv.hEncChannel);
    if (ret == 0) {
      MMV_LOGI("CloseEncoder", "LVX_V_Encoder_Delete ok");
    } else {
      MMV_LOGE("CloseEncoder", "err>LVX_V_Encoder_Delete:ret(%d)", ret);
    }
    // Cleared even when the engine refused the deletion: the next OpenEncoder then creates a new
    // channel, and the close of the sockets no longer counts the encoder as a user of them.
    SetEncChannelOf(pstMmv, nullptr);
  }
  mmv.ulOpenedStatus &= ~kEncoderBit;
  MMV_LOGD("CloseEncoder", "RETURN");
  return 1;
}

namespace {

// Shared way out of a failed step. Nothing is rolled back: steps already run and switch bits
// already changed stay as they are.
uint32_t ControlFailed()
{
  MMV_LOGD("MMVVideoControl", "RETURN");
  return 1;
}

}  // namespace
}  // namespace mmv

// Runs the requested actions as four stages and ends at the first step that fails, skipping the
// stages after it. Each stage updates a part's switch bit before calling its step, because steps
// such as OpenEncoder and CloseEncoder decide by that bit. It returns 2 before the library is
// initialised, 1 for a failed step and 0 otherwise.
extern "C" MMV_API uint32_t MMVVideoControl(MMV_HANDLE hMmv, uint32_t uiChannelSwitch)
{
  using namespace mmv;
  if (g_bMmvInited == 0) {
    MMV_LOGE("MMVVideoControl", "mmv is uninit!");
    return 2;
  }
  MMV_LOGI("MMVVideoControl", "pstMmv is %p, channelSwitch is %x", hMmv,
           static_cast<unsigned>(uiChannelSwitch));
  MMV_CHECK_HANDLE(hMmv, 4, "pstMmv is null!", "MMVVideoControl");
  MMV_INSTANCE *pstMmv = static_cast<MMV_INSTANCE *>(hMmv);
  MMV_INSTANCE &mmv = *pstMmv;
  // With both thread handles at 0 the channel counts as not opened, and the request ends before
  // any switch is changed.
  if (mmv.hNetThread == 0 && mmv.hIFrameThread == 0) {
    MMV_LOGI("MMVVideoControl", "never opened yet");
    return 1;
  }
  const bool capture = (uiChannelSwitch & kCaptureBit) != 0;
  const bool encoder = (uiChannelSwitch & kEncoderBit) != 0;
  // Parts that are only noted in the switches: 0x412 sets bits 0x12 in ulStartSwitch and calls no
  // start step.
  const uint64_t sideBits = uiChannelSwitch & (kSecondPartBit | kFourthPartBit);

  // The capture stops before the encoder, so the source goes quiet before its consumer; the start
  // stage below goes the other way round.
  if ((uiChannelSwitch & kControlStop) != 0) {
    if (capture) {
      mmv.ulStartSwitch &= ~kCaptureBit;
      if (StopCapture(pstMmv) != 1) {
        return ControlFailed();
      }
    }
    if (encoder) {
      mmv.ulStartSwitch &= ~kEncoderBit;
      if (StopEncoder(pstMmv) != 1) {
        return ControlFailed();
      }
    }
    mmv.ulStartSwitch &= ~sideBits;
  }
  // The encoder closes before the capture here, since CloseEncoder needs the capture handle to
  // disconnect the two.
  if ((uiChannelSwitch & kControlClose) != 0) {
    mmv.ulOpenSwitch &= ~sideBits;
    if (encoder) {
      mmv.ulOpenSwitch &= ~kEncoderBit;
      if (CloseEncoder(pstMmv) != 1) {
        return ControlFailed();
      }
    }
    if (capture) {
      mmv.ulOpenSwitch &= ~kCaptureBit;
      if (CloseCapture(pstMmv) != 1) {
        return ControlFailed();
      }
    }
  }
  // The capture opens first because OpenEncoder limits its settings to an open camera and connects
  // the two at its end.
  if ((uiChannelSwitch & kControlOpen) != 0) {
    if (capture) {
      mmv.ulOpenSwitch |= kCaptureBit;
      if (OpenCapture(pstMmv) != 1) {
        return ControlFailed();
      }
    }
    if (encoder) {
      mmv.ulOpenSwitch |= kEncoderBit;
      // Noted before the call, as OpenEncoder fills in the handle and a new channel could not be
      // told from a kept one afterwards.
      const bool fresh = mmv.hEncChannel == nullptr;
      if (OpenEncoder(pstMmv) != 1) {
        return ControlFailed();
      }
      // A new channel gets what the channel open gave the first one after
      // its encoder open; without the RTCP settings the engine refuses its start.
      if (fresh && mmv.hEncChannel != nullptr) {
        EncoderSetRtcpParams(pstMmv, 0);
        const uint32_t ars = EncoderSetArsParams(pstMmv);
        if (ars != 0) {
          MMV_LOGE("MMVVideoControl", "err>EncoderSetArsParams:ret(%d)", static_cast<int>(ars));
        }
      }
    }
    mmv.ulOpenSwitch |= uiChannelSwitch & kFourthPartBit;
  }
  if ((uiChannelSwitch & kControlStart) != 0) {
    mmv.ulStartSwitch |= sideBits;
    if (encoder) {
      mmv.ulStartSwitch |= kEncoderBit;
      if (StartEncoder(pstMmv) != 1) {
        return ControlFailed();
      }
    }
    if (capture) {
      mmv.ulStartSwitch |= kCaptureBit;
      const uint32_t started = StartCapture(pstMmv);
      // The view is refreshed whenever a capture exists, even after a failed start, so the result
      // of the start is judged only afterwards.
      if (mmv.hCapture != nullptr) {
        CaptureRefreshView(pstMmv, 1);
      }
      if (started != 1) {
        return ControlFailed();
      }
    }
  }
  MMV_LOGD("MMVVideoControl", "RETURN");
  return 0;
}
