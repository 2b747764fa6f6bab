/* The formatting machine, written once and instantiated per character width.
 *
 * The including file defines:
 *   TRL_CHAR                 character type of the format and the output
 *   TRL_CORE_NAME            name of the exported core
 *   TRL_CORE_MAX_COUNT       largest capacity in characters
 *   TRL_WIDE_CHAR_ARG(f, t)  non-zero when %c/%C (t) with flags f takes a wide character
 *   TRL_WIDE_STRING_ARG(f, t) the same for %s/%S and wide strings
 * and, after including this file, the two text writers PutNarrowText and
 * PutWideText (declared below) for its width. */
#ifndef TRL_FORMAT_CORE_H
#define TRL_FORMAT_CORE_H

#include <limits.h>
#include <stdarg.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <wchar.h>

#include "trl_format_defs.h"

/* The cast to int keeps the sums on room signed; with the unsigned sizeof, a negative room would
   compare as a huge one. */
#define TRL_UNIT ((int)sizeof(TRL_CHAR))
#define TRL_ONE_PIECE_MIN 12

/* Room is counted in bytes; the write position advances per character. */
typedef struct {
  /* Drops below zero when a write is refused, and the core reads that sign to tell cut output from
     a bad format. */
  int room;
  TRL_CHAR *pos;
} TrlOut;

/* Attributes of the conversion being parsed, reset at every '%'. */
typedef struct {
  int flags;
  int width;
  int widthStar;
  /* -1 means no precision was given, which differs from 0: "%d" of 0 prints "0" while "%.0d" of 0
     prints nothing. */
  int precision;
  int precisionStar;
  /* Holds either a sign or "0x"; two places are enough because signed conversions use radix 10 and
     the "0x" form needs radix 16. */
  TRL_CHAR prefix[2];
  int prefixLen;
  /* Borrowed, not owned: points into the work area, at the caller's argument or at a literal. It
     need not end in a NUL, so textLen sets where it stops. */
  const char *narrowText;
  const wchar_t *wideText;
  int textLen;
  int textWide;
  const char *digits;
} TrlConversion;

/* Backing store for the text a conversion points at. One instance is reused for the whole format,
   so a conversion must be written out before the next one begins. */
typedef struct {
  char buffer[TRL_WORK_SIZE];
  wchar_t wideChar;
  char narrowChar;
} TrlWork;

/* Index 16 lies past the hexadecimal digits and holds the letter of the "0x" prefix, so choosing a
   digit table also chooses the prefix's case. */
static const char g_lowerDigits[] = "0123456789abcdefx";
static const char g_upperDigits[] = "0123456789ABCDEFX";

static int PutNarrowText(TrlOut *out, const char *text, int len);
static int PutWideText(TrlOut *out, const wchar_t *text, int len);

static int PutChar(TrlOut *out, TRL_CHAR ch)
{
  /* Room is charged before the test, so a refused write leaves it negative and the failure stays
     visible to the core after the return. */
  out->room -= TRL_UNIT;
  if (out->room < 0) {
    return -1;
  }
  *out->pos++ = ch;
  return 0;
}

/* Text of the output's own width: one piece when it fits, else as much as fits. */
static int PutChars(TrlOut *out, const TRL_CHAR *text, int len)
{
  if (len <= out->room / TRL_UNIT) {
    if (len >= TRL_ONE_PIECE_MIN) {
      memcpy(out->pos, text, (size_t)len * sizeof(TRL_CHAR));
    } else {
      for (int i = 0; i < len; ++i) {
        out->pos[i] = text[i];
      }
    }
    out->pos += len;
    out->room -= len * TRL_UNIT;
    return 0;
  }
  /* Text that is too long still goes out character by character until PutChar refuses one, which
     fills the destination and turns room negative. */
  for (int i = 0; i < len; ++i) {
    if (PutChar(out, text[i]) != 0) {
      return -1;
    }
  }
  return 0;
}

/* A negative count writes nothing and succeeds, so Emit can pass width minus lengths without
   checking it. */
