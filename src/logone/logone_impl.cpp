// LogOneImpl: construction, the virtual operations and the settings.
#include "logone_impl.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <new>

#include "checked_string.h"
#include "logone_mutex.h"
#include "xpal_file.h"

// Used when the requested location cannot be created, and by Resume when the requested file cannot
// be opened.
const char kLogDefaultName[] = "MyLog.log";

// Leaves the three buffers null. Init must succeed before the first record; CreateLog does both
// steps.
LogOneImpl::LogOneImpl()
    : m_paused(false),
      m_headerPending(true),
      m_fileName{},
      m_directory{},
      m_file(nullptr),
      m_printLevel(E_LOG_DEBUG),
      m_sizeLimit(kLogDefaultSizeLimit),
      m_fileCount(1),
      m_printTag{},
      m_printStrategy(kLogStrategyFile),
      m_record(nullptr),
      m_wrappedFormat(nullptr),
      m_wideMessage(nullptr),
      m_lastRollStamp{},
      m_lastRollSequence(0)
{
}

// Also runs for a log whose Init failed: with no file and null buffers both calls have nothing to
// release.
LogOneImpl::~LogOneImpl()
{
  logone::Locker lock(g_logoneMutex);
  CloseFile();
  FreeBuffers();
}

LogOneImpl *CreateLog(const char *path)
{
  LogOneImpl *log = new (std::nothrow) LogOneImpl;
  if (log != nullptr && log->Init(path) != 0) {
    delete log;
    log = nullptr;
  }
  return log;
}

// The names are emptied first because ParseModuleName returns without touching them when the path
// is null. The result reports the buffers alone; a path that cannot be used ends in the default
// location instead of an error. A second call keeps the buffers it finds.
int LogOneImpl::Init(const char *path)
{
  m_fileName[0] = '\0';
  m_directory[0] = '\0';
  m_printTag[0] = '\0';
  if (m_record == nullptr && !AllocateBuffers()) {
    return -1;
  }
  (void)memset_s(m_record, kLogRecordSize, 0, kLogRecordSize);
  ParseModuleName(path, m_directory, m_fileName);
  return 0;
}

bool LogOneImpl::AllocateBuffers()
{
  m_record = new (std::nothrow) char[kLogRecordSize];
  m_wrappedFormat = new (std::nothrow) char[kLogRecordSize];
  m_wideMessage = new (std::nothrow) wchar_t[kLogRecordSize];
  // One missing buffer releases all three, so Init can test m_record alone to know whether the set
  // exists.
  if (m_record == nullptr || m_wrappedFormat == nullptr || m_wideMessage == nullptr) {
    FreeBuffers();
    return false;
  }
  return true;
}

void LogOneImpl::FreeBuffers()
{
  delete[] m_record;
  delete[] m_wrappedFormat;
  delete[] m_wideMessage;
  m_record = nullptr;
  m_wrappedFormat = nullptr;
  m_wideMessage = nullptr;
}

int LogOneImpl::TraceOut(const char *module, const char *function, const char *file, int line,
                         tagE_LOG_LEVEL level, const char *format, ...)
{
  // These pointers are checked here, before the argument list is started; TraceOutV passes them on
  // as they are.
  if (module == nullptr || function == nullptr || file == nullptr) {
    return 0;
  }
  va_list args;
  va_start(args, format);
  int result = TraceOutV(module, function, file, line, level, format, args);
  va_end(args);
  return result;
}

int LogOneImpl::TraceOut(const char *module, const char *function, const char *file, int line,
                         tagE_LOG_LEVEL level, const wchar_t *format, ...)
{
  if (module == nullptr || function == nullptr || file == nullptr) {
    return 0;
  }
  va_list args;
  va_start(args, format);
  int result = TraceOutV(module, function, file, line, level, format, args);
  va_end(args);
  return result;
}

int LogOneImpl::TraceOutV(const char *module, const char *function, const char *file, int line,
                          tagE_LOG_LEVEL level, const char *format, va_list args)
{
  return g_bLogManagerInit ? TraceOut_C(module, function, file, line, level, format, args) : 0;
}

int LogOneImpl::TraceOutV(const char *module, const char *function, const char *file, int line,
                          tagE_LOG_LEVEL level, const wchar_t *format, va_list args)
{
  return g_bLogManagerInit ? TraceOut_C(module, function, file, line, level, format, args) : 0;
}

int LogOneImpl::TraceOut_C(const char *module, const char *function, const char *file, int line,
                           tagE_LOG_LEVEL level, const char *format, va_list args)
{
  // The flag is read before the lock is taken, so a paused log costs no waiting. A record already
  // past this test may still be written after Pause returns. The result is 0 whether or not a
  // record was written.
  if (format == nullptr || m_paused.load(std::memory_order_relaxed)) {
    return 0;
  }
  logone::Locker lock(g_logoneMutex);
  PrepareFile();
  WriteContent(module, function, file, line, level, format, args);
  return 0;
}

