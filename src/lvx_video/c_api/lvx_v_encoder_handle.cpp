// Encoder handle lookups compare pointers only, like the capture table's: a
// caller's handle is read only once it has been found here.
#include "lvx_v_encoder_handle.h"

namespace {

void *const *EncoderTable()
{
  // LVX_Video_Channel_FindHandle works on untyped pointers, so the typed array is viewed as one;
  // no entry is dereferenced.
  return reinterpret_cast<void *const *>(g_stVideoEngineCtx.apEncoderHandle);
}

}  // namespace

int FindEncbDeletedInVideoEngine(const void *handle)
{
  static const char kDfx[] = "Dfx_0_Bs_Enc";
  if (!LVX_Video_IsInited()) {
    LVX_TRACE_API(kTraceError, " %s LVX Video Engine is not inited!", kDfx);
    return LVX_V_ERR_NOT_INITED;
  }
  // Free slots in the table hold null, so a null handle would match one of them in the search
  // below. It has to be refused first.
  if (handle == nullptr) {
    LVX_TRACE_API(kTraceError, "%s hEncHandle is NULL!", kDfx);
    return LVX_V_ERR_HANDLE;
  }
  // The table size doubles as the not-found result, since valid indexes end one below it.
  if (LVX_Video_Channel_FindHandle(EncoderTable(), kLvxEncoderHandleCount, handle) ==
      kLvxEncoderHandleCount) {
    LVX_TRACE_API(
        kTraceError,
        "%s hEncHandle(%p) has been deleted by another thread, or hEncHandle is not invalid "
        "encode handle.",
        kDfx, handle);
    return LVX_V_ERR_HANDLE;
  }
  return 0;
}

int LVX_Video_Encode_GetChannelCount(int dataType)
{
  const bool rtcpOnly = dataType == LVX_V_DATATYPE_ONLY_RTCP;
  int count = 0;
  for (const STRU_ENCODER_CHANNEL_HANDLE *handle : g_stVideoEngineCtx.apEncoderHandle) {
    // Comparing two booleans puts RTP_RTCP and ONLY_RTP channels into one class, which share one
    // limit at creation.
    if (handle != nullptr && (handle->eChannelDataType == LVX_V_DATATYPE_ONLY_RTCP) == rtcpOnly) {
      ++count;
    }
  }
  return count;
}

int RegisterConnectCap(STRU_CAPTURE_HANDLE *capHandle, STRU_ENCODER_CHANNEL_HANDLE *encHandle)
{
  // An existing link refuses the call even when it points to the same capture handle;
  // DeregisterConnectCap has to clear it first.
  if (encHandle->pstCapHandle != nullptr) {
    LVX_TRACE_API(
        kTraceError,
        "Enc channel(%p) has already connect with cap channel(%p), so can not connect with cap "
        "channel(%p)!",
        static_cast<void *>(encHandle), static_cast<void *>(encHandle->pstCapHandle),
        static_cast<void *>(capHandle));
    return LVX_V_ERR_SLOT_CONFLICT;
  }
  encHandle->pstCapHandle = capHandle;
  return 0;
}

void DeregisterConnectCap(STRU_ENCODER_CHANNEL_HANDLE *encHandle)
{
  encHandle->pstCapHandle = nullptr;
}
