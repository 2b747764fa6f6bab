/* Response heads: authorization challenges, redirects and the start of body delivery. */
#include "checked_string.h"
#include "http_client.h"
#include "http_internal.h"
#include "xpal_mem.h"
#include "xpal_string.h"

/* Size of the buffer TakeLocation fetches a Location value into. That buffer becomes the request's
   URL when the redirect is followed. */
#define HTTP_LOCATION_MAX 4096u

/* Puts the next head at the start of the receive buffer. The attempt counters, packet and phase
   are left alone, so a re-sent request still counts its earlier challenges. */
void CLIENT_ResetParse(HttpClientSession *pstSession)
{
  pstSession->uiBodyCopyLen = 0;
  pstSession->llOffset = 0;
  pstSession->llFill = 0;
  pstSession->iParseState = HTTP_READ_MORE;
}

/* Ends the exchange for good: unlike CLIENT_ResetParse alone, it also gives the next request fresh
   challenge attempts. */
void CLIENT_EndExchange(HttpClientSession *pstSession)
{
  CLIENT_ResetParse(pstSession);
  pstSession->uiServerAttempts = 0;
  pstSession->uiProxyAttempts = 0;
}

/* Raises no event, so each caller can pick its own after the state is clean. The packet pointer is
   cleared because later reads test it for NULL. */
void CLIENT_DropResponse(HttpClientSession *pstSession)
{
  LibStrHTTP_DestructPacket(pstSession->pstPacket);
  pstSession->pstPacket = NULL;
  CLIENT_EndExchange(pstSession);
  pstSession->uiPhase = HTTP_PHASE_IDLE;
}

/* The session is idle again before the event is raised, so a call back into the client from the
   event function meets no half-read response. */
void CLIENT_FailResponse(HttpClientSession *pstSession)
{
  CLIENT_DropResponse(pstSession);
  CLIENT_Raise(pstSession, HTTP_CLIENT_EVENT_FAILED);
}

/* Reports the failure and counts the response, but keeps packet, phase and parse state, which
   CLIENT_FailResponse would reset. */
static void Failed(HttpClientSession *pstSession)
{
  pstSession->uiResponsesDone++;
  CLIENT_Raise(pstSession, HTTP_CLIENT_EVENT_FAILED);
}

/* The request the response answers: while a tunnel is wanted, the CONNECT, whose success
 * has no body. */
static const char *AnsweredMethod(const HttpClientSession *pstSession)
{
  /* Both bits are tested: once the tunnel is up, the application's own method counts again even if
     the wanted bit is still set. */
  const uint32_t uiFlags = pstSession->stOwner.uiFlags;
  return (uiFlags & (HTTP_OWNER_TUNNEL_WANTED | HTTP_OWNER_TUNNEL_UP)) == HTTP_OWNER_TUNNEL_WANTED
             ? "CONNECT"
             : pstSession->pstRequest->pszMethod;
}

/* Parses a head from the parse offset; 1 when one is there to handle. */
static int32_t ParseHead(HttpClientSession *pstSession)
{
  pstSession->iParseState =
      HTTP_ReadHeader(pstSession->pcRecv, pstSession->llRecvCapacity, &pstSession->llOffset,
                      &pstSession->llFill, &pstSession->pstPacket, AnsweredMethod(pstSession));
  /* CLIENT_FailResponse puts the parse state back to HTTP_READ_MORE, so the return below yields 0
     and callers neither touch the freed packet nor raise a second failure. */
  if (pstSession->iParseState == HTTP_READ_MALFORMED) {
    CLIENT_FailResponse(pstSession);
  }
  return pstSession->iParseState == HTTP_READ_HEAD || pstSession->iParseState == HTTP_READ_COMPLETE;
}

/* Who the challenge comes from and what answers it. */
typedef struct {
  /* NULL when there are no credentials to offer; Authorize then passes on a NULL user and
     password. */
  const HttpClientCred *pstCred;
  uint32_t *puiAttempts;
  /* Points at the session's own field, so the line made for the answer outlives this struct and is
     there for the re-send. */
  char **ppszLine;
  const char *pszMethod;
  uint32_t uiCredType;
  const char *pszPreset;
} AuthTarget;

