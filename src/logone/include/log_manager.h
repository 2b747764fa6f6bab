// The process-wide registry of logs, keyed by path string and by handle; exported
// whole, its members with it.
#ifndef LOG_MANAGER_H
#define LOG_MANAGER_H

#include "logone.h"

struct LogManagerEntry;

class LOGONE_API LogManager {
 public:
  LogManager();
  ~LogManager();
  LogManager(const LogManager &) = delete;
  LogManager &operator=(const LogManager &) = delete;

  static LogManager *instance();
  static void destroy();
  void addRef();
  void release();

  // Registers the log under the path and gives its handle. For a path that
  // already holds a log, the given one is deleted and the existing handle
  // comes back. -1 when no entry can be allocated.
  int PutLogPtr(const char *path, LogOne *log);
  LogOne *GetLogPtr(const char *path, int &handle);
  LogOne *GetLogPtr(int handle);
  void DelLogPtr(int handle);
  void DelLogPtr(const LogOne *log);
  void DelLogPtr(const char *path);
  bool IsLogExist(const char *path);
  void SetCurrentLog(int handle);
  void SetCurrentLog(LogOne *log);
  LogOne *GetCurrentLogPtr();

  static LogManager m_instance;

 private:
  LogManagerEntry *FindByPath(const char *path);
  LogManagerEntry *FindByHandle(int handle);
  void Unlink(LogManagerEntry *entry);

  int m_refCount;
  int m_lastHandle;
  LogOne *m_currentLog;
  LogManagerEntry *m_entries;
};

#endif
