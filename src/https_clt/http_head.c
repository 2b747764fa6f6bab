/* Finding a message head in the receive buffer and describing it in spans. */
#include <stddef.h>
#include <stdint.h>

#include "http_internal.h"
#include "xpal_mem.h"
#include "xpal_string.h"

/* Looks for a complete message head in a receive buffer that fills step by step, and describes it
   as offsets and lengths instead of copying the text. HTTP_ReadHeader is the entry: it waits for
   the blank line, builds a new packet, has ParseLines fill in the first line and the header list,
   and lets FindBody judge how far the body reaches. The caller's offset and fill level are updated
   through pointers, so a result code has to be read together with where they stand afterwards. */
#define HEAD_END "\r\n\r\n"
#define HEAD_END_LEN 4
#define CHUNKED_LAST "\r\n0\r\n"
#define STATUS_DIGITS 3
#define STATUS_MAX 999u

/* Frees the header fields and the packet itself. The head and body text stay, because the packet
   only points into the receive buffer. Null is accepted, so HTTP_ReadHeader and Malformed need not
   look first. */
void LibStrHTTP_DestructPacket(HttpPacket *pstPacket)
{
  if (pstPacket == NULL) {
    return;
  }
  HttpHeaderField *pstField = pstPacket->pstHeaderHead;
  while (pstField != NULL) {
    HttpHeaderField *pstNext = pstField->pstNext;
    (void)XPAL_MemTypeFreeD(pstField, HTTP_MEM_TYPE, __LINE__, __FILE__);
    pstField = pstNext;
  }
  (void)XPAL_MemTypeFreeD(pstPacket, HTTP_MEM_TYPE, __LINE__, __FILE__);
}

/* Turns a pointer into an offset from the start of the head; pcText must lie in the same buffer as
   pcHead. */
static HttpSpan SpanOf(const char *pcHead, const char *pcText, int64_t llLen)
{
  HttpSpan stSpan = {pcText - pcHead, llLen};
  return stSpan;
}

/* The part of a token after its last "/", or the whole token. */
static HttpSpan AfterLastSlash(const char *pcHead, const HttpSplitNode *pstToken)
{
  /* For "HTTP/1.1" the slash is at 4, so the span starts at 5 and has length 3: "1.1". */
  int64_t llStart = 0;
  for (int64_t i = 0; i < pstToken->llLen; i++) {
    if (pstToken->pcText[i] == '/') {
      llStart = i + 1;
    }
  }
  return SpanOf(pcHead, pstToken->pcText + llStart, pstToken->llLen - llStart);
}

/* Three digits, or -1. */
static int64_t StatusOf(const HttpSplitNode *pstToken)
{
  uint64_t ullStatus = 0;
  /* The length is tested first, so "20" and "0200" are refused; three digits cannot exceed
     STATUS_MAX. */
  if (pstToken->llLen != STATUS_DIGITS ||
      HTTP_DecimalValue(pstToken->pcText, pstToken->llLen, STATUS_MAX, &ullStatus) != 0) {
    return -1;
  }
  return (int64_t)ullStatus;
}

