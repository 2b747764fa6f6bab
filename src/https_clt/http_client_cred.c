/* Credentials of a session: user names in clear, passwords held protected and in clear
 * only while an authorization line is made. */
#include "checked_string.h"
#include "http_client.h"
#include "http_internal.h"
#include "xpal_mem.h"
#include "xpal_string.h"

/* Sizes the clear buffer from the stored record, one byte beyond its uiLen, so that the text can
   be terminated after decryption. Null covers both a missing password and a failed allocation or
   decryption, so a caller cannot tell these apart. */
char *CLIENT_DecryptPassword(const HttpClientCred *pstCred)
{
  if (pstCred == NULL || pstCred->stPassword.pucCipher == NULL) {
    return NULL;
  }
  const uint32_t uiSize = pstCred->stPassword.uiLen + 1;
  char *pszOut = XPAL_MemTypeMallocS(uiSize, 0, HTTP_MEM_TYPE, __LINE__, __FILE__);
  uint32_t uiLen = 0;
  /* A reported length that leaves no room for the NUL counts as a failure, like a decryption
     error. The whole buffer is wiped before it is freed, since part of the password may already be
     in it. */
  if (pszOut != NULL &&
      (KEB_CommonDecryptEx(&pstCred->stPassword, pszOut, &uiLen) != 0 || uiLen >= uiSize)) {
    (void)memset_s(pszOut, uiSize, 0, uiSize);
    CLIENT_FreeText(&pszOut);
  }
  if (pszOut != NULL) {
    pszOut[uiLen] = '\0';
  }
  return pszOut;
}

/* Whether the stored password differs from the new one; the clear copy is wiped. */
static uint32_t PasswordDiffers(const HttpClientCred *pstCred, const char *pszPassword,
                                uint32_t *puiChanged)
{
  /* With no stored ciphertext there is nothing to compare, so any password counts as a change. */
  if (pstCred->stPassword.pucCipher == NULL) {
    *puiChanged = 1;
    return HTTP_OK;
  }
  const uint32_t uiSize = pstCred->stPassword.uiLen;
  char *pszOld = XPAL_MemTypeMallocS(uiSize + 1, 0, HTTP_MEM_TYPE, __LINE__, __FILE__);
  if (pszOld == NULL) {
    return HTTP_ERR_NO_MEMORY;
  }
  uint32_t uiLen = 0;
  const uint32_t uiRet = KEB_CommonDecryptEx(&pstCred->stPassword, pszOld, &uiLen);
  /* The lengths are compared first, so the byte comparison runs only when both texts hold uiLen
     bytes and uiLen fits the buffer. After a decryption error the flag stays as it was and
     StoreCred gives up with that error. */
  if (uiRet == 0) {
    *puiChanged = uiLen > uiSize || uiLen != XPAL_StrLen(pszPassword) ||
                  XPAL_MemCmp(pszOld, pszPassword, uiLen) != 0;
  }
  (void)memset_s(pszOld, uiSize + 1, 0, uiSize + 1);
  CLIENT_FreeText(&pszOld);
  return uiRet;
}

/* Makes the new ciphertext and user name complete before it touches the old ones, so a failure on
   the way leaves the credential as it was. The caller's change flag is written only on success. */
static uint32_t StoreCred(HttpClientCred *pstCred, const char *pszUser, const char *pszPassword,
                          uint32_t *puiChanged)
{
  uint32_t uiChanged = 0;
  uint32_t uiRet = PasswordDiffers(pstCred, pszPassword, &uiChanged);
  if (uiRet != HTTP_OK) {
    return uiRet;
  }
  const uint32_t uiLen = XPAL_StrLen(pszPassword);
  /* Rounds up to a multiple of 16 that is larger than the password and its NUL: a length of 14
     gives 16, while 15 gives 32. */
  const uint32_t uiCapacity = ((uiLen + 1) / 16 + 1) * 16;
  CommonEncryptRecord stNew = {0};
  stNew.pucCipher = XPAL_MemTypeMallocS(uiCapacity, 0, HTTP_MEM_TYPE, __LINE__, __FILE__);
  char *pszNewUser = XPAL_StrDupEx(pszUser, __LINE__, __FILE__);
  if (stNew.pucCipher == NULL || pszNewUser == NULL) {
    (void)XPAL_MemTypeFreeD(stNew.pucCipher, HTTP_MEM_TYPE, __LINE__, __FILE__);
    CLIENT_FreeText(&pszNewUser);
    return HTTP_ERR_NO_MEMORY;
  }
  /* The record goes into the encryption with the full capacity as its length. The uiLen it holds
     afterwards is what later sizes the decryption buffers and the wipe of this ciphertext. */
  stNew.uiLen = uiCapacity;
  uiRet = KEB_CommonEncryptEx(pszPassword, uiLen, &stNew, uiCapacity);
  if (uiRet != 0) {
    (void)memset_s(stNew.pucCipher, uiCapacity, 0, uiCapacity);
    (void)XPAL_MemTypeFreeD(stNew.pucCipher, HTTP_MEM_TYPE, __LINE__, __FILE__);
    CLIENT_FreeText(&pszNewUser);
    return uiRet;
  }
  if (pstCred->stPassword.pucCipher != NULL) {
    (void)memset_s(pstCred->stPassword.pucCipher, pstCred->stPassword.uiLen, 0,
                   pstCred->stPassword.uiLen);
    (void)XPAL_MemTypeFreeD(pstCred->stPassword.pucCipher, HTTP_MEM_TYPE, __LINE__, __FILE__);
  }
  /* The struct copy hands the new ciphertext buffer to the credential, so stNew must not be freed
     after this. */
  pstCred->stPassword = stNew;
  /* Adds a changed or first user name to the password result. This has to come before the old name
     is wiped and freed below. */
  uiChanged |= pstCred->pszUser == NULL || XPAL_StrCmp(pstCred->pszUser, pszUser) != 0;
  CLIENT_WipeText(&pstCred->pszUser);
  pstCred->pszUser = pszNewUser;
  *puiChanged = uiChanged;
  return HTTP_OK;
}