static AuthTarget Target(HttpClientSession *pstSession, int64_t llStatus)
{
  /* Starts as a server target without credentials. A foreign origin keeps exactly these values,
     while 407 and the named server fill in theirs. */
  AuthTarget stTarget = {NULL,
                         &pstSession->uiServerAttempts,
                         &pstSession->pszServerAuth,
                         pstSession->pstRequest->pszMethod,
                         0,
                         NULL};
  if (llStatus == 407) {
    stTarget.pstCred = pstSession->pstProxyCred;
    stTarget.puiAttempts = &pstSession->uiProxyAttempts;
    stTarget.ppszLine = &pstSession->pszProxyAuth;
    if ((pstSession->stOwner.uiFlags & HTTP_OWNER_TUNNEL_WANTED) != 0) {
      /* The answer must name the method of the request that was challenged, and here that was the
         tunnel's CONNECT. */
      stTarget.pszMethod = "CONNECT";
    }
  } else if (!pstSession->uiForeignOrigin) {
    /* A server the application did not name gets none of its credentials. */
    stTarget.pstCred = pstSession->pstServerCred;
    stTarget.uiCredType = pstSession->uiCredType;
    stTarget.pszPreset = pstSession->pszPresetAuth;
  }
  return stTarget;
}

/* "auth-int" is answered only over the whole body, which the copy holds when it is short
 * and has no NUL byte. */
static const char *WholeBody(const HttpClientSession *pstSession)
{
  /* The string length stops at the first NUL: for a copied length of 5 with a NUL as third byte it
     is 2, so the result is NULL. An empty body gives an empty string, not NULL. */
  return XPAL_StrLen(pstSession->pcBodyCopy) == pstSession->uiBodyCopyLen ? pstSession->pcBodyCopy
                                                                          : NULL;
}

/* Runs for every parsed head, not just challenges; the result decides what HandleHead does next.
   The clear password exists only between its decryption and the wipe right after the call that
   uses it. */
static HttpAuthResult Authorize(HttpClientSession *pstSession, const AuthTarget *pstTarget)
{
  char *pszPassword = NULL;
  const char *pszUser = NULL;
  if (pstTarget->pstCred != NULL) {
    pszPassword = CLIENT_DecryptPassword(pstTarget->pstCred);
    if (pszPassword == NULL) {
      return HTTP_AUTH_NO_MEMORY;
    }
    pszUser = pstTarget->pstCred->pszUser;
  }
  /* Points into the body copy, so the copy may be cleared only after the authorization call has
     used it. */
  const char *pszBody = WholeBody(pstSession);
  HttpAuthResult uiRet =
      HTTPAuthor_ClientAuthor(pstSession->pstPacket, *pstTarget->puiAttempts, pszUser, pszPassword,
                              pstSession->pszPath, pstTarget->ppszLine, pstTarget->pszMethod,
                              pszBody, pstTarget->uiCredType, pstTarget->pszPreset);
  CLIENT_WipeText(&pszPassword);
  if (uiRet == HTTP_AUTH_LINE_READY && pszBody == NULL &&
      XPAL_StrStr(*pstTarget->ppszLine, "qop=auth-int") != NULL) {
    /* Made over the part of the body the copy holds: the server would refuse it. */
    CLIENT_WipeText(pstTarget->ppszLine);
    /* HandleHead has no case of its own for this result; its default branch reports the failure
       and nothing is re-sent. */
    uiRet = HTTP_AUTH_UNUSABLE;
  }
  (void)memset_s(pstSession->pcBodyCopy, pstSession->uiBodyCopyCap, 0, pstSession->uiBodyCopyCap);
  return uiRet;
}

static int32_t SameOrigin(const HttpClientSession *pstSession)
{
  /* Compares with the recorded origin, not the previous hop, so a redirect back to it gets the
     credentials again. Host case is ignored, but port and TLS must match: the same host moving
     from port 443 to 8443 is foreign. Without a recorded origin nothing matches. */
  return pstSession->pszOriginHost != NULL &&
         XPAL_StriCmp(pstSession->pszOriginHost, pstSession->pszHost) == 0 &&
         pstSession->usOriginPort == pstSession->usUrlPort &&
         pstSession->uiOriginTls == (pstSession->stOwner.uiFlags & HTTP_OWNER_TLS);
}