static int PutFill(TrlOut *out, TRL_CHAR ch, int count)
{
  for (int i = 0; i < count; ++i) {
    if (PutChar(out, ch) != 0) {
      return -1;
    }
  }
  return 0;
}

static int ClassOf(TRL_CHAR ch)
{
  /* A negative char widens to a huge value, so the narrow case is masked back to 0..255. The range
     test then keeps characters above the table, wide ones included, from indexing outside it. */
  unsigned long value = (unsigned long)ch;
  if (sizeof(TRL_CHAR) == 1) {
    value &= 0xFFu;
  }
  return value <= TRL_CLASSIFIED_MAX ? g_trlFormatClass[value] : TRL_CLASS_OTHER;
}

static void ResetConversion(TrlConversion *conv)
{
  memset(conv, 0, sizeof(*conv));
  conv->precision = -1;
  conv->digits = g_lowerDigits;
}

static void SetFlag(TrlConversion *conv, TRL_CHAR ch)
{
  switch (ch) {
    case '+':
      conv->flags |= TRL_FLAG_SIGN;
      break;
    case ' ':
      conv->flags |= TRL_FLAG_BLANK;
      break;
    case '-':
      conv->flags |= TRL_FLAG_LEFT;
      break;
    case '0':
      conv->flags |= TRL_FLAG_ZERO;
      break;
    default: /* '#' */
      conv->flags |= TRL_FLAG_ALTERNATE;
      break;
  }
}

/* Returns -1 when the width is out of range. A '*' takes its argument from the list here, while
   the format is still being parsed, so width, precision and value are fetched in the order they
   were passed. */
static int TakeWidth(TrlConversion *conv, TRL_CHAR ch, int previous, va_list *ap)
{
  if (ch == '*') {
    int width = va_arg(*ap, int);
    conv->widthStar = 1;
    if (width < 0) {
      conv->flags |= TRL_FLAG_LEFT;
      /* The limit is tested before the negation because the lowest int has no positive
         counterpart. An argument of -5 becomes width 5 with left-justify set. */
      if (width < -TRL_STAR_MAX) {
        return -1;
      }
      width = -width;
    }
    conv->width = width;
    return 0;
  }
  /* The first digit after '%' or a flag starts a new width, and later digits extend it: "%42d"
     goes 0, 4, 42, and "%5-3d" ends with 3. */
  if (previous != TRL_STATE_WIDTH) {
    conv->width = 0;
  }
  /* Tested before multiplying: the largest value let through, 21474836, grows to at most
     214748369, which fits an int. */
  if (conv->width > TRL_DIGITS_BEFORE_MAX) {
    return -1;
  }
  conv->width = conv->width * 10 + (int)(ch - '0');
  return 0;
}

static int TakePrecision(TrlConversion *conv, TRL_CHAR ch, va_list *ap)
{
  if (ch == '*') {
    int precision = va_arg(*ap, int);
    conv->precisionStar = 1;
    if (precision > TRL_STAR_MAX) {
      return -1;
    }
    conv->precision = precision < 0 ? -1 : precision;
    return 0;
  }
  /* The dot has already set the precision to 0, so a value below zero here can come only from a
     '*' argument. */
  if (conv->precision < 0) {
    return 0; /* digits after a negative '*' precision: still none */
  }
  if (conv->precision > TRL_DIGITS_BEFORE_MAX) {
    return -1;
  }
  conv->precision = conv->precision * 10 + (int)(ch - '0');
  return 0;
}

/* 'I' alone means 64-bit before an integer conversion; "I64" and "I32" are
 * consumed. Returns 0 when accepted, 1 when the 'I' is ordinary text. */
