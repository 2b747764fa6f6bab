/* Conversion conversions and %[ sets of the scanning core, shared by the
 * engine and by the clearing of the first destination. Private to the library. */
#ifndef TRL_SCAN_H
#define TRL_SCAN_H

#include <stddef.h>

enum TrlNumberSize {
  TRL_SIZE_CHAR,
  TRL_SIZE_SHORT,
  TRL_SIZE_INT,
  TRL_SIZE_LONG,
  TRL_SIZE_LLONG,
};

enum TrlWideFlag { TRL_WIDE_UNSET, TRL_WIDE_NARROW, TRL_WIDE_WIDE };

/* A width above this before another digit is a format error. */
#define TRL_MAX_WIDTH_BEFORE_DIGIT 21474836

typedef struct {
  int suppress;
  int widthSet;
  int width;
  enum TrlNumberSize numberSize;
  int is64; /* the destination holds 64 bits */
  enum TrlWideFlag wide;
  unsigned char letter;    /* folded to lower case */
  unsigned char oriLetter; /* as written */
} TrlScanConversion;

typedef struct {
  unsigned char table[32]; /* one bit per byte value */
  int invert;
} TrlCharSet;

/* Parses the conversion that follows a '%'. Returns the byte after the
 * conversion letter (the letter NUL is not passed), or NULL when the width
 * is too large. */
const char *TrlParseScanConversion(const char *format, TrlScanConversion *conv);

/* Reads the set that follows "%[". Returns the byte after the closing ']',
 * or NULL when the set is not closed. */
const char *TrlReadCharSet(const char *format, TrlCharSet *set);

#endif /* TRL_SCAN_H */
