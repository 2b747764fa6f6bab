// The shape every encoder export with a handle shares: its API scope, the
// input trace (and any check that needs the mutex), the handle found in its
// table before the work reads it, one exit.
#pragma once

#include <optional>

#include "lvx_v_encoder_handle.h"

namespace lvx_capi {

// An error line and LVX_V_ERR_PARAM for a pointer the caller left null.
int RefuseNull(const char *line);

// LVX_V_ERR_HANDLE with the line "eChannelType is <type>!" when the handle is
// of the refused data type (media only or RTCP only), else 0.
int RefuseDataType(const STRU_ENCODER_CHANNEL_HANDLE &handle, uint32_t refusedType);

// inputs() writes the trace lines and returns a result to leave with before
// the handle is looked at, or nothing to go on; find is the table check with
// its error lines; work(handle) returns the export's result. Statistics
// exports trace in the kChr form.
template <class Inputs, class Work>
int RunOnEncHandle(const char *function, int line, LVX_V_HANDLE hEncHandle, Inputs inputs,
                   Work work, LvxApiScope::Form form = LvxApiScope::kApi,
                   int (*find)(const void *) = FindEncbDeletedInVideoEngine,
                   const LvxMirror &mirror = LvxMirror())
{
  LvxApiScope scope(function, line, mirror, form);
  if (scope.Status() != 0) {
    return scope.Status();
  }
  const std::optional<int> early = inputs();
  if (early) {
    return scope.Leave(*early);
  }
  const int found = find(hEncHandle);
  if (found != 0) {
    return scope.Leave(found);
  }
  return scope.Leave(work(*static_cast<STRU_ENCODER_CHANNEL_HANDLE *>(hEncHandle)));
}

// For exports without input lines.
inline std::optional<int> NoInputs()
{
  return std::nullopt;
}

// For exports whose only input line is the handle.
inline auto HandleInput(LVX_V_HANDLE hEncHandle)
{
  return [hEncHandle]() -> std::optional<int> {
    lvx_engine::Trace::ParamInput(1, "%-37s%p", "hEncHandle", hEncHandle);
    return std::nullopt;
  };
}

}  // namespace lvx_capi
