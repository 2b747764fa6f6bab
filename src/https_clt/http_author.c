/* The decision on a response that may ask for credentials, and the choice of challenge. */
#include <stddef.h>

#include "checked_string.h"
#include "http_internal.h"
#include "xpal_mem.h"
#include "xpal_string.h"

/* Decides from a response's status, headers and attempt count whether the caller goes on, follows
   a redirect, gives up or sends the request again with an authorization line.
   HTTPAuthor_ClientAuthor sorts by status, Answer picks a challenge and passes its parameters to
   the Basic or Digest builder. A finished line replaces the one in the caller's pointer through
   HTTPAuthor_PutLine. Parameters are not copied: they point into the packet's own header buffer,
   so the packet must outlive the call. */
#define SCHEME_NONE 0
#define SCHEME_BASIC 1
#define SCHEME_DIGEST 2

void HTTPAuthor_Wipe(char *pszText)
{
  if (pszText != NULL) {
    /* The length ends at the first zero byte, so bytes behind it are not cleared; a buffer with
       older text there needs its full size wiped. */
    const uint32_t uiLen = XPAL_StrLen(pszText);
    (void)memset_s(pszText, uiLen, 0, uiLen);
  }
}

/* Takes ownership of pszNew. Null stands for a failed allocation, so callers can pass a duplicate
   unchecked, and the old line then stays in place. */
HttpAuthResult HTTPAuthor_PutLine(char *pszNew, char **ppszLine)
{
  if (pszNew == NULL) {
    return HTTP_AUTH_NO_MEMORY;
  }
  HTTPAuthor_Wipe(*ppszLine);
  (void)XPAL_MemTypeFreeD(*ppszLine, HTTP_MEM_TYPE, __LINE__, __FILE__);
  *ppszLine = pszNew;
  return HTTP_AUTH_LINE_READY;
}

/* Consumes the string file, which must be of the memory kind, even when the copy fails. The whole
   capacity is wiped because a longer earlier text, such as user:password, may remain behind the
   current one. */
HttpAuthResult HTTPAuthor_StoreLine(StrFile *pstFile, char **ppszLine)
{
  char *pszText = QBC_STRFILEBuffer(pstFile);
  char *pszCopy = XPAL_StrDupEx(pszText, __LINE__, __FILE__);
  (void)memset_s(pszText, pstFile->uiCapacity, 0, pstFile->uiCapacity);
  QBC_STRFILEClose(pstFile);
  return HTTPAuthor_PutLine(pszCopy, ppszLine);
}

static int32_t SchemeOf(const char *pszValue, const char *pcBlank)
{
  /* Comparing the length first keeps longer words out: "Basics x" has its blank at 6 and so is not
     Basic. */
  const size_t uiLen = (size_t)(pcBlank - pszValue);
  if (uiLen == 5 && XPAL_StriNCmp(pszValue, "Basic", 5) == 0) {
    return SCHEME_BASIC;
  }
  if (uiLen == 6 && XPAL_StriNCmp(pszValue, "Digest", 6) == 0) {
    return SCHEME_DIGEST;
  }
  return SCHEME_NONE;
}

/* Digest over Basic whatever their order, the last of a scheme over earlier ones; headers
 * of other schemes are passed over. Values are cut at their end inside the buffer. */
static int32_t PickChallenge(HttpPacket *pstPacket, const char *pszHeader, const char **ppszParams)
{
  int32_t iChosen = SCHEME_NONE;
  for (const HttpHeaderField *pstField = pstPacket->pstHeaderHead; pstField != NULL;
       pstField = pstField->pstNext) {
    if (!HTTP_HeaderNameIs(pstPacket, pstField, pszHeader, 0)) {
      continue;
    }
    char *pszValue = pstPacket->pcHead + pstField->llValueOffset;
    /* Overwrites the byte after the value; without the zero, the search for a blank would run on
       into the next header. */
    pszValue[pstField->llValueLen] = '\0';
    const char *pcBlank = XPAL_StrChr(pszValue, ' ');
    if (pcBlank == NULL) {
      continue;
    }
    const int32_t iScheme = SchemeOf(pszValue, pcBlank);
    /* With Basic, Digest, Basic in this order, the first Basic is taken, Digest replaces it and
       the last Basic is refused. */
    if (iScheme == SCHEME_DIGEST || (iScheme == SCHEME_BASIC && iChosen != SCHEME_DIGEST)) {
      iChosen = iScheme;
      *ppszParams = pcBlank + 1;
    }
  }
  return iChosen;
}

