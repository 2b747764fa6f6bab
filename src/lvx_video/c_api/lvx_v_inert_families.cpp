// The decoder, render and recorder families: nothing is decoded, rendered or
// recorded here, so each member keeps its name for callers written against
// the whole interface and returns at once.
#include "lvx_v_frame.h"
#include "lvx_v_inert_families.h"

// Members that read nothing, lock nothing and log nothing.
#define LVX_V_INERT(member)                        \
  extern "C" int LVX_V_##member(LVX_V_HANDLE, ...) \
  {                                                \
    return 0;                                      \
  }

// clang-format off
LVX_V_INERT(Decoder_Create)
LVX_V_INERT(Decoder_Delete)
LVX_V_INERT(Decoder_Start)
LVX_V_INERT(Decoder_Stop)
LVX_V_INERT(Decoder_SetCVOID)
LVX_V_INERT(Decoder_SetFixedDelay)
LVX_V_INERT(Decoder_SetAssignedTMMBR)
LVX_V_INERT(Decoder_SetParams)
LVX_V_INERT(Decoder_GetParams)
LVX_V_INERT(Decoder_SetPostProcessParams)
LVX_V_INERT(Decoder_GetPostProcessParams)
LVX_V_INERT(Decoder_SetNetQualityThreshold)
LVX_V_INERT(Decoder_GetNetQualityThreshold)
LVX_V_INERT(Decoder_SetCloseVideoThreshold)
LVX_V_INERT(Decoder_GetCloseVideoThreshold)
LVX_V_INERT(Decoder_InputPacket)
LVX_V_INERT(Decoder_GetRecvParam)
LVX_V_INERT(Decoder_SetRecvParam)
LVX_V_INERT(Decoder_RequestIDR)
LVX_V_INERT(Decoder_EnablePLI)
LVX_V_INERT(Decoder_GetVideoProfileInfo)
LVX_V_INERT(Decoder_SetFirParams)
LVX_V_INERT(Decoder_GetFirParams)
LVX_V_INERT(Decoder_SetSrtpParams)
LVX_V_INERT(Decoder_GetSrtpParams)
LVX_V_INERT(Decoder_SetSrtcpParams)
LVX_V_INERT(Decoder_GetSrtcpParams)
LVX_V_INERT(Decoder_SetArqParams)
LVX_V_INERT(Decoder_GetArqParams)
LVX_V_INERT(Decoder_SetJBParam)
LVX_V_INERT(Decoder_SetSTGParam)
LVX_V_INERT(Decoder_SetAudioBitrateCallback)
LVX_V_INERT(Decoder_SetBufPtrCallback)
LVX_V_INERT(Decoder_GetRemoteInfo)
LVX_V_INERT(Decoder_AssociateRtxSSRC)
LVX_V_INERT(Decoder_AssociateRtxChannel)
LVX_V_INERT(Decoder_SetChrParams)
LVX_V_INERT(Decoder_Pause)
LVX_V_INERT(Decoder_Resume)
LVX_V_INERT(Decoder_SetHighExtAttribute)
LVX_V_INERT(Render_UseIndex)
LVX_V_INERT(Render_Create)
LVX_V_INERT(Render_Delete)
LVX_V_INERT(Render_SetSurface)
LVX_V_INERT(Render_SetMode)
LVX_V_INERT(Render_AddStream)
LVX_V_INERT(Render_Start)
LVX_V_INERT(Render_RemoveStream)
LVX_V_INERT(Render_Stop)
LVX_V_INERT(Render_SetParams)
LVX_V_INERT(Render_GetParams)
LVX_V_INERT(Render_SetStartImage)
LVX_V_INERT(Render_DisplayImage)
LVX_V_INERT(Render_SetTimeOutImage)
LVX_V_INERT(Render_GetSnapshot)
LVX_V_INERT(Render_SetFrameCallBack)
LVX_V_INERT(Render_SetHighExtAttribute)
LVX_V_INERT(Recorder_Create)
LVX_V_INERT(Recorder_Delete)
LVX_V_INERT(Recorder_Start)
LVX_V_INERT(Recorder_Pause)
LVX_V_INERT(Recorder_Stop)
LVX_V_INERT(Recorder_InputAudioData)
LVX_V_INERT(Recorder_SetParams)
LVX_V_INERT(Recorder_GetParams)
LVX_V_INERT(Recorder_GetStatistics)
// clang-format on

int VideoRender_Delete_Internal()
{
  return 0;
}

