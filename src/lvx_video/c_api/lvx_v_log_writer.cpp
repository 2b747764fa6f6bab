// The engine's five log files: routed by the record's kind and level, each
// bounded by its share of the budget and wrapped in place.
#include <android/log.h>
#include <string.h>
#include <unistd.h>

#include "file_wrapper.h"
#include "lvx_v_frame.h"
#include "lvx_v_globals.h"

namespace {

constexpr size_t kLineBufferSize = 128;
// Indexed by kind, which starts at 1, so entry 0 stays unused. The storage is static because a
// stream goes on using the buffer given to setvbuf until it is closed.
char gLineBuffers[kLvxLogFileCount + 1][kLineBufferSize];

// Appends the line; at the share the file is rewound and cut to a quarter of
// it, so the next lines overwrite it from its start.
void WriteLine(int kind, const char *line, size_t length)
{
  // The mark is set only for a stream that was opened, so this also keeps a null file out of
  // fwrite. The stream and its count are guarded by stLogMutex, which the caller holds.
  if (gstGlobalInfo.auiLogFileOpen[kind] != 1) {
    return;
  }
  FILE *file = gstGlobalInfo.apLogFile[kind];
  if (fwrite(line, 1, length, file) != length) {
    return;
  }
  // API and error lines are pushed out at once; the other kinds rely on the line buffering set
  // when the file was opened.
  if (kind == LVX_V_LOG_API || kind == LVX_V_LOG_ERROR) {
    fflush(file);
  }
  gstGlobalInfo.auiLogFileUsed[kind] += static_cast<uint32_t>(length);
  // Tested after the write, so a file can exceed its share by part of a line. The rewind comes
  // before the cut because it flushes what is still buffered at the old position. With a share of
  // 1 MiB, 256 KiB of old text remain.
  if (gstGlobalInfo.auiLogFileUsed[kind] >= gstGlobalInfo.auiLogFileSize[kind]) {
    rewind(file);
    LVX_Ftruncate(fileno(file), gstGlobalInfo.auiLogFileSize[kind] / 4);
    // Counts the write position, not the file's length: the quarter that was kept is overwritten
    // first.
    gstGlobalInfo.auiLogFileUsed[kind] = 0;
  }
}

// One line can reach two files. At level 4 a buffered statistics record goes to the ALL and IO
// files; above level 1 an unbuffered error of the kTraceClassAlways class goes to TRACE and ERROR.
// Unbuffered API records go to the API file alone, whatever their level.
void Route(int traceClass, lvx_engine::TraceLevel level, int buffered, const char *line,
           size_t length)
{
  uint32_t logLevel = gstGlobalInfo.uiLogLevel;
  if (buffered != 0) {
    if (logLevel == 4) {
      WriteLine(LVX_V_LOG_ALL, line, length);
    }
    if (traceClass == lvx_engine::kTraceClassStatistics && logLevel >= 3) {
      WriteLine(LVX_V_LOG_IO, line, length);
    } else if (traceClass == lvx_engine::kTraceClassAlways) {
      WriteLine(LVX_V_LOG_TRACE, line, length);
    }
  } else if (traceClass != lvx_engine::kTraceClassApi) {
    if (traceClass == lvx_engine::kTraceClassAlways) {
      WriteLine(LVX_V_LOG_TRACE, line, length);
    }
    if (level == lvx_engine::kTraceError && logLevel > 1) {
      WriteLine(LVX_V_LOG_ERROR, line, length);
    }
  } else {
    WriteLine(LVX_V_LOG_API, line, length);
  }
}

// The caller's encryption of the line into out; false drops the line.
bool Encrypt(const char *text, int length, char *out, int *outLength)
{
  int result =
      gstGlobalInfo.pfnLogEncrypt(gstGlobalInfo.ullLogEncryptUserId, text, length, out, outLength);
  if (result != 0) {
    LVX_ANDROID_LOG(kAndroidLogWhileOne, ANDROID_LOG_ERROR, "Trace Encry failed! error:%d ",
                    result);
    return false;
  }
  // The upper bound leaves the last byte of out for the terminator.
  if (*outLength <= 0 || *outLength > LVX_V_LOG_ENCRYPT_OUT_SIZE - 1) {
    LVX_ANDROID_LOG(kAndroidLogWhileOne, ANDROID_LOG_ERROR, "Error params! EncryOutLength:%d ",
                    *outLength);
    return false;
  }
  out[LVX_V_LOG_ENCRYPT_OUT_SIZE - 1] = '\0';
  return true;
}

}  // namespace

