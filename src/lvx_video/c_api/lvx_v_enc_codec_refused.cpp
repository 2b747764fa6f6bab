// Codec exports this system refuses or ignores: fast mode, thread number,
// SPS/PPS, H.263 and H.265 settings. No argument is read and no lock taken.
#include "lvx_v_frame.h"
#include "lvx_v_globals.h"

namespace {

constexpr const char *kNotSupported = "this function is not support now!";

}  // namespace

int LVX_V_Encoder_EnableH264EncFastMode(LVX_V_HANDLE, int)
{
  LvxMirror().WriteEnter(__FUNCTION__, __LINE__);
  LVX_TRACE_API(kTraceError, "%s", kNotSupported);
  return LVX_V_ERR_NOT_SUPPORTED;
}

int LVX_V_Encoder_Enable_ComplexityControlQP(LVX_V_HANDLE, int)
{
  LVX_TRACE_API(kTraceError, "OS Not support this fun");
  return LVX_V_ERR_NOT_SUPPORTED;
}

int LVX_V_Encoder_SetH264EncThreadNumber(LVX_V_HANDLE, int)
{
  LvxMirror().WriteEnter(__FUNCTION__, __LINE__);
  LVX_TRACE_API(kTraceError, "%s", kNotSupported);
  return LVX_V_ERR_NOT_SUPPORTED;
}

// Refused with neither the buffer nor the length written, so a caller must test the code before it
// reads either one.
int LVX_V_Encoder_GetH264SpsPps(LVX_V_HANDLE, uint8_t *, uint32_t *)
{
  LVX_TRACE_API(kTraceError, "%s", kNotSupported);
  return LVX_V_ERR_NOT_SUPPORTED;
}

// The H.263 pair answers LVX_V_ERR_PARAM, while the refusals above answer LVX_V_ERR_NOT_SUPPORTED;
// code that branches on the result must expect both.
int LVX_V_Encoder_SetH263Params(LVX_V_HANDLE, void *)
{
  LVX_TRACE_API(kTraceError, "function not support!");
  return LVX_V_ERR_PARAM;
}

int LVX_V_Encoder_GetH263Params(LVX_V_HANDLE, void *)
{
  LVX_TRACE_API(kTraceError, "function not support!");
  return LVX_V_ERR_PARAM;
}

int LVX_V_Encoder_SetH265Params(LVX_V_HANDLE, void *)
{
  return 0;
}

// Reports success but fills nothing in and traces no line, so the caller's record still holds
// whatever it held before the call.
int LVX_V_Encoder_GetH265Params(LVX_V_HANDLE, void *)
{
  return 0;
}
