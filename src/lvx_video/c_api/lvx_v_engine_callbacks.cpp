// Engine-wide registrations: message callbacks, data hooks and pre-record
// dumps on the caller's handles, the last error line, the channel snapshot
// and the log-encrypt callback.
#include <android/log.h>
#include <string.h>

#include "lvx_v_capture_handle.h"
#include "lvx_v_encoder_handle.h"
#include "lvx_v_frame.h"
#include "lvx_v_globals.h"
#include "lvx_v_handle_hooks.h"
#include "lvx_v_pre_recode.h"
#include "vie_base.h"
#include "vie_capture.h"
#include "vie_codec.h"
#include "vie_network.h"

namespace {

using lvx_engine::Trace;

// The caller's handle as one of the tables holds it; both null when it is in
// neither. Compared by pointer only.
struct FoundHandle {
  // At most one of the two pointers is set, because FindHandle returns as soon as the capture
  // table has a match. Both are borrowed from the engine context and must not be deleted through
  // this struct.
  STRU_CAPTURE_HANDLE *capture = nullptr;
  STRU_ENCODER_CHANNEL_HANDLE *encoder = nullptr;
};

// Searches the capture table first and the encoder table second. The search yields an index, and
// one at or beyond the table's size counts as a miss. The casts view both tables as arrays of
// plain pointers so that one search function serves them both.
FoundHandle FindHandle(LVX_V_HANDLE handle)
{
  FoundHandle found;
  STRU_VIDEO_ENGINE &ctx = g_stVideoEngineCtx;
  void *const *captures = reinterpret_cast<void *const *>(ctx.apCaptureHandle);
  const int c = LVX_Video_Channel_FindHandle(captures, kLvxCaptureHandleCount, handle);
  // Unused slots hold null, so a null handle could match one of them; this test keeps such a match
  // from counting as found.
  if (handle != nullptr && c < kLvxCaptureHandleCount) {
    found.capture = ctx.apCaptureHandle[c];
    return found;
  }
  void *const *encoders = reinterpret_cast<void *const *>(ctx.apEncoderHandle);
  const int e = LVX_Video_Channel_FindHandle(encoders, kLvxEncoderHandleCount, handle);
  if (handle != nullptr && e < kLvxEncoderHandleCount) {
    found.encoder = ctx.apEncoderHandle[e];
  }
  return found;
}

// Arms the capture input dump and then the output dump. Each hook gets its user id and its place
// in the pipeline before the engine receives it, so the engine never holds a hook that is not set
// up. If the second registration fails, the first one stays in force.
int ArmCapturePreRecords(STRU_CAPTURE_HANDLE &handle, uint64_t userId)
{
  lvx_engine::ViECapture &capture = *g_stVideoEngineCtx.pViECapture;
  handle.pCapInPreRecord->SetHookCallback(userId, kPreRecodeCaptureInput);
  // Tells the engine in its 1 or 0 form whether the pictures come from an external source and not
  // from a device capture.
  const int external = handle.eCaptureType == LVX_V_CAPTURE_EXTERNAL ? 1 : 0;
  int result = capture.SetCapInputPreRecord(handle.iCaptureId, handle.pCapInPreRecord, external);
  if (result != 0) {
    LVX_TRACE_API(kTraceError, "SetCapInputPreRecord failed!");
    return result;
  }
  handle.pCapOutPreRecord->SetHookCallback(userId, kPreRecodeCaptureOutput);
  result = capture.SetCapOutPreRecord(handle.iCaptureId, handle.pCapOutPreRecord);
  if (result != 0) {
    LVX_TRACE_API(kTraceError, "SetCapOutPreRecord failed!");
  }
  return result;
}

// Prepares all three hooks before the first one is registered. The encoder's input and output
// dumps go to the codec interface, the send dump to the network interface. The first failure ends
// the work and leaves the earlier registrations in place.
int ArmEncoderPreRecords(STRU_ENCODER_CHANNEL_HANDLE &handle, uint64_t userId)
{
  STRU_VIDEO_ENGINE &ctx = g_stVideoEngineCtx;
  const int channel = handle.iChannelId;
  handle.pEncInPreRecord->SetHookCallback(userId, kPreRecodeEncoderInput);
  handle.pEncOutPreRecord->SetHookCallback(userId, kPreRecodeEncoderOutput);
  handle.pSendPreRecord->SetHookCallback(userId, kPreRecodeSend);
  int result = ctx.pViECodec->SetEncInPreRecord(channel, handle.pEncInPreRecord);
  if (result != 0) {
    LVX_TRACE_API(kTraceError, "SetEncInPreRecord failed!");
    return result;
  }
  result = ctx.pViECodec->SetEncOutPreRecord(channel, handle.pEncOutPreRecord);
  if (result != 0) {
    LVX_TRACE_API(kTraceError, "SetEncOutPreRecord failed!");
    return result;
  }
  result = ctx.pViENetwork->SetSendPreRecord(channel, handle.pSendPreRecord);
  if (result != 0) {
    LVX_TRACE_API(kTraceError, "SetSendPreRecord failed!");
  }
  return result;
}

int RegisterHook(LVX_V_HANDLE hHandle, uint64_t userId, _LVX_V_DATA_HOOK_PID pid,
                 LVX_V_HOOK_CALLBACK hook)
{
  // The handle is untyped, so both casts are made here without a check and pid decides which one
  // is used. The caller must pair a capture pid with a capture handle and the other pids with an
  // encoder handle.
  STRU_CAPTURE_HANDLE *capture = static_cast<STRU_CAPTURE_HANDLE *>(hHandle);
  STRU_ENCODER_CHANNEL_HANDLE *encoder = static_cast<STRU_ENCODER_CHANNEL_HANDLE *>(hHandle);
  switch (pid) {
    case LVX_V_HOOK_CAPTURE_OUTPUT:
      return VideoCapture_CaptureOutput_RegisterHook(userId, capture, hook);
    case LVX_V_HOOK_ENCODER_INPUT:
      return EncoderChannel_RegisterEncInputHook(userId, encoder, hook);
    case LVX_V_HOOK_ENCODER_OUTPUT:
      return EncoderChannel_RegisterEncOutputHook(userId, encoder, hook);
    // Stands for LVX_V_HOOK_SEND: LVX_V_DFX_SetHookCallback has already refused values outside the
    // range. A new pid inside that range needs its own case, or it would be registered as a send
    // hook.
    default:
      return EncoderChannel_RegisterSendHook(userId, encoder, hook);
  }
}

}  // namespace