static int TakeI(TrlConversion *conv, const TRL_CHAR **format)
{
  /* The second character is read only when the first one matched, so the look-ahead stops at the
     format's NUL. For "%Iz" the result is 1 and the output is "Iz", without the percent sign. */
  const TRL_CHAR *next = *format;
  conv->flags |= TRL_FLAG_INT64;
  if (next[0] == '6' && next[1] == '4') {
    *format += 2;
    return 0;
  }
  if (next[0] == '3' && next[1] == '2') {
    *format += 2;
    conv->flags &= ~TRL_FLAG_INT64;
    return 0;
  }
  switch (next[0]) {
    case 'd':
    case 'i':
    case 'o':
    case 'u':
    case 'x':
    case 'X':
      return 0;
    default:
      return 1;
  }
}

/* Returns 1 when the size letter turned out to be ordinary text. */
static int TakeSize(TrlConversion *conv, TRL_CHAR ch, const TRL_CHAR **format)
{
  /* The format pointer is already past ch, so the doubled forms "hh" and "ll" are recognised by
     looking at the next character and consuming it here. */
  switch (ch) {
    case 'h':
      if (**format == 'h') {
        ++*format;
        conv->flags |= TRL_FLAG_CHAR;
      } else {
        conv->flags |= TRL_FLAG_SHORT;
      }
      break;
    case 'l':
      if (**format == 'l') {
        ++*format;
        conv->flags |= TRL_FLAG_LONG_LONG;
      } else {
        conv->flags |= TRL_FLAG_LONG;
      }
      break;
    case 'L':
    case 'q':
      /* Both flags are set because the type letter is not known yet: FetchInteger acts on the long
         long one, FormatFloat on either. */
      conv->flags |= TRL_FLAG_LONG_DOUBLE | TRL_FLAG_LONG_LONG;
      break;
    case 'j':
      conv->flags |= TRL_FLAG_INTMAX;
      break;
    case 't':
      conv->flags |= TRL_FLAG_PTRDIFF;
      break;
    case 'z':
    case 'Z':
      conv->flags |= TRL_FLAG_SIZE;
      break;
    case 'w':
      conv->flags |= TRL_FLAG_WIDE_CHAR;
      break;
    case 'I':
      return TakeI(conv, format);
    default: /* 'N' */
      break;
  }
  return 0;
}

#define TRL_FLAGS_64BIT                                                                     \
  (TRL_FLAG_INT64 | TRL_FLAG_LONG_LONG | TRL_FLAG_LONG | TRL_FLAG_PTRDIFF | TRL_FLAG_SIZE | \
   TRL_FLAG_INTMAX)

/* Fetches the integer argument by size; signed conversions get it sign-extended. */
static unsigned long long FetchInteger(int flags, va_list *ap)
{
  int isSigned = (flags & TRL_FLAG_SIGNED) != 0;
  if (flags & (TRL_FLAG_INT64 | TRL_FLAG_LONG_LONG)) {
    return isSigned ? (unsigned long long)va_arg(*ap, long long) : va_arg(*ap, unsigned long long);
  }
  if (flags & TRL_FLAG_LONG) {
    return isSigned ? (unsigned long long)va_arg(*ap, long) : va_arg(*ap, unsigned long);
  }
  /* Variadic chars and shorts arrive promoted to int, so the int is fetched and then narrowed: 300
     with "%hhd" gives 44, and -1 with "%hhu" gives 255. */
  if (flags & TRL_FLAG_CHAR) {
    int value = va_arg(*ap, int);
    return isSigned ? (unsigned long long)(signed char)value : (unsigned char)value;
  }
  if (flags & TRL_FLAG_SHORT) {
    int value = va_arg(*ap, int);
    return isSigned ? (unsigned long long)(short)value : (unsigned short)value;
  }
  /* ptrdiff_t and size_t may be narrower than 64 bits: extend each by the
   * conversion's signedness, not by the argument's type. */
  if (flags & TRL_FLAG_PTRDIFF) {
    ptrdiff_t value = va_arg(*ap, ptrdiff_t);
    return isSigned ? (unsigned long long)(long long)value : (size_t)value;
  }
  if (flags & TRL_FLAG_SIZE) {
    size_t value = va_arg(*ap, size_t);
    return isSigned ? (unsigned long long)(long long)(ptrdiff_t)value : value;
  }
  if (flags & TRL_FLAG_INTMAX) {
    return isSigned ? (unsigned long long)va_arg(*ap, intmax_t) : va_arg(*ap, uintmax_t);
  }
  return isSigned ? (unsigned long long)va_arg(*ap, int) : va_arg(*ap, unsigned int);
}

