/* The narrow formatting core and the tables both cores share. */
#include <stdarg.h>
#include <stdio.h>

#include "checked_string.h"
#include "trl_format_defs.h"

const unsigned char g_trlFormatClass[TRL_CLASSIFIED_MAX + 1] = {
    [' '] = TRL_CLASS_FLAG,  ['#'] = TRL_CLASS_FLAG,    ['+'] = TRL_CLASS_FLAG,
    ['-'] = TRL_CLASS_FLAG,  ['%'] = TRL_CLASS_PERCENT, ['.'] = TRL_CLASS_DOT,
    ['*'] = TRL_CLASS_STAR,  ['0'] = TRL_CLASS_ZERO,    ['1'] = TRL_CLASS_DIGIT,
    ['2'] = TRL_CLASS_DIGIT, ['3'] = TRL_CLASS_DIGIT,   ['4'] = TRL_CLASS_DIGIT,
    ['5'] = TRL_CLASS_DIGIT, ['6'] = TRL_CLASS_DIGIT,   ['7'] = TRL_CLASS_DIGIT,
    ['8'] = TRL_CLASS_DIGIT, ['9'] = TRL_CLASS_DIGIT,   ['I'] = TRL_CLASS_SIZE,
    ['L'] = TRL_CLASS_SIZE,  ['N'] = TRL_CLASS_SIZE,    ['Z'] = TRL_CLASS_SIZE,
    ['h'] = TRL_CLASS_SIZE,  ['j'] = TRL_CLASS_SIZE,    ['l'] = TRL_CLASS_SIZE,
    ['q'] = TRL_CLASS_SIZE,  ['t'] = TRL_CLASS_SIZE,    ['w'] = TRL_CLASS_SIZE,
    ['z'] = TRL_CLASS_SIZE,  ['C'] = TRL_CLASS_TYPE,    ['E'] = TRL_CLASS_TYPE,
    ['F'] = TRL_CLASS_TYPE,  ['G'] = TRL_CLASS_TYPE,    ['S'] = TRL_CLASS_TYPE,
    ['X'] = TRL_CLASS_TYPE,  ['c'] = TRL_CLASS_TYPE,    ['d'] = TRL_CLASS_TYPE,
    ['e'] = TRL_CLASS_TYPE,  ['f'] = TRL_CLASS_TYPE,    ['g'] = TRL_CLASS_TYPE,
    ['i'] = TRL_CLASS_TYPE,  ['o'] = TRL_CLASS_TYPE,    ['p'] = TRL_CLASS_TYPE,
    ['s'] = TRL_CLASS_TYPE,  ['u'] = TRL_CLASS_TYPE,    ['x'] = TRL_CLASS_TYPE,
};

#define N TRL_STATE_NORMAL
#define P TRL_STATE_PERCENT
#define F TRL_STATE_FLAG
#define W TRL_STATE_WIDTH
#define D TRL_STATE_DOT
#define R TRL_STATE_PRECIS
#define S TRL_STATE_SIZE
#define T TRL_STATE_TYPE
#define X TRL_STATE_INVALID
/* Next state by class (rows) and current state (columns NORMAL .. TYPE). */
const unsigned char g_trlFormatNextState[TRL_CLASS_COUNT][TRL_STATE_COUNT] = {
    /* other   */ {N, X, X, X, X, X, X, N},
    /* percent */ {P, N, X, X, X, X, X, P},
    /* dot     */ {N, D, D, D, X, X, X, N},
    /* star    */ {N, W, W, X, R, X, X, N},
    /* zero    */ {N, F, F, W, R, R, X, N},
    /* digit   */ {N, W, W, W, R, R, X, N},
    /* flag    */ {N, F, F, F, X, X, X, N},
    /* size    */ {N, S, S, S, S, S, S, N},
    /* type    */ {N, T, T, T, T, T, T, N},
};
#undef N
#undef P
#undef F
#undef W
#undef D
#undef R
#undef S
#undef T
#undef X

#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
#endif
/* Bounded by the text area: the C library parses the copied conversion again
 * and prints forms it does not take (a flag after the width) literally, which
 * can be longer than the area sized from width and precision. */
static int PrintFloat(char *text, size_t size, const char *format, ...)
{
  va_list ap;
  va_start(ap, format);
  int result = vsnprintf(text, size, format, ap);
  va_end(ap);
  return result;
}
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

/* The C library takes the width, the precision and the value in this order. */
int TrlFloatText(char *text, size_t size, const char *format, const TrlFloatArgs *args)
{
  int w = args->width;
  int p = args->precision;
  if (args->longDouble) {
    long double v = args->longDoubleValue;
    if (args->widthStar && args->precisionStar) {
      return PrintFloat(text, size, format, w, p, v);
    }
    if (args->widthStar) {
      return PrintFloat(text, size, format, w, v);
    }
    if (args->precisionStar) {
      return PrintFloat(text, size, format, p, v);
    }
    return PrintFloat(text, size, format, v);
  }
  double v = args->doubleValue;
  if (args->widthStar && args->precisionStar) {
    return PrintFloat(text, size, format, w, p, v);
  }
  if (args->widthStar) {
    return PrintFloat(text, size, format, w, v);
  }
  if (args->precisionStar) {
    return PrintFloat(text, size, format, p, v);
  }
  return PrintFloat(text, size, format, v);
}

#define TRL_CHAR char
#define TRL_CORE_NAME TrlVsnprintfImpl
#define TRL_CORE_MAX_COUNT TRL_STRING_MAX_LEN
#define TRL_WIDE_CHAR_ARG(flags, type)                      \
  (((flags) & (TRL_FLAG_LONG | TRL_FLAG_WIDE_CHAR)) != 0 || \
   ((type) == 'C' && ((flags)&TRL_FLAG_SHORT) == 0))
#define TRL_WIDE_STRING_ARG(flags, type)                    \
  (((flags) & (TRL_FLAG_LONG | TRL_FLAG_WIDE_CHAR)) != 0 || \
   ((type) == 'S' && ((flags)&TRL_FLAG_SHORT) == 0))
#include "trl_format_core.h"

static int PutNarrowText(TrlOut *out, const char *text, int len)
{
  return PutChars(out, text, len);
}

/* Each wide character becomes its multibyte form; one that has none fails. */
static int PutWideText(TrlOut *out, const wchar_t *text, int len)
{
  char bytes[MB_LEN_MAX];
  for (int i = 0; i < len; ++i) {
    int n = wctomb(bytes, text[i]);
    if (n <= 0) {
      return -1;
    }
    for (int j = 0; j < n; ++j) {
      if (PutChar(out, bytes[j]) != 0) {
        return -1;
      }
    }
  }
  return 0;
}
