// LogOneImpl: the roll check, rolled names and the removal of old rolls.
#include "logone_roll.h"

#include <dirent.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <cstring>

#include "checked_string.h"
#include "gzip.h"
#include "logone_clock.h"
#include "logone_impl.h"
#include "xpal_file.h"
#include "xpal_string.h"

namespace {

// Four digits of year and two each for month, day, hour, minute and second, as GetCurTimeNum
// writes them.
constexpr size_t kStampDigits = 14;

}  // namespace

// Matches the name from left to right, moving a cursor past each part. The base is expected to
// carry its own "_", as SplitLogName builds it.
bool IsZipOrOldLog(const char *name, const char *base, RolledLogName *parsed)
{
  if (name == nullptr || base == nullptr || base[0] == '\0') {
    return false;
  }
  size_t baseLength = strlen(base);
  if (strncmp(name, base, baseLength) != 0) {
    return false;
  }
  const char *cursor = name + baseLength;
  for (size_t i = 0; i < kStampDigits; ++i) {
    // A short name stops here at its terminator, which is not a digit, so nothing past its end is
    // read.
    if (!isdigit(static_cast<unsigned char>(cursor[i]))) {
      return false;
    }
  }
  const char *stamp = cursor;
  cursor += kStampDigits;
  unsigned long sequence = 0;
  if (*cursor == '_') {
    char *end = nullptr;
    // strtoul alone would also accept spaces or a sign after the "_".
    if (!isdigit(static_cast<unsigned char>(cursor[1]))) {
      return false;
    }
    sequence = strtoul(cursor + 1, &end, 10);
    cursor = end;
  }
  // Comparing the whole remainder refuses names with anything after the extension, such as
  // ".log.bak".
  if (strcmp(cursor, ".log") != 0 && strcmp(cursor, ".zip") != 0) {
    return false;
  }
  if (parsed != nullptr) {
    if (strcpy_s(parsed->name, sizeof(parsed->name), name) != 0) {
      return false;
    }
    (void)memcpy_s(parsed->stamp, sizeof(parsed->stamp), stamp, kStampDigits);
    parsed->stamp[kStampDigits] = '\0';
    parsed->sequence = sequence;
  }
  return true;
}

namespace {

// The rolled files of the base in the directory; null when there are none
// or the list cannot be allocated.
RolledLogName *ListRolledFiles(const char *directory, const char *base, size_t *count)
{
  *count = 0;
  DIR *dir = XPAL_OpenDir(directory);
  if (dir == nullptr) {
    return nullptr;
  }
  RolledLogName *list = nullptr;
  size_t capacity = 0;
  struct dirent entry;
  struct dirent *result = nullptr;
  RolledLogName found;
  while (XPAL_ReadDir_S(dir, &entry, &result) == 0 && result != nullptr) {
    if (!IsZipOrOldLog(entry.d_name, base, &found)) {
      continue;
    }
    if (*count == capacity) {
      size_t grown = capacity == 0 ? 8 : capacity * 2;
      // The result stays in its own pointer because a failed realloc leaves the old block valid;
      // the files found so far are still returned, and the caller frees them.
      void *bigger = realloc(list, grown * sizeof(RolledLogName));
      if (bigger == nullptr) {
        break;
      }
      list = static_cast<RolledLogName *>(bigger);
      capacity = grown;
    }
    list[(*count)++] = found;
  }
  (void)XPAL_CloseDir(dir);
  return list;
}

}  // namespace

// Stamps have a fixed width, so text order is time order. Sequences compare as numbers, which puts
// 10 after 2. The ".log" and ".zip" of one roll compare equal, and RemoveOldZipLog groups files by
// that.
int FileCompare(const void *a, const void *b)
{
  if (a == nullptr || b == nullptr) {
    return 0;
  }
  const RolledLogName *left = static_cast<const RolledLogName *>(a);
  const RolledLogName *right = static_cast<const RolledLogName *>(b);
  int order = XPAL_StrCmp(left->stamp, right->stamp);
  if (order != 0) {
    return order;
  }
  return left->sequence < right->sequence ? -1 : (left->sequence > right->sequence ? 1 : 0);
}

// Sorts the rolled files oldest first, counts the distinct rolls, then deletes files from the
// front until the surplus rolls are gone.
void RemoveOldZipLog(const char *directory, const char *base, int count)
{
  if (directory == nullptr || base == nullptr) {
    return;
  }
  size_t total = 0;
  RolledLogName *list = ListRolledFiles(directory, base, &total);
  if (list == nullptr) {
    return;
  }
  qsort(list, total, sizeof(RolledLogName), FileCompare);
  size_t rolls = 0;
  for (size_t i = 0; i < total; ++i) {
    if (i == 0 || FileCompare(&list[i - 1], &list[i]) != 0) {
      ++rolls;
    }
  }
  // Room for the roll about to be added.
  size_t keep = count > 1 ? static_cast<size_t>(count) - 1 : 0;
  // With count 3 and rolls A, B and C, keep is 2 and drop is 1, so both files of A go. A count of
  // 1 or less keeps none. The comparison prevents the unsigned subtraction from wrapping.
  size_t drop = rolls > keep ? rolls - keep : 0;
  size_t roll = 0;
  for (size_t i = 0; i < total; ++i) {
    if (i > 0 && FileCompare(&list[i - 1], &list[i]) != 0) {
      ++roll;
    }
    if (roll >= drop) {
      break;
    }
    char path[kLogPathSize];
    // No separator is inserted, so the directory must end with one; BuildRolledNames joins its
    // paths the same way.
    if (sprintf_s(path, sizeof(path), "%s%s", directory, list[i].name) > 0) {
      (void)XPAL_Remove(path);
    }
  }
  free(list);
}

