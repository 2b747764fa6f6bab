/* The serialiser's growable text: a large reservation up front, growth by at least a
 * step. The text is always followed by a zero byte. */
#ifndef XML_MEMBUF_H
#define XML_MEMBUF_H

#include <stddef.h>
#include <stdint.h>

#define XML_MEMBUF_RESERVE 0xF00000u
#define XML_MEMBUF_STEP 4096u

typedef struct {
  char *pszText;
  uint32_t uiLen;
  uint32_t uiCapacity;
  uint32_t uiStep;
} XML_MemBuf;

void XML_MembufInit(XML_MemBuf *pstBuf);
/* 0, or QBC_XML_ERR_NO_MEMORY with the text as it was. */
uint32_t XML_MemBufAppend(XML_MemBuf *pstBuf, const char *pcBytes, size_t uiLen);
uint32_t XML_MemBufAppendStr(XML_MemBuf *pstBuf, const char *pszText);
/* Bytes at a position not beyond the length; QBC_XML_ERR_PARAM otherwise. */
uint32_t XML_MemBufInsert(XML_MemBuf *pstBuf, uint32_t uiPos, const char *pcBytes, size_t uiLen);
/* Replaces the text; a much shorter one shrinks the buffer to it and one step, a null
 * source empties the buffer and starts a fresh reservation. */
uint32_t XML_MemBufAssign(XML_MemBuf *pstBuf, const char *pcBytes, size_t uiLen);
uint32_t XML_MemBufAssignStr(XML_MemBuf *pstBuf, const char *pszText);
/* Frees the text and starts a fresh reservation, as XML_MembufInit does. */
void XML_MembufDestroy(XML_MemBuf *pstBuf);

#endif
