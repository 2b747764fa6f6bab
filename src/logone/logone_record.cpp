// LogOneImpl: the header line and the three kinds of records.
#include <android/log.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "checked_string.h"
#include "logone_clock.h"
#include "logone_convert.h"
#include "logone_impl.h"
#include "write_log.h"
#include "xpal_file.h"

namespace {

// Indexed by the level itself, so the order must follow tagE_LOG_LEVEL; StartRecord rejects levels
// outside the table before it is read.
const char *const kLevelNames[] = {"ERROR", "WARN", "INFO", "DEBUG"};
constexpr int kTimeSize = 64;
constexpr int kStampSize = 128;

unsigned long long ProcessId()
{
  return static_cast<unsigned long long>(GetProcessID());
}

unsigned long long ThreadId()
{
  return static_cast<unsigned long long>(GetThreadID());
}

// Text after the last "/" or "\\", or the whole argument.
const char *BaseName(const char *file)
{
  const char *base = file;
  for (const char *cursor = file; *cursor != '\0'; ++cursor) {
    if (*cursor == '/' || *cursor == '\\') {
      base = cursor + 1;
    }
  }
  return base;
}

// Appends one formatted piece to the record; false (record dropped) when it
// fails or the record reaches its capacity.
bool Append(int &count, int piece)
{
  // The piece is written before count moves, so each caller formats at the old end and the next
  // piece starts at the new one.
  if (piece < 0) {
    return false;
  }
  count += piece;
  return count < kLogRecordSize;
}

}  // namespace

// Writes the "Begin Time" line once per pending request, opening the file first if needed.
// BackUpLogFile sets the flag again after a roll so that the new file gets its own header.
void LogOneImpl::WriteFile()
{
  if (!m_headerPending) {
    return;
  }
  // Cleared before the steps that can fail, so a failed attempt is not repeated on the next call.
  m_headerPending = false;
  char path[kLogPathSize];
  if (!BuildFullPath(path)) {
    return;
  }
  if (m_file == nullptr) {
    // Append mode keeps what an existing log already holds and puts each write at its end.
    m_file = OpenLogFile(path, "ab+");
    if (m_file == nullptr) {
      return;
    }
  }
  (void)chmod(path, 0640);
  char time[kTimeSize] = {0};
  GetCurTime(time, sizeof(time));
  // GetCurTime leaves the zeroed buffer alone when the clock fails, so an empty string means there
  // is no time to print.
  if (time[0] == '\0' || m_record == nullptr) {
    return;
  }
  int count = sprintf_s(m_record, kLogRecordSize, "Logone(v3.0) %s%s\r\n", "Begin Time:", time);
  WriteLogToFile(m_file, m_record, count);
}

// Opens the log without touching the header flag, which lets BackUpLogFile resume the same file
// after a failed rename. A file that is already open counts as success.
int LogOneImpl::CreateFile()
{
  char path[kLogPathSize];
  if (!BuildFullPath(path)) {
    return -1;
  }
  if (m_file == nullptr) {
    m_file = OpenLogFile(path, "ab+");
    if (m_file == nullptr) {
      return -1;
    }
  }
  (void)chmod(path, 0640);
  return 0;
}

// Puts the common prefix into m_record and returns its length, the offset where the caller goes
// on. 0 means drop the record: filtered level, no destination, failed formatting or a full buffer.
int LogOneImpl::StartRecord(const char *module, const char *function, const char *file, int line,
                            tagE_LOG_LEVEL level)
{
  if (level < E_LOG_ERROR || level > E_LOG_DEBUG || !CheckLevel(level) || m_record == nullptr) {
    return 0;
  }
  int count =
      WriteBaseInfo(module, kLevelNames[level], function, file, line, m_record, kLogRecordSize);
  return (count <= 0 || count >= kLogRecordSize) ? 0 : count;
}

