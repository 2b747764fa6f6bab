/* Scanning core: walks a scanf format over an input stream. Every %c, %s and
 * %[ destination comes with its capacity and is never written beyond it;
 * integers are converted here with overflow rules of their own, floating
 * text is collected here and converted with strtod. */
#include <ctype.h>
#include <limits.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <wchar.h>

#include "checked_string.h"
#include "trl_input_stream.h"
#include "trl_scan.h"

#define TRL_FIELD_END (-2) /* the width of the field is spent */
#define TRL_NO_WIDTH (-1)
#define TRL_FLOAT_LOCAL_SIZE 350
#define TRL_FLOAT_MAX_SIZE 214748360
#define TRL_MB_MAX_BYTES 6
#define TRL_SCAN_ERROR (-2)

/* Text of a floating-point field: in the frame, or on the heap once long. */
typedef struct {
  char local[TRL_FLOAT_LOCAL_SIZE];
  char *text;
  size_t capacity;
  size_t length;
  int used;
} TrlFloatText;

typedef struct {
  struct TrlInputStream *stream;
  va_list args;
  int lastChar; /* the last value read; TRL_EOF once the input has ended */
  int assigned;
  int matched; /* some conversion has matched */
  int error;   /* a format error or a null destination was noted */
  TrlFloatText floatText;
} TrlScanState;

/* The current character of a field and the width left for it. */
typedef struct {
  int ch;
  long left; /* TRL_NO_WIDTH: unlimited */
} TrlField;

/* ---- conversion and set syntax ---- */

static unsigned char TrlFoldLetter(unsigned char ch)
{
  return (ch >= 'A' && ch <= 'Z') ? (unsigned char)(ch - 'A' + 'a') : ch;
}

static void TrlSetLetter(TrlScanConversion *conv, unsigned char ch)
{
  conv->oriLetter = ch;
  if (conv->wide == TRL_WIDE_UNSET) {
    conv->wide = (ch == 'C' || ch == 'S') ? TRL_WIDE_WIDE : TRL_WIDE_NARROW;
  }
  conv->letter = TrlFoldLetter(ch);
  if (conv->letter == 'p') {
    /* a pointer's width, so that no pointer is written past */
    conv->is64 = sizeof(void *) == sizeof(uint64_t);
  }
}

/* 'I' followed by "64", "32", a conversion letter or anything else. Returns
 * the format position after what it consumed; sets *isLetter when the 'I'
 * is itself the conversion. */
static const char *TrlParseSizeI(const char *format, TrlScanConversion *conv, int *isLetter)
{
  *isLetter = 0;
  if (format[0] == '6' && format[1] == '4') {
    conv->is64 = 1;
    return format + 2;
  }
  if (format[0] == '3' && format[1] == '2') {
    return format + 2;
  }
  conv->is64 = 1;
  if (format[0] == '\0' || strchr("dioxX", format[0]) == NULL) {
    *isLetter = 1;
  }
  return format;
}