/* Replaces the preset authorization text, where a null preset removes it. The copy is made first,
   so running out of memory keeps the old text. */
static uint32_t StorePreset(HttpClientSession *pstSession, const char *pszPreset,
                            uint32_t *puiChanged)
{
  char *pszNew = NULL;
  if (pszPreset != NULL) {
    pszNew = XPAL_StrDupEx(pszPreset, __LINE__, __FILE__);
    if (pszNew == NULL) {
      return HTTP_ERR_NO_MEMORY;
    }
  }
  /* It is a change when just one of the two texts is null, or when both exist and differ. The
     string comparison is reached only with both present, and two nulls count as unchanged. */
  const char *pszOld = pstSession->pszPresetAuth;
  *puiChanged =
      (pszOld == NULL) != (pszNew == NULL) || (pszOld != NULL && XPAL_StrCmp(pszOld, pszNew) != 0);
  CLIENT_WipeText(&pstSession->pszPresetAuth);
  pstSession->pszPresetAuth = pszNew;
  return HTTP_OK;
}

/* Stores either a preset text or a user name with its password, depending on the credential type.
   It works on the session directly, so the caller must hold the session's lock. */
static uint32_t StoreCredential(HttpClientSession *pstSession, const HttpCredential *pstCredential)
{
  pstSession->uiCredType = pstCredential->uiType;
  uint32_t uiChanged = 0;
  uint32_t uiRet;
  if (pstCredential->uiType == HTTP_AUTH_CRED_PRESET) {
    uiRet = StorePreset(pstSession, pstCredential->pszPreset, &uiChanged);
  } else if (pstCredential->pszUser == NULL || pstCredential->pszPassword == NULL) {
    return HTTP_ERR_BAD_ARG;
  } else {
    /* Any target other than HTTP_CRED_SERVER selects the proxy's record. The pointer to the
       session's field lets a new record be attached in place. */
    HttpClientCred **ppstCred = pstCredential->uiTarget == HTTP_CRED_SERVER
                                    ? &pstSession->pstServerCred
                                    : &pstSession->pstProxyCred;
    if (*ppstCred == NULL) {
      *ppstCred = XPAL_MemTypeMallocS(sizeof(HttpClientCred), 0, HTTP_MEM_TYPE, __LINE__, __FILE__);
      if (*ppstCred == NULL) {
        return HTTP_ERR_NO_MEMORY;
      }
    }
    uiRet = StoreCred(*ppstCred, pstCredential->pszUser, pstCredential->pszPassword, &uiChanged);
  }
  /* Only a real change gives the session fresh authorization attempts; setting the same
     credentials again leaves both counters alone. Both are cleared whichever target was set. */
  if (uiRet == HTTP_OK && uiChanged) {
    pstSession->uiServerAttempts = 0;
    pstSession->uiProxyAttempts = 0;
  }
  return uiRet;
}

uint32_t QBC_HTTP_ClientSetCredentialEx(HttpClientHandle uiHandle,
                                        const HttpCredential *pstCredential)
{
  if (uiHandle == 0 || pstCredential == NULL) {
    return HTTP_ERR_BAD_ARG;
  }
  /* The generation is checked: a stale handle must not reach the session now in its entry. */
  HttpClientSession *pstSession = NULL;
  uint32_t uiRet = CLIENT_Session(uiHandle, &g_stHttpStrict, &pstSession);
  if (uiRet == HTTP_OK) {
    uiRet = StoreCredential(pstSession, pstCredential);
    CLIENT_Leave(uiHandle);
  }
  return uiRet;
}

/* Adds length and target limits that the Ex call does not check: a text of 256 characters passes,
   one of 257 is refused. A handle that fails the check here is reported as a bad argument too. */
uint32_t QBC_HTTP_ClientSetCredential(HttpClientHandle uiHandle, const char *pszUser,
                                      const char *pszPassword, uint32_t uiTarget)
{
  if (pszUser == NULL || pszPassword == NULL || XPAL_StrLen(pszUser) > HTTP_TEXT_MAX ||
      XPAL_StrLen(pszPassword) > HTTP_TEXT_MAX || uiTarget > HTTP_CRED_PROXY ||
      !HTTPINST_CheckHandle(uiHandle)) {
    return HTTP_ERR_BAD_ARG;
  }
  const HttpCredential stCredential = {pszUser, pszPassword, uiTarget, 0, NULL};
  return QBC_HTTP_ClientSetCredentialEx(uiHandle, &stCredential);
}
