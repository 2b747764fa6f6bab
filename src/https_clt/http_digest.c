/* The Digest authorization line from a challenge. */
#include <stddef.h>

#include "http_internal.h"
#include "keb_encrypt.h"
#include "xpal_mem.h"
#include "xpal_string.h"

/* Turns the parameters of a Digest challenge into a complete authorization header line.
   HTTPAuthor_DigestAuthor parses and checks the challenge, makes a client nonce, fills the
   response table, has the value calculated and prints the line. Both tables are static and shared
   by the steps, so one attempt must finish before the next begins. The challenge table owns its
   strings; the response table only borrows, and EndAttempt clears both on every path. */
#define AUTH_TEXT_SIZE 4096u
#define CNONCE_LEN 32
/* The same text is hashed by HTTPAuthor_Calculate and printed in the line; the two have to agree
   or the server computes another response. */
#define NONCE_COUNT "00000001"

/* Only the select-loop thread answers challenges. */
static HttpDigestChallenge s_stChallenge = {{{"realm", NULL},
                                             {"nonce", NULL},
                                             {"qop", NULL},
                                             {"algorithm", NULL},
                                             {"domain", NULL},
                                             {"opaque", NULL},
                                             {"stale", NULL}}};
/* Entries are reached through the HTTP_RESP_ constants, so their order here must follow those
   constants. The values are borrowed pointers and are never freed through this table. */
static HttpDigestResponse s_stResponse = {{{"realm", NULL},
                                           {"nonce", NULL},
                                           {"qop", NULL},
                                           {"username", NULL},
                                           {"uri", NULL},
                                           {"cnonce", NULL},
                                           {"nc", NULL},
                                           {"response", NULL},
                                           {"algorithm", NULL},
                                           {"opaque", NULL}}};

static void FreeText(char **ppszText)
{
  (void)XPAL_MemTypeFreeD(*ppszText, HTTP_MEM_TYPE, __LINE__, __FILE__);
  *ppszText = NULL;
}

static int32_t IsOneOf(const char *pszValue, const char *const *ppszNames, size_t uiCount)
{
  for (size_t i = 0; i < uiCount; i++) {
    if (XPAL_StrCmp(pszValue, ppszNames[i]) == 0) {
      return 1;
    }
  }
  return 0;
}

/* Whether the comma-separated list holds the token. */
static int32_t ListHas(const char *pszList, const char *pszToken)
{
  const size_t uiLen = XPAL_StrLen(pszToken);
  const char *pc = pszList;
  while (*pc != '\0') {
    while (*pc == ' ' || *pc == ',') {
      pc++;
    }
    const char *pcEnd = pc;
    while (*pcEnd != '\0' && *pcEnd != ',' && *pcEnd != ' ') {
      pcEnd++;
    }
    /* Comparing the length as well keeps "auth" from matching the start of "auth-int". In
       "auth-int, auth" the first token has 8 characters against 4 and is passed over, the second
       matches. */
    if ((size_t)(pcEnd - pc) == uiLen && XPAL_MemCmp(pc, pszToken, (uint32_t)uiLen) == 0) {
      return 1;
    }
    pc = pcEnd;
  }
  return 0;
}

/* One qop of the offered list, "auth" before "auth-int"; 1 when neither is offered or
 * memory runs out. */
static int32_t ChooseQop(char **ppszQop)
{
  const char *pszChosen = ListHas(*ppszQop, "auth")       ? "auth"
                          : ListHas(*ppszQop, "auth-int") ? "auth-int"
                                                          : NULL;
  if (pszChosen == NULL) {
    return 1;
  }
  char *pszCopy = XPAL_StrDupEx(pszChosen, __LINE__, __FILE__);
  /* The offered list is still in place at this point, and EndAttempt releases it with the other
     challenge fields. */
  if (pszCopy == NULL) {
    return 1;
  }
  FreeText(ppszQop);
  *ppszQop = pszCopy;
  return 0;
}