/* The Location becomes the session's URL; 0 when it can be followed. */
static int32_t TakeLocation(HttpClientSession *pstSession)
{
  char *pszUrl = XPAL_MemTypeMallocS(HTTP_LOCATION_MAX, 0, HTTP_MEM_TYPE, __LINE__, __FILE__);
  /* Until it is handed to the request, the buffer belongs to this function, and each failing
     return frees it. */
  if (pszUrl == NULL || QBC_HTTP_ClientGetHeader(pstSession->uiHandle, "Location", 0, pszUrl,
                                                 HTTP_LOCATION_MAX) != HTTP_OK) {
    CLIENT_FreeText(&pszUrl);
    return 1;
  }
  /* From here on the old host and path are gone; a later failure does not bring them back. */
  CLIENT_FreeText(&pstSession->pszHost);
  CLIENT_FreeText(&pstSession->pszPath);
  /* The old TLS bit is cleared first so that a redirect from https to http drops it. SameOrigin
     reads this bit further down. */
  pstSession->stOwner.uiFlags =
      (pstSession->stOwner.uiFlags & ~HTTP_OWNER_TLS) | CLIENT_IsTlsUrl(pszUrl);
  /* The order matters: the lookup needs the host that CLIENT_TakeUrl has just set. */
  if (CLIENT_TakeUrl(pstSession, pszUrl) != HTTP_OK ||
      NetUtil_GetIPByChar(pstSession->pfnResolve, pstSession->pszHost, pstSession->uiIpv6,
                          &pstSession->stServerAddr, &pstSession->uiLiteralHost) != HTTP_OK) {
    CLIENT_FreeText(&pszUrl);
    return 1;
  }
  /* The TLS layer checks the peer against the URL it is handed at the connect. */
  CLIENT_FreeText(&pstSession->pstRequest->pszUrl);
  /* Ownership passes to the request, so the buffer is not freed on this path. */
  pstSession->pstRequest->pszUrl = pszUrl;
  /* Only valid now that host, port and TLS bit all describe the new URL. */
  pstSession->uiForeignOrigin = !SameOrigin(pstSession);
  if (pstSession->uiForeignOrigin) {
    /* This line was made for the earlier server and must not go out to a foreign one. */
    CLIENT_WipeText(&pstSession->pszServerAuth);
  }
  return 0;
}

static int32_t Redirect(HttpClientSession *pstSession)
{
  /* Counted before the test: with a limit of 5 the sixth redirect fails, and a limit of 0 refuses
     the first. */
  pstSession->uiRedirects++;
  /* The new target may challenge on its own account, so refusals must not build on the old one's
     attempts. */
  pstSession->uiServerAttempts = 0;
  pstSession->uiProxyAttempts = 0;
  if (pstSession->uiRedirects > pstSession->uiRedirectLimit || TakeLocation(pstSession) != 0) {
    return 1;
  }
  pstSession->uiPhase = HTTP_PHASE_RESEND;
  return 0;
}

static void Proceed(HttpClientSession *pstSession)
{
  /* Body bytes that arrived together with the head are moved to the registered buffer here; later
     reads go there directly. Chunked data still carry size lines and are left to the chunk reader. */
  if (pstSession->pstBodyBuf != NULL && !pstSession->uiChunked) {
    const int64_t llStart = CLIENT_BodyStart(pstSession);
    /* Without this test the length passed below would be negative. */
    if (llStart > pstSession->llFill) {
      Failed(pstSession);
      return;
    }
    if (CLIENT_StoreBody(pstSession, (const uint8_t *)pstSession->pcRecv + llStart,
                         pstSession->llFill - llStart) != 0) {
      return;
    }
    if (pstSession->pstBodyBuf->uiLength >= pstSession->pstBodyBuf->uiCapacity) {
      CLIENT_Raise(pstSession, HTTP_CLIENT_EVENT_BUFFER_FULL);
    }
  }
  /* Set before the call, so that further reads are handled as body and not as a new answer to
     authorize. */
  pstSession->uiPhase = HTTP_PHASE_BODY;
  CLIENT_HandleBodyPhase(pstSession);
}

