// The encoder's input and output snapshot files.
#include "vie_encoder_snapshot.h"

#include <string.h>

#include "vie_trace.h"

namespace lvx_engine {

// Keeps the latest piece of data in one file. Ready builds the path and opens the file, and has to
// succeed before Write, which uses that open file the first time and reopens it later. Each open
// empties the file and Write closes it, so only the last data remains.
EncoderSnapshot::EncoderSnapshot(const char *fileName, const char *name)
    : _fileName(fileName), _name(name)
{
}

EncoderSnapshot::~EncoderSnapshot()
{
  Close();
}

bool EncoderSnapshot::Ready(int32_t traceId)
{
  // Stays set after a failed open, so each call tries again until one succeeds.
  if (_first != 0) {
    memset(_path, 0, sizeof(_path));
    const char *directory = Trace::GetLogFilePath();
    snprintf(_path, sizeof(_path), "%s/%s", directory != nullptr ? directory : "", _fileName);
    if (Open(traceId)) {
      _on = 1;
      _first = 0;
    }
  }
  return _on != 0;
}

bool EncoderSnapshot::Open(int32_t traceId)
{
  _file = fopen(_path, "wb");
  if (_file == nullptr) {
    LVX_TRACE_CLASS(kTraceClassAlways, kTraceWarning, traceId, "open %s(%s) file failed!", _name,
                    _path);
    return false;
  }
  return true;
}

bool EncoderSnapshot::Write(const uint8_t *data, uint32_t length, int32_t traceId)
{
  if (_file == nullptr && !Open(traceId)) {
    return false;
  }
  // A short write is only traced and still counts as written for the caller.
  if (fwrite(data, 1, length, _file) != length) {
    LVX_TRACE(kTraceWarning, traceId, "fwrite error");
  }
  LVX_TRACE(kTraceInfo, traceId, "%s print", _name);
  Close();
  return true;
}

void EncoderSnapshot::Close()
{
  if (_file != nullptr) {
    fclose(_file);
    _file = nullptr;
  }
}

}  // namespace lvx_engine