const char *TrlParseScanConversion(const char *format, TrlScanConversion *conv)
{
  memset(conv, 0, sizeof(*conv));
  conv->numberSize = TRL_SIZE_INT;
  for (;;) {
    while (*format >= '0' && *format <= '9') {
      if (conv->width > TRL_MAX_WIDTH_BEFORE_DIGIT) {
        return NULL;
      }
      conv->width = conv->width * 10 + (*format - '0');
      conv->widthSet = 1;
      format++;
    }
    unsigned char ch = (unsigned char)*format;
    if (ch != '\0') {
      format++;
    }
    int isLetter = 0;
    switch (ch) {
      case '*':
        conv->suppress = 1;
        break;
      case 'F':
      case 'N':
        break;
      case 'h':
        if (conv->numberSize > TRL_SIZE_CHAR) {
          conv->numberSize--;
        }
        conv->wide = TRL_WIDE_NARROW;
        break;
      case 'l':
        if (*format == 'l') {
          format++;
          conv->numberSize = TRL_SIZE_LLONG;
          conv->is64 = 1;
        } else {
          /* 64 bits only where long has them: never store past a long. */
          conv->numberSize = TRL_SIZE_LONG;
          conv->is64 = sizeof(long) == sizeof(uint64_t);
          conv->wide = TRL_WIDE_WIDE;
        }
        break;
      case 'j':
      case 'L':
      case 'q':
        conv->numberSize = TRL_SIZE_LLONG;
        conv->is64 = 1;
        break;
      case 't':
        conv->numberSize = TRL_SIZE_LLONG;
        conv->is64 = sizeof(ptrdiff_t) == sizeof(uint64_t);
        break;
      case 'z':
        conv->numberSize = TRL_SIZE_LLONG;
        conv->is64 = sizeof(size_t) == sizeof(uint64_t);
        break;
      case 'w':
        conv->wide = TRL_WIDE_WIDE;
        break;
      case 'I':
        format = TrlParseSizeI(format, conv, &isLetter);
        if (isLetter) {
          TrlSetLetter(conv, ch);
          return format;
        }
        break;
      default:
        TrlSetLetter(conv, ch);
        return format;
    }
  }
}

static void TrlSetAdd(TrlCharSet *set, unsigned char ch)
{
  set->table[ch >> 3] |= (unsigned char)(1u << (ch & 7));
}

static int TrlSetHas(const TrlCharSet *set, int ch)
{
  int in = (set->table[ch >> 3] >> (ch & 7)) & 1;
  return set->invert ? !in : in;
}

const char *TrlReadCharSet(const char *format, TrlCharSet *set)
{
  const unsigned char *p = (const unsigned char *)format;
  memset(set, 0, sizeof(*set));
  if (*p == '^') {
    set->invert = 1;
    p++;
  }
  int havePrev = 0;
  unsigned char prev = 0;
  if (*p == ']') {
    TrlSetAdd(set, ']');
    prev = ']';
    havePrev = 1;
    p++;
  }
  while (*p != ']') {
    if (*p == '\0') {
      return NULL;
    }
    unsigned char ch = *p++;
    if (ch == '-' && havePrev && *p != ']' && *p != '\0') {
      unsigned char next = *p++;
      if (prev < next) {
        for (unsigned int c = prev; c <= next; c++) {
          TrlSetAdd(set, (unsigned char)c);
        }
        havePrev = 0; /* a range does not start another range */
        continue;
      }
      TrlSetAdd(set, '-');
      ch = next;
    }
    TrlSetAdd(set, ch);
    prev = ch;
    havePrev = 1;
  }
  return (const char *)(p + 1);
}

/* ---- reading ---- */

static int TrlNext(TrlScanState *st)
{
  st->lastChar = TrlGetChar(st->stream);
  return st->lastChar;
}

static void TrlBack(TrlScanState *st, int ch)
{
  TrlUnGetChar(st->stream, ch);
}

static int TrlNextNonSpace(TrlScanState *st)
{
  int ch;
  do {
    ch = TrlNext(st);
  } while (ch != TRL_EOF && isspace(ch));
  return ch;
}

static TrlField TrlFieldStart(const TrlScanConversion *conv, int ch, long defaultWidth)
{
  TrlField field = {ch, conv->widthSet ? conv->width : defaultWidth};
  return field;
}

/* Takes the current character into the field and moves to the next one,
 * reading only while the width allows. */
static void TrlFieldAccept(TrlScanState *st, TrlField *field)
{
  if (field->left > 0) {
    field->left--;
  }
  field->ch = field->left == 0 ? TRL_FIELD_END : TrlNext(st);
}

/* Gives back the character that ended the field. */
static void TrlFieldEnd(TrlScanState *st, const TrlField *field)
{
  if (field->ch >= 0) {
    TrlBack(st, field->ch);
  }
}

/* The C library's conversion from a fresh state, so that an incomplete
 * attempt does not disturb the next one. */
static int TrlMbToWc(wchar_t *wc, const char *seq, size_t len)
{
  (void)mbtowc(NULL, NULL, 0);
  return mbtowc(wc, seq, len);
}

