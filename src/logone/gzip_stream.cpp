/*
 * Compresses one in-memory buffer with zlib in a single pass. Create prepares the deflate state,
 * CompressStream feeds the input and finishes the stream, and Destroy frees the state. Each new
 * buffer needs a fresh Create, because the stream has ended after a successful pass.
 */
#include "gzip_stream.h"

#include <cstring>

#include "checked_string.h"
#include "xpal_process.h"

namespace {

// 15 window bits plus 16, which makes zlib write a gzip wrapper.
constexpr int kGzipWindowBits = 31;
constexpr int kZlibWindowBits = 15;
constexpr int kMemoryLevel = 9;
constexpr unsigned kPauseMs = 2;

}  // namespace

GzipStream::GzipStream() : m_nameCapacity(kNameSize), m_stream{}, m_header{}, m_name{} {}

int GzipStream::Create(StreamType type, int level, const char *sourcePath)
{
  (void)memset_s(&m_stream, sizeof(m_stream), 0, sizeof(m_stream));
  (void)memset_s(&m_header, sizeof(m_header), 0, sizeof(m_header));
  int windowBits = type == kGzip ? kGzipWindowBits : kZlibWindowBits;
  if (deflateInit2(&m_stream, level, Z_DEFLATED, windowBits, kMemoryLevel, Z_DEFAULT_STRATEGY) !=
      Z_OK) {
    return -1;
  }
  if (type == kGzip) {
    // Cleared first because GetFileName leaves the buffer untouched when the path is null or has
    // no slash.
    m_name[0] = '\0';
    GetFileName(sourcePath, m_name, static_cast<unsigned long>(m_nameCapacity));
    m_header.name = reinterpret_cast<Bytef *>(m_name);
    m_header.name_max = static_cast<uInt>(strlen(m_name) + 1);
    // zlib keeps the pointer to m_header, so this object must stay in place until the header is
    // written.
    if (deflateSetHeader(&m_stream, &m_header) != Z_OK) {
      (void)deflateEnd(&m_stream);
      return -1;
    }
  }
  return 0;
}

unsigned long GzipStream::CompressStream(char *input, unsigned long inputLength, char *output,
                                         unsigned long outputSize)
{
  if (input == nullptr || inputLength == 0 || output == nullptr || outputSize == 0) {
    return 0;
  }
  m_stream.next_in = reinterpret_cast<Bytef *>(input);
  m_stream.avail_in = static_cast<uInt>(inputLength);
  m_stream.next_out = reinterpret_cast<Bytef *>(output);
  m_stream.avail_out = static_cast<uInt>(outputSize);
  m_stream.total_in = 0;
  // Reset because the final total_out is the returned length, wrapper included.
  m_stream.total_out = 0;
  while (m_stream.avail_in != 0) {
    if (deflate(&m_stream, Z_NO_FLUSH) != Z_OK) {
      if (m_stream.avail_in != 0) {
        return 0;
      }
      break;
    }
    (void)XPAL_SleepMs(kPauseMs);
    if (m_stream.avail_in == 0) {
      break;
    }
    // Input remains but the output is full, so the result could not be complete.
    if (m_stream.total_out >= outputSize) {
      return 0;
    }
  }
  for (;;) {
    int result = deflate(&m_stream, Z_FINISH);
    if (result == Z_STREAM_END) {
      break;
    }
    // Z_OK means output is still pending; once the buffer is full, the next call gives Z_BUF_ERROR
    // and ends the loop here.
    if (result != Z_OK) {
      return 0;
    }
    (void)XPAL_SleepMs(kPauseMs);
  }
  return static_cast<unsigned long>(static_cast<uint32_t>(m_stream.total_out));
}

void GzipStream::Destroy()
{
  (void)deflateEnd(&m_stream);
}

void GzipStream::GetFileName(const char *path, char *out, unsigned long size)
{
  const char *slash = path != nullptr ? strrchr(path, '/') : nullptr;
  if (slash != nullptr) {
    // A name that does not fit leaves out empty.
    (void)strcpy_s(out, size, slash + 1);
  }
}