/* Writes value's digits backwards from the end of the work buffer, applies the
 * precision and the forced octal zero, and points the text at them. */
static void SetDigits(TrlConversion *conv, unsigned long long value, unsigned radix, TrlWork *work)
{
  char *end = work->buffer + sizeof(work->buffer);
  char *p = end;
  /* Zero yields no digits here; the precision rules below decide whether it prints as "0", as
     padding or as nothing. */
  while (value != 0) {
    *--p = conv->digits[value % radix];
    value /= radix;
  }
  if (conv->precision < 0) {
    if (p == end) {
      *--p = '0';
    }
  } else {
    /* The cap keeps the zeros inside the work buffer: 512 of them plus one forced octal zero fit
       in its 520 bytes. */
    int precision =
        conv->precision < TRL_INT_PRECISION_MAX ? conv->precision : TRL_INT_PRECISION_MAX;
    /* An explicit precision cancels zero padding to the width. Pointers are exempt because
       FormatPointer sets precision 0 itself and must keep a '0' flag the format gave. */
    if ((conv->flags & TRL_FLAG_POINTER) == 0) {
      conv->flags &= ~TRL_FLAG_ZERO;
    }
    while (end - p < precision) {
      *--p = '0';
    }
  }
  /* Adds a zero only when the text does not already start with one: 8 with "%#o" gives "010", 0
     stays "0", and 0 with "%#.0o" gives "0" instead of nothing. */
  if ((conv->flags & TRL_FLAG_FORCE_OCTAL) && (p == end || *p != '0')) {
    *--p = '0';
  }
  conv->narrowText = p;
  conv->textLen = (int)(end - p);
}

static void FormatInteger(TrlConversion *conv, unsigned radix, va_list *ap, TrlWork *work)
{
  unsigned long long value = FetchInteger(conv->flags, ap);
  if (conv->flags & TRL_FLAG_SIGNED) {
    if ((long long)value < 0) {
      conv->flags |= TRL_FLAG_NEGATIVE;
      /* Unsigned subtraction yields the magnitude even for the lowest long long, where negating
         the signed value would overflow. */
      value = 0ULL - value;
    }
    if ((conv->flags & TRL_FLAGS_64BIT) == 0) {
      value &= 0xFFFFFFFFULL;
    }
  }
  /* Zero gets no prefix. 255 gives "0xff" with "%#x" and "0XFF" with "%#X". */
  if (value != 0 && radix == 16 && (conv->flags & TRL_FLAG_ALTERNATE)) {
    conv->prefix[0] = '0';
    conv->prefix[1] = (TRL_CHAR)conv->digits[16];
    conv->prefixLen = 2;
  }
  SetDigits(conv, value, radix, work);
  if (conv->flags & TRL_FLAG_SIGNED) {
    if (conv->flags & TRL_FLAG_NEGATIVE) {
      conv->prefix[conv->prefixLen++] = '-';
    } else if (conv->flags & TRL_FLAG_SIGN) {
      conv->prefix[conv->prefixLen++] = '+';
    } else if (conv->flags & TRL_FLAG_BLANK) {
      conv->prefix[conv->prefixLen++] = ' ';
    }
  }
}