static size_t TrlMbMaxBytes(void)
{
  size_t max = MB_CUR_MAX;
  return max < TRL_MB_MAX_BYTES ? max : TRL_MB_MAX_BYTES;
}

/* Converts the multibyte character that begins with lead, reading its further
 * bytes; a sequence that never converts gives '?'. A byte without the high
 * bit cannot continue a sequence: it is left in the input. */
static wchar_t TrlDecodeWide(TrlScanState *st, int lead)
{
  char seq[TRL_MB_MAX_BYTES];
  size_t len = 1;
  size_t maxLen = TrlMbMaxBytes();
  wchar_t wc;
  seq[0] = (char)lead;
  for (;;) {
    if (TrlMbToWc(&wc, seq, len) > 0) {
      return wc;
    }
    if ((lead & 0x80) == 0 || len >= maxLen) {
      return L'?';
    }
    int next = TrlNext(st);
    if (next == TRL_EOF) {
      return L'?';
    }
    if ((next & 0x80) == 0) {
      TrlBack(st, next);
      return L'?';
    }
    seq[len++] = (char)next;
  }
}

/* ---- format directives outside conversions ---- */

static int TrlSkipWhitespace(TrlScanState *st, const char **format)
{
  int ch = TrlNextNonSpace(st);
  if (ch == TRL_EOF) {
    return 0;
  }
  TrlBack(st, ch);
  while (isspace((unsigned char)**format)) {
    (*format)++;
  }
  return 1;
}

/* A third byte after a matched lead >= 0xE0 and a continuation byte: when
 * the three form a character, the third must match too. Returns the bytes
 * matched (2 or 3), or 0 on a mismatch with everything pushed back. */
static size_t TrlMatchThirdByte(TrlScanState *st, const unsigned char *lit)
{
  int third = TrlNext(st);
  if (third == TRL_EOF) {
    return 2;
  }
  char seq[3] = {(char)lit[0], (char)lit[1], (char)third};
  wchar_t wc;
  if (TrlMbToWc(&wc, seq, sizeof(seq)) <= 0) {
    TrlBack(st, third);
    return 2;
  }
  if (lit[2] != '\0' && third == lit[2]) {
    return 3;
  }
  TrlBack(st, third);
  TrlBack(st, lit[1]);
  TrlBack(st, lit[0]);
  return 0;
}

static int TrlMatchLiteral(TrlScanState *st, const char **format)
{
  const unsigned char *lit = (const unsigned char *)*format;
  int ch = TrlNext(st);
  if (ch != lit[0]) {
    TrlBack(st, ch);
    return 0;
  }
  if ((ch & 0x80) == 0) {
    (*format)++;
    return 1;
  }
  int second = TrlNext(st);
  if (lit[1] == '\0' || second != lit[1]) {
    TrlBack(st, second);
    TrlBack(st, ch);
    return 0;
  }
  size_t len = 2;
  if (MB_CUR_MAX > 2 && ch >= 0xE0 && (second & 0x80) != 0) {
    len = TrlMatchThirdByte(st, lit);
    if (len == 0) {
      return 0;
    }
  }
  st->stream->charCount -= len - 1; /* one character, however many bytes */
  *format += len;
  return 1;
}

/* ---- %c %s %[ ---- */

static int TrlQualifies(const TrlScanConversion *conv, const TrlCharSet *set, int ch)
{
  switch (conv->letter) {
    case 'c':
      return 1;
    case 's':
      return ch != ' ' && (ch < 9 || ch > 13);
    default:
      return TrlSetHas(set, ch);
  }
}

/* Takes one character of the field; a wide field reads a whole multibyte
 * character, also when it is only consumed (dest null). */
static void TrlStoreChar(TrlScanState *st, void *dest, size_t at, int wide, int ch)
{
  if (wide) {
    wchar_t wc = TrlDecodeWide(st, ch);
    if (dest != NULL) {
      ((wchar_t *)dest)[at] = wc;
    }
  } else if (dest != NULL) {
    ((char *)dest)[at] = (char)ch;
  }
}

