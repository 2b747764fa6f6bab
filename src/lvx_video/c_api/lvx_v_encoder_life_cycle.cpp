// Creating, starting, stopping and deleting encoder channels: one engine send
// channel per handle, within the per-class limits.
#include <android/log.h>

#include <new>

#include "lvx_v_capture_handle.h"
#include "lvx_v_encoder_call.h"
#include "lvx_v_engine_version.h"
#include "lvx_v_globals.h"
#include "lvx_v_handle_hooks.h"
#include "lvx_v_pre_recode.h"
#include "lvx_v_send_sessions.h"
#include "lvx_v_transport_impl.h"
#include "vie_base.h"
#include "vie_codec.h"
#include "vie_network.h"
#include "vie_rtp_rtcp.h"

using lvx_capi::HandleInput;
using lvx_capi::RunOnEncHandle;

namespace {

using lvx_engine::kTraceError;
using lvx_engine::kTraceInfo;
using lvx_engine::kTraceWarning;

bool RtcpOnly(const STRU_ENCODER_CHANNEL_HANDLE &handle)
{
  return handle.eChannelDataType == LVX_V_DATATYPE_ONLY_RTCP;
}

// 0 when the class of dataType has room for one more channel.
int CheckChannelLimit(uint32_t dataType)
{
  // The count is taken before the new channel exists, so 24 RTCP-only channels still allow a 25th
  // and 25 refuse the next. For the media class, 4 allow a fifth and 5 refuse.
  const int existing = LVX_Video_Encode_GetChannelCount(static_cast<int>(dataType));
  if (dataType == LVX_V_DATATYPE_ONLY_RTCP) {
    if (existing >= kLvxRtcpOnlyChannelLimit) {
      LVX_TRACE_API(kTraceError, "%s No free encoder channel id to create a new RTCP(ENC) channel!",
                    kLvxEncRefused);
      return LVX_V_ERR_NO_SLOT;
    }
  } else if (existing >= kLvxMediaChannelLimit) {
    LVX_TRACE_API(kTraceError,
                  "%s No free encoder channel id to create a new RTP_RTCP/ONLY_RTP channel!",
                  kLvxEncRefused);
    return LVX_V_ERR_NO_SLOT;
  }
  return 0;
}

// Works on a partly built handle as well: deleting a null pointer does nothing, and each member is
// nulled after its delete.
void DestroyPreRecords(STRU_ENCODER_CHANNEL_HANDLE *handle)
{
  DataPreRecode **const records[] = {&handle->pEncInPreRecord, &handle->pEncOutPreRecord,
                                     &handle->pSendPreRecord};
  for (DataPreRecode **record : records) {
    delete *record;
    *record = nullptr;
  }
}

// The engine lets go of the recorders before they are destroyed.
void DetachPreRecords(STRU_ENCODER_CHANNEL_HANDLE *handle)
{
  const STRU_VIDEO_ENGINE &ctx = *handle->pstVideoEngineCtx;
  ctx.pViECodec->SetEncInPreRecord(handle->iChannelId, nullptr);
  ctx.pViECodec->SetEncOutPreRecord(handle->iChannelId, nullptr);
  ctx.pViENetwork->SetSendPreRecord(handle->iChannelId, nullptr);
  DestroyPreRecords(handle);
}

STRU_ENCODER_CHANNEL_HANDLE *NewHandle(int bExternalSend, uint32_t dataType)
{
  // The empty parentheses zero the plain members. Start relies on this, since it reads bStarted,
  // bRtcpSet and bTransportSet as not yet set.
  auto *handle = new (std::nothrow) STRU_ENCODER_CHANNEL_HANDLE();
  if (handle == nullptr) {
    return nullptr;
  }
  handle->pEncInPreRecord = new (std::nothrow) DataPreRecode(gstGlobalInfo.szLogDir);
  handle->pEncOutPreRecord = new (std::nothrow) DataPreRecode(gstGlobalInfo.szLogDir);
  handle->pSendPreRecord = new (std::nothrow) DataPreRecode(gstGlobalInfo.szLogDir);
  // The three recorders are all attempted before the test, and if one is missing the others are
  // released with the handle. A handle that leaves this function therefore has all three, which
  // lets Stop reset them without null checks.
  if (handle->pEncInPreRecord == nullptr || handle->pEncOutPreRecord == nullptr ||
      handle->pSendPreRecord == nullptr) {
    DestroyPreRecords(handle);
    delete handle;
    return nullptr;
  }
  handle->iEncChannelMask = ENCODER_CHANNEL_MASK;
  handle->pstVideoEngineCtx = &g_stVideoEngineCtx;
  handle->eChannelDataType = dataType;
  handle->bSessionStarted = 0;
  handle->bExternalSend = bExternalSend;
  handle->uiArqStoreTimeMs = kLvxArqStoreTimeMs;
  return handle;
}

void RemoveTransport(STRU_ENCODER_CHANNEL_HANDLE *handle)
{
  if (handle->pTransport == nullptr) {
    return;
  }
  // The callback is cleared and the transport deregistered before the object is destroyed. A
  // failing deregistration is only logged, and the removal goes on.
  handle->pTransport->SetSendPacketCB(0, handle, nullptr);
  if (handle->pstVideoEngineCtx->pViENetwork->DeregisterSendTransport(handle->iChannelId) != 0) {
    LVX_TRACE_API(kTraceError, "DeregisterSendTransport(ChannelId[%d]) failed!",
                  handle->iChannelId);
  }
  delete handle->pTransport;
  handle->pTransport = nullptr;
}

// The adapters go with a null function, as a caller's removal would.
void RemoveHooks(STRU_ENCODER_CHANNEL_HANDLE *handle)
{
  EncoderChannel_RegisterEncInputHook(0, handle, nullptr);
  EncoderChannel_RegisterEncOutputHook(0, handle, nullptr);
  EncoderChannel_RegisterSendHook(0, handle, nullptr);
  EncoderChannel_RegisterUpResampleCB(0, handle, nullptr);
}

void DisconnectCapture(STRU_ENCODER_CHANNEL_HANDLE *handle)
{
  STRU_CAPTURE_HANDLE *capture = handle->pstCapHandle;
  // A handle with no capture linked skips the call. A failure is logged but not returned, so it
  // cannot hold up the deletion.
  if (capture != nullptr && VideoCapture_Disconnect_Internal(capture, handle) != 0) {
    LVX_TRACE_API(kTraceError,
                  "VideoCapture_Disconnect_Internal(hCapHandle=%p, hEncHandle=%p) failed!",
                  static_cast<void *>(capture), static_cast<void *>(handle));
  }
}

// The codec and the RTP/RTCP interface each receive the flag, so a change to one call has to be
// matched in the other.
void SetSessionStarting(const STRU_ENCODER_CHANNEL_HANDLE &handle, int starting)
{
  handle.pstVideoEngineCtx->pViECodec->SetSessionStarting(handle.iChannelId, starting);
  handle.pstVideoEngineCtx->pViERtpRtcp->SetSessionStarting(handle.iChannelId, starting);
}

// The check of Stop and Delete: a refused handle is noted as a failed stop,
// a valid one that is not running as such.
int FindForStopOrDelete(const void *handle)
{
  // Returns the lookup's code unchanged; the extra lines are only notes. A stopped channel still
  // yields 0, so it can be deleted. The handle is read only in the branch where the table search
  // has found it.
  const int found = FindEncbDeletedInVideoEngine(handle);
  if (found != 0) {
    LVX_TRACE_API(kTraceInfo, "EncoderChannel_StopRecord_Internel failed");
  } else if (static_cast<const STRU_ENCODER_CHANNEL_HANDLE *>(handle)->bStarted == 0) {
    LVX_TRACE_API(kTraceInfo, "Enc channel(%p) has not started before!", handle);
  }
  return found;
}

}  // namespace

