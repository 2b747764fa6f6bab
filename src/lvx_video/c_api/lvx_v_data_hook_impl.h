// Hands the engine's hooked pictures and packets to the caller's hook
// callback as an _LVX_V_FRAME lent for the call.
#pragma once

#include <stdint.h>

#include "data_hook.h"
#include "include/lvx_v_engine_api.h"
#include "trace.h"

class DataHookImpl : public lvx_engine::DataHook {
 public:
  DataHookImpl(void *owner, _LVX_V_DATA_HOOK_PID hookPoint, uint64_t userId,
               LVX_V_HOOK_CALLBACK hookCallback);

  void OutputHookData(lvx_engine::HookParams *params) override;
  _LVX_V_DATA_HOOK_PID HookPoint() const
  {
    return hookPoint_;
  }

 private:
  void TraceFrame(lvx_engine::TraceLevel level, const lvx_engine::HookParams &params);

  void *owner_;
  LVX_V_HOOK_CALLBACK hookCallback_;
  _LVX_V_DATA_HOOK_PID hookPoint_;
  uint64_t userId_;
  uint8_t isHooked_;
  uint64_t calls_;
  uint64_t traceMask_;
};
