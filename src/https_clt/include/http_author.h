/* Answers to server and proxy challenges: Basic and Digest authorization lines. */
#ifndef HTTP_AUTHOR_H
#define HTTP_AUTHOR_H

#include "http_parse.h"

#include <stdint.h>

HTTPS_CLT_BEGIN_DECLS

/* HTTPAuthor_ClientAuthor's results. */
#define HTTP_AUTH_NONE 0u
#define HTTP_AUTH_PROCEED 902u
#define HTTP_AUTH_REFUSED 903u
#define HTTP_AUTH_UNUSABLE 908u
#define HTTP_AUTH_NO_MEMORY 909u
#define HTTP_AUTH_LINE_READY 912u
#define HTTP_AUTH_USER_COLON 915u
#define HTTP_AUTH_REDIRECT 916u
typedef uint32_t HttpAuthResult;

#define HTTP_AUTH_CRED_PRESET 1u

typedef struct {
  const char *pszName;
  char *pszValue;
} HttpAuthField;

enum {
  HTTP_CHAL_REALM,
  HTTP_CHAL_NONCE,
  HTTP_CHAL_QOP,
  HTTP_CHAL_ALGORITHM,
  HTTP_CHAL_DOMAIN,
  HTTP_CHAL_OPAQUE,
  HTTP_CHAL_STALE,
  HTTP_CHAL_COUNT
};

enum {
  HTTP_RESP_REALM,
  HTTP_RESP_NONCE,
  HTTP_RESP_QOP,
  HTTP_RESP_USERNAME,
  HTTP_RESP_URI,
  HTTP_RESP_CNONCE,
  HTTP_RESP_NC,
  HTTP_RESP_RESPONSE,
  HTTP_RESP_ALGORITHM,
  HTTP_RESP_OPAQUE,
  HTTP_RESP_COUNT
};

typedef struct {
  HttpAuthField astField[HTTP_CHAL_COUNT];
} HttpDigestChallenge;

typedef struct {
  HttpAuthField astField[HTTP_RESP_COUNT];
} HttpDigestResponse;

/* Decides on a response (status 401, 407, 206 or a redirect) and stores a new
 * authorization line, CR LF included, into *ppszLine, freeing the one there. */
HTTPS_CLT_API HttpAuthResult HTTPAuthor_ClientAuthor(HttpPacket *pstPacket, uint32_t uiAttempts,
                                                     const char *pszUser, const char *pszPassword,
                                                     const char *pszPath, char **ppszLine,
                                                     const char *pszMethod, const char *pszBody,
                                                     uint32_t uiCredType, const char *pszPreset);
/* Fills the rows named in a challenge's parameter text (values from the typed allocator,
 * a repeated name replacing its earlier value); 0 success, 1 failure. */
HTTPS_CLT_API uint32_t HTTPAuthor_ParseField(const char *pszParams, HttpAuthField *pstFields,
                                             uint32_t uiCount);
/* The Digest response value in lower-case hex (typed allocator), or null. */
HTTPS_CLT_API char *HTTPAuthor_Calculate(const HttpDigestResponse *pstResponse, const char *pszUser,
                                         const char *pszPassword, const char *pszMethod,
                                         const char *pszBody);
/* Lower-case hex of uiCount bytes, and a NUL at pszOut[uiEnd]. */
HTTPS_CLT_API void httpCvtHex(const uint8_t *pucBytes, char *pszOut, uint32_t uiCount,
                              uint32_t uiEnd);

HTTPS_CLT_END_DECLS

#endif