int EncoderChannel_Start_Internal(STRU_ENCODER_CHANNEL_HANDLE *handle)
{
  // An RTCP-only channel encodes nothing and may start without encoder parameters.
  if (handle->bParamsSet == 0 && !RtcpOnly(*handle)) {
    LVX_TRACE_API(kTraceError, "Enc channel(%p) LVX_V_Encoder_SetParams first!",
                  static_cast<void *>(handle));
    return LVX_V_ERR_PREREQUISITE;
  }
  // A repeated start succeeds without reaching the engine, and without looking at the RTCP and
  // transport conditions below.
  if (handle->bStarted != 0) {
    LVX_TRACE_API(kTraceWarning, "Enc channel(%p) has started already!",
                  static_cast<void *>(handle));
    return 0;
  }
  // The counterpart of the first test: only an RTP-only channel may start without RTCP settings.
  // An RTP_RTCP channel needs both the parameters and the RTCP settings.
  if (handle->bRtcpSet == 0 && handle->eChannelDataType != LVX_V_DATATYPE_ONLY_RTP) {
    LVX_TRACE_API(kTraceError, "Set rtcp first,eChannelType(%d) !",
                  static_cast<int>(handle->eChannelDataType));
    return LVX_V_ERR_PREREQUISITE;
  }
  if (handle->bTransportSet == 0) {
    LVX_TRACE_API(kTraceError, "SetSendParam or SetPktCallBack first!");
    return LVX_V_ERR_PREREQUISITE;
  }
  // The data type fits an unsigned char because LVX_V_Encoder_Create refuses values above
  // LVX_V_DATATYPE_ONLY_RTCP.
  const int ret = handle->pstVideoEngineCtx->pViEBase->StartSend(
      handle->iChannelId, static_cast<unsigned char>(handle->eChannelDataType));
  if (ret != 0) {
    LVX_TRACE_API(kTraceError, "StartSend(ChannelId[%d]) failed!", handle->iChannelId);
    return ret;
  }
  if (!RtcpOnly(*handle)) {
    SetSessionStarting(*handle, 1);
  }
  // Set only once StartSend has succeeded, so a failed start leaves the channel stopped and can be
  // tried again.
  handle->bSessionStarted = 1;
  handle->bStarted = 1;
  return 0;
}

