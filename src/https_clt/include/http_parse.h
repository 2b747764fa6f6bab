/* Text-level helpers of the HTTP client: message heads parsed into spans of the receive
 * buffer, URLs, host addresses, and scanners for lines, tokens and hex numbers. */
#ifndef HTTP_PARSE_H
#define HTTP_PARSE_H

#include "https_clt_api.h"

#include <stdint.h>

HTTPS_CLT_BEGIN_DECLS

#define HTTP_OK 0u
#define HTTP_ERR_BAD_ARG 0x22000002u
#define HTTP_ERR_NO_MEMORY 0x22000003u
#define HTTP_ERR_RESOLVE 0x22000010u

/* HTTP_ReadHeader's results. */
#define HTTP_READ_MORE 0
#define HTTP_READ_HEAD 1
#define HTTP_READ_COMPLETE 2
#define HTTP_READ_MALFORMED 3

/* The longest head that may stay unterminated in the receive buffer. */
#define HTTP_HEAD_MAX 4096

/* Offsets are from the head start. */
typedef struct {
  int64_t llOffset;
  int64_t llLen;
} HttpSpan;

typedef struct HttpHeaderField {
  int64_t llNameOffset;
  int64_t llNameLen;
  int64_t llValueOffset;
  int64_t llValueLen;
  struct HttpHeaderField *pstNext;
} HttpHeaderField;

typedef struct {
  HttpSpan stMethod;       /* request line: the method */
  HttpSpan stUri;          /* request line: the second token */
  int64_t llStatus;        /* -1 for a request line */
  HttpSpan stReason;       /* status line: the third token */
  HttpSpan stVersion;      /* after the last "/" of the version token */
  char *pcBody;            /* set with a Content-Length, or once the close ends the body */
  int64_t llContentLength; /* 0 without one, or when chunked */
  char *pcHead;            /* first byte of the head in the buffer */
  int32_t iChunked;        /* 1 for chunked transfer coding */
  int64_t llBodyReceived;  /* kept by the response engine */
  int64_t llHeadLength;    /* to the first body byte, the blank line included */
  HttpHeaderField *pstHeaderHead;
  HttpHeaderField *pstHeaderTail;
  int32_t iToClose; /* 1: no length and not chunked, the body ends when the connection does */
} HttpPacket;

typedef struct {
  uint32_t uiFamily;   /* 0 IPv4, 1 IPv6 */
  uint8_t aucAddr[16]; /* network order; IPv4 in the first 4 */
} HttpIpAddr;

/* Fills the address of a host name; 0 when done. */
typedef int32_t (*HttpGetHostByNameFunc)(const char *pszHost, HttpIpAddr *pstAddr);

typedef struct HttpSplitNode {
  const char *pcText;
  int64_t llLen;
  struct HttpSplitNode *pstNext;
} HttpSplitNode;

/* The list and its nodes are typed-allocator blocks (XPAL_MemTypeFreeD, type 0). */
typedef struct {
  HttpSplitNode *pstHead;
  HttpSplitNode *pstTail;
  int64_t llCount;
} HttpSplitList;

/* Looks for a complete head between the parse offset and the fill; the buffer is written
 * to (briefly) and must be writable. A packet already in the slot is freed first. On
 * HTTP_READ_MALFORMED the slot is null and the fill goes back to the parse offset. */
HTTPS_CLT_API int32_t HTTP_ReadHeader(char *pcBuf, int64_t llCapacity, int64_t *pllOffset,
                                      int64_t *pllFill, HttpPacket **ppstPacket,
                                      const char *pszMethod);
HTTPS_CLT_API void LibStrHTTP_DestructPacket(HttpPacket *pstPacket);
/* The spans of pcText[llStart, llEnd) between the separators, the last always added;
 * null when memory runs out. */
HTTPS_CLT_API HttpSplitList *HTTP_SplitText(const char *pcText, int64_t llStart, int64_t llEnd,
                                            const char *pcSep, int64_t llSepLen);
/* Host and path are new typed-allocator strings; the path may be null (meaning "/"). */
HTTPS_CLT_API uint32_t HTTP_ParseUri(const char *pszUrl, char **ppszHost, uint32_t *puiPort,
                                     char **ppszPath, uint32_t *puiIpv6);
HTTPS_CLT_API uint32_t NetUtil_GetIPByChar(HttpGetHostByNameFunc pfnResolve, const char *pszHost,
                                           uint32_t uiIpv6, HttpIpAddr *pstAddr,
                                           uint32_t *puiLiteral);
HTTPS_CLT_API int32_t HTTP_IsHostName(const char *pszText);
HTTPS_CLT_API int64_t HTTP_GetStrLength(char **ppcCursor);
HTTPS_CLT_API int64_t HTTP_GetLineLength(const char *pszText);
HTTPS_CLT_API char *HTTP_GetNextLine(char **ppcCursor);
/* -1 unless the whole text, at most uiMaxLen characters, is hex digits. */
HTTPS_CLT_API int64_t HTTP_HexStrToInteger(const char *pszText, uint32_t uiMaxLen);

HTTPS_CLT_END_DECLS

#endif
