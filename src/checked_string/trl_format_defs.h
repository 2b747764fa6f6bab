/* Definitions shared by the narrow and the wide formatting core. */
#ifndef TRL_FORMAT_DEFS_H
#define TRL_FORMAT_DEFS_H

#include <stddef.h>

/* Conversion flags. */
#define TRL_FLAG_SIGN 0x1
#define TRL_FLAG_BLANK 0x2
#define TRL_FLAG_LEFT 0x4
#define TRL_FLAG_ZERO 0x8
#define TRL_FLAG_LONG 0x10
#define TRL_FLAG_SHORT 0x20
#define TRL_FLAG_SIGNED 0x40
#define TRL_FLAG_ALTERNATE 0x80
#define TRL_FLAG_NEGATIVE 0x100
#define TRL_FLAG_FORCE_OCTAL 0x200
#define TRL_FLAG_LONG_DOUBLE 0x400
#define TRL_FLAG_WIDE_CHAR 0x800
#define TRL_FLAG_LONG_LONG 0x1000
#define TRL_FLAG_CHAR 0x2000
#define TRL_FLAG_POINTER 0x4000
#define TRL_FLAG_INT64 0x8000
#define TRL_FLAG_PTRDIFF 0x10000
#define TRL_FLAG_SIZE 0x20000
#define TRL_FLAG_INTMAX 0x40000

/* Character classes of a format character. */
enum {
  TRL_CLASS_OTHER,
  TRL_CLASS_PERCENT,
  TRL_CLASS_DOT,
  TRL_CLASS_STAR,
  TRL_CLASS_ZERO,
  TRL_CLASS_DIGIT,
  TRL_CLASS_FLAG,
  TRL_CLASS_SIZE,
  TRL_CLASS_TYPE,
  TRL_CLASS_COUNT
};

/* States of the machine; INVALID is only ever a target. */
enum {
  TRL_STATE_NORMAL,
  TRL_STATE_PERCENT,
  TRL_STATE_FLAG,
  TRL_STATE_WIDTH,
  TRL_STATE_DOT,
  TRL_STATE_PRECIS,
  TRL_STATE_SIZE,
  TRL_STATE_TYPE,
  TRL_STATE_INVALID,
  TRL_STATE_COUNT = TRL_STATE_INVALID
};

/* Characters above this value are always of class other. */
#define TRL_CLASSIFIED_MAX 0x7E

extern const unsigned char g_trlFormatClass[TRL_CLASSIFIED_MAX + 1];
extern const unsigned char g_trlFormatNextState[TRL_CLASS_COUNT][TRL_STATE_COUNT];

/* Limits of widths and precisions. */
#define TRL_STAR_MAX 214748360         /* largest |width| or precision taken from '*' */
#define TRL_DIGITS_BEFORE_MAX 21474836 /* no further digit once the value exceeds this */
#define TRL_INT_PRECISION_MAX 512

/* Floating-point conversions. */
#define TRL_FLOAT_PRECISION_MAX 214748011
#define TRL_LONG_DOUBLE_PRECISION_MAX 214743388
#define TRL_FLOAT_TEXT_EXTRA 351
#define TRL_LONG_DOUBLE_TEXT_EXTRA 4974
#define TRL_FLOAT_FORMAT_INLINE 16

/* Work buffer: integer digits (at most 512 plus a forced octal zero) and
 * floating-point text that fits. */
#define TRL_WORK_TEXT_MAX 512
#define TRL_WORK_SIZE (TRL_WORK_TEXT_MAX + 8)

/* What the C library needs for one floating-point conversion: the width
 * (already negated for left-justify) and the precision are passed only when
 * they came from '*'. */
typedef struct {
  int widthStar;
  int width;
  int precisionStar;
  int precision;
  int longDouble;
  long double longDoubleValue;
  double doubleValue;
} TrlFloatArgs;

/* Formats one floating-point value with the narrow conversion format into
 * text (size bytes); returns the C library's result. */
int TrlFloatText(char *text, size_t size, const char *format, const TrlFloatArgs *args);

#endif /* TRL_FORMAT_DEFS_H */
