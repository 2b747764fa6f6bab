/* Control records: created verifying the peer over TLS 1.2, filled by setters while they
 * are not final, bound to URLs or made the default once final, and destroyed. */
#include <stddef.h>

#include "checked_string.h"
#include "https_tls.h"
#include "xpal_mem.h"
#include "xpal_string.h"

/* Keeps the TLS settings of a connection in a record that owns copies of its texts, lists and
   password. Setters pass through Settable, which refuses a final record; the two binding calls
   pass through Bindable, which demands a final one and an initialised library. Replacement values
   are built in full before the old ones are released, so a failed allocation usually leaves the
   earlier setting in place. QBC_HTTPS_DestroyCtlPara unbinds the record before freeing what it
   owns. */
#define HTTPS_VERSION_MASK 0x1Cu
#define HTTPS_VERSION_ARG_MASK 0xFFFFu

/* Not an earlier SSL or a later TLS version than the interface knows, and verification
 * on: a record is safe until the application says otherwise. */
#define HTTPS_DEFAULT_VERSIONS HTTPS_TLS_1_2
#define HTTPS_DEFAULT_VERIFY HTTPS_VERIFY_PEER

/* Only the version and the verify mode are set here. The setters and QBC_HTTPS_DestroyCtlPara read
   the other members as null or zero until they are filled, so the record has to start out zeroed. */
uint32_t QBC_HTTPS_CreateCtlPara(HttpsCtlPara **ppstPara)
{
  if (ppstPara == NULL) {
    return HTTPS_ERR_BAD_ARG;
  }
  HttpsCtlPara *pstPara =
      XPAL_MemTypeMallocS(sizeof(HttpsCtlPara), 0, HTTPS_MEM_TYPE, __LINE__, __FILE__);
  if (pstPara == NULL) {
    return HTTPS_ERR_NO_MEMORY;
  }
  pstPara->usVersionFlags = HTTPS_DEFAULT_VERSIONS;
  pstPara->uiVerifyMode = HTTPS_DEFAULT_VERIFY;
  *ppstPara = pstPara;
  return HTTPS_OK;
}

/* The common checks of a setter. */
static uint32_t Settable(const HttpsCtlPara *pstPara)
{
  if (pstPara == NULL) {
    return HTTPS_ERR_BAD_ARG;
  }
  return pstPara->iFinal != 0 ? HTTPS_ERR_FINAL : HTTPS_OK;
}

/* Puts a copy of the text in place of the stored one. */
static uint32_t StoreText(char **ppszSlot, const char *pszText)
{
  char *pszCopy = NULL;
  /* Copying comes before freeing, so the old text survives a failed copy, and the new text may
     even be the stored one. A null text clears the slot. */
  if (pszText != NULL && (pszCopy = XPAL_StrDupEx(pszText, __LINE__, __FILE__)) == NULL) {
    return HTTPS_ERR_NO_MEMORY;
  }
  HTTPS_FreeText(*ppszSlot);
  *ppszSlot = pszCopy;
  return HTTPS_OK;
}

uint32_t QBC_HTTPS_SetSslVersion(HttpsCtlPara *pstPara, uint32_t uiFlags)
{
  uint32_t uiRet = Settable(pstPara);
  if (uiRet != HTTPS_OK) {
    return uiRet;
  }
  /* Only the low 16 bits are judged, and bits above them are dropped: 0x10010 is accepted and
     stored as 0x10, 0x20 is refused as outside the mask, and 0x10000 is refused because its low
     half is zero. */
  const uint32_t uiLow = uiFlags & HTTPS_VERSION_ARG_MASK;
  if (uiLow == 0 || (uiLow & ~HTTPS_VERSION_MASK) != 0) {
    return HTTPS_ERR_BAD_ARG;
  }
  pstPara->usVersionFlags = (uint16_t)(uiFlags & HTTPS_VERSION_MASK);
  return HTTPS_OK;
}