/* The challenge's fields, checked; 0 when it can be answered. */
static int32_t TakeChallenge(const char *pszParams)
{
  static const char *const s_apszAlgorithms[] = {"MD5", "MD5-sess", "SHA-256", "SHA-256-sess"};
  HttpAuthField *pstF = s_stChallenge.astField;
  /* Realm and nonce both enter the hash, so a challenge that lacks either one cannot be answered.
     Fields parsed before a failure stay in the table until EndAttempt. */
  if (HTTPAuthor_ParseField(pszParams, pstF, HTTP_CHAL_COUNT) != 0 ||
      pstF[HTTP_CHAL_REALM].pszValue == NULL || pstF[HTTP_CHAL_NONCE].pszValue == NULL) {
    return 1;
  }
  if (pstF[HTTP_CHAL_QOP].pszValue != NULL && ChooseQop(&pstF[HTTP_CHAL_QOP].pszValue) != 0) {
    return 1;
  }
  const char *pszAlg = pstF[HTTP_CHAL_ALGORITHM].pszValue;
  /* A challenge without an algorithm passes, and the calculation then uses MD5. A name outside the
     list returns 1, which makes the attempt unusable. */
  return pszAlg != NULL && !IsOneOf(pszAlg, s_apszAlgorithms, 4);
}

/* 32 characters from 0-9 and a-z (a byte of 255 gives "{"); null when no random bytes. */
static char *MakeCnonce(void)
{
  uint8_t aucRandom[CNONCE_LEN + 1];
  if (KEB_CPYPT_RealRandom(aucRandom, sizeof(aucRandom)) != 0) {
    return NULL;
  }
  char *pszCnonce = (char *)XPAL_MemTypeMallocD(CNONCE_LEN + 1, HTTP_MEM_TYPE, __LINE__, __FILE__);
  if (pszCnonce == NULL) {
    return NULL;
  }
  for (int32_t i = 0; i < CNONCE_LEN; i++) {
    /* Scales a byte to 0 to 35: 70 gives 2520 / 255 = 9 and so "9", 71 gives 2556 / 255 = 10 and
       so "a", 254 gives 35 and so "z". */
    const int32_t iDigit = 36 * aucRandom[i] / 255;
    pszCnonce[i] = (char)(iDigit < 10 ? '0' + iDigit : 'a' + iDigit - 10);
  }
  pszCnonce[CNONCE_LEN] = '\0';
  return pszCnonce;
}

/* Copies pointers, not text. The result is usable only while the challenge table, the cnonce and
   the caller's user name and path still exist. */
static void FillResponse(const char *pszUser, const char *pszPath, char *pszCnonce)
{
  const HttpAuthField *pstC = s_stChallenge.astField;
  HttpAuthField *pstR = s_stResponse.astField;
  pstR[HTTP_RESP_REALM].pszValue = pstC[HTTP_CHAL_REALM].pszValue;
  pstR[HTTP_RESP_NONCE].pszValue = pstC[HTTP_CHAL_NONCE].pszValue;
  pstR[HTTP_RESP_QOP].pszValue = pstC[HTTP_CHAL_QOP].pszValue;
  pstR[HTTP_RESP_USERNAME].pszValue = (char *)pszUser;
  pstR[HTTP_RESP_URI].pszValue = (char *)pszPath;
  pstR[HTTP_RESP_ALGORITHM].pszValue = pstC[HTTP_CHAL_ALGORITHM].pszValue;
  pstR[HTTP_RESP_OPAQUE].pszValue = pstC[HTTP_CHAL_OPAQUE].pszValue;
  /* Without a qop the response is hashed from three parts only, so cnonce and nc stay null and
     WriteLine leaves them out. */
  const int32_t iQop = pstC[HTTP_CHAL_QOP].pszValue != NULL;
  pstR[HTTP_RESP_CNONCE].pszValue = iQop ? pszCnonce : NULL;
  pstR[HTTP_RESP_NC].pszValue = iQop ? (char *)NONCE_COUNT : NULL;
}

