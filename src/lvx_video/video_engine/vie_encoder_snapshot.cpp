// The encoder's input and output snapshot files.
#include "vie_encoder_snapshot.h"

#include <string.h>

#include "vie_trace.h"

namespace lvx_engine {

EncoderSnapshot::EncoderSnapshot(const char *fileName, const char *name)
    : fileName_(fileName), name_(name)
{
}

EncoderSnapshot::~EncoderSnapshot()
{
  // Closes what Ready opened when no Write followed to close it.
  Close();
}

bool EncoderSnapshot::Ready(int32_t traceId)
{
  if (first_ != 0) {
    memset(path_, 0, sizeof(path_));
    const char *directory = Trace::GetLogFilePath();
    // snprintf ends the text with a zero even when it has to cut it, so path_ can hold at most 511
    // characters.
    snprintf(path_, sizeof(path_), "%s/%s", directory != nullptr ? directory : "", fileName_);
    if (Open(traceId)) {
      on_ = 1;
      first_ = 0;
    }
  }
  return on_ != 0;
}

bool EncoderSnapshot::Open(int32_t traceId)
{
  file_ = fopen(path_, "wb");
  if (file_ == nullptr) {
    LVX_TRACE_CLASS(kTraceClassAlways, kTraceWarning, traceId, "open %s(%s) file failed!", name_,
                    path_);
    return false;
  }
  return true;
}

bool EncoderSnapshot::Write(const uint8_t *data, uint32_t length, int32_t traceId)
{
  // Ready leaves the file open, so the first write uses that handle. Later writes find it closed
  // and reopen with "wb", which empties the file first. path_ is filled only in Ready, which
  // therefore has to come before the first write.
  if (file_ == nullptr && !Open(traceId)) {
    return false;
  }
  // A short write is logged but does not change the result.
  if (fwrite(data, 1, length, file_) != length) {
    LVX_TRACE(kTraceWarning, traceId, "fwrite error");
  }
  LVX_TRACE(kTraceInfo, traceId, "%s print", name_);
  Close();
  return true;
}

void EncoderSnapshot::Close()
{
  if (file_ != nullptr) {
    fclose(file_);
    // Lets Close run again harmlessly, as in the destructor after a Write, and tells Write to
    // reopen.
    file_ = nullptr;
  }
}

}  // namespace lvx_engine
