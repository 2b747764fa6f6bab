/*
 * Provides the engine's file object over stdio and the path handling used to open files. OpenFile
 * and LVX_fopen both pass the path through CanonicalFilePath, which resolves the directory part
 * only, so the file itself need not exist yet. The object then works on one stream, _id, and a
 * null _id makes reads, writes, Flush and Rewind fail. A failed write, or a short read without
 * looping, closes the file, so later calls fail until OpenFile succeeds again.
 */
#include "file_impl.h"

#include <limits.h>
#include <stdarg.h>
#include <stdlib.h>
#include <string.h>

#include "checked_string.h"

namespace lvx_engine {

namespace {

constexpr size_t kDirectoryLimit = 512;
constexpr size_t kResolvedSize = 4096;
constexpr size_t kFopenPathLimit = 260;
constexpr size_t kTextBuffer = 1023;

}  // namespace

int CanonicalFilePath(const char *path, size_t dirLimit, char *out, size_t outSize)
{
  // For "/tmp/./log.bin" the directory part is "/tmp/./" and the file part "log.bin"; if /tmp is
  // no symbolic link, the result is "/tmp/log.bin".
  const char *slash = strrchr(path, '/');
  if (slash == nullptr) {
    return -1;
  }
  const size_t dirLength = static_cast<size_t>(slash - path) + 1;  // with its '/'
  if (dirLength >= dirLimit) {
    return -1;
  }
  char directory[kDirectoryLimit] = {0};
  memcpy(directory, path, dirLength);
  char resolved[PATH_MAX > kResolvedSize ? PATH_MAX : kResolvedSize] = {0};
  if (realpath(directory, resolved) == nullptr) {
    return -1;
  }
  size_t length = strlen(resolved);
  // realpath leaves out the trailing slash except for the root, which is "/" already, so one is
  // added only where it is lacking.
  if (length == 0 || resolved[length - 1] != '/') {
    if (strcat_s(resolved, kResolvedSize, "/") != 0) {
      return -1;
    }
  }
  if (strcat_s(resolved, kResolvedSize, slash + 1) != 0) {
    return -1;
  }
  return strcpy_s(out, outSize, resolved) == 0 ? 0 : -1;
}

FileWrapper *FileWrapper::Create()
{
  return new FileWrapperImpl();
}

FILE *LVX_fopen(const char *path, const char *mode)
{
  if (path == nullptr || mode == nullptr) {
    return nullptr;
  }
  char resolved[kResolvedSize];
  if (CanonicalFilePath(path, kResolvedSize, resolved, sizeof(resolved)) != 0 ||
      strlen(resolved) > kFopenPathLimit) {
    return nullptr;
  }
  return fopen(resolved, mode);
}

FileWrapperImpl::FileWrapperImpl()
    : _id(nullptr),
      _open(false),
      _looping(false),
      _readOnly(false),
      _maxSizeInBytes(-1),
      _sizeInBytes(0),
      _fileNameUTF8{0}
{
}

FileWrapperImpl::~FileWrapperImpl()
{
  if (_id != nullptr) {
    fclose(_id);
  }
}

int FileWrapperImpl::CloseFile()
{
  if (_id != nullptr) {
    fclose(_id);
    _id = nullptr;
  }
  // With the name wiped, FileName returns -1. The size limit and the looping and read-only flags
  // stay as they were.
  memset(_fileNameUTF8, 0, kMaxFileNameSize);
  _open = false;
  return 0;
}

int FileWrapperImpl::Rewind()
{
  if ((_readOnly && !_looping) || _id == nullptr) {
    return -1;
  }
  // Writing starts over at the beginning, so the whole size limit is available again.
  _sizeInBytes = 0;
  return fseek(_id, 0, SEEK_SET);
}

int FileWrapperImpl::SetMaxFileSize(int bytes)
{
  _maxSizeInBytes = bytes;
  return 0;
}

int FileWrapperImpl::Flush()
{
  return _id == nullptr ? -1 : fflush(_id);
}

bool FileWrapperImpl::Open() const
{
  return _open;
}

int FileWrapperImpl::FileName(char *fileNameUTF8, unsigned int size) const
{
  const size_t length = strlen(_fileNameUTF8);
  if (length == 0 || fileNameUTF8 == nullptr || size == 0) {
    return -1;
  }
  // A longer name is cut to fit: "abcdef" with size 4 gives "abc" and the terminator, and the call
  // still returns 0.
  const size_t copied = length < size ? length : size - 1;
  memcpy(fileNameUTF8, _fileNameUTF8, copied);
  fileNameUTF8[copied] = '\0';
  return 0;
}

int FileWrapperImpl::OpenFile(const char *fileNameUTF8, int readOnly, int loop, int text)
{
  // The length check leaves room for the terminator, so the later copy into _fileNameUTF8 fits.
  if (fileNameUTF8 == nullptr || strlen(fileNameUTF8) >= kMaxFileNameSize) {
    return -1;
  }
  _readOnly = readOnly != 0;
  char resolved[kResolvedSize];
  if (CanonicalFilePath(fileNameUTF8, kDirectoryLimit, resolved, sizeof(resolved)) != 0) {
    return -1;
  }
  const char *mode = text ? (readOnly ? "rt" : "wt") : (readOnly ? "rb" : "wb");
  FILE *stream = fopen(resolved, mode);
  if (stream == nullptr) {
    return -1;
  }
  strcpy_s(_fileNameUTF8, kMaxFileNameSize, fileNameUTF8);
  // The object may be opened again without CloseFile; the old stream is closed once the new one
  // exists.
  if (_id != nullptr) {
    fclose(_id);
  }
  _id = stream;
  _open = true;
  _looping = loop != 0;
  _sizeInBytes = 0;
  return 0;
}

int FileWrapperImpl::Read(void *buf, int bufSize, int len)
{
  // len must be strictly below bufSize: a read of 100 bytes needs a bufSize of at least 101,
  // otherwise nothing is read and the result is 0.
  if (len < 0 || len >= bufSize) {
    return 0;
  }
  if (_id == nullptr) {
    return -1;
  }
  const size_t read = fread(buf, 1, static_cast<size_t>(len), _id);
  // A short count means end of file or an error. A looping file stays open so that the caller can
  // Rewind it; either way the bytes already read are returned.
  if (read != static_cast<size_t>(len) && !_looping) {
    CloseFile();
  }
  return static_cast<int>(read);
}

int FileWrapperImpl::WriteText(const char *format, ...)
{
  if (_readOnly || _id == nullptr || format == nullptr) {
    return -1;
  }
  char text[kTextBuffer];
  va_list args;
  va_start(args, format);
  const int formatted = vsnprintf_s(text, sizeof(text), sizeof(text) - 1, format, args);
  va_end(args);
  if (formatted < 0) {
    return -1;
  }
  // The finished text goes through "%s" so that percent signs in it are not taken as a new format.
  if (fprintf(_id, "%s", text) > 0) {
    return 0;
  }
  CloseFile();
  return -1;
}

bool FileWrapperImpl::Write(const void *buf, int len)
{
  if (_readOnly || _id == nullptr || buf == nullptr || len < 0) {
    return false;
  }
  // With a limit of 1000 and 900 bytes written, 100 more are accepted and 101 are refused as a
  // whole; the file stays open. The sum is made in long long so that it cannot overflow.
  if (_maxSizeInBytes != -1 &&
      static_cast<long long>(_sizeInBytes) + len > static_cast<long long>(_maxSizeInBytes)) {
    Flush();
    return false;
  }
  const size_t written = fwrite(buf, 1, static_cast<size_t>(len), _id);
  if (written == 0) {
    CloseFile();
    return false;
  }
  // Counts what fwrite accepted, which can be less than len.
  _sizeInBytes += static_cast<unsigned int>(written);
  return true;
}

}  // namespace lvx_engine
