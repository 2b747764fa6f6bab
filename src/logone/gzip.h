// Compression of rolled log files into gzip files, one worker thread per file.
#ifndef GZIP_H
#define GZIP_H

#include <pthread.h>

class Gzip {
 public:
  Gzip();
  ~Gzip();
  Gzip(const Gzip &) = delete;
  Gzip &operator=(const Gzip &) = delete;

  static Gzip *GetInstance();
  // Starts a detached thread that compresses source into target and then
  // removes source. 0 when it started, -1 for a path of 260 characters or
  // more, or the thread-creation result.
  int CompressFile(const char *source, const char *target);
  // Thread body; owns and frees the block of the two paths.
  static void *CompressThreadFun(void *block);
  // 0 when the whole source was compressed and written to target; -1
  // otherwise (empty, above 10 MB, or any failure).
  static int CompressFileStream(void *source, void *target, const char *sourcePath);

  static Gzip m_instance;

 private:
  pthread_t m_thread;
};

#endif
