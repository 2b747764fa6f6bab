/* The printf family over the narrow core: clearing or truncating on failure. */
#include <stdarg.h>

#include "checked_string.h"

/* Formats text into a bounded buffer through TrlVsnprintfImpl and turns its negative results into
   each function's own failure rule. The variadic functions only wrap their va_list counterparts.
   Truncation either empties the destination or keeps the shortened text, depending on the function
   and, for vsnprintf_s, on count. */
#define TRL_TRUNCATED (-2)

static int UsableDest(const char *dest, size_t destSize)
{
  return dest != NULL && destSize != 0 && destSize <= TRL_STRING_MAX_LEN;
}

/* A refused call clears the destination when it can be trusted. */
static int Refuse(char *dest, size_t destSize)
{
  if (UsableDest(dest, destSize)) {
    dest[0] = '\0';
  }
  return -1;
}

int vsprintf_s(char *dest, size_t destSize, const char *format, va_list args)
{
  if (format == NULL || !UsableDest(dest, destSize)) {
    return Refuse(dest, destSize);
  }
  int result = TrlVsnprintfImpl(dest, destSize, format, args);
  if (result < 0) {
    dest[0] = '\0';
    return -1;
  }
  return result;
}

int sprintf_s(char *dest, size_t destSize, const char *format, ...)
{
  va_list args;
  va_start(args, format);
  int result = vsprintf_s(dest, destSize, format, args);
  va_end(args);
  return result;
}

int vsnprintf_s(char *dest, size_t destSize, size_t count, const char *format, va_list args)
{
  /* A count at or above the limit is refused even when destSize is small. */
  if (format == NULL || !UsableDest(dest, destSize) || count >= TRL_STRING_MAX_LEN) {
    return Refuse(dest, destSize);
  }
  /* Here count + 1 cannot exceed destSize. With count 5 and destSize 10, "abcdefgh" leaves "abcde"
     and returns -1. */
  if (count < destSize) {
    /* Output longer than count keeps its first count characters. */
    int result = TrlVsnprintfImpl(dest, count + 1, format, args);
    if (result == TRL_TRUNCATED) {
      return -1;
    }
    if (result < 0) {
      dest[0] = '\0';
    }
    return result;
  }
  /* Here destSize is the tighter bound, so truncation counts as failure and empties dest. */
  int result = TrlVsnprintfImpl(dest, destSize, format, args);
  if (result < 0) {
    dest[0] = '\0';
    return -1;
  }
  return result;
}

int snprintf_s(char *dest, size_t destSize, size_t count, const char *format, ...)
{
  va_list args;
  va_start(args, format);
  int result = vsnprintf_s(dest, destSize, count, format, args);
  va_end(args);
  return result;
}

int vsnprintf_truncated_s(char *dest, size_t destSize, const char *format, va_list args)
{
  if (format == NULL || !UsableDest(dest, destSize)) {
    return Refuse(dest, destSize);
  }
  int result = TrlVsnprintfImpl(dest, destSize, format, args);
  if (result == TRL_TRUNCATED) {
    /* Truncation is a success here: the result is the length kept, 7 for a destSize of 8. */
    return (int)(destSize - 1);
  }
  if (result < 0) {
    dest[0] = '\0';
    return -1;
  }
  return result;
}

int snprintf_truncated_s(char *dest, size_t destSize, const char *format, ...)
{
  va_list args;
  va_start(args, format);
  int result = vsnprintf_truncated_s(dest, destSize, format, args);
  va_end(args);
  return result;
}