// Fields are zero-padded to keep the width constant, and out needs 15 bytes. It stays untouched
// when the clock fails, so callers clear it first.
void GetCurTimeNum(char *out, int size)
{
  struct tm local;
  long microseconds = 0;
  if (out == nullptr || size <= 0 || !LogClock_LocalNow(&local, &microseconds)) {
    return;
  }
  (void)sprintf_s(out, static_cast<size_t>(size), "%04d%02d%02d%02d%02d%02d", local.tm_year + 1900,
                  local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
}

// Turns the log's name into the base of its rolled names: "app.log" gives "app_" and "a.b.log"
// gives "a.b_". On failure out is not written, which BackUpLogFile detects by its empty first
// byte.
void LogOneImpl::SplitLogName(char *out, unsigned long size)
{
  // A name without "." takes the whole name as its stem.
  const char *dot = strrchr(m_fileName, '.');
  size_t stem = dot != nullptr ? static_cast<size_t>(dot - m_fileName) : strlen(m_fileName);
  if (stem >= static_cast<size_t>(kLogPathSize)) {
    return;
  }
  char base[kLogPathSize];
  if (strncpy_s(base, sizeof(base), m_fileName, stem) == 0 &&
      strcat_s(base, sizeof(base), "_") == 0) {
    (void)strcpy_s(out, size, base);
  }
}

// Rolled and compressed names for a roll now. A name already taken by an
// earlier roll (of this second, or left by an earlier run) gets the next
// sequence number, so no roll replaces another and no name is used twice.
bool LogOneImpl::BuildRolledNames(const char *base, char *rolled, char *compressed)
{
  char stamp[sizeof(m_lastRollStamp)] = {0};
  GetCurTimeNum(stamp, sizeof(stamp));
  if (stamp[0] == '\0') {
    return false;
  }
  // A second roll within the same second starts after the last number used: the first has no
  // suffix, the next gets "_1", then "_2".
  unsigned sequence = strcmp(stamp, m_lastRollStamp) == 0 ? m_lastRollSequence + 1 : 0;
  for (;; ++sequence) {
    char suffix[16] = {0};
    if (sequence > 0 && sprintf_s(suffix, sizeof(suffix), "_%u", sequence) < 0) {
      return false;
    }
    if (sprintf_s(rolled, kLogPathSize, "%s%s%s%s%s", m_directory, base, stamp, suffix, ".log") <
            0 ||
        sprintf_s(compressed, kLogPathSize, "%s%s%s%s%s", m_directory, base, stamp, suffix,
                  ".zip") < 0) {
      return false;
    }
    // Both names must be free, since either file of an earlier roll may exist without the other.
    if (XPAL_Access(rolled, F_OK) != 0 && XPAL_Access(compressed, F_OK) != 0) {
      break;
    }
  }
  (void)strcpy_s(m_lastRollStamp, sizeof(m_lastRollStamp), stamp);
  m_lastRollSequence = sequence;
  return true;
}

// Rolls the live log once it reaches the size limit: make room, close, rename, compress, then
// start a new file. The names are built first, while giving up still costs nothing.
void LogOneImpl::BackUpLogFile(FILE *file)
{
  // A failed size query returns -1, which is below any limit of zero or more, so no roll happens.
  if (file == nullptr ||
      GetLogFileSize(file) < static_cast<long>(m_sizeLimit.load(std::memory_order_relaxed))) {
    return;
  }
  char base[kLogPathSize] = {0};
  char active[kLogPathSize];
  char rolled[kLogPathSize];
  char compressed[kLogPathSize];
  SplitLogName(base, sizeof(base));
  // Names that cannot be built leave the file open and growing rather than
  // without a file.
  if (base[0] == '\0' || !BuildFullPath(active) || !BuildRolledNames(base, rolled, compressed)) {
    return;
  }
  RemoveOldZipLog(m_directory, base, m_fileCount.load(std::memory_order_relaxed));
  // CloseFile has to leave m_file null, because CreateFile and WriteFile open the path only in
  // that case.
  CloseFile();
  if (XPAL_Rename(active, rolled) != 0) {
    // The live log keeps its content: reopen it for appending.
    (void)CreateFile();
    return;
  }
  (void)Gzip::GetInstance()->CompressFile(rolled, compressed);
  // Without this WriteFile would return at once, leaving the new log unopened and without a
  // header.
  m_headerPending = true;
  WriteFile();
}