int LVX_V_Engine_SetMsgCallback(uint64_t uiUserID, _LVX_V_MSG_TYPE eType, LVX_V_HANDLE hHandle,
                                LVX_V_MSG_CALLBACK fxnMsg)
{
  // Device change and bitrate report concern the whole engine, so these two types may come without
  // a handle; the others need one.
  if (hHandle == nullptr && eType != LVX_V_MSG_DEVICE_CHANGE && eType != LVX_V_MSG_BITRATE_REPORT) {
    LVX_TRACE_API(kTraceError, "hHandle is NULL");
    return LVX_V_ERR_HANDLE;
  }
  LvxApiScope scope(__FUNCTION__, __LINE__);
  if (scope.Status() != 0) {
    return scope.Status();
  }
  Trace::ParamInput(1,
                    "%-37s%llu\r\n                %-37s%d\r\n                %-37s%p\r\n       "
                    "         %-37s%p",
                    "uiUserID", static_cast<unsigned long long>(uiUserID), "eType", eType,
                    "hHandle", hHandle, "fxnMsg", reinterpret_cast<void *>(fxnMsg));
  int result = 0;
  switch (eType) {
    case LVX_V_MSG_DEVICE_CHANGE:
      result = VideoEngine_RegisterDeviceChangeCB(uiUserID, fxnMsg);
      break;
    case LVX_V_MSG_CAPTURE_FIRST_FRAME:
      // As in RegisterHook, the cast is unchecked and eType vouches for the kind of handle: a
      // first-frame message needs a capture handle, an up-resample message an encoder handle.
      result = VideoCapture_RegisterCaptureFirstFrame(
          uiUserID, static_cast<STRU_CAPTURE_HANDLE *>(hHandle), fxnMsg);
      break;
    case LVX_V_MSG_ENCODER_UP_RESAMPLE:
      result = EncoderChannel_RegisterUpResampleCB(
          uiUserID, static_cast<STRU_ENCODER_CHANNEL_HANDLE *>(hHandle), fxnMsg);
      break;
    case LVX_V_MSG_SENDER_TMMBR:
    case LVX_V_MSG_BITRATE_REPORT:
      // These two types are answered with success without registering fxnMsg, so a 0 here does not
      // promise a later call.
      return scope.Leave(0);
    default:
      LVX_TRACE_API(kTraceError, "Notify type(%d) is invalid!", eType);
      return LVX_V_ERR_PARAM;
  }
  if (result != 0) {
    LVX_TRACE_API(kTraceError, "Channel(%p) register notify(%p, type:%d) failed!", hHandle,
                  reinterpret_cast<void *>(fxnMsg), eType);
    return result;
  }
  return scope.Leave(0);
}

