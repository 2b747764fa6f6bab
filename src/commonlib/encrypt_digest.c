/* One-shot and incremental digests. Id 2 is MD5, which Digest authorization needs. */
#include <openssl/evp.h>

#include "keb_encrypt.h"

/* Computes digests with OpenSSL, choosing the algorithm from the low 16 bits of the id.
   KEB_CRYPT_digest does it in one call; the incremental path goes from digestInit through any
   number of digestUpdate calls to digestFinal, with an opaque context held by the caller. Apart
   from the size query, the status functions return 1 for success and 0 for failure, the reverse of
   the cipher functions. */
const EVP_MD *get_evp_md_by_id(CryptAlgId uiAlgId)
{
  switch (uiAlgId & 0xFFFFu) {
    case KEB_DIGEST_SHA256:
      return EVP_sha256();
    case KEB_DIGEST_MD5:
      return EVP_md5();
    case KEB_DIGEST_SM3:
      return EVP_sm3();
    default:
      return NULL;
  }
}

/* Gives the bytes an output buffer must hold, 32 for SHA-256 and SM3 and 16 for MD5, or -1 for an
   unknown id. */
int32_t KEB_CRYPT_MD_size(CryptAlgId uiAlgId)
{
  const EVP_MD *pstMd = get_evp_md_by_id(uiAlgId);
  return pstMd == NULL ? -1 : EVP_MD_size(pstMd);
}

uint32_t KEB_CRYPT_digest(CryptAlgId uiAlgId, const void *pData, uint32_t uiLen, uint8_t *pucOut,
                          uint32_t *puiOutLen)
{
  const EVP_MD *pstMd = get_evp_md_by_id(uiAlgId);
  /* Null data is accepted with length 0, which gives the digest of the empty message. */
  if (pstMd == NULL || pucOut == NULL || puiOutLen == NULL || (pData == NULL && uiLen != 0)) {
    return 0;
  }
  unsigned int uiOut = 0;
  if (EVP_Digest(pData, uiLen, pucOut, &uiOut, pstMd, NULL) != 1) {
    return 0;
  }
  *puiOutLen = uiOut;
  return 1;
}

uint32_t KEB_CRYPT_digestInit(void **ppCtx, CryptAlgId uiAlgId)
{
  const EVP_MD *pstMd = get_evp_md_by_id(uiAlgId);
  if (ppCtx == NULL || pstMd == NULL) {
    return 0;
  }
  EVP_MD_CTX *pstCtx = EVP_MD_CTX_new();
  if (pstCtx == NULL) {
    return 0;
  }
  if (EVP_DigestInit_ex(pstCtx, pstMd, NULL) != 1) {
    EVP_MD_CTX_free(pstCtx);
    *ppCtx = NULL;
    return 0;
  }
  *ppCtx = pstCtx;
  return 1;
}

uint32_t KEB_CRYPT_digestUpdate(void *pCtx, const void *pData, uint32_t uiLen)
{
  if (pCtx == NULL || (pData == NULL && uiLen != 0)) {
    return 0;
  }
  return EVP_DigestUpdate((EVP_MD_CTX *)pCtx, pData, uiLen) == 1 ? 1 : 0;
}

/* Ends the context whatever the outcome: even with a null output pointer it is freed and the
   caller's pointer nulled, so a failed call cannot be repeated. pucOut must hold the full digest,
   as uiOutSize is not consulted. */
uint32_t KEB_CRYPT_digestFinal(void **ppCtx, uint8_t *pucOut, uint32_t *puiOutLen,
                               uint32_t uiOutSize)
{
  (void)uiOutSize;
  if (ppCtx == NULL || *ppCtx == NULL) {
    return 0;
  }
  uint32_t uiRet = 0;
  unsigned int uiOut = 0;
  if (pucOut != NULL && puiOutLen != NULL &&
      EVP_DigestFinal_ex((EVP_MD_CTX *)*ppCtx, pucOut, &uiOut) == 1) {
    *puiOutLen = uiOut;
    uiRet = 1;
  }
  EVP_MD_CTX_free((EVP_MD_CTX *)*ppCtx);
  *ppCtx = NULL;
  return uiRet;
}

void KEB_CRYPT_digestFree(void **ppCtx)
{
  if (ppCtx != NULL) {
    /* OpenSSL accepts null here, so a pointer already nulled by digestFinal may be passed. */
    EVP_MD_CTX_free((EVP_MD_CTX *)*ppCtx);
  }
}

/* Discards the data fed so far and starts again with the algorithm the context already carries, so
   no id is needed. It has to come before digestFinal, which frees the context. */
uint32_t KEB_CRYPT_digestReset(void *pCtx)
{
  if (pCtx == NULL) {
    return 0;
  }
  EVP_MD_CTX *pstCtx = (EVP_MD_CTX *)pCtx;
  const EVP_MD *pstMd = EVP_MD_CTX_md(pstCtx);
  return pstMd != NULL && EVP_DigestInit_ex(pstCtx, pstMd, NULL) == 1 ? 1 : 0;
}
