/* memcpy_s, memmove_s, memset_s, their inline variants and the version. */
#include <stdint.h>
#include <string.h>

#include "checked_string.h"

/* Copies, moves and fills memory within a stated destination capacity and reports bad arguments as
   error codes. The memcpy and memset entry points test their conditions at once and do the work on
   success; only a failed test reaches the functions that work out which rule was broken. When the
   destination pointer and size are usable, a refusal overwrites the full capacity, with zeros for
   copies and with the fill byte for fills. No state is kept between calls. */
#define TRL_VERSION_NUMBER 0x0508
#define TRL_COPY_INLINE_MAX 64
#define TRL_SET_INLINE_MAX 32

/* Ranges that merely touch do not overlap: dest 100, src 104 and count 4 compare 104 > 104, which
   is false, while count 5 gives true. Equal pointers overlap for any non-zero count. */
static int Overlaps(const void *dest, const void *src, size_t count)
{
  uintptr_t d = (uintptr_t)dest;
  uintptr_t s = (uintptr_t)src;
  return (d < s) ? (d + count > s) : (s + count > d);
}

static int Unaligned8(const void *p)
{
  return ((uintptr_t)p & 7u) != 0;
}

/* Rules 1 to 4 of the copies: capacity, destination, source, count. Returns
 * TRL_OK when the call may go on. */
static TrellumError JudgeCopy(void *dest, size_t destSize, const void *src, size_t count)
{
  /* The size and dest checks must come first, because both clearings below write destSize bytes
     through dest. */
  if (destSize == 0 || destSize > TRL_MEM_MAX_LEN) {
    return TRL_ERANGE;
  }
  if (dest == NULL) {
    return TRL_EINVAL;
  }
  if (src == NULL) {
    memset(dest, 0, destSize);
    return TRL_EINVAL_CLEARED;
  }
  if (count > destSize) {
    memset(dest, 0, destSize);
    return TRL_ERANGE_CLEARED;
  }
  return TRL_OK;
}

/* The judging rules of memcpy_s, for calls that fail its accepted path. */
static TrellumError MemcpyError(void *dest, size_t destSize, const void *src, size_t count)
{
  TrellumError rc = JudgeCopy(dest, destSize, src, count);
  /* Equal pointers fail the accepted path as an overlap but succeed here without a copy, since the
     bytes are already in place. */
  if (rc != TRL_OK || dest == src) {
    return rc;
  }
  if (Overlaps(dest, src, count)) {
    memset(dest, 0, destSize);
    return TRL_EOVERLAP_CLEARED;
  }
  return TRL_OK; /* count is 0 */
}

static int MemcpyAccepted(void *dest, size_t destSize, const void *src, size_t count)
{
  return count <= destSize && dest != NULL && src != NULL && count != 0 &&
         !Overlaps(dest, src, count) && destSize <= TRL_MEM_MAX_LEN;
}

TrellumError memcpy_s(void *dest, size_t destSize, const void *src, size_t count)
{
  if (MemcpyAccepted(dest, destSize, src, count)) {
    memcpy(dest, src, count);
    return TRL_OK;
  }
  return MemcpyError(dest, destSize, src, count);
}

/* Small copies without a call: a fixed-size block when both ends are
 * 8-byte aligned (the compiler turns the constant memcpy into moves),
 * otherwise byte by byte. */
static void CopySmall(void *dest, const void *src, size_t count)
{
  if (Unaligned8(dest) || Unaligned8(src)) {
    unsigned char *d = dest;
    const unsigned char *s = src;
    while (count-- > 0) {
      *d++ = *s++;
    }
    return;
  }
  unsigned char *d = dest;
  const unsigned char *s = src;
  for (; count >= 8; count -= 8, d += 8, s += 8) {
    memcpy(d, s, 8);
  }
  while (count-- > 0) {
    *d++ = *s++;
  }
}