int EncoderChannel_Stop_Internal(STRU_ENCODER_CHANNEL_HANDLE *handle)
{
  // The handle is looked up again because this function is also called directly, as the deletion
  // does, and not only through the export.
  const int found = FindEncbDeletedInVideoEngine(handle);
  if (found != 0) {
    return found;
  }
  if (handle->bStarted == 0) {
    LVX_TRACE_API(kTraceWarning, "Enc channel(%p) has not started before!",
                  static_cast<void *>(handle));
    return 0;
  }
  const int ret = handle->pstVideoEngineCtx->pViEBase->StopSend(handle->iChannelId);
  // On failure bStarted stays set, so a later stop reaches the engine again instead of returning
  // early as not started.
  if (ret != 0) {
    LVX_TRACE_API(kTraceError, "StoptSend(ChannelId[%d]) failed!", handle->iChannelId);
    return ret;
  }
  handle->bStarted = 0;
  handle->bSessionStarted = 0;
  SetSessionStarting(*handle, 0);
  // The recorders are emptied but kept, so the same objects serve the next start; they are
  // destroyed with the channel.
  handle->pEncInPreRecord->Reset();
  handle->pEncOutPreRecord->Reset();
  handle->pSendPreRecord->Reset();
  return 0;
}

int EncoderChannel_Delete_Internal(STRU_ENCODER_CHANNEL_HANDLE **handleVariable)
{
  STRU_ENCODER_CHANNEL_HANDLE *handle = *handleVariable;
  const int found = FindEncbDeletedInVideoEngine(handle);
  if (found != 0) {
    return found;
  }
  // The check above gives only a code, so the slot is searched for again. That check has just
  // found the handle, so index is below kLvxEncoderHandleCount and can be used to clear the entry.
  const int index = LVX_Video_Channel_FindHandle(
      reinterpret_cast<void *const *>(g_stVideoEngineCtx.apEncoderHandle), kLvxEncoderHandleCount,
      handle);
  if (handle->bStarted != 0) {
    // The session information is taken while the channel is still running, before the stop clears
    // its flags. A failure here or in the stop is logged, and the deletion continues.
    if (InsertSendSessionInfo(handle) != 0) {
      LVX_TRACE_API(kTraceError, "InsertSendSessionInfo failed, handle=%p!",
                    static_cast<void *>(handle));
    }
    if (EncoderChannel_Stop_Internal(handle) != 0) {
      LVX_TRACE_API(kTraceError, "Stop encoder channel failed, ChannelID=%d", index);
    }
  }
  // Has to follow the stop, which calls Reset on the recorders; after this step their pointers are
  // null.
  DetachPreRecords(handle);
  RemoveTransport(handle);
  RemoveHooks(handle);
  DisconnectCapture(handle);
  // Comes after the steps above because they still address the engine by this channel id.
  const int result = handle->pstVideoEngineCtx->pViEBase->DeleteChannel(handle->iChannelId);
  if (result != 0) {
    LVX_TRACE_API(kTraceError, "DeleteChannel(ChannelId[%d]) failed!", handle->iChannelId);
  }
  // The slot is emptied before the record is freed, so a later lookup of the old pointer is
  // refused without reading it. This is done even when the engine failed to delete its channel.
  g_stVideoEngineCtx.apEncoderHandle[index] = nullptr;
  --g_stVideoEngineCtx.iEncoderCount;
  delete handle;
  *handleVariable = nullptr;
  // The landscape flag that CheckVtResolutionLadder sets goes back to 0 whichever channel is
  // deleted.
  bHorizontal = 0;
  LvxMirror().AnyResult().WriteLeave(__FUNCTION__, __LINE__, result);
  // A non-zero result is the engine's alone: the handle is gone either way, so the caller must not
  // retry with it.
  return result;
}