int LVX_V_DFX_SetHookCallback(LVX_V_HANDLE hHandle, uint64_t uiUserID, _LVX_V_DATA_HOOK_PID ePID,
                              LVX_V_HOOK_CALLBACK fxnHook)
{
  if (hHandle == nullptr) {
    LVX_TRACE_API(kTraceError, "hHandle is NULL");
    return LVX_V_ERR_HANDLE;
  }
  LvxApiScope scope(__FUNCTION__, __LINE__);
  if (scope.Status() != 0) {
    return scope.Status();
  }
  Trace::ParamInput(1,
                    "%-37s%p\r\n                %-37s%llu\r\n                %-37s%d\r\n       "
                    "         %-37s%p",
                    "hHandle", hHandle, "uiUserID", static_cast<unsigned long long>(uiUserID),
                    "ePID", ePID, "fxnHook", reinterpret_cast<void *>(fxnHook));
  // Tested ahead of the range so that a known but unsupported hook point gets its own log line;
  // the returned code is the same as for an invalid one.
  if (ePID == LVX_V_HOOK_CAPTURE_INPUT) {
    LVX_TRACE_API(kTraceError, "Notify ePID(%d) is not support!", ePID);
    return LVX_V_ERR_PARAM;
  }
  // Relies on the enum values from capture output to send being contiguous, and protects the
  // default case in RegisterHook.
  if (ePID < LVX_V_HOOK_CAPTURE_OUTPUT || ePID > LVX_V_HOOK_SEND) {
    LVX_TRACE_API(kTraceError, "Notify ePID(%d) is invalid!", ePID);
    return LVX_V_ERR_PARAM;
  }
  const int result = RegisterHook(hHandle, uiUserID, ePID, fxnHook);
  if (result != 0) {
    LVX_TRACE_API(kTraceError, "Channel(%p)  register  ePID(%p, type:%d) failed!", hHandle,
                  reinterpret_cast<void *>(fxnHook), ePID);
    return result;
  }
  return scope.Leave(0);
}

