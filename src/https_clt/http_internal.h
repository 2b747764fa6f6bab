/* Shared inside the HTTP client library, not exported. */
#ifndef HTTP_INTERNAL_H
#define HTTP_INTERNAL_H

#include "http_author.h"
#include "http_parse.h"
#include "qbc_strfile.h"

#define HTTP_MEM_TYPE 0

/* The resolver handed to the client at its start; null for the system's. */
extern HttpGetHostByNameFunc g_pfnHTTPGetHostByName;

void HTTP_FreeSplitList(HttpSplitList *pstList);
/* The first occurrence of a byte pattern in [pcText, pcText + llLen), or null. */
const char *HTTP_FindBytes(const char *pcText, int64_t llLen, const char *pcPattern,
                           int64_t llPatternLen);

/* The value of [pcText, pcText + llLen) when it is one or more decimal digits and at most
 * ullMax: 0; otherwise (another character, or too large) 1 and the value is left alone. */
int32_t HTTP_DecimalValue(const char *pcText, int64_t llLen, uint64_t ullMax, uint64_t *pullValue);

/* Whether a header's name is the given one (iExact) or begins with it, in any case. */
int32_t HTTP_HeaderNameIs(const HttpPacket *pstPacket, const HttpHeaderField *pstField,
                          const char *pszName, int32_t iExact);

/* Builders of the authorization line: the scheme's parameters (cut at their end), and
 * whether the line goes to a proxy. */
HttpAuthResult HTTPAuthor_BasicAuthor(const char *pszParams, const char *pszUser,
                                      const char *pszPassword, char **ppszLine, int32_t iProxy);
HttpAuthResult HTTPAuthor_DigestAuthor(const char *pszParams, const char *pszUser,
                                       const char *pszPassword, const char *pszPath,
                                       const char *pszMethod, const char *pszBody, char **ppszLine,
                                       int32_t iProxy);
/* Puts a new line (null when it could not be had) in place of the stored one, which is
 * wiped; HTTP_AUTH_LINE_READY or HTTP_AUTH_NO_MEMORY. */
HttpAuthResult HTTPAuthor_PutLine(char *pszNew, char **ppszLine);
/* The same with a copy of a string file's text; the file is wiped and closed. */
HttpAuthResult HTTPAuthor_StoreLine(StrFile *pstFile, char **ppszLine);
/* Overwrites a text with zeros; null is ignored. */
void HTTPAuthor_Wipe(char *pszText);

#endif