uint32_t QBC_HTTPS_SetCertificateChainFile(HttpsCtlPara *pstPara, const char *pszPath,
                                           uint32_t uiType)
{
  uint32_t uiRet = Settable(pstPara);
  if (uiRet != HTTPS_OK || pszPath == NULL || uiType != HTTPS_FILE_PEM) {
    /* The record's own error goes before the argument error, here and in the setters below. */
    return uiRet != HTTPS_OK ? uiRet : HTTPS_ERR_BAD_ARG;
  }
  uiRet = StoreText(&pstPara->pszCertFile, pszPath);
  if (uiRet == HTTPS_OK) {
    pstPara->uiCertFileType = HTTPS_FILE_PEM;
  }
  return uiRet;
}

/* Overwrites the buffer before freeing it, so uiLen must hold the size of the whole buffer. The
   record is zeroed at the end, which makes a second call harmless. */
static void DropPassword(CommonEncryptRecord *pstPassword)
{
  if (pstPassword->pucCipher != NULL) {
    (void)memset_s(pstPassword->pucCipher, pstPassword->uiLen, 0, pstPassword->uiLen);
    (void)XPAL_MemTypeFreeD(pstPassword->pucCipher, HTTPS_MEM_TYPE, __LINE__, __FILE__);
  }
  (void)memset_s(pstPassword, sizeof(*pstPassword), 0, sizeof(*pstPassword));
}

/* The password protected under a fresh key, in place of the stored one. */
static uint32_t StorePassword(CommonEncryptRecord *pstPassword, const char *pszPassword)
{
  const uint32_t uiLen = (uint32_t)XPAL_StrLen(pszPassword);
  /* Rounds up to whole 16-byte blocks with room beyond the text and its NUL: 14 characters need 15
     bytes and get 16, while 15 characters need 16 and get 32. */
  const uint32_t uiCapacity = ((uiLen + 1) / 16 + 1) * 16;
  CommonEncryptRecord stNew = {0};
  stNew.pucCipher = XPAL_MemTypeMallocS(uiCapacity, 0, HTTPS_MEM_TYPE, __LINE__, __FILE__);
  if (stNew.pucCipher == NULL) {
    return HTTPS_ERR_NO_MEMORY;
  }
  /* Set before encrypting, so that DropPassword wipes the whole buffer if the encryption fails. */
  stNew.uiLen = uiCapacity;
  if (KEB_CommonEncryptEx(pszPassword, uiLen, &stNew, uiCapacity) != 0) {
    DropPassword(&stNew);
    return HTTPS_ERR_NO_MEMORY;
  }
  /* The stored password goes only now that its replacement is complete. */
  DropPassword(pstPassword);
  *pstPassword = stNew;
  return HTTPS_OK;
}

uint32_t QBC_HTTPS_SetPrivateKeyFile(HttpsCtlPara *pstPara, const char *pszPath, uint32_t uiType,
                                     const char *pszPassword)
{
  uint32_t uiRet = Settable(pstPara);
  if (uiRet != HTTPS_OK || pszPath == NULL || uiType != HTTPS_FILE_PEM) {
    return uiRet != HTTPS_OK ? uiRet : HTTPS_ERR_BAD_ARG;
  }
  uiRet = StoreText(&pstPara->pszKeyFile, pszPath);
  if (uiRet != HTTPS_OK) {
    return uiRet;
  }
  pstPara->uiKeyFileType = HTTPS_FILE_PEM;
  /* If the password cannot be stored, the new key path is taken out again. The previous path was
     already released by then, so the record is left without a key file. */
  if (pszPassword != NULL && StorePassword(&pstPara->stKeyPassword, pszPassword) != HTTPS_OK) {
    (void)StoreText(&pstPara->pszKeyFile, NULL);
    pstPara->uiKeyFileType = 0;
    return HTTPS_ERR_NO_MEMORY;
  }
  return HTTPS_OK;
}

uint32_t QBC_HTTPS_SetTrustCaFile(HttpsCtlPara *pstPara, const char *pszPath, uint32_t uiMode)
{
  uint32_t uiRet = Settable(pstPara);
  if (uiRet != HTTPS_OK || pszPath == NULL ||
      (uiMode != HTTPS_FILE_PEM && uiMode != HTTPS_FILE_ASN1)) {
    return uiRet != HTTPS_OK ? uiRet : HTTPS_ERR_BAD_ARG;
  }
  uiRet = StoreText(&pstPara->pszCaFile, pszPath);
  if (uiRet == HTTPS_OK) {
    pstPara->uiCaFileMode = uiMode;
  }
  return uiRet;
}

