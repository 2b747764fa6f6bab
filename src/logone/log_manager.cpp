// LogManager: the registry list of logs by path and handle.
#include "log_manager.h"

#include <cstring>
#include <new>

#include "checked_string.h"
#include "logone_mutex.h"
#include "xpal_string.h"

namespace {

// A path of 260 characters is kept whole in a 261-byte buffer; from 261 characters on, PutLogPtr
// keeps an empty string and the entry is reached by its handle.
constexpr size_t kMaxPathLength = 260;

}  // namespace

// A node of the singly linked registry list. It owns both its log and its copy of the path, and
// Unlink frees them together with the node.
struct LogManagerEntry {
  int handle;
  LogManagerEntry *next;
  LogOne *log;
  char *path;
  logone::Mutex mutex;
};

LogManager::LogManager() : m_refCount(0), m_lastHandle(0), m_currentLog(nullptr), m_entries(nullptr)
{
  g_bLogManagerInit = true;
}

// Unloading clears the init flag so that every later record call does
// nothing. The logs themselves stay allocated: other libraries may still
// hold their pointers and call them during their own teardown, and those
// calls must find the cleared flag, not freed memory. Records are flushed as
// they are written, and the process exit closes the files.
LogManager::~LogManager()
{
  logone::Locker lock(g_logoneMutex);
  g_bLogManagerInit = false;
  m_currentLog = nullptr;
}

LogManager *LogManager::instance()
{
  logone::Locker lock(g_logoneMutex);
  return &m_instance;
}

void LogManager::destroy() {}

void LogManager::addRef()
{
  logone::Locker lock(g_logoneMutex);
  ++m_refCount;
}

void LogManager::release()
{
  logone::Locker lock(g_logoneMutex);
  --m_refCount;
}

// Takes no lock itself, so the caller must hold g_logoneMutex. The text is compared as it was
// registered, not as a resolved path: "a.log" and "./a.log" are two different entries.
LogManagerEntry *LogManager::FindByPath(const char *path)
{
  for (LogManagerEntry *entry = m_entries; entry != nullptr; entry = entry->next) {
    if (XPAL_StrCmp(entry->path, path) == 0) {
      return entry;
    }
  }
  return nullptr;
}

LogManagerEntry *LogManager::FindByHandle(int handle)
{
  for (LogManagerEntry *entry = m_entries; entry != nullptr; entry = entry->next) {
    if (entry->handle == handle) {
      return entry;
    }
  }
  return nullptr;
}

// Gives a handle, or -1 when the path is null or memory runs out. With -1 the caller still owns
// the log. With any other result the registry owns it, and may already have deleted it because the
// path had a log before, so the caller must fetch the log again by the handle.
int LogManager::PutLogPtr(const char *path, LogOne *log)
{
  if (path == nullptr) {
    return -1;
  }
  logone::Locker lock(g_logoneMutex);
  for (LogManagerEntry *entry = m_entries; entry != nullptr; entry = entry->next) {
    if (entry->log != nullptr && XPAL_StrCmp(entry->path, path) == 0) {
      // Registering the same object twice must not delete the log that the entry still points to.
      if (log != entry->log) {
        delete log;
      }
      return entry->handle;
    }
  }
  LogManagerEntry *entry = new (std::nothrow) LogManagerEntry;
  if (entry == nullptr) {
    return -1;
  }
  size_t length = strlen(path);
  size_t stored = length > kMaxPathLength ? 0 : length;
  entry->path = new (std::nothrow) char[stored + 1];
  if (entry->path == nullptr) {
    delete entry;
    return -1;
  }
  entry->path[0] = '\0';
  if (stored > 0) {
    (void)strcpy_s(entry->path, stored + 1, path);
  }
  // Handles start at 1 and count up; removing an entry does not lower the counter. After handles 1
  // and 2, closing 2 makes the next one 3, so an old handle does not reach a newer log.
  entry->handle = m_lastHandle + 1;
  entry->next = nullptr;
  entry->log = log;
  // Walking the address of each link lets an empty list and a filled one be extended by the same
  // assignment.
  LogManagerEntry **tail = &m_entries;
  while (*tail != nullptr) {
    tail = &(*tail)->next;
  }
  *tail = entry;
  m_lastHandle = entry->handle;
  return entry->handle;
}

// An unknown or null path sets the handle to -1 and gives null.
LogOne *LogManager::GetLogPtr(const char *path, int &handle)
{
  logone::Locker lock(g_logoneMutex);
  LogManagerEntry *entry = path != nullptr ? FindByPath(path) : nullptr;
  handle = entry != nullptr ? entry->handle : -1;
  return entry != nullptr ? entry->log : nullptr;
}

LogOne *LogManager::GetLogPtr(int handle)
{
  logone::Locker lock(g_logoneMutex);
  LogManagerEntry *entry = FindByHandle(handle);
  return entry != nullptr ? entry->log : nullptr;
}

// Goes through the pointer overload so that the current log is cleared as well. That overload
// locks g_logoneMutex a second time, which works because the mutex is recursive.
void LogManager::DelLogPtr(int handle)
{
  logone::Locker lock(g_logoneMutex);
  LogManagerEntry *entry = FindByHandle(handle);
  if (entry != nullptr && entry->log != nullptr) {
    DelLogPtr(static_cast<const LogOne *>(entry->log));
  }
}

// The caller holds the lock and passes an entry of the list. The entry is taken out before
// anything is freed, and deleting the log runs its destructor, which closes the file under the
// same recursive mutex.
void LogManager::Unlink(LogManagerEntry *entry)
{
  for (LogManagerEntry **link = &m_entries; *link != nullptr; link = &(*link)->next) {
    if (*link == entry) {
      *link = entry->next;
      break;
    }
  }
  delete entry->log;
  delete[] entry->path;
  delete entry;
}

void LogManager::DelLogPtr(const LogOne *log)
{
  logone::Locker lock(g_logoneMutex);
  for (LogManagerEntry *entry = m_entries; entry != nullptr; entry = entry->next) {
    if (entry->log == log) {
      Unlink(entry);
      // Unlink has freed the entry, so the loop must end before it reads the next pointer.
      break;
    }
  }
  // Reset on every call, even when no entry matched or another log was current.
  m_currentLog = nullptr;
}

void LogManager::DelLogPtr(const char *path)
{
  if (path == nullptr) {
    return;
  }
  logone::Locker lock(g_logoneMutex);
  LogManagerEntry *entry = FindByPath(path);
  if (entry != nullptr) {
    Unlink(entry);
  }
}

bool LogManager::IsLogExist(const char *path)
{
  if (path == nullptr) {
    return false;
  }
  logone::Locker lock(g_logoneMutex);
  for (LogManagerEntry *entry = m_entries; entry != nullptr; entry = entry->next) {
    // The same test as in PutLogPtr: an entry without a log does not count as existing.
    if (entry->log != nullptr && XPAL_StrCmp(entry->path, path) == 0) {
      return true;
    }
  }
  return false;
}

void LogManager::SetCurrentLog(int handle)
{
  logone::Locker lock(g_logoneMutex);
  // An unknown handle gives null here and so clears the current log.
  m_currentLog = GetLogPtr(handle);
}

void LogManager::SetCurrentLog(LogOne *log)
{
  logone::Locker lock(g_logoneMutex);
  m_currentLog = log;
}

LogOne *LogManager::GetCurrentLogPtr()
{
  logone::Locker lock(g_logoneMutex);
  return m_currentLog;
}
