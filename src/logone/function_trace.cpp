/*
 * Brackets a scope with two records, one from the constructor and one from the destructor. Mode 1
 * with a callback formats the line here; other combinations go through FTraceOut. The strings are
 * kept as pointers, not copied, so they and the log holder must outlive the object.
 */
#include "function_trace.h"

#include "logone_mutex.h"

namespace {

constexpr int kTimeSize = 260;
const char kEnterFormat[] = "[%s][T:%lu][%s:%d]Enter %s";
const char kLeaveFormat[] = "[%s][T:%lu][%s:%d]Leave %s";
constexpr unsigned kEnterLevel = 7;
constexpr unsigned kLeaveLevel = 6;

}  // namespace

FunctionTrace::FunctionTrace(LogOne **log, const char *module, const char *function,
                             const char *file, int line, LogCallback callback, int mode,
                             char *callbackModule)
    : m_logHolder(log),
      m_line(0),
      m_function(""),
      m_file(""),
      m_callbackModule(""),
      m_module(""),
      m_callback(callback),
      m_mode(mode)
{
  if (module == nullptr || function == nullptr || file == nullptr) {
    return;
  }
  m_module = module;
  m_function = function;
  m_file = file;
  m_line = line;
  if (m_callback != nullptr && m_mode == 1) {
    if (callbackModule != nullptr) {
      m_callbackModule = callbackModule;
    }
    char time[kTimeSize] = {0};
    GetCurTime(time, sizeof(time));
    m_callback(kEnterLevel, m_callbackModule, kEnterFormat, time,
               static_cast<unsigned long>(GetThreadID()), m_function, m_line, m_function);
  } else if (m_logHolder != nullptr && *m_logHolder != nullptr && g_bLogManagerInit) {
    (*m_logHolder)->FTraceOut(m_module, m_function, m_file, m_line, true);
  }
}

// The holder is read again, so a log pointer set to null since the constructor ran yields no leave
// record.
FunctionTrace::~FunctionTrace()
{
  if (m_mode == 1 && m_callback != nullptr) {
    char time[kTimeSize] = {0};
    GetCurTime(time, sizeof(time));
    m_callback(kLeaveLevel, m_callbackModule, kLeaveFormat, time,
               static_cast<unsigned long>(GetThreadID()), m_function, m_line, m_function);
  } else if (m_logHolder != nullptr && *m_logHolder != nullptr && g_bLogManagerInit) {
    (*m_logHolder)->FTraceOut(m_module, m_function, m_file, m_line, false);
  }
}