int LVX_V_DFX_SetPreRecorde(LVX_V_HANDLE hHandle, uint64_t uiUserID)
{
  if (hHandle == nullptr) {
    LVX_TRACE_API(kTraceError, "hHandle is NULL");
    return LVX_V_ERR_HANDLE;
  }
  LvxApiScope scope(__FUNCTION__, __LINE__);
  if (scope.Status() != 0) {
    return scope.Status();
  }
  Trace::ParamInput(1, "%-37s%p\r\n                %-37s%llu", "hHandle", hHandle, "uiUserID",
                    static_cast<unsigned long long>(uiUserID));
  // No argument tells the kind of handle, so it is found by looking in both tables. What is used
  // afterwards is the table's typed pointer, not a cast of the argument.
  const FoundHandle found = FindHandle(hHandle);
  const bool started = (found.capture != nullptr && found.capture->bStarted != 0) ||
                       (found.encoder != nullptr && found.encoder->bStarted != 0);
  // The dumps can be armed only while the channel is stopped, so a started handle of either kind
  // is refused before any hook is touched.
  if (started) {
    LVX_TRACE_API(kTraceError, "hHandle(%p) is already started! It must be call before start",
                  hHandle);
    return LVX_V_ERR_ALREADY_STARTED;
  }
  int result = 0;
  if (found.capture != nullptr) {
    result = ArmCapturePreRecords(*found.capture, uiUserID);
  } else if (found.encoder != nullptr) {
    result = ArmEncoderPreRecords(*found.encoder, uiUserID);
  }
  if (result != 0) {
    return result;
  }
  return scope.Leave(0);
}

int LVX_V_DFX_GetLastErrorMsg(char *pszMsg, uint32_t uiLength)
{
  // The buffer must hold the full LVX_V_LAST_ERROR_SIZE, because the copy below is given that
  // constant and not uiLength. A larger buffer is accepted, and the copy is still told the fixed
  // size.
  if (uiLength < LVX_V_LAST_ERROR_SIZE) {
    LVX_TRACE_API(kTraceError, "uiVersionLength < %d", LVX_V_LAST_ERROR_SIZE);
    return LVX_V_ERR_PARAM;
  }
  if (pszMsg == nullptr) {
    LVX_TRACE_API(kTraceError, "pszMsg is NULL");
    return LVX_V_ERR_PARAM;
  }
  LVX_Video_CopyLastErrorMsg(pszMsg, LVX_V_LAST_ERROR_SIZE);
  return 0;
}

int LVX_V_DFX_SetChannelSnapshot(void *pSnapshotArg)
{
  LvxApiScope scope(__FUNCTION__, __LINE__);
  if (scope.Status() != 0) {
    return scope.Status();
  }
  // The pointer argument carries a number and is never dereferenced: a pointer value of 1 means
  // snapshot 1. Going through intptr_t is needed because a 64-bit pointer does not convert
  // directly to int.
  const int snapshot = static_cast<int>(reinterpret_cast<intptr_t>(pSnapshotArg));
  // Reaches only the encoder channels that exist now, skipping empty slots. The engine's answer
  // per channel is not looked at, so the call succeeds even with no channel at all.
  for (STRU_ENCODER_CHANNEL_HANDLE *handle : g_stVideoEngineCtx.apEncoderHandle) {
    if (handle != nullptr) {
      g_stVideoEngineCtx.pViEBase->SetChannelSnapshot(handle->iChannelId, snapshot, 1);
    }
  }
  return scope.Leave(0);
}

// Stores straight into the global state without an API scope. The init that builds the engine
// clears both fields in BuildEngine, so the callback has to be set after that init to last.
int LVX_V_Engine_SetLogEncryptCallback(uint64_t uiUserID, LVX_V_LOG_ENCRYPT_CALLBACK fxnEncrypt)
{
  gstGlobalInfo.ullLogEncryptUserId = uiUserID;
  gstGlobalInfo.pfnLogEncrypt = fxnEncrypt;
  return 0;
}

// The argument has no effect; the result comes from the API scope alone.
int LVX_V_Engine_SetNetErrCallbackSensitive(void * /*pParam*/)
{
  LvxApiScope scope(__FUNCTION__, __LINE__,
                    LvxMirror(LvxMirror::kEnterPlain, LvxMirror::kLeavePlain).Always());
  if (scope.Status() != 0) {
    return scope.Status();
  }
  return scope.Leave(0);
}

int LVX_V_Engine_SetCHRCallback(void * /*pParam*/)
{
  LvxApiScope scope(__FUNCTION__, __LINE__);
  if (scope.Status() != 0) {
    return scope.Status();
  }
  return scope.Leave(0);
}
