// The static operations of Trace: filtering and formatting of every record.
#include "trace.h"

#include <pthread.h>
#include <stdarg.h>
#include <stdint.h>
#include <string.h>

#include <atomic>

#include "checked_string.h"
#include "tick_time.h"
#include "trace_impl.h"

// The level letters; declared with C linkage at global scope (lvx_engine_exports.h).
const char *const pszMsg[4] = {"E", "W", "I", "D"};

namespace lvx_engine {

namespace {

// Stops two bytes short of the buffer, which leaves room for the line end that a sink may append
// in place.
constexpr int kMaxRecord = kTraceMaxMessageSize - 2;  // 398 characters at most
constexpr size_t kPathSize = 256;

// At the initial 0 neither API records nor errors pass. Deleting the trace sets it back to 0.
std::atomic<unsigned int> g_levelFilter{0};
std::atomic<int> g_hookParams{0};
char g_hookFilePath[kPathSize];
char g_logFilePath[kPathSize];

// Holds a use reference on the trace for the length of one operation.
class TraceUse {
 public:
  // Null while no trace exists; nothing was counted then, so the destructor must not release.
  // While a use is held, the last ReturnTrace waits before deleting the trace, so a thread must
  // not make that call while it holds one itself: the wait would not end.
  TraceUse() : trace_(TraceImpl::StaticInstance(kTraceUse)) {}
  ~TraceUse()
  {
    if (trace_ != nullptr) {
      TraceImpl::StaticInstance(kTraceReleaseUse);
    }
  }
  TraceImpl *get() const
  {
    return trace_;
  }

