// The C interface over int handles; each call holds g_stLogOneMutex.
#include "log_manager.h"
#include "logone_capi.h"
#include "logone_impl.h"
#include "logone_mutex.h"

// Gives a handle of 1 or more. The result is 0 for missing parameters, a log that cannot be
// created or a directory that cannot be written, and -1 when the registry cannot take the log.
int LogOne_StartLog(const LogOneStartParams *params)
{
  logone::Locker lock(g_stLogOneMutex);
  if (params == nullptr || params->path == nullptr) {
    return 0;
  }
  LogOneImpl *created = CreateLog(params->path);
  if (created == nullptr) {
    return 0;
  }
  // The file is opened by the first record; a directory that cannot take it
  // would lose every line.
  if (!created->DirectoryWritable()) {
    delete created;
    return 0;
  }
  LogManager *registry = LogManager::instance();
  int handle = registry->PutLogPtr(params->path, created);
  if (handle == -1) {
    delete created;
    return -1;
  }
  // The path may already have had a log, in which case the new object is gone; the settings below
  // then go to the earlier log.
  LogOne *log = registry->GetLogPtr(handle);
  if (log != nullptr) {
    // Zero or a negative value keeps what the log has, which for a new one is 5120 KB and one
    // file.
    if (params->maxSizeKB > 0) {
      log->SetMaxSizeKB(params->maxSizeKB);
    }
    if (params->fileCount > 0) {
      log->SetFileCount(params->fileCount);
    }
    log->SetPrintLevel(static_cast<tagE_LOG_LEVEL>(params->printLevel));
  }
  return handle;
}

// Deletes the log. Later calls with this handle find no log and do nothing.
void LogOne_CloseLog(int handle)
{
  logone::Locker lock(g_stLogOneMutex);
  LogManager::instance()->DelLogPtr(handle);
}

void LogOne_SetPrintLevel(int handle, tagE_LOG_LEVEL level)
{
  logone::Locker lock(g_stLogOneMutex);
  LogOne *log = LogManager::instance()->GetLogPtr(handle);
  if (log != nullptr) {
    log->SetPrintLevel(level);
  }
}

void LogOne_SetMaxSizeKB(int handle, int kb)
{
  logone::Locker lock(g_stLogOneMutex);
  LogOne *log = LogManager::instance()->GetLogPtr(handle);
  if (log != nullptr) {
    log->SetMaxSizeKB(kb);
  }
}

void LogOne_Outputf(int handle, const char *module, tagE_LOG_LEVEL level, const char *function,
                    const char *file, int line, const char *format, va_list args)
{
  // Held from the lookup to the end of the write, so LogOne_CloseLog cannot delete the log in
  // between.
  logone::Locker lock(g_stLogOneMutex);
  LogOne *log = LogManager::instance()->GetLogPtr(handle);
  if (log != nullptr) {
    (void)log->TraceOutV(module, function, file, line, level, format, args);
  }
}

void LogOne_FlushLog(int handle)
{
  logone::Locker lock(g_stLogOneMutex);
  LogOne *log = LogManager::instance()->GetLogPtr(handle);
  if (log != nullptr) {
    (void)log->FlushLogToFile();
  }
}
