/* The Digest response value: H(A1), H(A2) and their combination, in lower-case hex. */
#include <stddef.h>

#include "checked_string.h"
#include "http_internal.h"
#include "keb_encrypt.h"
#include "xpal_mem.h"
#include "xpal_string.h"

/* Calculates the response value of a Digest answer. Compute hashes the credentials, then the
   method and URI, and then joins both results with the nonce fields, each time through HashHex.
   The algorithm and qop in the response table decide which hash and which parts are used. The
   intermediate hashes live in stack buffers, and only the final text is allocated. */
#define DIGEST_MAX 32
/* 65 characters: two for each of 32 digest bytes and the closing zero. An MD5 digest of 16 bytes
   fills 32 characters and the zero. */
#define HEX_MAX (2 * DIGEST_MAX + 1)
#define RESPONSE_SIZE 512u

/* The caller chooses where the closing zero goes, so the output needs room for index uiEnd as well
   as for the 2 * uiCount digits. The byte 0xA7 becomes "a7". */
void httpCvtHex(const uint8_t *pucBytes, char *pszOut, uint32_t uiCount, uint32_t uiEnd)
{
  static const char s_acDigits[] = "0123456789abcdef";
  for (uint32_t i = 0; i < uiCount; i++) {
    pszOut[2 * i] = s_acDigits[pucBytes[i] >> 4];
    pszOut[2 * i + 1] = s_acDigits[pucBytes[i] & 0x0F];
  }
  pszOut[uiEnd] = '\0';
}

static const char *OrEmpty(const char *pszText)
{
  return pszText == NULL ? "" : pszText;
}

/* hex(H(part 0 ":" part 1 ":" ...)); 0 when done. */
static int32_t HashHex(CryptAlgId uiAlg, const char *const *ppszParts, uint32_t uiCount,
                       char *pszHex)
{
  void *pCtx = NULL;
  if (KEB_CRYPT_digestInit(&pCtx, uiAlg) != 1) {
    return 1;
  }
  uint32_t uiOk = 1;
  for (uint32_t i = 0; i < uiCount && uiOk == 1; i++) {
    const char *pszPart = OrEmpty(ppszParts[i]);
    /* A colon goes before each part but the first. A null part counts as empty and keeps its
       colon: "user", null and "pw" are hashed as "user::pw". */
    uiOk = (i == 0 || KEB_CRYPT_digestUpdate(pCtx, ":", 1) == 1) &&
           KEB_CRYPT_digestUpdate(pCtx, pszPart, XPAL_StrLen(pszPart)) == 1;
  }
  uint8_t aucDigest[DIGEST_MAX];
  uint32_t uiLen = 0;
  if (uiOk != 1) {
    KEB_CRYPT_digestFree(&pCtx);
    return 1;
  }
  /* The length is checked before the conversion, which would otherwise write past the 65
     characters of a caller's buffer. */
  if (KEB_CRYPT_digestFinal(&pCtx, aucDigest, &uiLen, sizeof(aucDigest)) != 1 ||
      uiLen > DIGEST_MAX) {
    return 1;
  }
  httpCvtHex(aucDigest, pszHex, uiLen, 2 * uiLen);
  return 0;
}

static int32_t Is(const char *pszValue, const char *pszText)
{
  return pszValue != NULL && XPAL_StrCmp(pszValue, pszText) == 0;
}

/* The three steps; 0 when pszOut holds the response. */
static int32_t Compute(const HttpAuthField *pstF, const char *pszUser, const char *pszPassword,
                       const char *pszMethod, const char *pszBody, char *pszA1, char *pszOut)
{
  const char *pszAlg = pstF[HTTP_RESP_ALGORITHM].pszValue;
  const char *pszQop = pstF[HTTP_RESP_QOP].pszValue;
  const char *pszNonce = pstF[HTTP_RESP_NONCE].pszValue;
  const char *pszCnonce = pstF[HTTP_RESP_CNONCE].pszValue;
  /* Any other name, or none at all, means MD5; TakeChallenge has already refused algorithms it
     does not list. */
  const CryptAlgId uiAlg =
      Is(pszAlg, "SHA-256") || Is(pszAlg, "SHA-256-sess") ? KEB_DIGEST_SHA256 : KEB_DIGEST_MD5;
  const char *apszA1[] = {pszUser, pstF[HTTP_RESP_REALM].pszValue, pszPassword};
  if (HashHex(uiAlg, apszA1, 3, pszA1) != 0) {
    return 1;
  }
  if (Is(pszAlg, "MD5-sess") || Is(pszAlg, "SHA-256-sess")) {
    char acSess[HEX_MAX];
    /* The session variants hash the first result once more with both nonces, and that hash takes
       the place of H(A1) in pszA1. */
    const char *apszSess[] = {pszA1, pszNonce, pszCnonce};
    const int32_t iRet = HashHex(uiAlg, apszSess, 3, acSess);
    (void)strcpy_s(pszA1, HEX_MAX, acSess);
    (void)memset_s(acSess, sizeof(acSess), 0, sizeof(acSess));
    if (iRet != 0) {
      return 1;
    }
  }
  char acA2[HEX_MAX];
  char acBody[HEX_MAX];
  const char *apszBody[] = {pszBody};
  const char *apszA2[] = {pszMethod, pstF[HTTP_RESP_URI].pszValue, acBody};
  const int32_t iAuthInt = Is(pszQop, "auth-int");
  /* "auth-int" adds the hash of the body as a third part. In the other cases the count of 2 keeps
     the unfilled acBody from being read. */
  if ((iAuthInt && HashHex(uiAlg, apszBody, 1, acBody) != 0) ||
      HashHex(uiAlg, apszA2, iAuthInt ? 3 : 2, acA2) != 0) {
    return 1;
  }
  if (pszQop != NULL) {
    const char *apsz[] = {pszA1, pszNonce, pstF[HTTP_RESP_NC].pszValue, pszCnonce, pszQop, acA2};
    return HashHex(uiAlg, apsz, 6, pszOut);
  }
  const char *apsz[] = {pszA1, pszNonce, acA2};
  return HashHex(uiAlg, apsz, 3, pszOut);
}

/* Returns allocated text that the caller frees, or null when the response, user or password is
   missing or a step fails. */
char *HTTPAuthor_Calculate(const HttpDigestResponse *pstResponse, const char *pszUser,
                           const char *pszPassword, const char *pszMethod, const char *pszBody)
{
  if (pstResponse == NULL || pszUser == NULL || pszPassword == NULL) {
    return NULL;
  }
  char *pszOut = (char *)XPAL_MemTypeMallocS(RESPONSE_SIZE, 0, HTTP_MEM_TYPE, __LINE__, __FILE__);
  if (pszOut == NULL) {
    return NULL;
  }
  /* H(A1) stands for the password: it does not outlive the call. */
  char acA1[HEX_MAX] = {0};
  const int32_t iRet =
      Compute(pstResponse->astField, pszUser, pszPassword, pszMethod, pszBody, acA1, pszOut);
  (void)memset_s(acA1, sizeof(acA1), 0, sizeof(acA1));
  if (iRet != 0) {
    (void)XPAL_MemTypeFreeD(pszOut, HTTP_MEM_TYPE, __LINE__, __FILE__);
    return NULL;
  }
  return pszOut;
}