static void FormatPointer(TrlConversion *conv, va_list *ap, TrlWork *work)
{
  const void *pointer = va_arg(*ap, void *);
  if (pointer == NULL) {
    conv->narrowText = "(nil)";
    conv->textLen = 5;
    /* Zero padding is dropped so the word is padded with blanks: "%08p" of a null pointer gives
       three blanks and "(nil)". */
    conv->flags &= ~TRL_FLAG_ZERO;
    return;
  }
  conv->flags |= TRL_FLAG_POINTER;
  /* Overrides a precision from the format, so the digits are not padded to it; a non-null pointer
     still yields at least one digit. */
  conv->precision = 0;
  conv->prefix[0] = '0';
  conv->prefix[1] = 'x';
  conv->prefixLen = 2;
  SetDigits(conv, (unsigned long long)(uintptr_t)pointer, 16, work);
}

static void FormatChar(TrlConversion *conv, TRL_CHAR type, va_list *ap, TrlWork *work)
{
  conv->flags &= ~TRL_FLAG_ZERO;
  /* The length is 1 whatever the value, so a zero character is passed to the writer and does not
     end the output early. */
  conv->textLen = 1;
  if (TRL_WIDE_CHAR_ARG(conv->flags, type)) {
    work->wideChar = (wchar_t)va_arg(*ap, wint_t);
    conv->wideText = &work->wideChar;
    conv->textWide = 1;
  } else {
    work->narrowChar = (char)va_arg(*ap, int);
    conv->narrowText = &work->narrowChar;
  }
}

static int NarrowLength(const char *text, int precision)
{
  if (precision < 0) {
    size_t len = strlen(text);
    return len < INT_MAX ? (int)len : INT_MAX;
  }
  int len = 0;
  /* The count is tested before the character is read, so "%.3s" works on a three-byte array that
     has no NUL. */
  while (len < precision && text[len] != '\0') {
    ++len;
  }
  return len;
}

static int WideLength(const wchar_t *text, int precision)
{
  int limit = precision < 0 ? INT_MAX : precision;
  int len = 0;
  while (len < limit && text[len] != L'\0') {
    ++len;
  }
  return len;
}

static void FormatString(TrlConversion *conv, TRL_CHAR type, va_list *ap)
{
  conv->flags &= ~TRL_FLAG_ZERO;
  if (TRL_WIDE_STRING_ARG(conv->flags, type)) {
    const wchar_t *text = va_arg(*ap, const wchar_t *);
    conv->wideText = text != NULL ? text : L"(null)";
    /* Precision and width count wide characters here, not the bytes they may become when written.
       The precision also cuts the null text: "%.3ls" gives "(nu". */
    conv->textLen = WideLength(conv->wideText, conv->precision);
    conv->textWide = 1;
  } else {
    const char *text = va_arg(*ap, const char *);
    conv->narrowText = text != NULL ? text : "(null)";
    conv->textLen = NarrowLength(conv->narrowText, conv->precision);
  }
}

/* Runs the C library for one floating-point conversion and writes its text
 * unchanged. A precision above the limit or a missing block prints nothing;
 * only a failed write fails the call. */