/* With checkLimit 0, a destSize above TRL_MEM_MAX_LEN is accepted as long as the other conditions
   hold. When one of them fails, MemcpyError still applies the limit and returns TRL_ERANGE without
   touching dest. */
static TrellumError MemcpyOpt(void *dest, size_t destSize, const void *src, size_t count,
                              int checkLimit)
{
  if (count <= destSize && dest != NULL && src != NULL && count != 0 &&
      !Overlaps(dest, src, count) && (!checkLimit || destSize <= TRL_MEM_MAX_LEN)) {
    if (count > TRL_COPY_INLINE_MAX) {
      memcpy(dest, src, count);
    } else {
      CopySmall(dest, src, count);
    }
    return TRL_OK;
  }
  return MemcpyError(dest, destSize, src, count);
}

TrellumError memcpy_sOptAsm(void *dest, size_t destSize, const void *src, size_t count)
{
  return MemcpyOpt(dest, destSize, src, count, 1);
}

TrellumError memcpy_sOptTc(void *dest, size_t destSize, const void *src, size_t count)
{
  return MemcpyOpt(dest, destSize, src, count, 0);
}

TrellumError memmove_s(void *dest, size_t destSize, const void *src, size_t count)
{
  TrellumError rc = JudgeCopy(dest, destSize, src, count);
  /* Overlap is not an error here, because memmove handles it. */
  if (rc == TRL_OK && dest != src && count != 0) {
    memmove(dest, src, count);
  }
  return rc;
}

static TrellumError MemsetError(void *dest, size_t destSize, int c)
{
  if (destSize == 0 || destSize > TRL_MEM_MAX_LEN) {
    return TRL_ERANGE;
  }
  if (dest == NULL) {
    return TRL_EINVAL;
  }
  /* Only count > destSize can lead here, so the fill stops at the capacity: count 12 with destSize
     8 sets eight bytes and still returns an error. */
  memset(dest, (unsigned char)c, destSize);
  return TRL_ERANGE_CLEARED;
}

TrellumError memset_s(void *dest, size_t destSize, int c, size_t count)
{
  if (count <= destSize && dest != NULL && destSize <= TRL_MEM_MAX_LEN) {
    memset(dest, (unsigned char)c, count);
    return TRL_OK;
  }
  return MemsetError(dest, destSize, c);
}

/* Small fills without a call: a block of the fill pattern when dest is
 * 8-byte aligned, otherwise byte by byte. */
static void SetSmall(void *dest, unsigned char c, size_t count)
{
  unsigned char *d = dest;
  if (!Unaligned8(dest)) {
    /* The multiplication repeats c in all eight bytes, so 0xAB gives 0xABABABABABABABAB and byte
       order does not matter. A count of 20 takes two blocks, then four single bytes. */
    uint64_t pattern = 0x0101010101010101ULL * c;
    for (; count >= 8; count -= 8, d += 8) {
      memcpy(d, &pattern, 8);
    }
  }
  while (count-- > 0) {
    *d++ = c;
  }
}

static TrellumError MemsetOpt(void *dest, size_t destSize, int c, size_t count, int checkLimit)
{
  if (count <= destSize && dest != NULL && (!checkLimit || destSize <= TRL_MEM_MAX_LEN)) {
    if (count > TRL_SET_INLINE_MAX) {
      memset(dest, (unsigned char)c, count);
    } else {
      SetSmall(dest, (unsigned char)c, count);
    }
    return TRL_OK;
  }
  return MemsetError(dest, destSize, c);
}

TrellumError memset_sOptAsm(void *dest, size_t destSize, int c, size_t count)
{
  return MemsetOpt(dest, destSize, c, count, 1);
}

TrellumError memset_sOptTc(void *dest, size_t destSize, int c, size_t count)
{
  return MemsetOpt(dest, destSize, c, count, 0);
}

const char *GetXjTrellumVersion(unsigned short *verNumber)
{
  if (verNumber != NULL) {
    *verNumber = TRL_VERSION_NUMBER;
  }
  return "Zelvor Trellum V100R001C01";
}