/* The status or request line; 0, or 1 when it lacks a token. */
static int32_t ParseFirstLine(HttpPacket *pstPacket, const HttpSplitNode *pstLine)
{
  /* Every single space separates, so two in a row yield an empty token that counts like the
     others. */
  HttpSplitList *pstTokens = HTTP_SplitText(pstLine->pcText, 0, pstLine->llLen, " ", 1);
  if (pstTokens == NULL) {
    return 1;
  }
  const char *pcHead = pstPacket->pcHead;
  const HttpSplitNode *pstFirst = pstTokens->pstHead;
  int32_t iRet = 0;
  if (pstFirst->llLen >= 5 && XPAL_MemCmp(pstFirst->pcText, "HTTP/", 5) == 0) {
    /* "HTTP/1.1 200 OK" gives three tokens: version "1.1", status 200, reason "OK". */
    if (pstTokens->llCount < 3) {
      iRet = 1;
    } else {
      pstPacket->stVersion = AfterLastSlash(pcHead, pstFirst);
      pstPacket->llStatus = StatusOf(pstFirst->pstNext);
      const HttpSplitNode *pstThird = pstFirst->pstNext->pstNext;
      pstPacket->stReason = SpanOf(pcHead, pstThird->pcText, pstThird->llLen);
      iRet = pstPacket->llStatus < 0;
    }
  } else if (pstTokens->llCount < 2) {
    iRet = 1;
  } else {
    const HttpSplitNode *pstSecond = pstFirst->pstNext;
    pstPacket->stMethod = SpanOf(pcHead, pstFirst->pcText, pstFirst->llLen);
    pstPacket->stUri = SpanOf(pcHead, pstSecond->pcText, pstSecond->llLen);
    /* -1 marks the packet as a request; HasNoBody relies on it being below 200. */
    pstPacket->llStatus = -1;
    pstPacket->stVersion = AfterLastSlash(pcHead, pstTokens->pstTail);
  }
  /* The packet's spans refer to the head, not to the token nodes, so the list can go. */
  HTTP_FreeSplitList(pstTokens);
  return iRet;
}

/* One header line into the list; 1 without a colon or memory. */
static int32_t AddHeader(HttpPacket *pstPacket, const HttpSplitNode *pstLine)
{
  const char *pcColon = HTTP_FindBytes(pstLine->pcText, pstLine->llLen, ":", 1);
  if (pcColon == NULL) {
    return 1;
  }
  HttpHeaderField *pstField = (HttpHeaderField *)XPAL_MemTypeMallocS(
      (uint32_t)sizeof(HttpHeaderField), 0, HTTP_MEM_TYPE, __LINE__, __FILE__);
  if (pstField == NULL) {
    return 1;
  }
  const char *pcValue = pcColon + 1;
  const char *pcEnd = pstLine->pcText + pstLine->llLen;
  while (pcValue < pcEnd && *pcValue == ' ') {
    pcValue++;
  }
  /* Stopping at pcValue keeps a value of nothing but spaces at length 0 instead of below it. */
  while (pcEnd > pcValue && pcEnd[-1] == ' ') {
    pcEnd--;
  }
  /* For "Host: a.b " the colon is at 4: the name has length 4, the value starts 6 bytes into the
     line and has length 3 once the spaces are cut. */
  pstField->llNameOffset = pstLine->pcText - pstPacket->pcHead;
  pstField->llNameLen = pcColon - pstLine->pcText;
  pstField->llValueOffset = pcValue - pstPacket->pcHead;
  pstField->llValueLen = pcEnd - pcValue;
  if (pstPacket->pstHeaderTail == NULL) {
    pstPacket->pstHeaderHead = pstField;
  } else {
    pstPacket->pstHeaderTail->pstNext = pstField;
  }
  pstPacket->pstHeaderTail = pstField;
  return 0;
}

/* The first line and the header lines up to the blank one; 0, or 1 when malformed. */
static int32_t ParseLines(HttpPacket *pstPacket)
{
  /* The head's length includes the closing blank line, so "A\r\nB\r\n\r\n" splits into "A", "B"
     and two empty spans; the loop below ends at the first empty one. */
  HttpSplitList *pstLines =
      HTTP_SplitText(pstPacket->pcHead, 0, pstPacket->llHeadLength, "\r\n", 2);
  if (pstLines == NULL) {
    return 1;
  }
  int32_t iRet = ParseFirstLine(pstPacket, pstLines->pstHead);
  for (const HttpSplitNode *pstLine = pstLines->pstHead->pstNext;
       iRet == 0 && pstLine != NULL && pstLine->llLen != 0; pstLine = pstLine->pstNext) {
    /* After a failure the fields added so far stay in the packet, and HTTP_ReadHeader frees them
       through Malformed. */
    iRet = AddHeader(pstPacket, pstLine);
  }
  HTTP_FreeSplitList(pstLines);
  return iRet;
}