static HttpAuthResult WriteLine(char **ppszLine, int32_t iProxy)
{
  const HttpAuthField *pstR = s_stResponse.astField;
  StrFile *pstFile = QBC_STRFILEOpen(AUTH_TEXT_SIZE);
  if (pstFile == NULL) {
    return HTTP_AUTH_NO_MEMORY;
  }
  const char *pszQop = pstR[HTTP_RESP_QOP].pszValue;
  /* Each print adds its result to iOk, so one test at the end covers them all and a failed print
     cannot be hidden by a later success. */
  int32_t iOk =
      QBC_STRFILEPrintf(pstFile, "%s username=\"%s\", realm=\"%s\"",
                        iProxy ? "Proxy-Authorization: Digest" : "Authorization: Digest",
                        pstR[HTTP_RESP_USERNAME].pszValue, pstR[HTTP_RESP_REALM].pszValue) >= 0;
  if (pszQop != NULL) {
    /* "auth-int" is written without quotes and "auth" with them. */
    iOk &= QBC_STRFILEPrintf(pstFile,
                             XPAL_StrCmp(pszQop, "auth-int") == 0 ? ", qop=%s" : ", qop=\"%s\"",
                             pszQop) >= 0;
  }
  if (pstR[HTTP_RESP_ALGORITHM].pszValue != NULL) {
    iOk &=
        QBC_STRFILEPrintf(pstFile, ", algorithm=\"%s\"", pstR[HTTP_RESP_ALGORITHM].pszValue) >= 0;
  }
  iOk &= QBC_STRFILEPrintf(pstFile, ", uri=\"%s\", nonce=\"%s\"", pstR[HTTP_RESP_URI].pszValue,
                           pstR[HTTP_RESP_NONCE].pszValue) >= 0;
  if (pstR[HTTP_RESP_OPAQUE].pszValue != NULL) {
    iOk &= QBC_STRFILEPrintf(pstFile, ", opaque=\"%s\"", pstR[HTTP_RESP_OPAQUE].pszValue) >= 0;
  }
  if (pszQop != NULL) {
    iOk &= QBC_STRFILEPrintf(pstFile, ", nc=%s, cnonce=\"%s\"", pstR[HTTP_RESP_NC].pszValue,
                             pstR[HTTP_RESP_CNONCE].pszValue) >= 0;
  }
  iOk &=
      QBC_STRFILEPrintf(pstFile, ", response=\"%s\"\r\n", pstR[HTTP_RESP_RESPONSE].pszValue) >= 0;
  /* The string file is closed here only on failure; otherwise it is handed on to
     HTTPAuthor_StoreLine. */
  if (!iOk) {
    QBC_STRFILEClose(pstFile);
    return HTTP_AUTH_NO_MEMORY;
  }
  return HTTPAuthor_StoreLine(pstFile, ppszLine);
}

static void EndAttempt(char **ppszCnonce, char **ppszValue)
{
  FreeText(ppszCnonce);
  FreeText(ppszValue);
  /* These pointers refer to strings released here or owned by the caller, so they are cleared
     without being freed. */
  for (int32_t i = 0; i < HTTP_RESP_COUNT; i++) {
    s_stResponse.astField[i].pszValue = NULL;
  }
  for (int32_t i = 0; i < HTTP_CHAL_COUNT; i++) {
    FreeText(&s_stChallenge.astField[i].pszValue);
  }
}

/* The result stays HTTP_AUTH_UNUSABLE when the challenge is refused or a needed cnonce cannot be
   made. A null path gives HTTP_AUTH_NONE, and no line is written. */
HttpAuthResult HTTPAuthor_DigestAuthor(const char *pszParams, const char *pszUser,
                                       const char *pszPassword, const char *pszPath,
                                       const char *pszMethod, const char *pszBody, char **ppszLine,
                                       int32_t iProxy)
{
  char *pszCnonce = NULL;
  char *pszValue = NULL;
  HttpAuthResult uiRet = HTTP_AUTH_UNUSABLE;
  if (TakeChallenge(pszParams) == 0) {
    pszCnonce = MakeCnonce();
    /* A missing cnonce matters only with a qop; without one the answer does not contain it. */
    if (pszCnonce != NULL || s_stChallenge.astField[HTTP_CHAL_QOP].pszValue == NULL) {
      FillResponse(pszUser, pszPath, pszCnonce);
      pszValue = HTTPAuthor_Calculate(&s_stResponse, pszUser, pszPassword, pszMethod, pszBody);
      /* WriteLine reads the value from the table, but pszValue remains its owner and EndAttempt
         frees it from there. */
      s_stResponse.astField[HTTP_RESP_RESPONSE].pszValue = pszValue;
      /* With every part given, a missing value means the digest could not be had. */
      uiRet = pszPath == NULL    ? HTTP_AUTH_NONE
              : pszValue == NULL ? HTTP_AUTH_NO_MEMORY
                                 : WriteLine(ppszLine, iProxy);
    }
  }
  EndAttempt(&pszCnonce, &pszValue);
  return uiRet;
}
