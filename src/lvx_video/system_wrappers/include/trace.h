// Engine trace: every log record of the engine goes through these static operations.
#pragma once

#include <android/log.h>
#include <stdint.h>

#include "lvx_engine_exports.h"

namespace lvx_engine {

enum TraceLevel { kTraceError = 0, kTraceWarning = 1, kTraceInfo = 2, kTraceDebug = 3 };

// Verbosity classes, the fourth argument of Trace::Add.
enum TraceClass {
  kTraceClassApi = 1,         // passes every filter from 1 on, also delivered at once
  kTraceClassModule = 2,      // capture and module errors
  kTraceClassStatistics = 3,  // statistics and IO, shortened headers
  kTraceClassInternal = 4,    // engine internals
  kTraceClassAlways = 5       // protocol trace, always passes the filter
};

// When a line of the Android-log mirror is written.
enum AndroidLogGate {
  kAndroidLogAlways,   // whatever the logcat switch says
  kAndroidLogWhileOn,  // while the logcat switch is non-zero
  kAndroidLogWhileOne  // while the logcat switch is 1 (the C interface's own lines)
};

// Level letters "E", "W", "I", "D" (exported under the C name).
using ::pszMsg;

// The one sink of the trace, installed by the engine's C interface.
class TraceCallback {
 public:
  // traceString holds length characters (at most 398) in a writable buffer of
  // at least 400 bytes; the sink may write its line end and terminator at
  // positions length and length + 1. buffered: 0 delivered at once on the
  // producing thread, 1 delivered from the buffers.
  virtual void Print(int traceClass, TraceLevel level, char *traceString, int length,
                     int buffered) = 0;
  virtual ~TraceCallback() {}
};

class Trace {
 public:
  // Adds a reference; the first one creates the trace and starts its writer thread.
  static Trace *CreateTrace();
  // Releases a reference; the last one destroys the trace.
  static void ReturnTrace();

  static void Add(const char *file, int line, const char *function, int traceClass,
                  TraceLevel level, int id, const char *msg, ...)
      __attribute__((format(printf, 7, 8)));
  static void AddEx(const char *file, int line, const char *function, int traceClass, int level,
                    int id, const char *msg, ...) __attribute__((format(printf, 7, 8)));

  static int SetLevelFilter(unsigned int filter);
  static int LevelFilter(unsigned int &filter);
  // -1 when no trace exists.
  static int SetTraceCallback(TraceCallback *callback);
  // Delivers the buffered records on the caller's thread.
  static int Flush();

  // API trace lines of the engine's C interface; not filtered.
  static int ParamInput(int firstLine, const char *msg, ...) __attribute__((format(printf, 2, 3)));
  static int ParamOutput(int firstLine, const char *msg, ...) __attribute__((format(printf, 2, 3)));
  static int ParamConfig(int firstLine, const char *msg, ...) __attribute__((format(printf, 2, 3)));
  static int FuncIn(const char *function);
  static int FuncOut(const char *function);
  // The same lines for the statistics interface, buffered only.
  static int ChrParamInput(int firstLine, const char *msg, ...)
      __attribute__((format(printf, 2, 3)));
  static int ChrParamOutput(int firstLine, const char *msg, ...)
      __attribute__((format(printf, 2, 3)));
  static int ChrFuncIn(const char *function);
  static int ChrFuncOut(const char *function);

  // The Android-log mirror: one line under the tag "lvx_engine" at the given
  // priority. The logcat switch belongs to the C interface; it is read at each
  // line through the engine's switches (engine_switches.h).
  static void AndroidLog(AndroidLogGate gate, int priority, const char *msg, ...)
      __attribute__((format(printf, 3, 4)));
  // The base name of a source path, for the "[file:function](line): " lines.
  static const char *BaseName(const char *path);

  static int SetLogFilePath(const char *path);
  static char *GetLogFilePath();
  static int SetHookParams(int hookParams, const char *path);
  static int GetHookParams();
  static char *GetHookFilePath();

 protected:
  Trace() {}
  virtual ~Trace() {}
};

// A named debug point; its frame recording does nothing.
class trace_debug_point {
 public:
  trace_debug_point(const char *className, const char *pointName, int printMode);
  ~trace_debug_point();

  int ConnectInnerTSAndRtpTS(unsigned int innerTimestamp, unsigned int rtpTimestamp);
  int RecordFrameInfo(unsigned int a, long long b, unsigned int c, unsigned short d,
                      unsigned char e);
  int ShowFrameInfo(int a, int b);
  int ShowFrameInfoTime(int a);
  int ShowFrameInfoFrameNum(int a);

 private:
  char className_[100];
  char pointName_[100];
  int printMode_;
};

void TraceProcessMemoryInfo(const char *file, int line, const char *function);

}  // namespace lvx_engine

// The engine's log lines, one family over Trace. A trace line gives its level
// (kTraceError ... kTraceDebug), its verbosity class and its trace id; the
// engine's internals use class 4.
#define LVX_TRACE_AS(function, traceClass, level, id, ...)                                    \
  ::lvx_engine::Trace::Add(__FILE__, __LINE__, (function), (traceClass), ::lvx_engine::level, \
                           (id), __VA_ARGS__)
#define LVX_TRACE_CLASS(traceClass, level, id, ...) \
  LVX_TRACE_AS(__FUNCTION__, (traceClass), level, (id), __VA_ARGS__)
#define LVX_TRACE(level, id, ...) \
  LVX_TRACE_CLASS(::lvx_engine::kTraceClassInternal, level, (id), __VA_ARGS__)
// The C interface's own lines: class 1, id 0.
#define LVX_TRACE_API_AS(function, level, ...) \
  LVX_TRACE_AS((function), ::lvx_engine::kTraceClassApi, level, 0, __VA_ARGS__)
#define LVX_TRACE_API(level, ...) LVX_TRACE_API_AS(__FUNCTION__, level, __VA_ARGS__)
// The level as a number (0 error ... 3 debug).
#define LVX_TRACE_NUMBERED(level, id, ...)                                                        \
  ::lvx_engine::Trace::AddEx(__FILE__, __LINE__, __FUNCTION__, ::lvx_engine::kTraceClassInternal, \
                             (level), (id), __VA_ARGS__)
// Android-log lines: gate is an AndroidLogGate name, priority an ANDROID_LOG_ one;
// the _AS and _AT forms begin with the source file's base name, the function and the line.
#define LVX_ANDROID_LOG(gate, priority, ...) \
  ::lvx_engine::Trace::AndroidLog(::lvx_engine::gate, (priority), __VA_ARGS__)
#define LVX_ANDROID_LOG_AS(gate, priority, function, line, fmt, ...)                              \
  LVX_ANDROID_LOG(gate, (priority), "[%s:%s](%u): " fmt, ::lvx_engine::Trace::BaseName(__FILE__), \
                  (function), static_cast<unsigned>(line), ##__VA_ARGS__)
#define LVX_ANDROID_LOG_AT(gate, priority, fmt, ...) \
  LVX_ANDROID_LOG_AS(gate, (priority), __FUNCTION__, __LINE__, fmt, ##__VA_ARGS__)