int32_t HTTP_HeaderNameIs(const HttpPacket *pstPacket, const HttpHeaderField *pstField,
                          const char *pszName, int32_t iExact)
{
  const int64_t llLen = (int64_t)XPAL_StrLen(pszName);
  /* The name in the buffer has no NUL, so its length is checked before the comparison can run past
     it. */
  if (iExact ? pstField->llNameLen != llLen : pstField->llNameLen < llLen) {
    return 0;
  }
  return XPAL_StriNCmp(pstPacket->pcHead + pstField->llNameOffset, pszName, (uint32_t)llLen) == 0;
}

static int32_t ValueBegins(const HttpPacket *pstPacket, const HttpHeaderField *pstField,
                           const char *pszText)
{
  const int64_t llLen = (int64_t)XPAL_StrLen(pszText);
  return pstField->llValueLen >= llLen &&
         XPAL_StriNCmp(pstPacket->pcHead + pstField->llValueOffset, pszText, (uint32_t)llLen) == 0;
}

/* The decimal value of a Content-Length, -1 when it is none. */
static int64_t LengthOf(const HttpPacket *pstPacket, const HttpHeaderField *pstField)
{
  uint64_t ullLength = 0;
  /* The limit keeps the cast below from turning negative, which FindBody would take for a bad
     length. */
  if (HTTP_DecimalValue(pstPacket->pcHead + pstField->llValueOffset, pstField->llValueLen,
                        (uint64_t)INT64_MAX, &ullLength) != 0) {
    return -1;
  }
  return (int64_t)ullLength;
}

static int32_t MethodIs(const char *pszMethod, const char *pszName)
{
  /* Compares only as many characters as pszName has. A null method matches nothing, so the message
     is then judged by its status and headers alone. */
  return pszMethod != NULL && XPAL_StriNCmp(pszMethod, pszName, XPAL_StrLen(pszName)) == 0;
}

/* A request, and a response that cannot have one, end with the head. */
static int32_t HasNoBody(const HttpPacket *pstPacket, const char *pszMethod)
{
  const int64_t llStatus = pstPacket->llStatus;
  /* Requests (-1) and 1xx answers both fall below 200. A CONNECT answered with 200 opens the
     tunnel, while one answered with 407 may still carry a body. */
  return llStatus < 200 || llStatus == 204 || llStatus == 304 || MethodIs(pszMethod, "HEAD") ||
         (MethodIs(pszMethod, "CONNECT") && llStatus < 300);
}

/* How far the body goes, from the first header that tells; -1 for a bad length. */
static int32_t FindBody(HttpPacket *pstPacket, int64_t *pllOffset, int64_t llFill,
                        const char *pszMethod)
{
  const int64_t llBodyStart = *pllOffset + pstPacket->llHeadLength;
  char *pcBody = pstPacket->pcHead + pstPacket->llHeadLength;
  const int64_t llReceived = llFill - llBodyStart;
  for (const HttpHeaderField *pstField = pstPacket->pstHeaderHead; pstField != NULL;
       pstField = pstField->pstNext) {
    if (HTTP_HeaderNameIs(pstPacket, pstField, "content-length", 1)) {
      pstPacket->llContentLength = LengthOf(pstPacket, pstField);
      if (pstPacket->llContentLength < 0) {
        return -1;
      }
      pstPacket->pcBody = pcBody;
      /* With the head ending at 100, a fill level of 150 and a length of 80, only 50 bytes are
         here: the offset moves to 100 and the body is still open. With a length of 50 the offset
         moves to 150 and the message is complete. */
      if (llReceived < pstPacket->llContentLength) {
        *pllOffset = llBodyStart;
        return HTTP_READ_HEAD;
      }
      *pllOffset = llBodyStart + pstPacket->llContentLength;
      pstPacket->llBodyReceived = pstPacket->llContentLength;
      return HTTP_READ_COMPLETE;
    }
    if (HTTP_HeaderNameIs(pstPacket, pstField, "Transfer-Encoding", 0) &&
        ValueBegins(pstPacket, pstField, "chunked")) {
      pstPacket->iChunked = 1;
      *pllOffset = llBodyStart;
      return HTTP_FindBytes(pcBody, llReceived, CHUNKED_LAST, 5) != NULL ? HTTP_READ_COMPLETE
                                                                         : HTTP_READ_HEAD;
    }
  }
  if (HasNoBody(pstPacket, pszMethod)) {
    return HTTP_READ_COMPLETE;
  }
  /* Neither length nor chunks: the body runs until the server closes the connection. */
  pstPacket->iToClose = 1;
  *pllOffset = llBodyStart;
  return HTTP_READ_HEAD;
}