 private:
  TraceImpl *trace_;
};

// "src/a/b.cpp" with '/' gives "b.cpp", and "A::B::Run" with ':' gives "Run". Text without the
// separator comes back whole, and null becomes a printable word.
const char *AfterLast(const char *text, char separator)
{
  if (text == nullptr) {
    return "(null)";
  }
  const char *last = strrchr(text, separator);
  return last == nullptr ? text : last + 1;
}

long long ThreadHandle()
{
  return static_cast<long long>(static_cast<intptr_t>(pthread_self()));
}

bool Passes(int traceClass, int level)
{
  if (traceClass == kTraceClassAlways) {
    return true;
  }
  // API records count as 1 at any level, errors of other classes as 2, and the rest as their own
  // class number. A filter of 1 therefore lets API records through but not errors of other
  // classes; a filter of 2 passes both.
  const int effective = traceClass == kTraceClassApi ? 1 : (level == kTraceError ? 2 : traceClass);
  return g_levelFilter.load() >= static_cast<unsigned int>(effective);
}

// Goes back in through Trace::Add and so through AddV, with a text buffer and use reference of its
// own; the record being built is not touched.
void ReportFormatError(const char *what)
{
  Trace::Add(__FILE__, __LINE__, __FUNCTION__, kTraceClassInternal, kTraceError, -1, "%s", what);
}

// Returns the header length; a cut header is reported.
int FormatHeader(char *out, const char *file, int line, const char *function, int traceClass,
                 int level)
{
  TIME_INFO t = {};
  TickTime::AllPlatformGetCurrentTime(t);
  // The mask keeps the index inside the four letters: a level of 5 becomes 1 and prints "W".
  const char *letter = pszMsg[level & 3];
  const char *fileName = AfterLast(file, '/');
  const char *functionName = AfterLast(function, ':');
  const long long thread = ThreadHandle();
  const size_t size = kTraceMaxMessageSize;
  const size_t count = kTraceMaxMessageSize - 1;
  int result;
  // Class and level choose the layout. API debug records carry no level letter, statistics leave
  // out file and function, and the last branch has all of them.
  if (traceClass == kTraceClassApi && level == kTraceDebug) {
    result = snprintf_s(out, size, count,
                        "%02d-%02d %02d:%02d:%02d.%03d t:0x%04llx <%s:%d>Call Function:%s ",
                        t.iMonth, t.iDay, t.iHour, t.iMinute, t.iSecond, t.iMillisecond, thread,
                        fileName, line, functionName);
  } else if (traceClass == kTraceClassApi) {
    result = snprintf_s(out, size, count, "%s:%02d-%02d %02d:%02d:%02d.%03d t:0x%04llx %s:", letter,
                        t.iMonth, t.iDay, t.iHour, t.iMinute, t.iSecond, t.iMillisecond, thread,
                        functionName);
  } else if (traceClass == kTraceClassStatistics && level == kTraceInfo) {
    result = snprintf_s(out, size, count, "%s:%02d-%02d %02d:%02d:%02d.%03d  ", letter, t.iMonth,
                        t.iDay, t.iHour, t.iMinute, t.iSecond, t.iMillisecond);
  } else if (traceClass == kTraceClassStatistics) {
    result = snprintf_s(out, size, count, "%s:%02d-%02d %02d:%02d:%02d.%03d t:0x%04llx ", letter,
                        t.iMonth, t.iDay, t.iHour, t.iMinute, t.iSecond, t.iMillisecond, thread);
  } else {
    result = snprintf_s(out, size, count, "%s:%02d-%02d %02d:%02d:%02d.%03d t:0x%04llx <%s:%d::%s>",
                        letter, t.iMonth, t.iDay, t.iHour, t.iMinute, t.iSecond, t.iMillisecond,
                        thread, fileName, line, functionName);
  }
  if (result < 0) {
    ReportFormatError("snprintf_s failed");
  }
  // The length is measured from the text because result is negative after a cut. The terminator
  // caps it at 398, so FormatMessage is left with a room of at least 1.
  out[kMaxRecord] = '\0';
  return static_cast<int>(strlen(out));
}

// Formats the message behind a prefix of prefixLength characters.
void FormatMessage(char *out, int prefixLength, const char *msg, va_list args)
{
  // With a prefix of 60 characters the room is 400 - 1 - 60 = 339, which takes 338 characters and
  // a terminator, so the whole text ends at 398.
  const size_t room = static_cast<size_t>(kTraceMaxMessageSize - 1 - prefixLength);
  if (vsnprintf_s(out + prefixLength, room, room - 1, msg, args) < 0) {
    ReportFormatError("vsnprintf_s failed");
  }
  out[kMaxRecord] = '\0';
}

// The filter is asked before any formatting, so a rejected record costs little. A null file means
// no header and the text starts with the message; a null message drops the record.
void AddV(const char *file, int line, const char *function, int traceClass, int level,
          const char *msg, va_list args)
{
  TraceUse use;
  if (use.get() == nullptr || !Passes(traceClass, level)) {
    return;
  }
  char text[kTraceMaxMessageSize] = {0};
  const int headerLength =
      file == nullptr ? 0 : FormatHeader(text, file, line, function, traceClass, level);
  if (msg == nullptr) {
    return;
  }
  FormatMessage(text, headerLength, msg, args);
  use.get()->AddImpl(traceClass, static_cast<TraceLevel>(level & 3), text);
}

// kImmediate records go to AddImpl as API class, so the sink gets them at once and again from the
// buffer. kBufferedOnly ones are stored as statistics and wait for the writer thread or Flush.
// Neither kind passes through the level filter here.
enum class ApiDelivery { kImmediate, kBufferedOnly };

void ParamLine(ApiDelivery delivery, const char *label, const char *msg, va_list args)
{
  TraceUse use;
  if (use.get() == nullptr) {
    return;
  }
  char text[kTraceMaxMessageSize] = {0};
  // The label is padded to 15 characters plus a space, so values start at column 16 both after
  // "In:" and on continuation lines with a blank label.
  if (snprintf_s(text, sizeof(text), sizeof(text) - 1, "%-15s ", label) < 0) {
    ReportFormatError("snprintf_s failed");
  }
  if (msg != nullptr) {
    FormatMessage(text, static_cast<int>(strlen(text)), msg, args);
  }
  if (delivery == ApiDelivery::kImmediate) {
    use.get()->AddImpl(kTraceClassApi, kTraceInfo, text);
  } else {
    use.get()->AddBufferedOnly(kTraceClassStatistics, kTraceInfo, text);
  }
}

void FuncInLine(ApiDelivery delivery, const char *function)
{
  TraceUse use;
  if (use.get() == nullptr) {
    return;
  }
  TIME_INFO t = {};
  TickTime::AllPlatformGetCurrentTime(t);
  char separator[87];
  memset(separator, '-', 86);
  separator[86] = '\0';
  char text[kTraceMaxMessageSize] = {0};
  if (snprintf_s(text, sizeof(text), sizeof(text) - 1,
                 "%s\r\n%02d-%02d %02d:%02d:%02d.%03d t:0x%04llx %s: %s", separator, t.iMonth,
                 t.iDay, t.iHour, t.iMinute, t.iSecond, t.iMillisecond, ThreadHandle(), "Fxn IN",
                 AfterLast(function, ':')) < 0) {
    ReportFormatError("snprintf_s failed");
  }
  if (delivery == ApiDelivery::kImmediate) {
    use.get()->AddImpl(kTraceClassApi, kTraceInfo, text);
  } else {
    use.get()->AddBufferedOnly(kTraceClassStatistics, kTraceInfo, text);
  }
}

void FuncOutLine(ApiDelivery delivery)
{
  TraceUse use;
  if (use.get() == nullptr) {
    return;
  }
  TIME_INFO t = {};
  TickTime::AllPlatformGetCurrentTime(t);
  char text[kTraceMaxMessageSize] = {0};
  if (snprintf_s(text, sizeof(text), sizeof(text) - 1, "%02d-%02d %02d:%02d:%02d.%03d %s", t.iMonth,
                 t.iDay, t.iHour, t.iMinute, t.iSecond, t.iMillisecond, "Fxn Out") < 0) {
    ReportFormatError("snprintf_s failed");
  }
  if (delivery == ApiDelivery::kImmediate) {
    use.get()->AddImpl(kTraceClassApi, kTraceInfo, text);
  } else {
    use.get()->AddBufferedOnly(kTraceClassStatistics, kTraceInfo, text);
  }
}

// A null path keeps the stored one, while an empty string clears it. The count leaves the last of
// the 256 bytes for the terminator.
void StorePath(char *buffer, const char *path)
{
  if (path == nullptr) {
    return;
  }
  memset(buffer, 0, kPathSize);
  strncpy_s(buffer, kPathSize, path, kPathSize - 1);
}

}  // namespace

// Compares the bare number with the filter, without the mapping of classes and errors that Passes
// applies.
bool TraceImpl::TraceCheck(unsigned int value)
{
  return g_levelFilter.load() >= value;
}

// Each call adds an owner and needs one ReturnTrace. The first creates the trace and its writer
// thread; the last return deletes them.
Trace *Trace::CreateTrace()
{
  return TraceImpl::StaticInstance(kTraceAddRef);
}

void Trace::ReturnTrace()
{
  TraceImpl::StaticInstance(kTraceRelease);
}

void Trace::Add(const char *file, int line, const char *function, int traceClass, TraceLevel level,
                int, const char *msg, ...)
{
  va_list args;
  va_start(args, msg);
  AddV(file, line, function, traceClass, level, msg, args);
  va_end(args);
}

// Differs from Add only in taking the level as a plain int, which AddV masks to 0..3.
void Trace::AddEx(const char *file, int line, const char *function, int traceClass, int level, int,
                  const char *msg, ...)
{
  va_list args;
  va_start(args, msg);
  AddV(file, line, function, traceClass, level, msg, args);
  va_end(args);
}

// The filter lives outside the trace object, so it can be set before CreateTrace.
int Trace::SetLevelFilter(unsigned int filter)
{
  g_levelFilter.store(filter);
  return 0;
}

int Trace::LevelFilter(unsigned int &filter)
{
  filter = g_levelFilter.load();
  return 0;
}

// The sink is kept as a pointer and must outlive its installation; null removes it. Print runs
// under the lock that the exchange takes, so once this returns no other thread is still inside the
// old sink. Without a trace the call gives -1 and stores nothing.
int Trace::SetTraceCallback(TraceCallback *callback)
{
  TraceUse use;
  return use.get() == nullptr ? -1 : use.get()->SetTraceCallbackImpl(callback);
}

// Delivers the buffered records on the calling thread instead of waiting for the writer. Without a
// trace it does nothing and still returns 0.
int Trace::Flush()
{
  TraceUse use;
  if (use.get() != nullptr) {
    use.get()->WriteToFile();
  }
  return 0;
}

// Fits only variadic functions whose last named parameter is msg, since va_start names it. The
// macro also returns, so code placed after it would not run.
#define LVX_PARAM_LINE(delivery, label)  \
  va_list args;                          \
  va_start(args, msg);                   \
  ParamLine(delivery, label, msg, args); \
  va_end(args);                          \
  return 0

// A firstLine of 1 prints the label; other values print a blank one, which lines further
// parameters up under the first.
int Trace::ParamInput(int firstLine, const char *msg, ...)
{
  LVX_PARAM_LINE(ApiDelivery::kImmediate, firstLine == 1 ? "In:" : " ");
}

int Trace::ParamOutput(int firstLine, const char *msg, ...)
{
  LVX_PARAM_LINE(ApiDelivery::kImmediate, firstLine == 1 ? "Out:" : " ");
}

int Trace::ParamConfig(int firstLine, const char *msg, ...)
{
  LVX_PARAM_LINE(ApiDelivery::kImmediate, firstLine == 1 ? "Conf:" : " ");
}

int Trace::ChrParamInput(int firstLine, const char *msg, ...)
{
  LVX_PARAM_LINE(ApiDelivery::kBufferedOnly, firstLine == 1 ? "arguments In:" : " ");
}

int Trace::ChrParamOutput(int firstLine, const char *msg, ...)
{
  LVX_PARAM_LINE(ApiDelivery::kBufferedOnly, firstLine == 1 ? "Out:" : " ");
}

int Trace::FuncIn(const char *function)
{
  FuncInLine(ApiDelivery::kImmediate, function);
  return 0;
}

int Trace::FuncOut(const char *)
{
  FuncOutLine(ApiDelivery::kImmediate);
  return 0;
}

int Trace::ChrFuncIn(const char *function)
{
  FuncInLine(ApiDelivery::kBufferedOnly, function);
  return 0;
}

int Trace::ChrFuncOut(const char *)
{
  FuncOutLine(ApiDelivery::kBufferedOnly);
  return 0;
}

int Trace::SetLogFilePath(const char *path)
{
  StorePath(g_logFilePath, path);
  return 0;
}

// Hands out the buffer itself, so a later SetLogFilePath changes the text the caller holds.
char *Trace::GetLogFilePath()
{
  return g_logFilePath;
}

// The number is stored even when path is null; the earlier path then stays.
int Trace::SetHookParams(int hookParams, const char *path)
{
  g_hookParams.store(hookParams);
  StorePath(g_hookFilePath, path);
  return 0;
}

int Trace::GetHookParams()
{
  return g_hookParams.load();
}

char *Trace::GetHookFilePath()
{
  return g_hookFilePath;
}

void TraceProcessMemoryInfo(const char *, int, const char *) {}

}  // namespace lvx_engine