static void Challenged(HttpClientSession *pstSession, int64_t llStatus, int32_t iRedirect)
{
  /* Redirect has just zeroed both counters; counting here would make the new target's first
     challenge look like its second. */
  if (!iRedirect) {
    uint32_t *puiAttempts =
        llStatus == 407 ? &pstSession->uiProxyAttempts : &pstSession->uiServerAttempts;
    (*puiAttempts)++;
  }
  const int32_t iState = pstSession->iParseState;
  const int32_t iHead = XPAL_StrCmp(pstSession->pstRequest->pszMethod, "HEAD") == 0;
  /* The body is handled at once if none follows (HEAD), if it is chunked or if it is complete.
     Otherwise the rest is still to come, and the next read reaches CLIENT_ReadBody through
     CLIENT_HandleResponse. */
  if ((iState == HTTP_READ_HEAD && iHead) || pstSession->uiChunked ||
      iState == HTTP_READ_COMPLETE) {
    CLIENT_ReadBody(pstSession);
  }
}

static void HandleHead(HttpClientSession *pstSession)
{
  HttpPacket *pstPacket = pstSession->pstPacket;
  const int64_t llStatus = pstPacket->llStatus;
  if (llStatus == 401 ||
      (llStatus == 206 && HTTP_FindBytes(pstPacket->pcHead, pstPacket->llHeadLength,
                                         "WWW-Authenticate", 16) != NULL)) {
    /* Raised before Target picks the credentials, so a change made to them during the event counts
       for this answer. */
    CLIENT_Raise(pstSession, HTTP_CLIENT_EVENT_SERVER_AUTH);
  } else if (llStatus == 407) {
    pstPacket->llBodyReceived += pstSession->llFill - pstSession->llOffset;
    CLIENT_Raise(pstSession, HTTP_CLIENT_EVENT_PROXY_AUTH);
  }
  const AuthTarget stTarget = Target(pstSession, llStatus);
  const HttpAuthResult uiRet = Authorize(pstSession, &stTarget);
  /* Must be set before the switch, since Proceed and Challenged both choose their path by it. */
  pstSession->uiChunked = pstPacket->iChunked ? 1u : 0u;
  switch (uiRet) {
    case HTTP_AUTH_LINE_READY:
      /* Set before the body is read: LastChunk looks at this phase to tell a challenge to answer
         from a finished exchange. */
      pstSession->uiPhase = HTTP_PHASE_RESEND;
      Challenged(pstSession, llStatus, 0);
      break;
    case HTTP_AUTH_REDIRECT:
      if (Redirect(pstSession) != 0) {
        Failed(pstSession);
      } else {
        Challenged(pstSession, llStatus, 1);
      }
      break;
    case HTTP_AUTH_PROCEED:
      Proceed(pstSession);
      break;
    case HTTP_AUTH_NONE:
      break;
    case HTTP_AUTH_REFUSED:
      pstSession->uiResponsesDone++;
      /* Idle before the event, as the application may react to the refusal from within it. */
      pstSession->uiPhase = HTTP_PHASE_IDLE;
      CLIENT_Raise(pstSession, llStatus == 407 ? HTTP_CLIENT_EVENT_PROXY_AUTH_REFUSED
                                               : HTTP_CLIENT_EVENT_SERVER_AUTH_REFUSED);
      break;
    /* Takes in the failed password decryption and the unusable auth-int answer. */
    default:
      Failed(pstSession);
      break;
  }
}

void CLIENT_HandleResponse(HttpClientSession *pstSession)
{
  /* The body phase is tested first because its parse state can also be HTTP_READ_HEAD. Outside it,
     that state means a head already handled, such as a challenge whose body is still arriving. */
  if (pstSession->uiPhase == HTTP_PHASE_BODY) {
    CLIENT_HandleBodyPhase(pstSession);
  } else if (pstSession->iParseState == HTTP_READ_HEAD ||
             pstSession->iParseState == HTTP_READ_COMPLETE) {
    CLIENT_ReadBody(pstSession);
  } else if (ParseHead(pstSession)) {
    HandleHead(pstSession);
  }
}

void CLIENT_HandleBodyPhase(HttpClientSession *pstSession)
{
  switch (pstSession->iParseState) {
    case HTTP_READ_MORE:
      /* A head parsed in this phase goes straight to its body, without the challenge and redirect
         handling of HandleHead. */
      if (ParseHead(pstSession)) {
        CLIENT_ReadBody(pstSession);
      }
      break;
    case HTTP_READ_HEAD:
    case HTTP_READ_COMPLETE:
      CLIENT_ReadBody(pstSession);
      break;
    default:
      CLIENT_FailResponse(pstSession);
      break;
  }
}