/* Gives up on the message: the packet is freed and nulled, and the fill level falls back to the
   offset, which discards the unparsed bytes. */
static int32_t Malformed(HttpPacket **ppstPacket, const int64_t *pllOffset, int64_t *pllFill)
{
  LibStrHTTP_DestructPacket(*ppstPacket);
  *ppstPacket = NULL;
  *pllFill = *pllOffset;
  return HTTP_READ_MALFORMED;
}

int32_t HTTP_ReadHeader(char *pcBuf, int64_t llCapacity, int64_t *pllOffset, int64_t *pllFill,
                        HttpPacket **ppstPacket, const char *pszMethod)
{
  if (pcBuf == NULL || pllOffset == NULL || pllFill == NULL || ppstPacket == NULL) {
    return HTTP_READ_MALFORMED;
  }
  /* The rule for the caller's positions: 0 <= offset <= fill <= capacity. */
  if (*pllOffset < 0 || *pllFill < *pllOffset || *pllFill > llCapacity) {
    return Malformed(ppstPacket, pllOffset, pllFill);
  }
  const int64_t llUnparsed = *pllFill - *pllOffset;
  if (llUnparsed < HEAD_END_LEN) {
    return HTTP_READ_MORE;
  }
  char *pcHead = pcBuf + *pllOffset;
  const char *pcEnd = HTTP_FindBytes(pcHead, llUnparsed, HEAD_END, HEAD_END_LEN);
  if (pcEnd == NULL) {
    /* An unfinished head may grow up to HTTP_HEAD_MAX bytes; beyond that, waiting ends. Until the
       blank line arrives, offset, fill level and any earlier packet are left as they are. */
    return llUnparsed <= HTTP_HEAD_MAX ? HTTP_READ_MORE : Malformed(ppstPacket, pllOffset, pllFill);
  }
  LibStrHTTP_DestructPacket(*ppstPacket);
  HttpPacket *pstPacket = (HttpPacket *)XPAL_MemTypeMallocS((uint32_t)sizeof(HttpPacket), 0,
                                                            HTTP_MEM_TYPE, __LINE__, __FILE__);
  *ppstPacket = pstPacket;
  if (pstPacket == NULL) {
    return Malformed(ppstPacket, pllOffset, pllFill);
  }
  /* The packet points into the caller's buffer, so it is usable only while those bytes stay in
     place. */
  pstPacket->pcHead = pcHead;
  pstPacket->llHeadLength = pcEnd + HEAD_END_LEN - pcHead;
  if (ParseLines(pstPacket) != 0) {
    return Malformed(ppstPacket, pllOffset, pllFill);
  }
  /* An answer to HEAD may state a Content-Length although no body follows; FindBody would wait for
     bytes that never come. */
  if (pstPacket->pstHeaderHead != NULL && MethodIs(pszMethod, "HEAD")) {
    *pllOffset += pstPacket->llHeadLength;
    return HTTP_READ_COMPLETE;
  }
  const int32_t iRet = FindBody(pstPacket, pllOffset, *pllFill, pszMethod);
  return iRet < 0 ? Malformed(ppstPacket, pllOffset, pllFill) : iRet;
}