typedef struct {
  const char *pszUser;
  const char *pszPassword;
  const char *pszPath;
  const char *pszMethod;
  const char *pszBody;
} AuthRequest;

static HttpAuthResult Answer(HttpPacket *pstPacket, const AuthRequest *pstRequest, char **ppszLine,
                             int32_t iProxy, HttpAuthResult uiNone)
{
  const char *pszParams = NULL;
  const int32_t iScheme =
      PickChallenge(pstPacket, iProxy ? "PROXY-Authenticate" : "WWW-Authenticate", &pszParams);
  /* The challenge is judged before the credentials, so a response without a usable one gives
     uiNone even when no user is set. */
  if (iScheme == SCHEME_NONE) {
    return uiNone;
  }
  if (pstRequest->pszUser == NULL || pstRequest->pszPassword == NULL) {
    return HTTP_AUTH_REFUSED;
  }
  if (iScheme == SCHEME_BASIC) {
    return HTTPAuthor_BasicAuthor(pszParams, pstRequest->pszUser, pstRequest->pszPassword, ppszLine,
                                  iProxy);
  }
  return HTTPAuthor_DigestAuthor(pszParams, pstRequest->pszUser, pstRequest->pszPassword,
                                 pstRequest->pszPath, pstRequest->pszMethod, pstRequest->pszBody,
                                 ppszLine, iProxy);
}

static int32_t IsRedirect(int64_t llStatus)
{
  return llStatus == 301 || llStatus == 302 || llStatus == 303 || llStatus == 307;
}

HttpAuthResult HTTPAuthor_ClientAuthor(HttpPacket *pstPacket, uint32_t uiAttempts,
                                       const char *pszUser, const char *pszPassword,
                                       const char *pszPath, char **ppszLine, const char *pszMethod,
                                       const char *pszBody, uint32_t uiCredType,
                                       const char *pszPreset)
{
  if (pstPacket == NULL) {
    return HTTP_AUTH_NONE;
  }
  if (ppszLine == NULL) {
    return HTTP_AUTH_REFUSED;
  }
  const int64_t llStatus = pstPacket->llStatus;
  if (IsRedirect(llStatus)) {
    return HTTP_AUTH_REDIRECT;
  }
  const AuthRequest stRequest = {pszUser, pszPassword, pszPath, pszMethod, pszBody};
  if (llStatus == 407) {
    /* A proxy challenge is answered at attempt counts 0 and 1, a 401 further down just at 0. */
    if (uiAttempts > 1 || pszUser == NULL || pszPassword == NULL) {
      return HTTP_AUTH_REFUSED;
    }
    if (pstPacket->pstHeaderHead == NULL) {
      return HTTP_AUTH_PROCEED;
    }
    return Answer(pstPacket, &stRequest, ppszLine, 1, HTTP_AUTH_PROCEED);
  }
  if (llStatus == 401 && uiAttempts != 0) {
    return HTTP_AUTH_REFUSED;
  }
  /* A 206 is also searched for a challenge during the first two attempts; other statuses that
     reach this point go on unchanged. */
  if (llStatus != 401 && !(llStatus == 206 && uiAttempts < 2)) {
    return HTTP_AUTH_PROCEED;
  }
  /* The preset line is copied without looking at the challenge, so user and password may be null
     here. */
  if (uiCredType == HTTP_AUTH_CRED_PRESET) {
    if (pszPreset == NULL) {
      return HTTP_AUTH_REFUSED;
    }
    return HTTPAuthor_PutLine(XPAL_StrDupEx(pszPreset, __LINE__, __FILE__), ppszLine);
  }
  /* Without a usable challenge a 401 cannot be answered, whereas a 206 is an ordinary response. */
  return Answer(pstPacket, &stRequest, ppszLine, 0,
                llStatus == 401 ? HTTP_AUTH_REFUSED : HTTP_AUTH_PROCEED);
}
