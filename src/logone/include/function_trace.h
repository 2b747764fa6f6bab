// Scope logger: an "Enter" record when built, a "Leave" record when destroyed.
#ifndef FUNCTION_TRACE_H
#define FUNCTION_TRACE_H

#include "logone.h"
#include "write_log.h"

class LOGONE_API FunctionTrace {
 public:
  // In mode 1 with a callback the records go to the callback (enter at level
  // 7, leave at level 6, with callbackModule or ""); otherwise to the log
  // that *log holds at each end, at its print level DEBUG only.
  FunctionTrace(LogOne **log, const char *module, const char *function, const char *file, int line,
                LogCallback callback, int mode, char *callbackModule);
  virtual ~FunctionTrace();
  FunctionTrace(const FunctionTrace &) = delete;
  FunctionTrace &operator=(const FunctionTrace &) = delete;

 private:
  LogOne **m_logHolder;
  int m_line;
  const char *m_function;
  const char *m_file;
  const char *m_callbackModule;
  const char *m_module;
  LogCallback m_callback;
  int m_mode;
};

#endif
