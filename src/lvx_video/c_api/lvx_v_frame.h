// The frame every LVX_V_ export stands in: the process-wide state, the API
// mutex and its call discipline, the log writer behind the engine trace, the
// handle tables and the enumeration conversions.
#pragma once

#include <stdint.h>
#include <stdio.h>

#include <atomic>

#include "include/lvx_v_engine_api.h"
#include "include/lvx_v_engine_state.h"
#include "critical_section_wrapper.h"
#include "trace.h"

namespace lvx_engine {
class VideoEngine;
class ViEBase;
class ViECapture;
class ViERTP_RTCP;
class ViECodec;
class ViENetwork;
class ViEEncryption;
}  // namespace lvx_engine

class TraceCallbackImpl;
class VideoCaptureDeviceChangeImpl;
struct STRU_CAPTURE_HANDLE;
struct STRU_ENCODER_CHANNEL_HANDLE;

// Log file kinds, indexing the per-file arrays from 1.
enum LVX_V_LOG_KIND {
  LVX_V_LOG_API = 1,
  LVX_V_LOG_ERROR = 2,
  LVX_V_LOG_IO = 3,
  LVX_V_LOG_ALL = 4,
  LVX_V_LOG_TRACE = 5
};
constexpr int kLvxLogFileCount = 5;
constexpr int kLvxLogPathSize = 256;
constexpr int kLvxLastErrorSize = LVX_V_LAST_ERROR_SIZE;
constexpr int kLvxLogDirSize = 236;
constexpr int kLvxCodecIndexCount = 23;
constexpr int kLvxCaptureHandleCount = 3;
constexpr int kLvxEncoderHandleCount = 30;
constexpr uint32_t CAPTURE_HANDLE_MASK = 0x20202020;
constexpr uint32_t ENCODER_CHANNEL_MASK = 0x40404040;

// File names appended to the log directory, indexed by kind.
extern const char *const kLvxLogFileNames[kLvxLogFileCount + 1];

struct STRU_GLOBAL_INFO {
  uint32_t uiLogLevel;  // in force, 0..4
  uint32_t uiLogSize;   // requested, bytes
  std::atomic<int32_t> iInitCount;
  uint32_t auiLogFileSize[kLvxLogFileCount + 1];  // size share per kind
  uint32_t auiLogFileUsed[kLvxLogFileCount + 1];  // bytes since the last wrap
  uint32_t auiLogFileOpen[kLvxLogFileCount + 1];
  FILE *apLogFile[kLvxLogFileCount + 1];
  char aszLogFilePath[kLvxLogFileCount][kLvxLogPathSize];  // kinds 1..5 in order
  LVX_V_LOG_ENCRYPT_CALLBACK pfnLogEncrypt;
  uint64_t ullLogEncryptUserId;
  std::atomic<uint32_t> uiInited;
  uint32_t uiMutexMade;
  lvx_engine::CriticalSectionWrapper *pApiMutex;  // made once, never freed
  lvx_engine::CriticalSectionWrapper *pLogMutex;  // made once, never freed
  uint32_t uiH263SwEnabled;
  uint32_t uiH264SwEnabled;  // with the SVC software encoder
  uint32_t uiH265SwEnabled;
  int32_t aiCodecIndex[kLvxCodecIndexCount];
  char szLogDir[kLvxLogDirSize];
};

struct STRU_VIDEO_ENGINE {
  STRU_CAPTURE_HANDLE *apCaptureHandle[kLvxCaptureHandleCount];
  STRU_ENCODER_CHANNEL_HANDLE *apEncoderHandle[kLvxEncoderHandleCount];
  int32_t iCaptureCount;
  int32_t iEncoderCount;
  uint32_t uiCodecCount;  // 0 until first computed
  char szLastErrorMsg[kLvxLastErrorSize];
  _LVX_V_INIT_PARAMS stInitParams;  // the engine's clamped copy of the caller's record
  lvx_engine::VideoEngine *pVideoEngine;
  lvx_engine::ViEBase *pViEBase;
  lvx_engine::ViECapture *pViECapture;
  lvx_engine::ViERTP_RTCP *pViERtpRtcp;
  lvx_engine::ViECodec *pViECodec;
  lvx_engine::ViENetwork *pViENetwork;
  lvx_engine::ViEEncryption *pViEEncryption;  // never obtained
  TraceCallbackImpl *pTraceCallback;
  VideoCaptureDeviceChangeImpl *pDeviceChange;
};

// The initialised flag is read without the API mutex (before it, and on the
// trace threads); it changes only under it.
inline bool LVX_Video_IsInited()
{
  return gstGlobalInfo.uiInited.load(std::memory_order_acquire) != 0;
}
inline void LVX_Video_SetInited(uint32_t inited)
{
  gstGlobalInfo.uiInited.store(inited, std::memory_order_release);
}

// The log writer behind the engine's trace sink; file and function may be null.
void LVX_Video_Trace(const char *file, int line, const char *function, int traceClass,
                     lvx_engine::TraceLevel level, int buffered, const char *text);