static int FormatFloat(TrlOut *out, const TrlConversion *conv, TRL_CHAR type,
                       const TRL_CHAR *convBegin, const TRL_CHAR *convEnd, va_list *ap,
                       TrlWork *work)
{
  TrlFloatArgs args = {0};
  /* 'll' is read as long double by the C library's own parser. */
  args.longDouble = (conv->flags & (TRL_FLAG_LONG_DOUBLE | TRL_FLAG_LONG_LONG)) != 0;
  /* The argument is taken before the early returns below, so a conversion that prints nothing
     still leaves the list at the next argument. */
  if (args.longDouble) {
    args.longDoubleValue = va_arg(*ap, long double);
  } else {
    args.doubleValue = va_arg(*ap, double);
  }
  int precision = conv->precision < 0 ? 6 : conv->precision;
  if (precision == 0 && (type == 'g' || type == 'G')) {
    precision = 1;
  }
  if (precision > (args.longDouble ? TRL_LONG_DOUBLE_PRECISION_MAX : TRL_FLOAT_PRECISION_MAX)) {
    return 0;
  }
  /* Upper estimate of the text with its NUL: "%.2f" of a double needs 2 + 351 = 353 bytes and uses
     the work buffer, while a long double needs 4976 and goes to the heap. A width of 1000 raises
     the first to 1002. */
  size_t size =
      (size_t)precision + (args.longDouble ? TRL_LONG_DOUBLE_TEXT_EXTRA : TRL_FLOAT_TEXT_EXTRA);
  if ((size_t)conv->width > size) {
    size = (size_t)conv->width + 2;
  }
  if (size > INT_MAX) {
    return 0; /* the C library cannot report a longer text */
  }
  size_t convLen = (size_t)(convEnd - convBegin);
  char inlineFormat[TRL_FLOAT_FORMAT_INLINE];
  char *text = size <= TRL_WORK_TEXT_MAX ? work->buffer : malloc(size);
  char *narrowFormat = convLen < sizeof(inlineFormat) ? inlineFormat : malloc(convLen + 1);
  int result = 0;
  if (text != NULL && narrowFormat != NULL) {
    for (size_t i = 0; i < convLen; ++i) {
      /* The C library call is narrow, so a wide format is narrowed too; the characters inside a
         conversion are ASCII and lose nothing. */
      narrowFormat[i] = (char)((unsigned long)convBegin[i] & 0xFFu);
    }
    narrowFormat[convLen] = '\0';
    args.widthStar = conv->widthStar;
    /* TakeWidth made the width positive, so the sign is put back; the C library reads a negative
       '*' width as left-justify. */
    args.width = (conv->flags & TRL_FLAG_LEFT) ? -conv->width : conv->width;
    args.precisionStar = conv->precisionStar;
    args.precision = conv->precision;
    int len = TrlFloatText(text, size, narrowFormat, &args);
    if (len >= 0 && (size_t)len < size) {
      result = PutNarrowText(out, text, len);
    }
  }
  /* Each pointer is compared with its local buffer so that only heap blocks are freed. If one
     allocation failed, free ignores the null and the other block is still released. */
  if (narrowFormat != inlineFormat) {
    free(narrowFormat);
  }
  if (text != work->buffer) {
    free(text);
  }
  return result;
}

/* Blanks go before the prefix but zeros after it, so 42 with "%+06d" has a fill of 3 and gives
   "+00042". Left-justify overrides zero padding and puts blanks at the end. */
static int Emit(TrlOut *out, const TrlConversion *conv)
{
  int fill = conv->width - conv->textLen - conv->prefixLen;
  int left = (conv->flags & TRL_FLAG_LEFT) != 0;
  int zero = (conv->flags & TRL_FLAG_ZERO) != 0;
  if (!left && !zero && PutFill(out, ' ', fill) != 0) {
    return -1;
  }
  if (PutChars(out, conv->prefix, conv->prefixLen) != 0) {
    return -1;
  }
  if (zero && !left && PutFill(out, '0', fill) != 0) {
    return -1;
  }
  int written = conv->textWide ? PutWideText(out, conv->wideText, conv->textLen)
                               : PutNarrowText(out, conv->narrowText, conv->textLen);
  if (written != 0) {
    return -1;
  }
  return left ? PutFill(out, ' ', fill) : 0;
}

static int Convert(TrlOut *out, TrlConversion *conv, TRL_CHAR type, const TRL_CHAR *convBegin,
                   const TRL_CHAR *convEnd, va_list *ap, TrlWork *work)
{
  switch (type) {
    case 'd':
    case 'i':
      /* Must be set before FormatInteger, because FetchInteger reads it to choose between sign and
         zero extension. */
      conv->flags |= TRL_FLAG_SIGNED;
      FormatInteger(conv, 10, ap, work);
      break;
    case 'u':
      FormatInteger(conv, 10, ap, work);
      break;
    case 'o':
      if (conv->flags & TRL_FLAG_ALTERNATE) {
        conv->flags |= TRL_FLAG_FORCE_OCTAL;
      }
      FormatInteger(conv, 8, ap, work);
      break;
    case 'X':
      conv->digits = g_upperDigits;
      FormatInteger(conv, 16, ap, work);
      break;
    case 'x':
      FormatInteger(conv, 16, ap, work);
      break;
    case 'p':
      FormatPointer(conv, ap, work);
      break;
    case 'c':
    case 'C':
      FormatChar(conv, type, ap, work);
      break;
    case 's':
    case 'S':
      FormatString(conv, type, ap);
      break;
    default: /* e E f F g G */
      /* Returns without Emit, since the C library has already applied width, flags and sign. */
      return FormatFloat(out, conv, type, convBegin, convEnd, ap, work);
  }
  return Emit(out, conv);
}

