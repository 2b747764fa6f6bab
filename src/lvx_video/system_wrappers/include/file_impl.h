#pragma once

#include <stdio.h>

#include "file_wrapper.h"

namespace lvx_engine {

class FileWrapperImpl : public FileWrapper {
 public:
  FileWrapperImpl();
  ~FileWrapperImpl() override;

  int Read(void *buf, int bufSize, int len) override;
  int Rewind() override;
  bool Open() const override;
  int OpenFile(const char *fileNameUTF8, int readOnly, int loop = 0, int text = 0) override;
  int CloseFile() override;
  int SetMaxFileSize(int bytes) override;
  int Flush() override;
  int FileName(char *fileNameUTF8, unsigned int size) const override;
  int WriteText(const char *format, ...) override __attribute__((format(printf, 2, 3)));
  bool Write(const void *buf, int len) override;

 private:
  static constexpr int kMaxFileNameSize = 1024;

  FILE *_id;
  bool _open;
  bool _looping;
  bool _readOnly;
  int _maxSizeInBytes;
  unsigned int _sizeInBytes;
  char _fileNameUTF8[kMaxFileNameSize];
};

// Splits path at its last '/' and joins the canonical directory with the file
// part into out (capacity outSize). dirLimit bounds the directory part. 0, or -1.
int CanonicalFilePath(const char *path, size_t dirLimit, char *out, size_t outSize);

}  // namespace lvx_engine
