// One compression of one buffer into another, with zlib's deflate.
#ifndef GZIP_STREAM_H
#define GZIP_STREAM_H

#include <zlib.h>

class GzipStream {
 public:
  // 1: a gzip member (RFC 1952) naming its source; anything else: zlib.
  enum StreamType { kZlib = 0, kGzip = 1 };

  GzipStream();
  GzipStream(const GzipStream &) = delete;
  GzipStream &operator=(const GzipStream &) = delete;

  // 0, or -1 when deflate cannot be set up.
  int Create(StreamType type, int level, const char *sourcePath);
  // The compressed length of all the input, 0 on any failure.
  unsigned long CompressStream(char *input, unsigned long inputLength, char *output,
                               unsigned long outputSize);
  void Destroy();
  // The text after the last "/" of path; nothing when it holds none.
  static void GetFileName(const char *path, char *out, unsigned long size);

 private:
  static constexpr int kNameSize = 128;

  int m_nameCapacity;
  z_stream m_stream;
  gz_header m_header;
  // deflate writes the header during the first call: the name lives here.
  char m_name[kNameSize];
};

#endif
