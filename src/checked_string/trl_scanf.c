/* The scanf family over strings and files, and the clearing of the first
 * destination when the input string cannot be scanned at all. */
#include <string.h>
#include <wchar.h>

#include "checked_string.h"
#include "trl_input_stream.h"
#include "trl_scan.h"

/* Only a string conversion can leave a destination unterminated; a too long
 * input (non-empty) is a concern of %s alone. */
static int TrlIsClearable(const TrlScanConversion *conv, const char *after, int inputEmpty)
{
  if (conv->suppress) {
    return 0;
  }
  if (conv->letter == 's') {
    return 1;
  }
  if (!inputEmpty) {
    return 0;
  }
  if (conv->letter == '[') {
    TrlCharSet set;
    return TrlReadCharSet(after, &set) != NULL;
  }
  return conv->letter == 'c';
}

void TrlClearDestBuf(const char *buffer, const char *format, va_list args)
{
  if (buffer == NULL || format == NULL) {
    return;
  }
  const char *percent = strchr(format, '%');
  if (percent == NULL) {
    return;
  }
  TrlScanConversion conv;
  const char *after = TrlParseScanConversion(percent + 1, &conv);
  if (after == NULL || !TrlIsClearable(&conv, after, buffer[0] == '\0')) {
    return;
  }
  va_list ap;
  va_copy(ap, args);
  void *dest = va_arg(ap, void *);
  unsigned int capacity = va_arg(ap, unsigned int);
  va_end(ap);
  int wide = conv.wide == TRL_WIDE_WIDE;
  /* A capacity beyond the limit cannot be trusted: nothing is written, as
   * the engine itself does. */
  if (capacity == 0 || capacity > (wide ? TRL_WSTRING_MAX_LEN : TRL_STRING_MAX_LEN) ||
      dest == NULL) {
    return;
  }
  if (wide) {
    *(wchar_t *)dest = L'\0';
  } else {
    *(char *)dest = '\0';
  }
}

int vsscanf_s(const char *buffer, const char *format, va_list args)
{
  if (buffer == NULL || format == NULL) {
    return -1;
  }
  size_t length = strlen(buffer);
  if (length == 0 || length > TRL_STRING_MAX_LEN) {
    TrlClearDestBuf(buffer, format, args);
    return -1;
  }
  struct TrlInputStream stream;
  TrlInitStringStream(&stream, buffer, length);
  int ret = TrlInputS(&stream, format, args);
  return ret < 0 ? -1 : ret;
}

int sscanf_s(const char *buffer, const char *format, ...)
{
  va_list args;
  va_start(args, format);
  int ret = vsscanf_s(buffer, format, args);
  va_end(args);
  return ret;
}

int vfscanf_s(FILE *stream, const char *format, va_list args)
{
  if (stream == NULL || format == NULL) {
    return -1;
  }
  struct TrlInputStream input;
  TrlInitFileStream(&input, stream);
  int ret = TrlInputS(&input, format, args);
  return ret < 0 ? -1 : ret;
}

int fscanf_s(FILE *stream, const char *format, ...)
{
  va_list args;
  va_start(args, format);
  int ret = vfscanf_s(stream, format, args);
  va_end(args);
  return ret;
}