/* Returns 0 when the whole format was formatted, -1 otherwise. */
static int RunMachine(TrlOut *out, const TRL_CHAR *format, va_list *ap)
{
  TrlWork work;
  TrlConversion conv;
  const TRL_CHAR *convBegin = format;
  int state = TRL_STATE_NORMAL;
  ResetConversion(&conv);
  while (*format != 0) {
    TRL_CHAR ch = *format++;
    int previous = state;
    int failed = 0;
    /* "%5.2f" passes through PERCENT, WIDTH, DOT, PRECIS and TYPE. In "%%" the second percent
       leads back to NORMAL and is printed as text. */
    state = g_trlFormatNextState[ClassOf(ch)][state];
    switch (state) {
      case TRL_STATE_NORMAL:
        failed = PutChar(out, ch);
        break;
      case TRL_STATE_PERCENT:
        ResetConversion(&conv);
        /* The format pointer has moved past the '%', so one step back makes the copied float
           conversion start with it. */
        convBegin = format - 1;
        break;
      case TRL_STATE_FLAG:
        SetFlag(&conv, ch);
        break;
      case TRL_STATE_WIDTH:
        failed = TakeWidth(&conv, ch, previous, ap);
        break;
      case TRL_STATE_DOT:
        /* A dot without digits therefore means precision 0, as in "%.f". */
        conv.precision = 0;
        break;
      case TRL_STATE_PRECIS:
        failed = TakePrecision(&conv, ch, ap);
        break;
      case TRL_STATE_SIZE:
        if (TakeSize(&conv, ch, &format)) {
          state = TRL_STATE_NORMAL;
          failed = PutChar(out, ch);
        }
        break;
      case TRL_STATE_TYPE:
        failed = Convert(out, &conv, ch, convBegin, format, ap, &work);
        break;
      default: /* INVALID */
        /* Must leave the loop at once: the table has no column for INVALID, so another lookup
           would read past its row. */
        return -1;
    }
    if (failed != 0) {
      return -1;
    }
  }
  /* A format that ends inside a conversion, such as "abc%5", is an error. */
  return (state == TRL_STATE_NORMAL || state == TRL_STATE_TYPE) ? 0 : -1;
}

int TRL_CORE_NAME(TRL_CHAR *string, size_t count, const TRL_CHAR *format, va_list args)
{
  /* These failures return before the first write and leave the destination as it was. The upper
     limit also keeps the byte count below within an int. */
  if (string == NULL || format == NULL || count == 0 || count > TRL_CORE_MAX_COUNT) {
    return -1;
  }
  TrlOut out = {(int)(count * sizeof(TRL_CHAR)), string};
  va_list ap;
  /* The copy gives a true va_list object whose address can be passed down; where va_list is an
     array type, the parameter itself has decayed to a pointer. */
  va_copy(ap, args);
  int result = RunMachine(&out, format, &ap);
  va_end(ap);
  /* The terminator goes through PutChar so that it needs room as well: "abcd" into 4 characters
     fits, its NUL does not, and the result is "abc" with -2. On success the position is one past
     the NUL, hence the -1. */
  if (result == 0 && PutChar(&out, 0) == 0) {
    return (int)(out.pos - string) - 1;
  }
  if (out.room < 0) {
    string[count - 1] = 0;
    return -2;
  }
  string[0] = 0;
  return -1;
}

#endif /* TRL_FORMAT_CORE_H */
