/*
 * Dumps hook data to files under one directory, with the kind set by SetHookCallback choosing the
 * form. The capture and encoder-input kinds write a single frame to a file of its own; encoder
 * output is appended to one stream file, and sent packets go to a pcap file. These last two open
 * their file on the first frame and share a time limit. Once done_ is set, further frames are
 * ignored until Reset.
 */
#include "lvx_v_pre_recode.h"

#include <stdarg.h>

#include <new>

#include "clock.h"
#include "vie_trace.h"

namespace {

// Names are built in a 256-byte buffer and kept to this many characters.
const int kNameBuffer = 256;
const int kMaxName = 235;
// Stream and pcap dumps stop with the first frame this long after the first.
const int64_t kDumpMs = 30001;
const uint32_t kCodecH263 = 4;

const char *RawTypeName(uint32_t rawType)
{
  static const char *const kNames[] = {"I420",  "YV12",  "YUY2",   "UYVY",     "IYUV",
                                       "ARGB",  "RGB24", "RGB565", "ARGB4444", "ARGB1555",
                                       "MJPEG", "NV12",  "NV21"};
  return rawType < sizeof(kNames) / sizeof(kNames[0]) ? kNames[rawType] : "unknown";
}

// Monotonic: a step of the wall clock neither ends a dump early nor keeps it going.
int64_t NowMs()
{
  return lvx_engine::Clock::Get().MonotonicNs() / 1000000;
}

}  // namespace

DataPreRecode::DataPreRecode(const char *directory)
    : directory_(directory),
      kind_(kPreRecodeNone),
      userId_(0),
      done_(false),
      firstCall_(true),
      stream_(nullptr),
      sendPcap_(nullptr),
      startMs_(0)
{
}

DataPreRecode::~DataPreRecode()
{
  CloseDumps();
}

void DataPreRecode::SetHookCallback(uint64_t userId, PreRecodeKind kind)
{
  userId_ = userId;
  kind_ = kind;
}

// The next frame starts a new clock and opens its file again; with the same name, "wb" empties the
// earlier dump.
void DataPreRecode::Reset()
{
  done_ = false;
  firstCall_ = true;
  CloseDumps();
}

// Pointers are cleared after closing because the time limit, Reset and the destructor can each
// come here for the same dump.
void DataPreRecode::CloseDumps()
{
  delete sendPcap_;
  sendPcap_ = nullptr;
  if (stream_ != nullptr) {
    fclose(stream_);
    stream_ = nullptr;
  }
}

void DataPreRecode::OutputHookData(lvx_engine::HookParams *params)
{
  if (done_ || params == nullptr) {
    return;
  }
  switch (kind_) {
    case kPreRecodeCaptureInput:
    case kPreRecodeCaptureOutput:
    case kPreRecodeEncoderInput:
      WriteOneFrame(*params);
      break;
    case kPreRecodeEncoderOutput:
      AppendStream(*params);
      break;
    case kPreRecodeSend:
      SavePacket(*params);
      break;
    default:
      break;
  }
}

// A name that does not fit is refused rather than cut to another file's name.
bool DataPreRecode::Name(char *name, const char *format, ...)
{
  va_list args;
  va_start(args, format);
  const int length = vsnprintf(name, kNameBuffer, format, args);
  va_end(args);
  // Lengths of 236 to 255 would fit the buffer but are refused as well. vsnprintf terminates a
  // name it has to cut, so an overlong one can still be logged.
  if (length < 0 || length > kMaxName) {
    LVX_TRACE(kTraceError, -1, "file:%s open failed", name);
    return false;
  }
  return true;
}

void DataPreRecode::WriteOneFrame(const lvx_engine::HookParams &params)
{
  // Set before anything is tried, so a failed name, open or write is not repeated with each
  // following frame.
  done_ = true;
  char name[kNameBuffer];
  // Captured output is labelled I420 without looking at the frame's raw type.
  const char *type = kind_ == kPreRecodeCaptureOutput ? "I420" : RawTypeName(params.rawVideoType);
  const unsigned long long id = userId_;
  const bool named =
      kind_ == kPreRecodeCaptureInput
          ? Name(name, "%s/CapIn%ux%u_%llu.%s", directory_, params.width, params.height, id, type)
      : kind_ == kPreRecodeCaptureOutput
          ? Name(name, "%s/CapOut%ux%u_%llu.%s", directory_, params.width, params.height, id, type)
          : Name(name, "%s/EncIn%ux%u_%llu.%s", directory_, params.width, params.height, id, type);
  if (!named) {
    return;
  }
  FILE *file = fopen(name, "wb");
  if (file == nullptr) {
    LVX_TRACE(kTraceError, -1, "file:%s open failed", name);
    return;
  }
  if (fwrite(params.data, 1, params.length, file) != params.length) {
    LVX_TRACE(kTraceError, -1, "fwrite failed");
  }
  fclose(file);
}

// The first frame starts the clock; one that comes too late ends the dump.
bool DataPreRecode::TimeIsUp()
{
  // The flag is left set here, because the callers still need it to know that the file has to be
  // opened; they clear it themselves.
  if (firstCall_) {
    startMs_ = NowMs();
    return false;
  }
  // A frame 30000 ms after the first is still written; one at 30001 ms ends the dump and is itself
  // left out.
  if (NowMs() - startMs_ < kDumpMs) {
    return false;
  }
  done_ = true;
  CloseDumps();
  return true;
}

void DataPreRecode::AppendStream(const lvx_engine::HookParams &params)
{
  if (TimeIsUp()) {
    return;
  }
  if (firstCall_) {
    // Cleared before the name and the file are tried: after a failure stream_ stays null, and
    // later frames are skipped without a new attempt until the time is up.
    firstCall_ = false;
    char name[kNameBuffer];
    if (!Name(name, "%s/EncOut_%llu.%s", directory_, static_cast<unsigned long long>(userId_),
              params.codecType == kCodecH263 ? "h263" : "h264")) {
      return;
    }
    stream_ = fopen(name, "wb");
    if (stream_ == nullptr) {
      LVX_TRACE(kTraceError, -1, "file:%s open failed", name);
    }
  }
  if (stream_ != nullptr && fwrite(params.data, 1, params.length, stream_) != params.length) {
    LVX_TRACE(kTraceError, -1, "fwrite failed");
  }
}

void DataPreRecode::SavePacket(const lvx_engine::HookParams &params)
{
  if (TimeIsUp()) {
    return;
  }
  if (firstCall_) {
    firstCall_ = false;
    char name[kNameBuffer];
    if (!Name(name, "%s/EncSend_%llu.%s", directory_, static_cast<unsigned long long>(userId_),
              "pcap")) {
      return;
    }
    sendPcap_ = new (std::nothrow) lvx_engine::RtpRtcpSaveToPcap();
    if (sendPcap_ == nullptr || sendPcap_->SetFileName(name) != 0) {
      LVX_TRACE(kTraceError, -1, "file:%s open failed", name);
    }
  }
  // Null when the allocation failed or the name was refused; packets are then dropped while the
  // clock runs on.
  if (sendPcap_ != nullptr) {
    sendPcap_->SavePacketToPcap(params.data, static_cast<int>(params.length), false);
  }
}
