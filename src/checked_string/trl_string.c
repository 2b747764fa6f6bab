/* strcpy_s, strncpy_s, strcat_s, strncat_s and the judging functions of the
 * copies' failing paths. */
#include <stdint.h>
#include <string.h>

#include "checked_string.h"

/* Copies and appends narrow strings into a destination of stated size and reports trouble through
   return codes. JudgeCommon checks capacity, destination and source in that order; once the first
   two pass, a failure also empties the destination through Cleared. strcpy_s and strncpy_s try the
   good case first and hand bad arguments and sources that do not fit to strcpy_error and
   strncpy_error, which settle the code without copying. strcat_s and strncat_s measure both
   strings and leave the decision and the write to Append. */
#define TRL_COPY_INLINE_MAX 32

static int ValidCapacity(size_t destSize)
{
  /* A size of 0 wraps to the largest size_t, so one comparison refuses both zero and anything
     above the limit. */
  return destSize - 1 < TRL_STRING_MAX_LEN; /* 1 .. TRL_STRING_MAX_LEN */
}

/* Do [a, a + n) and [b, b + n) share a byte? */
static int RangesOverlap(const char *a, const char *b, size_t n)
{
  uintptr_t x = (uintptr_t)a;
  uintptr_t y = (uintptr_t)b;
  /* Ranges that only touch do not count: for addresses 100 and 104, n = 4 gives 104 > 104, which
     is false, while n = 5 overlaps. */
  return (x < y) ? (x + n > y) : (y + n > x);
}

/* Writes to dest at once, so callers must have established a non-null dest and a capacity of at
   least 1. */
static TrellumError Cleared(char *dest, TrellumError code)
{
  dest[0] = '\0';
  return code;
}

static void CopyText(char *dest, const char *src, size_t n)
{
  if (n > TRL_COPY_INLINE_MAX) {
    memcpy(dest, src, n);
    return;
  }
  /* With both addresses on 8-byte boundaries whole blocks go first: n = 21 takes two blocks and
     leaves 5 bytes to the loop below. */
  if ((((uintptr_t)dest | (uintptr_t)src) & 7u) == 0) {
    for (; n >= 8; n -= 8, dest += 8, src += 8) {
      memcpy(dest, src, 8);
    }
  }
  while (n-- > 0) {
    *dest++ = *src++;
  }
}

/* Rules shared by every function here: capacity, destination, source. */
static TrellumError JudgeCommon(char *dest, size_t destSize, const char *src)
{
  if (!ValidCapacity(destSize)) {
    return TRL_ERANGE;
  }
  if (dest == NULL) {
    return TRL_EINVAL;
  }
  if (src == NULL) {
    return Cleared(dest, TRL_EINVAL_CLEARED);
  }
  return TRL_OK;
}

TrellumError strcpy_error(char *dest, size_t destSize, const char *src)
{
  TrellumError rc = JudgeCommon(dest, destSize, src);
  if (rc != TRL_OK) {
    return rc;
  }
  if (strnlen(src, destSize) == destSize) {
    return Cleared(dest, TRL_ERANGE_CLEARED);
  }
  return TRL_OK;
}

TrellumError strcpy_s(char *dest, size_t destSize, const char *src)
{
  /* dest == src is kept out of the overlap test; strcpy_error returns TRL_OK for it when the
     string ends within destSize. */
  if (ValidCapacity(destSize) && dest != NULL && src != NULL && dest != src) {
    size_t len = strnlen(src, destSize);
    if (len < destSize) {
      if (RangesOverlap(dest, src, len + 1)) {
        return Cleared(dest, TRL_EOVERLAP_CLEARED);
      }
      CopyText(dest, src, len + 1);
      return TRL_OK;
    }
  }
  return strcpy_error(dest, destSize, src);
}

TrellumError strncpy_error(char *dest, size_t destSize, const char *src, size_t count)
{
  TrellumError rc = JudgeCommon(dest, destSize, src);
  if (rc != TRL_OK) {
    return rc;
  }
  if (count == 0) {
    return Cleared(dest, TRL_OK);
  }
  if (count > TRL_STRING_MAX_LEN || strnlen(src, count) >= destSize) {
    return Cleared(dest, TRL_ERANGE_CLEARED);
  }
  return TRL_OK;
}

TrellumError strncpy_s(char *dest, size_t destSize, const char *src, size_t count)
{
  /* count - 1 wraps for 0, so zero and oversized counts both go to strncpy_error, where zero
     yields an empty string and TRL_OK. */
  if (!ValidCapacity(destSize) || dest == NULL || src == NULL || count - 1 >= TRL_STRING_MAX_LEN) {
    return strncpy_error(dest, destSize, src, count);
  }
  size_t len;
  /* Past this choice len is below destSize, so the terminator fits: with destSize 4 and count 10,
     "abc" passes and "abcd" is refused. */
  if (count < destSize) {
    len = strnlen(src, count);
  } else {
    len = strnlen(src, destSize);
    if (len == destSize) {
      return strncpy_error(dest, destSize, src, count);
    }
  }
  if (dest == src) {
    dest[len] = '\0';
    return TRL_OK;
  }
  /* The place of the terminator counts on both sides. */
  if (RangesOverlap(dest, src, len + 1)) {
    return Cleared(dest, TRL_EOVERLAP_CLEARED);
  }
  memcpy(dest, src, len);
  dest[len] = '\0';
  return TRL_OK;
}

/* The common end of strcat_s and strncat_s once both lengths are known. */
static TrellumError Append(char *dest, size_t destSize, const char *src, size_t destLen,
                           size_t srcLen)
{
  uintptr_t d = (uintptr_t)dest;
  uintptr_t s = (uintptr_t)src;
  /* The inclusive comparisons take in the terminators: with dest at 100, destLen 3 and srcLen 2,
     the new terminator lands on 105, so a source starting at 105 overlaps. */
  if ((d < s && d + destLen + srcLen >= s) || (s < d && s + srcLen >= d)) {
    int unterminated = destLen == destSize && s >= d + destLen;
    return Cleared(dest, unterminated ? TRL_EINVAL_CLEARED : TRL_EOVERLAP_CLEARED);
  }
  /* Appending a string to itself gets past the test above, since neither address is lower, and is
     refused here. */
  if (destLen + srcLen < destSize && dest != src) {
    memcpy(dest + destLen, src, srcLen);
    dest[destLen + srcLen] = '\0';
    return TRL_OK;
  }
  return Cleared(dest, destLen == destSize ? TRL_EINVAL_CLEARED : TRL_ERANGE_CLEARED);
}

TrellumError strcat_s(char *dest, size_t destSize, const char *src)
{
  TrellumError rc = JudgeCommon(dest, destSize, src);
  if (rc != TRL_OK) {
    return rc;
  }
  size_t destLen = strnlen(dest, destSize);
  /* The source is measured only up to the room left: "hello" in 8 bytes leaves 3, so "abc"
     measures 3 and fails 5 + 3 < 8, while "ab" fits. */
  return Append(dest, destSize, src, destLen, strnlen(src, destSize - destLen));
}

TrellumError strncat_s(char *dest, size_t destSize, const char *src, size_t count)
{
  TrellumError rc = JudgeCommon(dest, destSize, src);
  if (rc != TRL_OK) {
    return rc;
  }
  if (count > TRL_STRING_MAX_LEN) {
    return Cleared(dest, TRL_ERANGE_CLEARED);
  }
  return Append(dest, destSize, src, strnlen(dest, destSize), strnlen(src, count));
}