int LVX_V_Encoder_Create(LVX_V_HANDLE *phEncHandle, int bExternalSend,
                         _LVX_V_CHANNEL_DATATYPE enChannelDataType)
{
  if (phEncHandle == nullptr) {
    LVX_TRACE_API(kTraceError, "%s phEncHandle is NULL!", kLvxEncRefused);
    return LVX_V_ERR_PARAM;
  }
  const uint32_t dataType = static_cast<uint32_t>(enChannelDataType);
  // The cast to unsigned lets one comparison cover both ends: -1 becomes 4294967295 and is refused
  // like any value that is too large.
  if (dataType > LVX_V_DATATYPE_ONLY_RTCP) {
    LVX_TRACE_API(kTraceError, "%s eChannelType(%d) out of range[%d, %d]", kLvxEncRefused,
                  static_cast<int>(enChannelDataType), LVX_V_DATATYPE_RTP_RTCP,
                  LVX_V_DATATYPE_ONLY_RTCP);
    return LVX_V_ERR_PARAM;
  }
  LvxApiScope scope(__FUNCTION__, __LINE__,
                    LvxMirror(LvxMirror::kEnterOsVersion, LvxMirror::kLeaveResult));
  if (scope.Status() != 0) {
    return scope.Status();
  }
  lvx_engine::Trace::ParamInput(1, "%-37s%p\r\n                %-37s%d\r\n                %-37s%d",
                                "phEncHandle", static_cast<void *>(phEncHandle), "bExternalSend",
                                bExternalSend, "enChannelDataType", static_cast<int>(dataType));
  void *const *table = reinterpret_cast<void *const *>(g_stVideoEngineCtx.apEncoderHandle);
  // Only finds a slot; it is filled near the end, once the engine channel exists. As in the handle
  // search, the table size means that nothing was found.
  const int index = LVX_Video_Channel_FindFreeIndex(table, kLvxEncoderHandleCount);
  if (index == kLvxEncoderHandleCount) {
    LVX_TRACE_API(kTraceError, "%s No free encoder channel id to create a new encoder channel!",
                  kLvxEncRefused);
    return scope.Leave(LVX_V_ERR_NO_SLOT);
  }
  // A free slot is not enough, since each class also has its own limit. Both refusals return
  // LVX_V_ERR_NO_SLOT and differ only in their trace line.
  const int limit = CheckChannelLimit(dataType);
  if (limit != 0) {
    return scope.Leave(limit);
  }
  STRU_ENCODER_CHANNEL_HANDLE *handle = NewHandle(bExternalSend, dataType);
  if (handle == nullptr) {
    LVX_TRACE_API(kTraceError, "%s pstEncChannelHandle is NULL!", kLvxEncFailed);
    return scope.Leave(LVX_V_ERR_ALLOC);
  }
  const int ret = g_stVideoEngineCtx.pViEBase->CreateChannel(
      handle->iChannelId, static_cast<lvx_engine::_LVX_V_CHANNEL_DATATYPE_INSIDE>(dataType));
  // The handle is not in the table yet and the count has not moved, so undoing the creation takes
  // only the recorders and the record itself.
  if (ret != 0) {
    LVX_TRACE_API(kTraceError, " %s CreateChannel(ChannelId[%d]) failed!", kLvxEncFailed,
                  handle->iChannelId);
    DetachPreRecords(handle);
    delete handle;
    return scope.Leave(ret);
  }
  handle->eResizeMode = 1;
  handle->bParamsSet = 0;
  // Session information kept under this channel id is dropped before the new handle enters the
  // table.
  DeleteSessionInfoByChannelId(handle->iChannelId, 1);
  // From here on the lookups accept the handle. The count raised next is lowered again in
  // EncoderChannel_Delete_Internal, so the two places have to stay paired.
  g_stVideoEngineCtx.apEncoderHandle[index] = handle;
  ++g_stVideoEngineCtx.iEncoderCount;
  *phEncHandle = handle;
  lvx_engine::Trace::ParamOutput(1, "%-37s%p  %s  %s  %s  %s", "hEncHandle",
                                 static_cast<void *>(handle), "OS and version", VIDEO_ENGINE_OS,
                                 VIDEO_ENGINE_VERSION, kLvxBuildDate);
  return scope.Leave(0);
}

