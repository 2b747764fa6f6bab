#include "lvx_v_data_hook_impl.h"

#include <stddef.h>

#include "lvx_v_frame.h"
#include "vie_trace.h"

// The caller reads the frame by these offsets (32-bit words on the target).
static_assert(offsetof(_LVX_V_FRAME, uiHeight) == 8, "_LVX_V_FRAME layout");
static_assert(offsetof(_LVX_V_FRAME, pcData) == (sizeof(void *) == 4 ? 12 : 16),
              "_LVX_V_FRAME layout");
static_assert(offsetof(_LVX_V_FRAME, uiDataLen) == (sizeof(void *) == 4 ? 16 : 24),
              "_LVX_V_FRAME layout");

namespace {

// Frames this short are packets cut to nothing: always worth a line.
const uint32_t kShortFrame = 5;

}  // namespace

DataHookImpl::DataHookImpl(void *owner, _LVX_V_DATA_HOOK_PID hookPoint, uint64_t userId,
                           LVX_V_HOOK_CALLBACK hookCallback)
    : owner_(owner),
      hookCallback_(hookCallback),
      hookPoint_(hookPoint),
      userId_(userId),
      isHooked_(0),
      calls_(0),
      traceMask_(255)
{
}

void DataHookImpl::OutputHookData(lvx_engine::HookParams *params)
{
  if (owner_ == nullptr || hookCallback_ == nullptr || params == nullptr) {
    return;
  }
  _LVX_V_FRAME frame;
  LVX_Video_RawVideoTypeConversionFrom(static_cast<int>(params->rawVideoType), &frame.eFormat);
  frame.uiWidth = params->width;
  frame.uiHeight = params->height;
  frame.pcData = params->data;
  frame.uiDataLen = params->length;
  // Only every 256th frame is traced: hooks run once per picture or packet.
  if ((calls_++ & traceMask_) == 0) {
    TraceFrame(lvx_engine::kTraceDebug, *params);
  }
  if (params->length < kShortFrame) {
    TraceFrame(lvx_engine::kTraceWarning, *params);
  }
  hookCallback_(userId_, hookPoint_, &frame);
  isHooked_ = 1;
}

void DataHookImpl::TraceFrame(lvx_engine::TraceLevel level, const lvx_engine::HookParams &params)
{
  lvx_engine::Trace::Add(__FILE__, __LINE__, __FUNCTION__, lvx_engine::kTraceClassInternal, level,
                         -1, "_isHooked %d, rawType:%d, pBuf:%p, uiDataLen:%d", isHooked_,
                         params.rawVideoType, static_cast<void *>(params.data), params.length);
}