uint32_t QBC_HTTPS_SetTrustCaFileList(HttpsCtlPara *pstPara, const HttpsCaFile *pstFiles,
                                      uint32_t uiCount)
{
  uint32_t uiRet = Settable(pstPara);
  if (uiRet != HTTPS_OK || pstFiles == NULL || uiCount == 0) {
    return uiRet != HTTPS_OK ? uiRet : HTTPS_ERR_BAD_ARG;
  }
  /* Multiplied in 64 bits, so a huge count shows up as too large instead of wrapping to a small
     allocation. It is then reported as lack of memory. */
  const uint64_t ullSize = (uint64_t)uiCount * sizeof(HttpsCaFile);
  HttpsCaFile *pstCopy =
      ullSize > UINT32_MAX
          ? NULL
          : XPAL_MemTypeMallocD((uint32_t)ullSize, HTTPS_MEM_TYPE, __LINE__, __FILE__);
  if (pstCopy == NULL) {
    return HTTPS_ERR_NO_MEMORY;
  }
  (void)memcpy_s(pstCopy, (size_t)ullSize, pstFiles, (size_t)ullSize);
  /* The paths are copied as raw bytes, so termination is forced in case a caller filled an entry
     to its last byte. */
  for (uint32_t i = 0; i < uiCount; i++) {
    pstCopy[i].szPath[HTTPS_CA_PATH_SIZE - 1] = '\0';
  }
  (void)XPAL_MemTypeFreeD(pstPara->pstCaList, HTTPS_MEM_TYPE, __LINE__, __FILE__);
  pstPara->pstCaList = pstCopy;
  pstPara->uiCaCount = uiCount;
  return HTTPS_OK;
}

uint32_t QBC_HTTPS_SetVerifyMode(HttpsCtlPara *pstPara, uint32_t uiMode)
{
  uint32_t uiRet = Settable(pstPara);
  if (uiRet != HTTPS_OK || uiMode > HTTPS_VERIFY_PEER) {
    return uiRet != HTTPS_OK ? uiRet : HTTPS_ERR_BAD_ARG;
  }
  pstPara->uiVerifyMode = uiMode;
  return HTTPS_OK;
}

uint32_t QBC_HTTPS_SetCipherList(HttpsCtlPara *pstPara, const TlsCipherId *puiIds, uint32_t uiCount,
                                 const char *pszDhParamFile)
{
  uint32_t uiRet = Settable(pstPara);
  /* An empty list is accepted on a settable record and changes nothing; the DH parameter file is
     then ignored too. */
  if (uiRet != HTTPS_OK || uiCount == 0) {
    return uiRet;
  }
  if (puiIds == NULL) {
    return HTTPS_ERR_BAD_ARG;
  }
  const uint64_t ullSize = (uint64_t)uiCount * sizeof(TlsCipherId);
  TlsCipherId *puiCopy =
      ullSize > INT32_MAX
          ? NULL
          : XPAL_MemTypeMallocD((uint32_t)ullSize, HTTPS_MEM_TYPE, __LINE__, __FILE__);
  /* A local slot that starts null lets StoreText make the copy without touching the record, which
     changes only once both copies exist. */
  char *pszDh = NULL;
  /* The id copy is tested first, so the DH text is not duplicated when there is already a failure
     to report. */
  if (puiCopy == NULL || StoreText(&pszDh, pszDhParamFile) != HTTPS_OK) {
    (void)XPAL_MemTypeFreeD(puiCopy, HTTPS_MEM_TYPE, __LINE__, __FILE__);
    return HTTPS_ERR_NO_MEMORY;
  }
  (void)memcpy_s(puiCopy, (size_t)ullSize, puiIds, (size_t)ullSize);
  (void)XPAL_MemTypeFreeD(pstPara->puiCipherIds, HTTPS_MEM_TYPE, __LINE__, __FILE__);
  HTTPS_FreeText(pstPara->pszDhParamFile);
  pstPara->puiCipherIds = puiCopy;
  pstPara->uiCipherCount = uiCount;
  pstPara->pszDhParamFile = pszDh;
  return HTTPS_OK;
}

