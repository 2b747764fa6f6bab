/* The wide formatting core (the narrow machine over wchar_t) and vswprintf_s. */
#include <stdarg.h>

#include "checked_string.h"
#include "trl_format_defs.h"

/* Sets up the shared formatting core for wchar_t through macros that must stand before its
   include, then supplies the text writers and the public entry. PutNarrowText converts multibyte
   text and PutWideText passes wide text straight on. vswprintf_s checks the arguments, runs
   TrlVswprintfImpl and leaves an empty string in a usable destination on failure. */
#define TRL_CHAR wchar_t
#define TRL_CORE_NAME TrlVswprintfImpl
#define TRL_CORE_MAX_COUNT TRL_WSTRING_MAX_LEN
#define TRL_WIDE_CHAR_ARG(flags, type)           \
  ((type) == 'c' ? ((flags)&TRL_FLAG_SHORT) == 0 \
                 : ((flags) & (TRL_FLAG_LONG | TRL_FLAG_WIDE_CHAR)) != 0)
#define TRL_WIDE_STRING_ARG(flags, type) ((void)(type), ((flags)&TRL_FLAG_LONG) != 0)
#include "trl_format_core.h"

/* Narrow text becomes wide characters, one multibyte character at a time. */
static int PutNarrowText(TrlOut *out, const char *text, int len)
{
  int maxLen = (int)MB_CUR_MAX;
  while (len > 0) {
    wchar_t wc;
    /* The limit is the smaller of the bytes left and the longest character, so mbtowc does not
       read past len. A result of 0, a zero byte inside the text, also ends in failure; it would
       otherwise never advance the loop. */
    int n = mbtowc(&wc, text, (size_t)(len < maxLen ? len : maxLen));
    if (n <= 0 || PutChar(out, wc) != 0) {
      return -1;
    }
    text += n;
    len -= n;
  }
  return 0;
}

static int PutWideText(TrlOut *out, const wchar_t *text, int len)
{
  return PutChars(out, text, len);
}

int vswprintf_s(wchar_t *dest, size_t destSize, const wchar_t *format, va_list args)
{
  /* Judged before format, so that a null format can still empty a destination that is fit to be
     written. */
  int usable = dest != NULL && destSize != 0 && destSize <= TRL_WSTRING_MAX_LEN;
  if (format == NULL || !usable) {
    if (usable) {
      dest[0] = L'\0';
    }
    return -1;
  }
  int result = TrlVswprintfImpl(dest, destSize, format, args);
  if (result < 0) {
    dest[0] = L'\0';
    return -1;
  }
  return result;
}