static void TrlTerminate(void *dest, size_t at, int wide)
{
  if (wide) {
    ((wchar_t *)dest)[at] = L'\0';
  } else {
    ((char *)dest)[at] = '\0';
  }
}

static int TrlScanString(TrlScanState *st, const TrlScanConversion *conv, const char **format,
                         int ch)
{
  int wide = conv->wide == TRL_WIDE_WIDE;
  void *dest = NULL;
  size_t room = 0;
  if (!conv->suppress) {
    dest = va_arg(st->args, void *);
    if (dest == NULL) {
      st->error = 1;
      TrlBack(st, ch);
      return 0;
    }
    unsigned int capacity = va_arg(st->args, unsigned int);
    if (capacity == 0 || capacity > (wide ? TRL_WSTRING_MAX_LEN : TRL_STRING_MAX_LEN)) {
      TrlBack(st, ch);
      return 0;
    }
    room = conv->letter == 'c' ? capacity : capacity - 1; /* one for the terminator */
  }
  TrlCharSet set;
  if (conv->letter == '[') {
    const char *end = TrlReadCharSet(*format, &set);
    if (end == NULL) {
      if (dest != NULL) {
        TrlTerminate(dest, 0, wide);
      }
      TrlBack(st, ch);
      return 0;
    }
    *format = end;
  } else if (conv->letter == '{') {
    TrlBack(st, ch);
    return 0;
  }
  TrlField field = TrlFieldStart(conv, ch, conv->letter == 'c' ? 1 : TRL_NO_WIDTH);
  size_t taken = 0;
  while (field.ch >= 0 && TrlQualifies(conv, &set, field.ch)) {
    if (dest != NULL && taken == room) {
      TrlTerminate(dest, 0, wide);
      TrlFieldEnd(st, &field);
      return 0;
    }
    TrlStoreChar(st, dest, taken, wide, field.ch);
    taken++;
    TrlFieldAccept(st, &field);
  }
  TrlFieldEnd(st, &field);
  if (taken == 0) {
    return 0;
  }
  if (dest != NULL) {
    if (conv->letter != 'c') {
      TrlTerminate(dest, taken, wide);
    }
    st->assigned++;
  }
  st->matched = 1;
  return 1;
}

/* ---- integers ---- */

typedef struct {
  uint64_t value;
  int negative;
  int overflow;
} TrlNumber;

static int TrlDigitValue(int ch)
{
  if (ch >= '0' && ch <= '9') {
    return ch - '0';
  }
  if (ch >= 'a' && ch <= 'f') {
    return ch - 'a' + 10;
  }
  if (ch >= 'A' && ch <= 'F') {
    return ch - 'A' + 10;
  }
  return INT_MAX;
}

static int TrlIsSignedConversion(const TrlScanConversion *conv)
{
  return conv->letter == 'd' || conv->letter == 'i';
}

static uint64_t TrlFinish64(const TrlScanConversion *conv, const TrlNumber *num)
{
  if (!TrlIsSignedConversion(conv)) {
    if (num->overflow) {
      return UINT64_MAX;
    }
    return num->negative ? 0 - num->value : num->value;
  }
  if (!num->negative) {
    return (num->overflow || num->value > (uint64_t)INT64_MAX) ? (uint64_t)INT64_MAX : num->value;
  }
  if (num->overflow || num->value > (uint64_t)INT64_MAX + 1) {
    return (uint64_t)INT64_MAX + 1; /* -2^63 */
  }
  return 0 - num->value;
}

static uint32_t TrlFinish32(const TrlScanConversion *conv, const TrlNumber *num)
{
  uint32_t low = (uint32_t)num->value;
  if (TrlIsSignedConversion(conv)) {
    if (!num->negative) {
      return (num->overflow || num->value > (uint64_t)INT64_MAX) ? UINT32_MAX : low;
    }
    return (num->overflow || num->value > (uint64_t)INT64_MAX + 1) ? 0 : 0 - low;
  }
  if (!num->negative) {
    return num->overflow ? UINT32_MAX : low;
  }
  return (num->overflow || num->value > (uint64_t)UINT32_MAX + 1) ? UINT32_MAX : 0 - low;
}

