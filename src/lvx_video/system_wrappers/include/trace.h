// Engine trace: every log record of the engine goes through these static operations.
#pragma once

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
