// One debug snapshot of the encoder in the engine's log directory: created on
// first use and rewritten whole at each write, so it always holds one recent
// picture or frame.
#pragma once

#include <stdint.h>
#include <stdio.h>

namespace lvx_engine {

class EncoderSnapshot {
 public:
  // fileName is put in the log directory; name stands for the file in logs.
  EncoderSnapshot(const char *fileName, const char *name);
  ~EncoderSnapshot();
  EncoderSnapshot(const EncoderSnapshot &) = delete;
  EncoderSnapshot &operator=(const EncoderSnapshot &) = delete;

  // Creates the file the first time (tried again on the next call after a
  // failure); true once it was created.
  bool Ready(int32_t traceId);
  // Replaces the file's contents with data; false when it could not be opened.
  bool Write(const uint8_t *data, uint32_t length, int32_t traceId);
  void Close();

 private:
  static constexpr size_t kPathLength = 512;

  bool Open(int32_t traceId);

  const char *_fileName;
  const char *_name;
  FILE *_file = nullptr;
  char _path[kPathLength] = {};
  int32_t _on = 0;
  int32_t _first = 1;
};

}  // namespace lvx_engine