/* short and char: the low bits of the (negated) value. */
static uint64_t TrlFinishSmall(const TrlScanConversion *conv, const TrlNumber *num)
{
  if (num->overflow) {
    return (TrlIsSignedConversion(conv) && num->negative) ? 0 : UINT64_MAX;
  }
  return num->negative ? 0 - num->value : num->value;
}

/* Stores by the destination's size: 64 bits, int, short or char. */
static void TrlStoreInteger(void *dest, const TrlScanConversion *conv, uint64_t value)
{
  if (conv->is64) {
    memcpy(dest, &value, sizeof(value));
  } else if (conv->numberSize == TRL_SIZE_CHAR) {
    unsigned char v = (unsigned char)value;
    memcpy(dest, &v, sizeof(v));
  } else if (conv->numberSize == TRL_SIZE_SHORT) {
    uint16_t v = (uint16_t)value;
    memcpy(dest, &v, sizeof(v));
  } else {
    uint32_t v = (uint32_t)value;
    memcpy(dest, &v, sizeof(v));
  }
}

static uint64_t TrlFinishNumber(const TrlScanConversion *conv, const TrlNumber *num)
{
  if (conv->is64) {
    return TrlFinish64(conv, num);
  }
  if (conv->numberSize == TRL_SIZE_CHAR || conv->numberSize == TRL_SIZE_SHORT) {
    return TrlFinishSmall(conv, num);
  }
  return TrlFinish32(conv, num);
}

/* An optional "0x" of %i and %x. Returns 0 when the width leaves no room for
 * it; *radix becomes 16 after the prefix, or 8 for %i after a lone '0'. */
static int TrlReadRadixPrefix(TrlScanState *st, const TrlScanConversion *conv, TrlField *field,
                              int *radix, int *digits)
{
  long before = field->left;
  TrlFieldAccept(st, field);
  if (field->ch == 'x' || field->ch == 'X') {
    if (before != TRL_NO_WIDTH && before < 3) {
      return 0;
    }
    TrlFieldAccept(st, field);
    *radix = 16;
    return 1;
  }
  *digits = 1; /* the '0' itself */
  if (conv->letter == 'i') {
    *radix = 8;
  }
  return 1;
}

/* Sign, prefix and digits of the field; returns the number of digits. */
static int TrlReadDigits(TrlScanState *st, const TrlScanConversion *conv, TrlField *field,
                         TrlNumber *num)
{
  int radix = conv->letter == 'o' ? 8 : (conv->letter == 'x' || conv->letter == 'p') ? 16 : 10;
  int digits = 0;
  uint64_t limit = conv->is64 ? UINT64_MAX : ULONG_MAX;
  if (field->ch == '+' || field->ch == '-') {
    num->negative = field->ch == '-';
    TrlFieldAccept(st, field);
  }
  if ((conv->letter == 'i' || conv->letter == 'x') && field->ch == '0' &&
      !TrlReadRadixPrefix(st, conv, field, &radix, &digits)) {
    return 0;
  }
  while (field->ch >= 0 && TrlDigitValue(field->ch) < radix) {
    unsigned int d = (unsigned int)TrlDigitValue(field->ch);
    if (num->value > (limit - d) / (unsigned int)radix) {
      num->overflow = 1;
    } else {
      num->value = num->value * (unsigned int)radix + d;
    }
    digits++;
    TrlFieldAccept(st, field);
  }
  return digits;
}

