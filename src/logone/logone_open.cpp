// LogOne_Open and LogOne_Close: logs by path for the libraries' own use.
#include "log_manager.h"
#include "logone_impl.h"
#include "logone_mutex.h"

// Opening a path that is already registered gives the existing log, with any pause lifted. The
// registry keeps ownership.
LogOne *LogOne_Open(const char *path)
{
  if (path == nullptr) {
    return nullptr;
  }
  LogOneImpl *created = CreateLog(path);
  if (created == nullptr) {
    return nullptr;
  }
  LogManager *registry = LogManager::instance();
  int handle = registry->PutLogPtr(path, created);
  if (handle == -1) {
    delete created;
    return nullptr;
  }
  // Covers both the lookup and Resume, so the log cannot be removed between them.
  logone::Locker lock(g_logoneMutex);
  LogOne *log = registry->GetLogPtr(handle);
  if (log != nullptr) {
    (void)log->Resume();
  }
  return log;
}

// Only pauses: the log stays registered, and the caller's pointer is not reset.
void LogOne_Close(LogOne *&log)
{
  logone::Locker lock(g_logoneMutex);
  if (log != nullptr && g_bLogManagerInit) {
    log->Pause();
  }
}

void LogOne_Close(const char *path)
{
  if (path == nullptr || path[0] == '\0' || !g_bLogManagerInit) {
    return;
  }
  int handle = -1;
  LogOne *log = LogManager::instance()->GetLogPtr(path, handle);
  if (log != nullptr) {
    log->Pause();
  }
}