// The last interface error line, copied under the log mutex: the trace's
// writer thread sets it while callers read it. size is at least 1.
void LVX_Video_CopyLastErrorMsg(char *out, size_t size);
// Closes the five log files and clears the last error message.
void Reset_Global_Info();
// Shares of the five files in gstGlobalInfo.auiLogFileSize for a level in
// force and a budget in bytes.
void LVX_Video_SplitLogBudget(uint32_t logLevel, uint32_t size);
// (Re)opens the five log files under directory at the level in force; a file
// that cannot be opened stays closed, and at level 0 none is written.
void LVX_Video_OpenLogFiles(const char *directory);
void LVX_Video_CloseLogFiles();
// Makes the API and log-writer mutexes once, safe from any thread; they live to
// the end of the process.
void LVX_Video_MakeMutexes();
int LVX_RealPath(char *destination, size_t size, const char *path);
int LVX_Ftruncate(int descriptor, off_t length);

// The Android-log mirror of one export: the entry and leave lines, with the
// handles and values some exports add to them. Written under the tag
// "lvx_engine" at info priority while g_bOpenLogcat is 1.
class LvxMirror {
 public:
  enum Enter {
    kEnterPlain,        // "enter func:%s, line:%d"
    kEnterNoComma,      // "enter func:%s line:%d"
    kEnterCap,          // ", hCapHandle:%p"
    kEnterCapNoComma,   // " hCapHandle:%p"
    kEnterCapEnc,       // ", hCapHandle:%p, hEncHandle:%p"
    kEnterEnc,          // ", hEncChannelHandle:%p"
    kEnterEncDec,       // ", hEncChannelHandle:%p, hDecChannelHandle:%p"
    kEnterEncCvo,       // ", hEncChannelHandle:0x%p, enable:%d, id:%d"
    kEnterOsVersion,    // ", OS and version:%s %s %s"
    kEnterJavaObjects,  // ", javaVM:%p, javaContext:%p"
    kEnterEngineInit,   // "enter LVX_VideoEngine_Init, version:%s %s Build at %s"
    kEnterNone
  };
  enum Leave {
    kLeaveResult,  // "leave func:%s, line:%d, iRet:%d" on success
    kLeavePlain,   // "leave func:%s, line:%d" on success
    kLeaveEnc,     // "leave func:%s, line:%d, hEncChannelHandle:0x%p" on success
    kLeaveNone
  };

  LvxMirror() = default;
  LvxMirror(Enter enter, Leave leave, const void *first = nullptr, const void *second = nullptr,
            int value1 = 0, int value2 = 0)
      : enter_(enter),
        leave_(leave),
        first_(first),
        second_(second),
        value1_(value1),
        value2_(value2)
  {
  }
  static LvxMirror Cap(const void *hCapHandle)
  {
    return LvxMirror(kEnterCap, kLeaveResult, hCapHandle);
  }
  static LvxMirror Enc(const void *hEncHandle)
  {
    return LvxMirror(kEnterEnc, kLeaveResult, hEncHandle);
  }
  // Written whatever g_bOpenLogcat says.
  LvxMirror &Always()
  {
    always_ = true;
    return *this;
  }
  // The leave line also when the export fails, with its result.
  LvxMirror &AnyResult()
  {
    anyResult_ = true;
    return *this;
  }
  void WriteEnter(const char *function, int line) const;
  void WriteLeave(const char *function, int line, int result) const;

 private:
  lvx_engine::AndroidLogGate Gate() const;
  Enter enter_ = kEnterPlain;
  Leave leave_ = kLeaveResult;
  const void *first_ = nullptr;
  const void *second_ = nullptr;
  int value1_ = 0;
  int value2_ = 0;
  bool always_ = false;
  bool anyResult_ = false;
};

// Steps 1 and 3 to 5 of an export, and step 8: the API mutex is taken once and
// given back exactly once, whichever way the export leaves.
class LvxApiScope {
 public:
  // Statistics calls trace in the CHR form, which reaches the io file only.
  enum Form { kApi, kChr };
  LvxApiScope(const char *function, int line, Form form = kApi)
      : LvxApiScope(function, line, LvxMirror(), form)
  {
  }
  LvxApiScope(const char *function, int line, const LvxMirror &mirror, Form form = kApi);
  ~LvxApiScope();
  LvxApiScope(const LvxApiScope &) = delete;
  LvxApiScope &operator=(const LvxApiScope &) = delete;
  // 0 with the API mutex held, else 0xF0000003.
  int Status() const
  {
    return status_;
  }
  // Unlocks, writes the exit lines and hands the result back.
  int Leave(int result);

 private:
  const char *function_;
  int line_;
  LvxMirror mirror_;
  Form form_;
  int status_;
  bool locked_;
};

// Error line of the interface itself: kind 1, level E.

// A line of the interface under the export's name from work run in a lambda,
// where __FUNCTION__ would name the lambda.

// Index of the first null entry, count when none.
int LVX_Video_Channel_FindFreeIndex(void *const *table, int count);
// Index of the entry equal to handle, count when none.
int LVX_Video_Channel_FindHandle(void *const *table, int count, const void *handle);
int FindCapbDeletedInVideoEngine(const void *handle);

int LVX_Video_RawVideoTypeConversionFrom(int rawType, _LVX_V_IMAGE_FORMAT *format);
int RawVideoTypeConversionTo(int format, int *rawType);
int LVX_Video_CodecTypeConversionTo(int codecType, int *engineType);
int CodecTypeConversionFrom(int engineType, int *codecType);
int LVX_Video_ERtpTypeConvert(int rtpType, int *packetization);
int LVX_Video_H265ERtpTypeConvert(int rtpType, int *packetization);