static int TrlScanInteger(TrlScanState *st, const TrlScanConversion *conv, int ch)
{
  TrlField field = TrlFieldStart(conv, ch, TRL_NO_WIDTH);
  TrlNumber num = {0, 0, 0};
  int digits = TrlReadDigits(st, conv, &field, &num);
  TrlFieldEnd(st, &field);
  if (digits == 0) {
    return 0;
  }
  if (!conv->suppress) {
    void *dest = va_arg(st->args, void *);
    if (dest == NULL) {
      st->error = 1;
      return 0;
    }
    TrlStoreInteger(dest, conv, TrlFinishNumber(conv, &num));
    st->assigned++;
  }
  st->matched = 1;
  return 1;
}

/* ---- floating point ---- */

static void TrlScrub(void *p, size_t n)
{
  volatile unsigned char *v = (volatile unsigned char *)p;
  while (n-- > 0) {
    *v++ = 0;
  }
}

/* Appends one byte, keeping room for the terminator; the text moves to a
 * heap block of twice the capacity plus one when it is full. */
static int TrlFloatAppend(TrlFloatText *ft, char ch)
{
  if (ft->length + 1 >= ft->capacity) {
    size_t grown = ft->capacity * 2 + 1;
    char *block = grown < TRL_FLOAT_MAX_SIZE ? (char *)malloc(grown) : NULL;
    if (block == NULL) {
      return 0;
    }
    memcpy(block, ft->text, ft->length);
    TrlScrub(ft->text, ft->capacity);
    if (ft->text != ft->local) {
      free(ft->text);
    }
    ft->text = block;
    ft->capacity = grown;
  }
  ft->used = 1;
  ft->text[ft->length++] = ch;
  return 1;
}

/* Keeps the current character (unless it is a '+') and moves on. */
static int TrlFloatTake(TrlScanState *st, TrlField *field)
{
  if (field->ch != '+' && !TrlFloatAppend(&st->floatText, (char)field->ch)) {
    return 0;
  }
  TrlFieldAccept(st, field);
  return 1;
}

static int TrlIsDigit(int ch)
{
  return ch >= '0' && ch <= '9';
}

/* Collects [sign] digits [. digits] [e [sign] digits]; returns the digits
 * before the exponent, or -1 when the text cannot grow. */
static int TrlCollectFloat(TrlScanState *st, TrlField *field)
{
  int digits = 0;
  if ((field->ch == '+' || field->ch == '-') && !TrlFloatTake(st, field)) {
    return -1;
  }
  for (; TrlIsDigit(field->ch); digits++) {
    if (!TrlFloatTake(st, field)) {
      return -1;
    }
  }
  if (field->ch == '.') {
    if (!TrlFloatTake(st, field)) {
      return -1;
    }
    for (; TrlIsDigit(field->ch); digits++) {
      if (!TrlFloatTake(st, field)) {
        return -1;
      }
    }
  }
  if (digits == 0 || (field->ch != 'e' && field->ch != 'E')) {
    return digits;
  }
  if (!TrlFloatTake(st, field)) {
    return -1;
  }
  if ((field->ch == '+' || field->ch == '-') && !TrlFloatTake(st, field)) {
    return -1;
  }
  while (TrlIsDigit(field->ch)) {
    if (!TrlFloatTake(st, field)) {
      return -1;
    }
  }
  return digits;
}

static int TrlScanFloat(TrlScanState *st, const TrlScanConversion *conv, int ch)
{
  TrlFloatText *ft = &st->floatText;
  TrlField field = TrlFieldStart(conv, ch, TRL_NO_WIDTH);
  ft->length = 0;
  int digits = TrlCollectFloat(st, &field);
  TrlFieldEnd(st, &field);
  if (digits <= 0) {
    return 0;
  }
  ft->text[ft->length] = '\0';
  if (!conv->suppress) {
    void *dest = va_arg(st->args, void *);
    if (dest == NULL) {
      st->error = 1;
      return 0;
    }
    double value = strtod(ft->text, NULL);
    if (conv->numberSize >= TRL_SIZE_LONG) {
      *(double *)dest = value;
    } else {
      *(float *)dest = (float)value;
    }
    st->assigned++;
  }
  st->matched = 1;
  return 1;
}

static void TrlFloatTextInit(TrlFloatText *ft)
{
  ft->text = ft->local;
  ft->capacity = sizeof(ft->local);
  ft->length = 0;
  ft->used = 0;
}

