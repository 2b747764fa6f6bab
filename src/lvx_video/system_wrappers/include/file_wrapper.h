// The engine's file object for dump files, and canonical file opening.
#pragma once

#include <stdio.h>

namespace lvx_engine {

// The writing side of a file, as packet and frame writers see it.
class OutStream {
 public:
  virtual bool Write(const void *buf, int len) = 0;
  virtual int Rewind() = 0;
  virtual ~OutStream() {}
};

class InStream {
 public:
  virtual int Read(void *buf, int bufSize, int len) = 0;
  virtual int Rewind() = 0;
  virtual ~InStream() {}
};

class FileWrapper : public InStream, public OutStream {
 public:
  static FileWrapper *Create();

  // Both sides' Rewind: back to the start; -1 for a read-only file that does
  // not loop, and without a file.
  int Rewind() override = 0;
  virtual bool Open() const = 0;
  // The directory part of fileNameUTF8 is resolved to its canonical form; a
  // name without a directory part is refused. 0, or -1.
  virtual int OpenFile(const char *fileNameUTF8, int readOnly, int loop = 0, int text = 0) = 0;
  virtual int CloseFile() = 0;
  // -1: no limit.
  virtual int SetMaxFileSize(int bytes) = 0;
  virtual int Flush() = 0;
  virtual int FileName(char *fileNameUTF8, unsigned int size) const = 0;
  virtual int WriteText(const char *format, ...) __attribute__((format(printf, 2, 3))) = 0;
};

// Opens path with mode after resolving its directory with realpath; null when
// the path has no directory part, the directory does not resolve, the result
// is longer than 260 characters or the open fails.
FILE *LVX_fopen(const char *path, const char *mode);

}  // namespace lvx_engine
