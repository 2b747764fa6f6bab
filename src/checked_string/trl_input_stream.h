/* Input stream of the scanning core: a string in memory or a C library FILE
 * read through a buffer of its own. Private to the library. */
#ifndef TRL_INPUT_STREAM_H
#define TRL_INPUT_STREAM_H

#include <stddef.h>
#include <stdio.h>

#define TRL_EOF (-1)
#define TRL_FILE_BUFFER_SIZE 1024

enum TrlStreamKind { TRL_STREAM_STRING, TRL_STREAM_FILE };

struct TrlInputStream {
  enum TrlStreamKind kind;
  const char *cur;  /* read position in the string or in the file buffer */
  size_t count;     /* bytes left at cur */
  size_t charCount; /* characters read minus those pushed back, for %n */
  FILE *file;
  char *base;      /* file buffer, allocated at the first read */
  long startPos;   /* file position when the scan started */
  size_t consumed; /* file bytes delivered minus pushed back, with a skipped BOM */
  int filled;      /* the first fill has happened */
  int broken;      /* the file could not be repositioned: input has ended */
};

void TrlInitStringStream(struct TrlInputStream *stream, const char *buffer, size_t length);
void TrlInitFileStream(struct TrlInputStream *stream, FILE *file);

/* Next byte 0..255, or TRL_EOF. */
int TrlGetChar(struct TrlInputStream *stream);

/* Moves back over ch, the last byte read; TRL_EOF is never pushed back. */
void TrlUnGetChar(struct TrlInputStream *stream, int ch);

/* Leaves a file just after the last consumed byte and frees its buffer. */
void TrlFinishStream(struct TrlInputStream *stream);

#endif /* TRL_INPUT_STREAM_H */