static void TrlFloatTextRelease(TrlFloatText *ft)
{
  if (!ft->used) {
    return;
  }
  TrlScrub(ft->local, sizeof(ft->local));
  if (ft->text != ft->local) {
    TrlScrub(ft->text, ft->capacity);
    free(ft->text);
  }
  TrlFloatTextInit(ft);
}

/* ---- %n and other letters ---- */

static int TrlStoreCount(TrlScanState *st, const TrlScanConversion *conv)
{
  if (conv->suppress) {
    return 1;
  }
  void *dest = va_arg(st->args, void *);
  if (dest == NULL) {
    st->error = 1;
    return 0;
  }
  TrlStoreInteger(dest, conv, (uint64_t)st->stream->charCount);
  return 1;
}

/* Any other letter, '%' among them, must be the next input character. */
static int TrlMatchLetter(TrlScanState *st, const TrlScanConversion *conv, int ch)
{
  if (conv->oriLetter != '\0' && ch == conv->oriLetter) {
    return 1;
  }
  TrlBack(st, ch);
  st->error = 1;
  return 0;
}

/* ---- the engine ---- */

static int TrlConvert(TrlScanState *st, const TrlScanConversion *conv, const char **format)
{
  if (conv->letter == 'n') {
    return TrlStoreCount(st, conv);
  }
  int ch = (conv->letter == 'c' || conv->letter == '[') ? TrlNext(st) : TrlNextNonSpace(st);
  if (ch == TRL_EOF) {
    return 0;
  }
  switch (conv->letter) {
    case 'c':
    case 's':
    case '[':
    case '{':
      return TrlScanString(st, conv, format, ch);
    case 'd':
    case 'i':
    case 'o':
    case 'u':
    case 'x':
    case 'p':
      return TrlScanInteger(st, conv, ch);
    case 'e':
    case 'f':
    case 'g':
      return TrlScanFloat(st, conv, ch);
    default:
      return TrlMatchLetter(st, conv, ch);
  }
}

static int TrlGoesOnWithCount(const char *format)
{
  TrlScanConversion conv;
  return format[0] == '%' && TrlParseScanConversion(format + 1, &conv) != NULL &&
         conv.letter == 'n';
}

/* One '%' directive; returns 0 when scanning stops. */
static int TrlScanDirective(TrlScanState *st, const char **format)
{
  TrlScanConversion conv;
  const char *next = TrlParseScanConversion(*format + 1, &conv);
  if (next == NULL) {
    st->error = 1;
    return 0;
  }
  *format = next;
  if (conv.widthSet && conv.width == 0) {
    return 0;
  }
  if (!TrlConvert(st, &conv, format)) {
    return 0;
  }
  return st->lastChar != TRL_EOF || TrlGoesOnWithCount(*format);
}

static int TrlScanResult(const TrlScanState *st)
{
  if (st->lastChar == TRL_EOF) {
    return (st->assigned == 0 && !st->matched) ? -1 : st->assigned;
  }
  return st->error ? TRL_SCAN_ERROR : st->assigned;
}

int TrlInputS(struct TrlInputStream *stream, const char *format, va_list args)
{
  if (stream == NULL || format == NULL) {
    return -1;
  }
  TrlScanState st;
  st.stream = stream;
  st.lastChar = 0;
  st.assigned = 0;
  st.matched = 0;
  st.error = 0;
  TrlFloatTextInit(&st.floatText);
  va_copy(st.args, args);

  int going = 1;
  while (going && *format != '\0') {
    if (isspace((unsigned char)*format)) {
      going = TrlSkipWhitespace(&st, &format);
    } else if (*format != '%') {
      going = TrlMatchLiteral(&st, &format);
    } else {
      going = TrlScanDirective(&st, &format);
    }
  }

  va_end(st.args);
  TrlFloatTextRelease(&st.floatText);
  TrlFinishStream(stream);
  return TrlScanResult(&st);
}
