// The one implementation of LogOne: one file, one record buffer, a print
// level, an optional Android-log mirror and rolling by size.
#ifndef LOGONE_IMPL_H
#define LOGONE_IMPL_H

#include <atomic>
#include <cstdarg>
#include <cstdio>

#include "logone.h"

// Path buffers, record buffer and the defaults of a new log.
constexpr int kLogPathSize = 260;
constexpr int kLogRecordSize = 16384;
constexpr int kLogTagSize = 256;
constexpr int kLogDefaultSizeLimit = 5120 * 1024;
constexpr int kLogStrategyFile = 1;
constexpr int kLogStrategyAndroid = 2;
extern const char kLogDefaultName[];

class LogOneImpl : public LogOne {
 public:
  LogOneImpl();
  ~LogOneImpl() override;
  LogOneImpl(const LogOneImpl &) = delete;
  LogOneImpl &operator=(const LogOneImpl &) = delete;

  int TraceOut(const char *module, const char *function, const char *file, int line,
               tagE_LOG_LEVEL level, const char *format, ...) override
      __attribute__((format(printf, 7, 8)));
  int TraceOut(const char *module, const char *function, const char *file, int line,
               tagE_LOG_LEVEL level, const wchar_t *format, ...) override;
  int TraceOutV(const char *module, const char *function, const char *file, int line,
                tagE_LOG_LEVEL level, const char *format, va_list args) override
      __attribute__((format(printf, 7, 0)));
  int TraceOutV(const char *module, const char *function, const char *file, int line,
                tagE_LOG_LEVEL level, const wchar_t *format, va_list args) override;
  int FTraceOut(const char *module, const char *function, const char *file, int line,
                bool enter) override;
  void Pause() override;
  int Resume() override;
  void SetMaxSizeKB(int kb) override;
  void SetFileCount(int count) override;
  int FlushLogToFile() override;
  void SetPrintLevel(tagE_LOG_LEVEL level) override;
  int SetPrintTag(const char *tag) override;
  void SetPrintStrategy(int bits) override;

  // 0, or -1 when the record buffer cannot be allocated.
  int Init(const char *path);

  // Path resolution (logone_path.cpp).
  void ParseModuleName(const char *path, char *directory, char *name);
  void ParseFileName(const char *path, char *directory, char *name);
  bool Rel2Abs(const char *relative, const char *base, char *out);
  bool CreateFolder(char *directory);
  void SetDefaultLogPosition(const char *base, char *directory, char *name);
  void FixupPath(char *path, int length);
  int DirectoryExist(const char *directory, bool &missing);
  int CreateLogDirectory(const char *directory);
  // Whether the resolved directory can take the log file.
  bool DirectoryWritable() const;

  // Record path (logone_record.cpp); every step runs under g_logoneMutex,
  // taken once by the record's entry.
  void WriteFile();
  void WriteContent(const char *module, const char *function, const char *file, int line,
                    tagE_LOG_LEVEL level, const char *format, va_list args)
      __attribute__((format(printf, 7, 0)));
  void WriteContent(const char *module, const char *function, const char *file, int line,
                    tagE_LOG_LEVEL level, const wchar_t *format, va_list args);
  void WriteFunContent(const char *module, const char *function, const char *file, int line,
                       bool enter);
  int WriteBaseInfo(const char *module, const char *levelName, const char *function,
                    const char *file, int line, char *buffer, int size);
  // With the lock held: the head of a record that passes the level filter, as
  // its length in the record buffer; 0 when nothing is to be written.
  int StartRecord(const char *module, const char *function, const char *file, int line,
                  tagE_LOG_LEVEL level);
  int GetBasicInfo(char *buffer, int size);
  int TraceOut_C(const char *module, const char *function, const char *file, int line,
                 tagE_LOG_LEVEL level, const char *format, va_list args)
      __attribute__((format(printf, 7, 0)));
  int TraceOut_C(const char *module, const char *function, const char *file, int line,
                 tagE_LOG_LEVEL level, const wchar_t *format, va_list args);
  int CreateFile();
  FILE *OpenLogFile(const char *path, const char *mode);
  int CloseLogFile(FILE *file);
  void WriteLogToFile(FILE *file, const char *text, int length);
  long GetLogFileSize(FILE *file);
  bool CheckLevel(int level);

  // Rolling (logone_roll.cpp).
  void BackUpLogFile(FILE *file);
  void SplitLogName(char *out, unsigned long size);

 private:
  bool BuildFullPath(char *out);
  // Opens the file (and rolls it when full) before a record; under the lock.
  void PrepareFile();
  // False, with no buffer kept, when one cannot be allocated.
  bool AllocateBuffers();
  void FreeBuffers();
  bool BuildRolledNames(const char *base, char *rolled, char *compressed);
  void CloseFile();

  std::atomic<bool> m_paused;
  bool m_headerPending;
  char m_fileName[kLogPathSize];
  char m_directory[kLogPathSize];
  FILE *m_file;
  std::atomic<int> m_printLevel;
  std::atomic<int> m_sizeLimit;
  std::atomic<int> m_fileCount;
  char m_printTag[kLogTagSize];
  std::atomic<int> m_printStrategy;
  // The record buffer and the two a record is built from: one set per log,
  // used only under g_logoneMutex.
  char *m_record;
  char *m_wrappedFormat;
  wchar_t *m_wideMessage;
  // Stamp and sequence of the latest roll, so that rolls within one second
  // get names of their own.
  char m_lastRollStamp[16];
  unsigned m_lastRollSequence;
};

// A new LogOneImpl initialised with the path, or null.
LogOneImpl *CreateLog(const char *path);

#endif
