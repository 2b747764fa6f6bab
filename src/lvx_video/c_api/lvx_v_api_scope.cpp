#include <android/log.h>

#include "lvx_v_engine_version.h"
#include "lvx_v_frame.h"
#include "lvx_v_globals.h"

namespace {
const char kNotInited[] = "LVX Video Engine is not inited!";
}  // namespace

void LVX_Video_MakeMutexes()
{
  // Made once, whichever thread comes first, and never freed: a line traced by
  // another static's destructor still finds them.
  static const bool made = [] {
    using lvx_engine::CriticalSectionWrapper;
    using lvx_engine::LockReentry;
    // Recursive, as the interface has it: a line an export traces goes through the
    // application's log-encrypt callback on that thread, which may call an export.
    gstGlobalInfo.pApiMutex =
        CriticalSectionWrapper::CreateCriticalSection(LockReentry::kRecursive);
    // Re-entered: a log file that fails to close while the streams are swapped
    // under it traces that, and the trace's sink writes the line under it again.
    gstGlobalInfo.pLogMutex =
        CriticalSectionWrapper::CreateCriticalSection(LockReentry::kRecursive);
    gstGlobalInfo.uiMutexMade = 1;
    return true;
  }();
  (void)made;
}

LvxApiScope::LvxApiScope(const char *function, int line, const LvxMirror &mirror, Form form)
    : function_(function),
      line_(line),
      mirror_(mirror),
      form_(form),
      status_(LVX_V_ERR_NOT_INITED),
      locked_(false)
{
  mirror_.WriteEnter(function, line);
  // The flag is read before and again under the mutex: an exit may clear it
  // in between, and before the first init the mutex does not exist.
  if (!LVX_Video_IsInited()) {
    LVX_TRACE_API(kTraceError, "%s", kNotInited);
    return;
  }
  gstGlobalInfo.pApiMutex->Enter();
  if (!LVX_Video_IsInited()) {
    gstGlobalInfo.pApiMutex->Leave();
    LVX_TRACE_API(kTraceError, "%s", kNotInited);
    return;
  }
  locked_ = true;
  status_ = 0;
  if (form_ == kChr) {
    lvx_engine::Trace::ChrFuncIn(function);
  } else {
    lvx_engine::Trace::FuncIn(function);
  }
}

LvxApiScope::~LvxApiScope()
{
  if (locked_) {
    gstGlobalInfo.pApiMutex->Leave();
  }
}

int LvxApiScope::Leave(int result)
{
  if (locked_) {
    gstGlobalInfo.pApiMutex->Leave();
    locked_ = false;
  }
  if (result == 0) {
    if (form_ == kChr) {
      lvx_engine::Trace::ChrFuncOut(function_);
    } else {
      lvx_engine::Trace::FuncOut(function_);
    }
  }
  mirror_.WriteLeave(function_, line_, result);
  return result;
}

lvx_engine::AndroidLogGate LvxMirror::Gate() const
{
  return always_ ? lvx_engine::kAndroidLogAlways : lvx_engine::kAndroidLogWhileOne;
}

void LvxMirror::WriteEnter(const char *function, int line) const
{
  const lvx_engine::AndroidLogGate gate = Gate();
  // first_, second_, value1_ and value2_ have no fixed meaning: the form selects both the label
  // and which of them are printed, so the form and the constructor arguments must be chosen
  // together.
  switch (enter_) {
    case kEnterPlain:
      lvx_engine::Trace::AndroidLog(gate, ANDROID_LOG_INFO, "enter func:%s, line:%d", function,
                                    line);
      break;
    case kEnterNoComma:
      lvx_engine::Trace::AndroidLog(gate, ANDROID_LOG_INFO, "enter func:%s line:%d", function,
                                    line);
      break;
    case kEnterCap:
      lvx_engine::Trace::AndroidLog(gate, ANDROID_LOG_INFO, "enter func:%s, line:%d, hCapHandle:%p",
                                    function, line, first_);
      break;
    case kEnterCapNoComma:
      lvx_engine::Trace::AndroidLog(gate, ANDROID_LOG_INFO, "enter func:%s, line:%d hCapHandle:%p",
                                    function, line, first_);
      break;
    case kEnterCapEnc:
      lvx_engine::Trace::AndroidLog(gate, ANDROID_LOG_INFO,
                                    "enter func:%s, line:%d, hCapHandle:%p, hEncHandle:%p",
                                    function, line, first_, second_);
      break;
    case kEnterEnc:
      lvx_engine::Trace::AndroidLog(gate, ANDROID_LOG_INFO,
                                    "enter func:%s, line:%d, hEncChannelHandle:%p", function, line,
                                    first_);
      break;
    case kEnterEncDec:
      lvx_engine::Trace::AndroidLog(
          gate, ANDROID_LOG_INFO,
          "enter func:%s, line:%d, hEncChannelHandle:%p, hDecChannelHandle:%p", function, line,
          first_, second_);
      break;
    case kEnterEncCvo:
      lvx_engine::Trace::AndroidLog(
          gate, ANDROID_LOG_INFO,
          "enter func:%s, line:%d, hEncChannelHandle:0x%p, enable:%d, id:%d", function, line,
          first_, value1_, value2_);
      break;
    case kEnterOsVersion:
      lvx_engine::Trace::AndroidLog(gate, ANDROID_LOG_INFO,
                                    "enter func:%s, line:%d, OS and version:%s %s %s", function,
                                    line, VIDEO_ENGINE_OS, VIDEO_ENGINE_VERSION, kLvxBuildDate);
      break;
    case kEnterJavaObjects:
      lvx_engine::Trace::AndroidLog(gate, ANDROID_LOG_INFO,
                                    "enter func:%s, line:%d, javaVM:%p, javaContext:%p", function,
                                    line, first_, second_);
      break;
    case kEnterEngineInit:
      lvx_engine::Trace::AndroidLog(gate, ANDROID_LOG_INFO,
                                    "enter LVX_VideoEngine_Init, version:%s %s Build at %s",
                                    VIDEO_ENGINE_OS, VIDEO_ENGINE_VERSION, kLvxBuildStamp);
      break;
    case kEnterNone:
      break;
  }
}

void LvxMirror::WriteLeave(const char *function, int line, int result) const
{
  // A failure is mirrored only when anyResult_ is set: with it clear, result 0 writes a line and
  // result -1 writes none.
  if (result != 0 && !anyResult_) {
    return;
  }
  const lvx_engine::AndroidLogGate gate = Gate();
  switch (leave_) {
    case kLeaveResult:
      lvx_engine::Trace::AndroidLog(gate, ANDROID_LOG_INFO, "leave func:%s, line:%d, iRet:%d",
                                    function, line, result);
      break;
    case kLeavePlain:
      lvx_engine::Trace::AndroidLog(gate, ANDROID_LOG_INFO, "leave func:%s, line:%d", function,
                                    line);
      break;
    case kLeaveEnc:
      lvx_engine::Trace::AndroidLog(gate, ANDROID_LOG_INFO,
                                    "leave func:%s, line:%d, hEncChannelHandle:0x%p", function,
                                    line, first_);
      break;
    case kLeaveNone:
      break;
  }
}