void LVX_Video_Trace(const char * /*file*/, int /*line*/, const char * /*function*/, int traceClass,
                     lvx_engine::TraceLevel level, int buffered, const char *text)
{
  if (!LVX_Video_IsInited() || text == nullptr) {
    return;
  }
  const char *line = text;
  size_t length = strlen(text);
  char out[LVX_V_LOG_ENCRYPT_OUT_SIZE] = {};
  if (gstGlobalInfo.pfnLogEncrypt != nullptr) {
    int outLength = 0;
    if (!Encrypt(text, static_cast<int>(length), out, &outLength)) {
      return;
    }
    line = out;
    length = static_cast<size_t>(outLength);
  }
  gstGlobalInfo.pLogMutex->Enter();
  if (traceClass == lvx_engine::kTraceClassApi && level == lvx_engine::kTraceError) {
    strncpy(g_stVideoEngineCtx.szLastErrorMsg, text, kLvxLastErrorSize - 1);
    g_stVideoEngineCtx.szLastErrorMsg[kLvxLastErrorSize - 1] = '\0';
  }
  Route(traceClass, level, buffered, line, length);
  gstGlobalInfo.pLogMutex->Leave();
}

void LVX_Video_CopyLastErrorMsg(char *out, size_t size)
{
  // Asked for before any init too.
  LVX_Video_MakeMutexes();
  gstGlobalInfo.pLogMutex->Enter();
  const size_t n = size < kLvxLastErrorSize ? size : kLvxLastErrorSize;
  memcpy(out, g_stVideoEngineCtx.szLastErrorMsg, n);
  out[n - 1] = '\0';
  gstGlobalInfo.pLogMutex->Leave();
}

void LVX_Video_SplitLogBudget(uint32_t logLevel, uint32_t size)
{
  uint32_t *share = gstGlobalInfo.auiLogFileSize;
  // A kind that gets no share below stays at zero, and WriteLine then rewinds and cuts its file
  // after each line.
  memset(share, 0, sizeof(gstGlobalInfo.auiLogFileSize));
  if (logLevel == 1) {
    share[LVX_V_LOG_API] = size;
  } else if (logLevel == 4) {
    constexpr uint32_t kMiB = 1u << 20;
    share[LVX_V_LOG_API] = size / 16 > kMiB ? size / 16 : kMiB;
    share[LVX_V_LOG_ERROR] = share[LVX_V_LOG_API];
    // Needs a size of at least 2 MiB or the subtraction wraps; LVX_Video_ApplyInitParams passes 8
    // MiB or more at this level. For 8 MiB, API and ERROR are raised from 512 KiB to 1 MiB each,
    // and the remaining 6 MiB split into 1.5 for IO, 3 for ALL and 1.5 for TRACE.
    uint32_t rest = size - share[LVX_V_LOG_API] - share[LVX_V_LOG_ERROR];
    share[LVX_V_LOG_IO] = rest / 4;
    share[LVX_V_LOG_ALL] = rest / 2;
    share[LVX_V_LOG_TRACE] = rest / 4;
  } else if (logLevel != 0) {
    // Levels 2 and 3 leave ALL without a share: 8 MiB become 1, 1, 3 and 3.
    share[LVX_V_LOG_API] = size / 8;
    share[LVX_V_LOG_ERROR] = size / 8;
    share[LVX_V_LOG_IO] = 3 * (size / 8);
    share[LVX_V_LOG_TRACE] = 3 * (size / 8);
  }
}

void LVX_Video_CloseLogFiles()
{
  for (int kind = 1; kind <= kLvxLogFileCount; ++kind) {
    if (gstGlobalInfo.apLogFile[kind] != nullptr && fclose(gstGlobalInfo.apLogFile[kind]) != 0) {
      LVX_TRACE_API(kTraceError, "SetInitParam fclose err!");
    }
    gstGlobalInfo.apLogFile[kind] = nullptr;
    gstGlobalInfo.auiLogFileOpen[kind] = 0;
  }
}

void LVX_Video_OpenLogFiles(const char *directory)
{
  LVX_Video_CloseLogFiles();
  for (int kind = 1; kind <= kLvxLogFileCount; ++kind) {
    char *path = gstGlobalInfo.aszLogFilePath[kind - 1];
    snprintf(path, kLvxLogPathSize, "%.*s%s", kLvxLogDirSize - 1, directory,
             kLvxLogFileNames[kind]);
    // Opening with "rb+" keeps the earlier text and lets a wrapped file be overwritten from its
    // start, which append mode would not; it fails on a missing file, which "wb" then creates.
    FILE *file = lvx_engine::LVX_fopen(path, "rb+");
    if (file == nullptr) {
      file = lvx_engine::LVX_fopen(path, "wb");
    }
    gstGlobalInfo.apLogFile[kind] = file;
    if (file == nullptr || gstGlobalInfo.uiLogLevel == 0) {
      continue;
    }
    // Has to come before any other operation on the stream.
    setvbuf(file, gLineBuffers[kind], _IOLBF, kLineBufferSize);
    // Writing resumes at the end, and the count starts from the existing length so that text from
    // an earlier run counts towards the share.
    fseek(file, 0, SEEK_END);
    long end = ftell(file);
    gstGlobalInfo.auiLogFileUsed[kind] = end > 0 ? static_cast<uint32_t>(end) : 0;
    gstGlobalInfo.auiLogFileOpen[kind] = 1;
  }
}

void Reset_Global_Info()
{
  LVX_Video_CloseLogFiles();
  memset(g_stVideoEngineCtx.szLastErrorMsg, 0, sizeof(g_stVideoEngineCtx.szLastErrorMsg));
}