namespace {

// A member that answers only for a running engine, with the discipline of
// every export.
int RunningEngineOnly(const char *function, int line, LvxApiScope::Form form)
{
  // The scope is opened before anything else, under the export's own name and line, so the member
  // answers for the export that was called and not for this helper.
  LvxApiScope scope(function, line, form);
  if (scope.Status() != 0) {
    // The scope's own code goes back unchanged; success is the path that passes through Leave.
    return scope.Status();
  }
  return scope.Leave(0);
}

// The error line names the export, as every refusal's does.
int Refuse(const char *function, int line, int code, const char *reason)
{
  // Function and line arrive as arguments because __FUNCTION__ and __LINE__ would name this helper
  // if expanded here. The reason is printed through "%s", so a percent sign in it would not be
  // read as a format.
  lvx_engine::Trace::Add(__FILE__, line, function, 1, lvx_engine::kTraceError, 0, "%s", reason);
  return code;
}

// Goes with LVX_V_ERR_PARAM in the members that use it; those with a reason text of their own
// return LVX_V_ERR_NOT_SUPPORTED. A caller that tests for one code alone misses the other group.
const char kNotSupported[] = "Not supported";

}  // namespace

// The handle has no name and is not looked up, so a stale or null one gets the same answer as a
// live one; a non-zero result can come only from the scope.
extern "C" int LVX_V_Decoder_EnableIpPortFilter(LVX_V_HANDLE, ...)
{
  return RunningEngineOnly(__FUNCTION__, __LINE__, LvxApiScope::kApi);
}

// The variable arguments are not fetched. A record passed here for the statistics keeps what the
// caller had in it even when 0 comes back, so 0 does not mean that it was filled.
extern "C" int LVX_V_Decoder_GetSendStatistics(LVX_V_HANDLE, ...)
{
  return RunningEngineOnly(__FUNCTION__, __LINE__, LvxApiScope::kChr);
}

extern "C" int LVX_V_Decoder_GetRecvStatistics(LVX_V_HANDLE, ...)
{
  return RunningEngineOnly(__FUNCTION__, __LINE__, LvxApiScope::kChr);
}

// Takes the kChr form of the scope like the send and receive statistics, where the port filter
// takes kApi; the answer is otherwise made in the same way.
extern "C" int LVX_V_Decoder_GetChrStatistics(LVX_V_HANDLE, ...)
{
  return RunningEngineOnly(__FUNCTION__, __LINE__, LvxApiScope::kChr);
}

// No scope is opened on this path, so the refusal is the same whether the engine is running or
// not.
extern "C" int LVX_V_Decoder_SetPrivateFecParams(LVX_V_HANDLE, ...)
{
  return Refuse(__FUNCTION__, __LINE__, LVX_V_ERR_PARAM, kNotSupported);
}

extern "C" int LVX_V_Decoder_GetPrivateFecParams(LVX_V_HANDLE, ...)
{
  return Refuse(__FUNCTION__, __LINE__, LVX_V_ERR_PARAM, kNotSupported);
}

extern "C" int LVX_V_Render_SetRegion(LVX_V_HANDLE, ...)
{
  return Refuse(__FUNCTION__, __LINE__, LVX_V_ERR_PARAM, kNotSupported);
}

// The code differs from that of Render_SetRegion, which returns LVX_V_ERR_PARAM: the two halves of
// the pair can't be tested for with one value.
extern "C" int LVX_V_Render_GetRegion(LVX_V_HANDLE, ...)
{
  return Refuse(__FUNCTION__, __LINE__, LVX_V_ERR_NOT_SUPPORTED, "func used for windows!");
}

extern "C" int LVX_V_Render_FixLayout(LVX_V_HANDLE, ...)
{
  return Refuse(__FUNCTION__, __LINE__, LVX_V_ERR_NOT_SUPPORTED, "func used for NativeRCS!");
}

extern "C" int LVX_V_Render_STBSetLayer(LVX_V_HANDLE, ...)
{
  return Refuse(__FUNCTION__, __LINE__, LVX_V_ERR_PARAM, kNotSupported);
}

// Refused whatever the rate: scaling is a windowed render's.
extern "C" int LVX_V_Render_SetScaleRate(LVX_V_HANDLE, float fScaleRate)
{
  // The rate is a named float parameter, so it is read without va_arg; the cast spells out the
  // promotion to double that "%f" expects.
  LVX_TRACE_API(kTraceError, "fScaleRate(%f) < 1!", static_cast<double>(fScaleRate));
  return LVX_V_ERR_NOT_SUPPORTED;
}
