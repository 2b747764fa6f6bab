// Handle lookups compare pointers only: a caller's handle is never read
// before it has been found in its table.
#include "lvx_v_frame.h"

// Returns the lowest free index. A full table, or a count of zero, gives back count itself, so the
// result must be compared with count before it is used as an index.
int LVX_Video_Channel_FindFreeIndex(void *const *table, int count)
{
  for (int i = 0; i < count; ++i) {
    if (table[i] == nullptr) {
      return i;
    }
  }
  return count;
}

int LVX_Video_Channel_FindHandle(void *const *table, int count, const void *handle)
{
  for (int i = 0; i < count; ++i) {
    if (table[i] == handle) {
      return i;
    }
  }
  return count;
}

int FindCapbDeletedInVideoEngine(const void *handle)
{
  static const char kDfx[] = "Dfx_0_Bs_Cap";
  if (!LVX_Video_IsInited()) {
    LVX_TRACE_API(kTraceError, "%s LVX Video Engine is not inited!", kDfx);
    return LVX_V_ERR_NOT_INITED;
  }
  // Free entries hold null, so a null handle would match one in the scan below and pass as a live
  // handle; it has to be refused first.
  if (handle == nullptr) {
    LVX_TRACE_API(kTraceError, "%s hCapHandle is NULL!", kDfx);
    return LVX_V_ERR_HANDLE;
  }
  void *const *table = reinterpret_cast<void *const *>(g_stVideoEngineCtx.apCaptureHandle);
  // The table's size can't be a valid index, which is why it stands for a miss.
  if (LVX_Video_Channel_FindHandle(table, kLvxCaptureHandleCount, handle) ==
      kLvxCaptureHandleCount) {
    LVX_TRACE_API(
        kTraceError,
        "%s hCapHandle(%p) has been deleted by another thread, or hCapHandle is not invalid "
        "capture handle.",
        kDfx, handle);
    return LVX_V_ERR_HANDLE;
  }
  return 0;
}