// Builds prefix, ids, bracketed message and line end in m_record, then sends the finished record
// to each enabled destination. A piece that fails drops the whole record, so no partial line is
// written. The buffers are members, so calls on one object must not overlap.
void LogOneImpl::WriteContent(const char *module, const char *function, const char *file, int line,
                              tagE_LOG_LEVEL level, const char *format, va_list args)
{
  if (module == nullptr || file == nullptr || function == nullptr || format == nullptr) {
    return;
  }
  int count = StartRecord(module, function, file, line, level);
  if (count == 0) {
    return;
  }
  // Wrapping the format, not the result, adds the brackets in one pass over args: "%d items"
  // becomes "[%d items]". The && chain fixes the order, so each piece sees the count left by the
  // one before it.
  bool ok =
      sprintf_s(m_wrappedFormat, kLogRecordSize, "[%s]", format) > 0 &&
      Append(count, sprintf_s(m_record + count, kLogRecordSize - count, "[P=%llu, T=%llu]",
                              ProcessId(), ThreadId())) &&
      Append(count, vsprintf_s(m_record + count, kLogRecordSize - count, m_wrappedFormat, args)) &&
      Append(count, sprintf_s(m_record + count, kLogRecordSize - count, "\r\n"));
  if (!ok) {
    return;
  }
  int strategy = m_printStrategy.load(std::memory_order_relaxed);
  if ((strategy & kLogStrategyFile) != 0) {
    WriteLogToFile(m_file, m_record, count);
  }
  if ((strategy & kLogStrategyAndroid) != 0) {
    // Android priorities run the other way: level 0 gives ANDROID_LOG_ERROR (6) and level 3 gives
    // ANDROID_LOG_DEBUG (3).
    __android_log_print(ANDROID_LOG_ERROR - level, m_printTag, "%s\n", m_record);
  }
}

// The wide variant formats into m_wideMessage and converts that into m_record after "Content:". It
// adds no process or thread id and writes to the file only, even when the Android strategy is on.
void LogOneImpl::WriteContent(const char *module, const char *function, const char *file, int line,
                              tagE_LOG_LEVEL level, const wchar_t *format, va_list args)
{
  if (module == nullptr || file == nullptr || function == nullptr || format == nullptr) {
    return;
  }
  int count = StartRecord(module, function, file, line, level);
  if (count == 0 ||
      !Append(count, sprintf_s(m_record + count, kLogRecordSize - count, "Content:"))) {
    return;
  }
  bool ok = vswprintf_s(m_wideMessage, kLogRecordSize, format, args) >= 0;
  if (ok) {
    // The converted message must fit whole with its terminator: never cut.
    unsigned long needed = 0;
    // Called without a destination to learn the converted size before anything is put into
    // m_record.
    WideCharToMultiChar(nullptr, m_wideMessage, needed);
    unsigned long length = static_cast<unsigned long>(kLogRecordSize - count);
    ok = needed != static_cast<unsigned long>(-1) && needed < length;
    if (ok) {
      // length goes in as the space left and comes back as the converted length, which then
      // advances count; the value -1 marks a failed conversion.
      WideCharToMultiChar(m_record + count, m_wideMessage, length);
      ok = length != static_cast<unsigned long>(-1) && Append(count, static_cast<int>(length)) &&
           Append(count, sprintf_s(m_record + count, kLogRecordSize - count, "\r\n"));
    }
  }
  if (ok && (m_printStrategy.load(std::memory_order_relaxed) & kLogStrategyFile) != 0) {
    WriteLogToFile(m_file, m_record, count);
  }
}