uint32_t QBC_HTTPS_SetVerify(HttpsCtlPara *pstPara, HttpsCheckFunc pfnCheck)
{
  uint32_t uiRet = Settable(pstPara);
  /* Null is refused, so a check function can be replaced once set, but not removed. */
  if (uiRet != HTTPS_OK || pfnCheck == NULL) {
    return uiRet != HTTPS_OK ? uiRet : HTTPS_ERR_BAD_ARG;
  }
  pstPara->pfnCheck = pfnCheck;
  return HTTPS_OK;
}

uint32_t QBC_HTTPS_SetVerifyCallBackEx(HttpsCtlPara *pstPara, HttpsVerifyFunc pfnVerify)
{
  uint32_t uiRet = Settable(pstPara);
  if (uiRet != HTTPS_OK || pfnVerify == NULL) {
    return uiRet != HTTPS_OK ? uiRet : HTTPS_ERR_BAD_ARG;
  }
  pstPara->pfnVerify = pfnVerify;
  return HTTPS_OK;
}

/* The checks of the two binding calls. */
static uint32_t Bindable(const HttpsCtlPara *pstPara)
{
  if (HTTPS_InitCount() == 0) {
    return HTTPS_ERR_NOT_INIT;
  }
  /* A null record is reported as not final, not as a bad argument. */
  return pstPara == NULL || pstPara->iFinal == 0 ? HTTPS_ERR_NOT_FINAL : HTTPS_OK;
}

uint32_t QBC_HTTPS_SetDefaultCtlPara(HttpsCtlPara *pstPara)
{
  uint32_t uiRet = Bindable(pstPara);
  return uiRet != HTTPS_OK ? uiRet : URLCTL_SetDefaultHnd(pstPara);
}

uint32_t QBC_HTTPS_SetCtlParaToUrl(const char *pszUrl, HttpsCtlPara *pstPara)
{
  uint32_t uiRet = Bindable(pstPara);
  if (uiRet != HTTPS_OK) {
    return uiRet;
  }
  if (pszUrl == NULL) {
    return HTTPS_ERR_BAD_ARG;
  }
  /* The URL is written although the record is final, since finality is tested by the setters and
     not by StoreText. */
  uiRet = StoreText(&pstPara->pszUrl, pszUrl);
  return uiRet != HTTPS_OK ? uiRet : URLCTL_SetUrlHnd(pszUrl, pstPara);
}

void QBC_HTTPS_DeleteCtlParaToUrl(HttpsCtlPara *pstPara)
{
  /* With the library not initialised, the URL table is left alone. */
  if (HTTPS_InitCount() > 0) {
    (void)URLCTL_RemoveHnd(pstPara);
  }
}

void QBC_HTTPS_DestroyCtlPara(HttpsCtlPara *pstPara)
{
  if (pstPara == NULL) {
    return;
  }
  /* Must come before the frees below, or a binding could still lead to a record that no longer
     exists. */
  QBC_HTTPS_DeleteCtlParaToUrl(pstPara);
  /* This gives up the record's own reference; OpenSSL keeps the context alive while connections
     made from it still hold theirs. */
  SSL_CTX_free(pstPara->pstCtx);
  HTTPS_FreeText(pstPara->pszCertFile);
  HTTPS_FreeText(pstPara->pszKeyFile);
  /* The password record is embedded in the control record, so only its buffer is wiped and freed
     here. */
  DropPassword(&pstPara->stKeyPassword);
  HTTPS_FreeText(pstPara->pszCaFile);
  (void)XPAL_MemTypeFreeD(pstPara->puiCipherIds, HTTPS_MEM_TYPE, __LINE__, __FILE__);
  HTTPS_FreeText(pstPara->pszUrl);
  (void)XPAL_MemTypeFreeD(pstPara->pstCaList, HTTPS_MEM_TYPE, __LINE__, __FILE__);
  HTTPS_FreeText(pstPara->pszDhParamFile);
  (void)XPAL_MemTypeFreeD(pstPara, HTTPS_MEM_TYPE, __LINE__, __FILE__);
}
