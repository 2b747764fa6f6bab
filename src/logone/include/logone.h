// The LogOne interface: one log file with rolling, handed out by LogOne_Open.
#ifndef LOGONE_H
#define LOGONE_H

#include <cstdarg>
#include <cwchar>

#include "logone_capi.h"

// The slot order of the virtual operations is part of the interface: other
// libraries call them through objects created here. Never reorder them.
class LOGONE_API LogOne {
 public:
  // 0: one text record.
  virtual int TraceOut(const char *module, const char *function, const char *file, int line,
                       tagE_LOG_LEVEL level, const char *format, ...)
      __attribute__((format(printf, 7, 8))) = 0;
  // 1: one wide record ("Content:" and the message; file only).
  virtual int TraceOut(const char *module, const char *function, const char *file, int line,
                       tagE_LOG_LEVEL level, const wchar_t *format, ...) = 0;
  // 2, 3: as 0 and 1 with an argument list.
  virtual int TraceOutV(const char *module, const char *function, const char *file, int line,
                        tagE_LOG_LEVEL level, const char *format, va_list args)
      __attribute__((format(printf, 7, 0))) = 0;
  virtual int TraceOutV(const char *module, const char *function, const char *file, int line,
                        tagE_LOG_LEVEL level, const wchar_t *format, va_list args) = 0;
  // 4: function enter or leave record, written at print level DEBUG only.
  virtual int FTraceOut(const char *module, const char *function, const char *file, int line,
                        bool enter) = 0;
  // 5, 6.
  virtual ~LogOne() {}
  // 7, 8: drop records / write them again (re-creating a deleted file).
  virtual void Pause() = 0;
  virtual int Resume() = 0;
  // 9, 10: the size at which the file rolls and how many rolled files stay.
  virtual void SetMaxSizeKB(int kb) = 0;
  virtual void SetFileCount(int count) = 0;
  // 11.
  virtual int FlushLogToFile() = 0;
  // 12: anything but 0, 1, 2 becomes 3 (DEBUG).
  virtual void SetPrintLevel(tagE_LOG_LEVEL level) = 0;
  // 13: the Android log tag; 0 or the error code of the bounded copy.
  virtual int SetPrintTag(const char *tag) = 0;
  // 14: bit 0 writes to the file, bit 1 to the Android log.
  virtual void SetPrintStrategy(int bits) = 0;
};

// The log registered under exactly this path string (created and registered
// on first use), resumed; null for a null path or when it cannot be created.
LOGONE_API LogOne *LogOne_Open(const char *path);
// Pause the log; it stays registered and the pointer stays valid.
LOGONE_API void LogOne_Close(LogOne *&log);
LOGONE_API void LogOne_Close(const char *path);

#endif