int LogOneImpl::TraceOut_C(const char *module, const char *function, const char *file, int line,
                           tagE_LOG_LEVEL level, const wchar_t *format, va_list args)
{
  if (format == nullptr || m_paused.load(std::memory_order_relaxed)) {
    return 0;
  }
  logone::Locker lock(g_logoneMutex);
  PrepareFile();
  WriteContent(module, function, file, line, level, format, args);
  return 0;
}

int LogOneImpl::FTraceOut(const char *module, const char *function, const char *file, int line,
                          bool enter)
{
  // An entry or exit record needs a file and a function name, so null and empty text are both
  // dropped.
  if (file == nullptr || file[0] == '\0' || function == nullptr || function[0] == '\0' ||
      m_paused.load(std::memory_order_relaxed)) {
    return 0;
  }
  logone::Locker lock(g_logoneMutex);
  PrepareFile();
  WriteFunContent(module, function, file, line, enter);
  return 0;
}

// The file check and the record run under one hold of the lock, so the file
// seen here is the one written, and a record that triggers a roll is the
// first of the new file.
void LogOneImpl::PrepareFile()
{
  if (m_file != nullptr) {
    BackUpLogFile(m_file);
  } else {
    WriteFile();
  }
}

// Keeps the file open and the settings unchanged, so Resume can go on with the same file.
void LogOneImpl::Pause()
{
  m_paused.store(true, std::memory_order_relaxed);
}

// Reopens the file only when its path no longer exists; otherwise it just lifts the pause. For a
// newly created log whose file is not there yet, this is what creates it.
int LogOneImpl::Resume()
{
  logone::Locker lock(g_logoneMutex);
  char path[kLogPathSize];
  if (!BuildFullPath(path)) {
    return 0;
  }
  if (XPAL_Access(path, F_OK) != 0 && errno == ENOENT) {
    // The open stream would still belong to the removed file, so it is closed before a new one
    // takes its place.
    CloseFile();
    m_file = OpenLogFile(path, "ab+");
    if (m_file == nullptr) {
      // Second try in the same directory under the default name: "/data/app.log" becomes
      // "/data/MyLog.log". The new name stays in m_fileName for later opens.
      if (strcpy_s(m_fileName, sizeof(m_fileName), kLogDefaultName) != 0 || !BuildFullPath(path)) {
        return 0;
      }
      m_file = OpenLogFile(path, "ab+");
    }
    if (m_file != nullptr) {
      (void)chmod(path, 0640);
    }
  }
  // Reached even when neither open worked; with m_file null, the next record goes through
  // WriteFile.
  m_paused.store(false, std::memory_order_relaxed);
  return 0;
}

// 5120 KB is stored as 5242880 bytes. The largest value that stays positive is 2097151 KB; 2097152
// KB becomes negative and 4194304 KB becomes 0.
void LogOneImpl::SetMaxSizeKB(int kb)
{
  // Wraps like the 32-bit store it is, without a signed overflow.
  m_sizeLimit.store(static_cast<int>(static_cast<unsigned>(kb) * 1024u), std::memory_order_relaxed);
}

void LogOneImpl::SetFileCount(int count)
{
  if (count > 0) {
    m_fileCount.store(count, std::memory_order_relaxed);
  }
}

// Gives 0 also when no file is open or the flush fails.
int LogOneImpl::FlushLogToFile()
{
  logone::Locker lock(g_logoneMutex);
  if (m_file != nullptr) {
    (void)XPAL_Fflush(m_file);
  }
  return 0;
}

// Any value other than error, warn or info becomes debug. LogOne_StartLog relies on this when it
// casts a plain int to the level type.
void LogOneImpl::SetPrintLevel(tagE_LOG_LEVEL level)
{
  int value = level;
  if (value != E_LOG_ERROR && value != E_LOG_WARN && value != E_LOG_INFO) {
    value = E_LOG_DEBUG;
  }
  m_printLevel.store(value, std::memory_order_relaxed);
}

int LogOneImpl::SetPrintTag(const char *tag)
{
  // The Android path reads the tag under this lock.
  logone::Locker lock(g_logoneMutex);
  // Non-zero when the tag does not fit the 256-byte buffer with its terminator.
  return strcpy_s(m_printTag, sizeof(m_printTag), tag);
}

void LogOneImpl::SetPrintStrategy(int bits)
{
  m_printStrategy.store(bits, std::memory_order_relaxed);
}

// Adds no separator because ParseModuleName ends the directory with a slash: "/data/" and
// "app.log" give "/data/app.log". The output must hold kLogPathSize bytes; false means that the
// joined path is empty or too long.
bool LogOneImpl::BuildFullPath(char *out)
{
  return sprintf_s(out, kLogPathSize, "%s%s", m_directory, m_fileName) > 0;
}

// Runs with g_logoneMutex held. Setting the pointer to null makes PrepareFile open the file again
// at the next record and makes a repeated call harmless.
void LogOneImpl::CloseFile()
{
  if (m_file != nullptr) {
    (void)CloseLogFile(m_file);
    m_file = nullptr;
  }
}
