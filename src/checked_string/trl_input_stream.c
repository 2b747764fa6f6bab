/* Input stream of the scanning core. A file is read through a buffer of its
 * own; at the end of a scan the file is set back to just after the last byte
 * the engine kept, so the caller can go on reading from there. */
#include "trl_input_stream.h"

#include <stdlib.h>
#include <string.h>

static const unsigned char g_utf8Bom[3] = {0xEF, 0xBB, 0xBF};

void TrlInitStringStream(struct TrlInputStream *stream, const char *buffer, size_t length)
{
  memset(stream, 0, sizeof(*stream));
  stream->kind = TRL_STREAM_STRING;
  stream->cur = buffer;
  stream->count = length;
}

void TrlInitFileStream(struct TrlInputStream *stream, FILE *file)
{
  memset(stream, 0, sizeof(*stream));
  stream->kind = TRL_STREAM_FILE;
  stream->file = file;
}

/* The first read takes the starting position and allocates the buffer; a
 * scan that begins at offset 0 skips a UTF-8 byte-order mark. */
static int TrlReadFileBlock(struct TrlInputStream *stream)
{
  if (stream->broken) {
    return 0;
  }
  if (stream->base == NULL) {
    long pos = ftell(stream->file);
    if (pos < 0) {
      return 0;
    }
    stream->base = (char *)malloc(TRL_FILE_BUFFER_SIZE + 2);
    if (stream->base == NULL) {
      return 0;
    }
    stream->startPos = pos;
  }
  size_t got = fread(stream->base, 1, TRL_FILE_BUFFER_SIZE, stream->file);
  int firstFill = !stream->filled;
  stream->filled = 1;
  if (got == 0) {
    return 0;
  }
  stream->base[got] = '\0';
  stream->base[got + 1] = '\0';
  stream->cur = stream->base;
  stream->count = got;
  if (firstFill && stream->startPos == 0 && got >= sizeof(g_utf8Bom) &&
      memcmp(stream->base, g_utf8Bom, sizeof(g_utf8Bom)) == 0) {
    stream->cur += sizeof(g_utf8Bom);
    stream->count -= sizeof(g_utf8Bom);
    stream->consumed += sizeof(g_utf8Bom);
  }
  return 1;
}

static int TrlRefill(struct TrlInputStream *stream)
{
  if (stream->kind != TRL_STREAM_FILE) {
    return 0;
  }
  while (stream->count == 0) {
    if (!TrlReadFileBlock(stream)) {
      return 0;
    }
  }
  return 1;
}

int TrlGetChar(struct TrlInputStream *stream)
{
  if (stream->count == 0 && !TrlRefill(stream)) {
    return TRL_EOF;
  }
  stream->count--;
  stream->charCount++;
  stream->consumed++;
  return (unsigned char)*stream->cur++;
}

void TrlUnGetChar(struct TrlInputStream *stream, int ch)
{
  if (ch == TRL_EOF) {
    return;
  }
  stream->charCount--;
  stream->consumed--;
  if (stream->kind == TRL_STREAM_STRING || stream->cur > stream->base) {
    stream->cur--;
    stream->count++;
    return;
  }
  /* The byte came from the previous fill, which is gone: read it again. */
  if (fseek(stream->file, stream->startPos + (long)stream->consumed, SEEK_SET) != 0) {
    stream->broken = 1;
  }
  stream->count = 0;
}

void TrlFinishStream(struct TrlInputStream *stream)
{
  if (stream->kind != TRL_STREAM_FILE || stream->base == NULL) {
    return;
  }
  if (stream->count != 0 || !feof(stream->file)) {
    (void)fseek(stream->file, stream->startPos + (long)stream->consumed, SEEK_SET);
  }
  free(stream->base);
  stream->base = NULL;
}