int LVX_V_Encoder_Delete(LVX_V_HANDLE hEncHandle)
{
  return RunOnEncHandle(
      __FUNCTION__, __LINE__, hEncHandle, HandleInput(hEncHandle),
      [](STRU_ENCODER_CHANNEL_HANDLE &handle) {
        // Only this local variable is nulled by the deletion. The caller's own copy of the handle
        // keeps its old value, and later calls with it are refused by the table search as long as
        // that address is not in the table again.
        STRU_ENCODER_CHANNEL_HANDLE *deleted = &handle;
        return EncoderChannel_Delete_Internal(&deleted);
      },
      LvxApiScope::kApi, FindForStopOrDelete,
      // The deletion writes the leave line itself, whatever its result.
      LvxMirror(LvxMirror::kEnterPlain, LvxMirror::kLeaveNone));
}

int LVX_V_Encoder_Start(LVX_V_HANDLE hEncHandle)
{
  return RunOnEncHandle(
      __FUNCTION__, __LINE__, hEncHandle, HandleInput(hEncHandle),
      [](STRU_ENCODER_CHANNEL_HANDLE &handle) { return EncoderChannel_Start_Internal(&handle); },
      LvxApiScope::kApi, FindEncbDeletedInVideoEngine, LvxMirror::Enc(hEncHandle));
}

int LVX_V_Encoder_Stop(LVX_V_HANDLE hEncHandle)
{
  // Stopping a channel that is not running returns 0: the lookup notes it, then
  // EncoderChannel_Stop_Internal warns and leaves without an engine call.
  return RunOnEncHandle(
      __FUNCTION__, __LINE__, hEncHandle, HandleInput(hEncHandle),
      [](STRU_ENCODER_CHANNEL_HANDLE &handle) { return EncoderChannel_Stop_Internal(&handle); },
      LvxApiScope::kApi, FindForStopOrDelete, LvxMirror::Enc(hEncHandle));
}
