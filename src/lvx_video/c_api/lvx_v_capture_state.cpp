// Capture state and statistics queries, and the statistics setting; their
// lines are the statistics forms, and the output lines share one stamp per
// query across all handles.
#include <time.h>

#include "lvx_v_capture_handle.h"
#include "lvx_v_globals.h"
#include "vie_capture.h"

namespace {

// Current time in milliseconds from the realtime clock, so the value follows changes to the system
// time. The seconds are widened to 64 bits before the multiplication, because a 32-bit time_t
// would overflow at that point. Anything below a millisecond is cut off: 5 s and 250999999 ns give
// 5250.
int64_t WallClockMs()
{
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// Under the API mutex: the stamps are shared by every handle and thread.
bool OutputDue(int64_t &stamp)
{
  const int64_t now = WallClockMs();
  if (stamp != 0 && now < stamp) {
    lvx_engine::Trace::ChrParamOutput(1, " not to print time");
    return false;
  }
  stamp = now;
  return true;
}

// Takes any record that has these seven fields, which lets both state records use it directly and
// the statistics record use it through a temporary. The fields go through a printf-style format as
// %u, so a field widened to 64 bits would also need its specifier and a cast changed, as
// TraceChrStatistics does for its counters.
template <typename State>
void TraceState(const State &s)
{
  lvx_engine::Trace::ChrParamOutput(
      1, "%-37s%u\r\n                %-37s%u\r\n                %-37s%u\r\n                %-37s%u",
      "eCapFormat", s.eCapFormat, "uiCapFrameRate", s.uiCapFrameRate, "uiCapWidth", s.uiCapWidth,
      "uiCapHeight", s.uiCapHeight);
  lvx_engine::Trace::ChrParamOutput(
      0, "%-37s%u\r\n                %-37s%u\r\n                %-37s%u", "uiOutFrameRate",
      s.uiOutFrameRate, "uiOutWidth", s.uiOutWidth, "uiOutHeight", s.uiOutHeight);
}

// Prints both pointers without following them, which is why ReportRecord can call it before the
// handle has been looked up.
void TraceHandleAndRecord(const void *handle, const void *record)
{
  lvx_engine::Trace::ChrParamInput(1, "%-37s%p\r\n                %-37s%p", "hCapHandle", handle,
                                   "pstState", record);
}

// The conversion's return value is ignored because it is 0 even for an unlisted raw type. Such a
// type leaves an error line and comes back as LVX_V_IMAGE_UNKNOWN, so an unfamiliar device format
// does not fail the query.
uint32_t ConvertedFormat(int32_t rawType)
{
  _LVX_V_IMAGE_FORMAT format = LVX_V_IMAGE_UNKNOWN;
  LVX_Video_RawVideoTypeConversionFrom(rawType, &format);
  return static_cast<uint32_t>(format);
}

// A started camera handle found in the table, or the refusal's code.
int CheckStartedCamera(const void *hCapHandle, const char *query)
{
  // The lookup has to come before the cast below: hCapHandle is whatever pointer the caller
  // passed, and its fields may be read only once it has been found in the table.
  const int found = FindCapbDeletedInVideoEngine(hCapHandle);
  if (found != 0) {
    return found;
  }
  const STRU_CAPTURE_HANDLE &handle = *static_cast<const STRU_CAPTURE_HANDLE *>(hCapHandle);
  // The type is tested before the started flag, so a screen handle gets LVX_V_ERR_HANDLE whether
  // or not it is running. The query argument serves just to name the caller in this line.
  if (handle.eCaptureType != LVX_V_CAPTURE_CAMERA) {
    LVX_TRACE_API(kTraceError, "Capture channel(%p) not support %s with capture type(%d)!",
                  hCapHandle, query, handle.eCaptureType);
    return LVX_V_ERR_HANDLE;
  }
  if (handle.bStarted == 0) {
    LVX_TRACE_API(kTraceError, "Capture channel(%p)  is not start!", hCapHandle);
    return LVX_V_ERR_NOT_STARTED;
  }
  return 0;
}

// The camera's parameters in force and its device's current format.
template <typename State>
int FillCameraState(const STRU_CAPTURE_HANDLE &handle, State &s)
{
  lvx_engine::CaptureCapability device;
  // The device is asked before anything is written, so a failure here leaves the caller's record
  // as it was.
  const int ret = Capture().CurrentDeviceCfgCap(handle.iCaptureId, &device);
  if (ret != 0) {
    LVX_TRACE_API(kTraceError, "CurrentDeviceCfgCap() failed!");
    return ret;
  }
  // The uiCap fields repeat what the handle was configured with, and the uiOut fields hold what
  // the device reports. A handle set to 1280x720 at 30 on a device reporting 640x480 at 15 yields
  // both sets side by side. eCapFormat is the exception: despite its prefix it comes from the
  // device's raw type.
  s.uiCapWidth = handle.stCapParams.uiWidth;
  s.uiCapHeight = handle.stCapParams.uiHeight;
  s.uiCapFrameRate = handle.stCapParams.uiFrameRate;
  s.eCapFormat = ConvertedFormat(device.rawType);
  s.uiOutWidth = static_cast<uint32_t>(device.width);
  s.uiOutHeight = static_cast<uint32_t>(device.height);
  s.uiOutFrameRate = static_cast<uint32_t>(device.maxFPS);
  return 0;
}

// The engine's capture state carries no fields yet: the record stays zero.
int FillScreenState(const STRU_CAPTURE_HANDLE &handle)
{
  lvx_engine::CaptureState state;
  // Just the return code is used. On 0 the query succeeds with the zeroed record, and unlike the
  // camera path nothing here looks at bStarted.
  const int ret = Capture().CurrentCaptureState(handle.iCaptureId, &state);
  if (ret != 0) {
    LVX_TRACE_API(kTraceError, "CurrentDeviceCfgCap() failed!");
  }
  return ret;
}

int FillStateEx(const void *hCapHandle, LVX_V_CAPTURE_STATE_EX &s)
{
  // Cleared before the handle is checked, so a caller refused from here on reads zeros.
  // LVX_V_Capture_GetState differs: its refusals leave the record untouched.
  s = LVX_V_CAPTURE_STATE_EX{};
  const int found = FindCapbDeletedInVideoEngine(hCapHandle);
  if (found != 0) {
    return found;
  }
  const STRU_CAPTURE_HANDLE &handle = *static_cast<const STRU_CAPTURE_HANDLE *>(hCapHandle);
  // Screen handles must branch off before CheckStartedCamera, which refuses any type other than
  // camera.
  if (handle.eCaptureType == LVX_V_CAPTURE_SCREEN) {
    return FillScreenState(handle);
  }
  const int ret = CheckStartedCamera(hCapHandle, "GetState");
  return ret != 0 ? ret : FillCameraState(handle, s);
}

void TraceChrStatistics(const LVX_V_CAP_VIE_CHR_STATISTICS &s)
{
  // The initialisers are positional, so their order must follow the declaration of
  // LVX_V_CAPTURE_STATE. Swapping two of them would still compile and print values under the wrong
  // names.
  TraceState(LVX_V_CAPTURE_STATE{s.uiCapWidth, s.uiCapHeight, s.uiCapFrameRate, s.eCapFormat,
                                 s.uiOutWidth, s.uiOutHeight, 0});
  // The casts make the arguments match %llu on platforms where uint64_t is unsigned long.
  lvx_engine::Trace::ChrParamOutput(0, "%-37s%llu\r\n                %-37s%llu", "uiOutCapFrames",
                                    static_cast<unsigned long long>(s.uiOutCapFrames),
                                    "uiCapOvertimeCnt",
                                    static_cast<unsigned long long>(s.uiCapOvertimeCnt));
}

int FillChrStatistics(const STRU_CAPTURE_HANDLE &handle, LVX_V_CAP_VIE_CHR_STATISTICS &s)
{
  // Collected in a local first, so a failed device query leaves the caller's statistics record
  // unchanged. FillCameraState also sets uiOutFrameRate, which is not carried over.
  LVX_V_CAPTURE_STATE state{};
  int ret = FillCameraState(handle, state);
  if (ret != 0) {
    return ret;
  }
  s.eCapFormat = state.eCapFormat;
  s.uiCapWidth = state.uiCapWidth;
  s.uiCapHeight = state.uiCapHeight;
  s.uiCapFrameRate = state.uiCapFrameRate;
  s.uiOutWidth = state.uiOutWidth;
  s.uiOutHeight = state.uiOutHeight;
  lvx_engine::LVX_V_CAP_VIE_CHR_STATISTICS counters{0, 0};
  ret = Capture().GetChrCapStatistics(handle.iCaptureId, &counters);
  // A counter failure does not undo the camera fields already copied. The counters are forced to
  // zero, whatever the engine left in them, and the error is still returned, so the caller gets a
  // nonzero code with a partly filled record and ReportRecord prints no output lines.
  if (ret != 0) {
    counters = {0, 0};
    LVX_TRACE_API(kTraceError, "GetChrCapStatistics() failed!");
  }
  s.uiOutCapFrames = static_cast<uint64_t>(counters.uiOutCapFrames);
  s.uiCapOvertimeCnt = static_cast<uint64_t>(counters.uiCapOvertimeCnt);
  return ret;
}

// The reports share one road: the record filled under the mutex, its output
// lines at most once per interval. A refusal leaves without the exit lines.
template <typename Record, typename Fill, typename Print>
int ReportRecord(const char *function, int line, const void *hCapHandle, Record *record,
                 int64_t &stamp, Fill fill, Print print)
{
  // The function name and line are passed in from the API entry, since __FUNCTION__ and __LINE__
  // taken here would name this helper. When the scope reports a nonzero status, fill is not run
  // and the record stays untouched.
  LvxApiScope scope(function, line, LvxApiScope::kChr);
  if (scope.Status() != 0) {
    return scope.Status();
  }
  TraceHandleAndRecord(hCapHandle, record);
  const int ret = fill(*record);
  if (ret != 0) {
    return ret;
  }
  if (OutputDue(stamp)) {
    print(*record);
  }
  return scope.Leave(0);
}

}  // namespace

extern "C" int LVX_V_Capture_GetState(LVX_V_HANDLE hCapHandle, LVX_V_CAPTURE_STATE *pstState)
{
  // The check must stand before ReportRecord, which dereferences the record pointer for fill
  // without testing it.
  if (pstState == nullptr) {
    LVX_TRACE_API(kTraceError, "pstState is NULL!");
    return LVX_V_ERR_PARAM;
  }
  return ReportRecord(
      __FUNCTION__, __LINE__, hCapHandle, pstState, iGetCapStateTime,
      [hCapHandle](LVX_V_CAPTURE_STATE &s) {
        const int ret = CheckStartedCamera(hCapHandle, "GetState");
        return ret != 0 ? ret
                        : FillCameraState(*static_cast<const STRU_CAPTURE_HANDLE *>(hCapHandle), s);
      },
      TraceState<LVX_V_CAPTURE_STATE>);
}

extern "C" int LVX_V_Capture_GetStateEx(LVX_V_HANDLE hCapHandle, LVX_V_CAPTURE_STATE_EX *pstState)
{
  if (pstState == nullptr) {
    LVX_TRACE_API(kTraceError, "pstState is NULL!");
    return LVX_V_ERR_PARAM;
  }
  // Passes the same stamp as LVX_V_Capture_GetState, so a call to either query moves the time the
  // other is compared with. The statistics query has a stamp of its own.
  return ReportRecord(
      __FUNCTION__, __LINE__, hCapHandle, pstState, iGetCapStateTime,
      [hCapHandle](LVX_V_CAPTURE_STATE_EX &s) { return FillStateEx(hCapHandle, s); },
      TraceState<LVX_V_CAPTURE_STATE_EX>);
}

extern "C" int LVX_V_Capture_GetChrStatistics(LVX_V_HANDLE hCapHandle,
                                              LVX_V_CAP_VIE_CHR_STATISTICS *pstState)
{
  if (pstState == nullptr) {
    LVX_TRACE_API(kTraceError, "pstState is NULL!");
    return LVX_V_ERR_PARAM;
  }
  return ReportRecord(
      __FUNCTION__, __LINE__, hCapHandle, pstState, iGetCapChrStateTime,
      [hCapHandle](LVX_V_CAP_VIE_CHR_STATISTICS &s) {
        const int ret = CheckStartedCamera(hCapHandle, "GetChrStatistics");
        return ret != 0
                   ? ret
                   : FillChrStatistics(*static_cast<const STRU_CAPTURE_HANDLE *>(hCapHandle), s);
      },
      TraceChrStatistics);
}

extern "C" int LVX_V_Capture_SetChrParams(LVX_V_HANDLE hCapHandle,
                                          const _LVX_V_CAP_CHR_PARAMS *pstCapParams)
{
  if (pstCapParams == nullptr) {
    LVX_TRACE_API(kTraceError, "pstCapParams is NULL, hCapHandle(%p)", hCapHandle);
    return LVX_V_ERR_PARAM;
  }
  // Unlike the queries above, this opens the scope without kChr and traces through ParamInput, so
  // the setting appears with the ordinary parameter lines.
  LvxApiScope scope(__FUNCTION__, __LINE__);
  if (scope.Status() != 0) {
    return scope.Status();
  }
  lvx_engine::Trace::ParamInput(1, "%-37s%p\r\n                %-37s%u", "hCapHandle", hCapHandle,
                                "uiCapOverTimeInterval", pstCapParams->uiCapOverTimeInterval);
  const int found = FindCapbDeletedInVideoEngine(hCapHandle);
  if (found != 0) {
    return found;
  }
  const STRU_CAPTURE_HANDLE &handle = *static_cast<const STRU_CAPTURE_HANDLE *>(hCapHandle);
  // The type is checked but bStarted is not, so the interval can be set on a camera handle that
  // has not been started.
  if (handle.eCaptureType != LVX_V_CAPTURE_CAMERA) {
    LVX_TRACE_API(kTraceError, "eCaptureType (%d) is not support!, hCapHandle(%p)",
                  handle.eCaptureType, hCapHandle);
    return LVX_V_ERR_HANDLE;
  }
  // The engine's structure shares its name with the interface's but is a separate type, so the
  // interval is repacked. A field added to one must be carried across here by hand.
  lvx_engine::_LVX_V_CAP_CHR_PARAMS params{pstCapParams->uiCapOverTimeInterval};
  const int ret = Capture().SetChrCapStatistics(handle.iCaptureId, &params);
  if (ret != 0) {
    LVX_TRACE_API(kTraceError, "SetChrCapStatistics failed!");
    return ret;
  }
  return scope.Leave(0);
}