// Traces entry to or exit from a function, and only while the print level is exactly DEBUG.
void LogOneImpl::WriteFunContent(const char *module, const char *function, const char *file,
                                 int line, bool enter)
{
  if (module == nullptr || function == nullptr || file == nullptr) {
    return;
  }
  if (m_printLevel.load(std::memory_order_relaxed) != E_LOG_DEBUG || m_record == nullptr) {
    return;
  }
  // The prefix needs its own buffer because it is an input when m_record is formatted below;
  // source and destination must not overlap.
  char base[kLogPathSize];
  if (WriteBaseInfo(module, kLevelNames[E_LOG_DEBUG], function, file, line, base, sizeof(base)) <=
      0) {
    return;
  }
  const char *what = enter ? "Enter" : "Leave";
  int strategy = m_printStrategy.load(std::memory_order_relaxed);
  if ((strategy & kLogStrategyFile) != 0) {
    int count = sprintf_s(m_record, kLogRecordSize, "%s[%s][P=%llu, T=%llu]%s", base, what,
                          ProcessId(), ThreadId(), "\r\n");
    // Leaving here also skips the Android output.
    if (count < 0) {
      return;
    }
    WriteLogToFile(m_file, m_record, count);
  }
  if ((strategy & kLogStrategyAndroid) != 0) {
    __android_log_print(ANDROID_LOG_DEBUG, m_printTag, "%s[%s]", base, what);
  }
}

int LogOneImpl::WriteBaseInfo(const char *module, const char *levelName, const char *function,
                              const char *file, int line, char *buffer, int size)
{
  if (module == nullptr || levelName == nullptr || function == nullptr || file == nullptr ||
      buffer == nullptr) {
    return 0;
  }
  int strategy = m_printStrategy.load(std::memory_order_relaxed);
  // The file counts as a destination only while it is open, so formatting is skipped when no
  // output could follow.
  bool toFile = (strategy & kLogStrategyFile) != 0 && m_file != nullptr;
  if (!toFile && (strategy & kLogStrategyAndroid) == 0) {
    return 0;
  }
  const char *base = BaseName(file);
  char stamp[kStampSize];
  // A path that ends in a separator has an empty base name and drops the record.
  if (base[0] == '\0' || GetBasicInfo(stamp, sizeof(stamp)) <= 0) {
    return 0;
  }
  if (module[0] == '\0') {
    return sprintf_s(buffer, static_cast<size_t>(size), "%s[%s][%s:%d %s]", stamp, levelName, base,
                     line, function);
  }
  return sprintf_s(buffer, static_cast<size_t>(size), "%s[%s][][][%s][%s:%d %s]", stamp, levelName,
                   module, base, line, function);
}

int LogOneImpl::GetBasicInfo(char *buffer, int size)
{
  char time[kTimeSize] = {0};
  GetCurTime(time, sizeof(time));
  if (time[0] == '\0') {
    return 0;
  }
  int zone = LogClock_Timezone();
  // The zone is in minutes, and the hour's width of three includes a minus sign: 480 gives
  // "008:00", -210 gives "-03:30". abs keeps a second sign out of the minutes.
  return sprintf_s(buffer, static_cast<size_t>(size), "[%s%03d:%02d]", time, zone / 60,
                   std::abs(zone % 60));
}

FILE *LogOneImpl::OpenLogFile(const char *path, const char *mode)
{
  return XPAL_Fopen(path, mode);
}

int LogOneImpl::CloseLogFile(FILE *file)
{
  return XPAL_Fclose(file);
}

void LogOneImpl::WriteLogToFile(FILE *file, const char *text, int length)
{
  // The length only decides whether to write; the text itself ends at its terminator. It goes
  // through "%s" so that percent signs in a message are not taken as conversions, and the flush
  // hands each record to the system at once.
  if (file != nullptr && length >= 1) {
    (void)XPAL_Fprintf(file, "%s", text);
    (void)XPAL_Fflush(file);
  }
}

long LogOneImpl::GetLogFileSize(FILE *file)
{
  // The size the end seek would report, without the seek: on a stream open
  // for reading as well, the C library rereads the file's last block at it.
  struct stat info;
  // fstat does not see bytes still in the stream's buffer, so the result relies on WriteLogToFile
  // flushing each record.
  return fstat(XPAL_Fileno(file), &info) == 0 ? static_cast<long>(info.st_size) : -1;
}

bool LogOneImpl::CheckLevel(int level)
{
  // Larger numbers are more verbose: a print level of 2 passes levels 0, 1 and 2 and stops 3.
  return m_printLevel.load(std::memory_order_relaxed) >= level;
}
