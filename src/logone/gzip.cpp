#include "gzip.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <new>

#include "checked_string.h"
#include "gzip_stream.h"
#include "logone_test_seam.h"
#include "xpal_file.h"
#include "xpal_thread.h"

namespace {

constexpr size_t kPathSize = 260;
constexpr long kMaxCompressBytes = 10485760;
// compressBound counts zlib's 6-byte wrapper; a gzip member also carries a
// 10-byte header, the file name (at most 128 bytes with its terminator) and
// an 8-byte trailer.
constexpr long kGzipWrapperRoom = 10 + 128 + 8;

std::atomic<unsigned> g_compressionsStarted{0};
std::atomic<unsigned> g_compressionsFinished{0};

}  // namespace

void LogOneTest_CompressionCounts(unsigned *started, unsigned *finished)
{
  *started = g_compressionsStarted.load();
  *finished = g_compressionsFinished.load();
}

Gzip::Gzip() : m_thread() {}

Gzip::~Gzip() {}

Gzip *Gzip::GetInstance()
{
  return &m_instance;
}

int Gzip::CompressFile(const char *source, const char *target)
{
  char *block = new (std::nothrow) char[2 * kPathSize];
  if (block == nullptr) {
    return -1;
  }
  if (source == nullptr || target == nullptr || strcpy_s(block, kPathSize, source) != 0 ||
      strcpy_s(block + kPathSize, kPathSize, target) != 0) {
    delete[] block;
    return -1;
  }
  g_compressionsStarted.fetch_add(1);
  int result = XPAL_PthreadCreate(&m_thread, nullptr, CompressThreadFun, block);
  if (result != 0) {
    g_compressionsFinished.fetch_add(1);
    delete[] block;
    return result;
  }
  // Nothing waits for the thread.
  (void)XPAL_PthreadDetach(m_thread);
  return 0;
}

void *Gzip::CompressThreadFun(void *block)
{
  char *source = static_cast<char *>(block);
  char *target = source + kPathSize;
  FILE *in = XPAL_Fopen(source, "rb");
  if (in != nullptr) {
    FILE *out = XPAL_Fopen(target, "wb");
    if (out != nullptr) {
      bool written = CompressFileStream(in, out, source) == 0;
      written = XPAL_Fclose(out) == 0 && written;
      // The rolled file goes only once its complete copy exists; a failed
      // copy is removed and the rolled file stays as it is. A rolled file
      // that a later roll already removed (its log keeps fewer files) takes
      // its copy with it.
      if (!written || (XPAL_Remove(source) != 0 && errno == ENOENT)) {
        (void)XPAL_Remove(target);
      }
    }
    (void)XPAL_Fclose(in);
  }
  delete[] source;
  g_compressionsFinished.fetch_add(1);
  return nullptr;
}

int Gzip::CompressFileStream(void *source, void *target, const char *sourcePath)
{
  FILE *in = static_cast<FILE *>(source);
  FILE *out = static_cast<FILE *>(target);
  (void)XPAL_Fseek(in, 0, SEEK_END);
  long size = XPAL_Ftell(in);
  if (size < 1 || size > kMaxCompressBytes) {
    return -1;
  }
  (void)XPAL_Fseek(in, 0, SEEK_SET);
  long bound = static_cast<long>(compressBound(static_cast<uLong>(size))) + kGzipWrapperRoom;
  if (bound < 1 || bound > kMaxCompressBytes) {
    return -1;
  }
  char *input = new (std::nothrow) char[size];
  char *output = new (std::nothrow) char[bound];
  GzipStream stream;
  int result = -1;
  if (input != nullptr && output != nullptr &&
      stream.Create(GzipStream::kGzip, Z_DEFAULT_COMPRESSION, sourcePath) == 0) {
    uint32_t read = XPAL_Fread(input, 1, static_cast<uint32_t>(size), in);
    if (read == static_cast<uint32_t>(size)) {
      unsigned long length = stream.CompressStream(input, read, output, bound);
      if (length > 0 && XPAL_Fwrite(output, 1, static_cast<uint32_t>(length), out) == length &&
          XPAL_Fflush(out) == 0) {
        result = 0;
      }
    }
    stream.Destroy();
  }
  delete[] input;
  delete[] output;
  return result;
}
