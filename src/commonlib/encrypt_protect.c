/* Protected values: a text held in memory as AES-256-CBC under a key and IV drawn fresh
 * for every encryption. */
#include "encrypt_internal.h"
#include "keb_encrypt.h"

/* Turns a text into ciphertext and back, while the caller keeps the key, IV and length needed to
   read it again. The plain pair works on separate buffers, and the Ex pair hands it the fields of
   one CommonEncryptRecord. The length changes its meaning: buffer capacity before an encryption,
   ciphertext size after it. An empty text becomes a ciphertext of length 0 without a cipher run. */
#define PROTECT_BLOCK 16u

/* The text form's ciphertext size: the text, its zero byte and the padding. */
static uint64_t ProtectedSize(uint32_t uiTextLen)
{
  /* Padding adds 1 to 16 bytes: 14 characters give 15 / 16 + 1 = 1 block, 16 bytes, while 15 give
     16 / 16 + 1 = 2 blocks, 32 bytes. The ull sum cannot wrap at the largest uiTextLen. */
  return ((uint64_t)(uiTextLen + 1ull) / PROTECT_BLOCK + 1) * PROTECT_BLOCK;
}

uint32_t KEB_CommonEncrypt(const char *pszText, uint32_t uiTextLen, uint8_t *pucKey,
                           uint32_t uiKeyLen, uint8_t *pucIv, uint32_t uiIvLen, uint8_t *pucOut,
                           uint32_t *puiOutLen, uint32_t uiCapacity)
{
  if (pszText == NULL || pucKey == NULL || pucIv == NULL || pucOut == NULL || puiOutLen == NULL ||
      uiCapacity == 0 || *puiOutLen == 0) {
    return 1;
  }
  if (uiTextLen == 0) {
    pucOut[0] = '\0';
    *puiOutLen = 0;
    return 0;
  }
  /* The cipher reads a whole key and IV: shorter buffers are refused, not overread. */
  if (uiKeyLen < KEB_PROTECT_KEY_LEN || uiIvLen < KEB_PROTECT_IV_LEN) {
    *puiOutLen = 0;
    return 1;
  }
  /* The key and IV can be overwritten before the output size is judged, so after a failure they
     may no longer fit a ciphertext made earlier with the same buffers. */
  if (KebDrawRandom(pucKey, KEB_PROTECT_KEY_LEN) != 0 ||
      KebDrawRandom(pucIv, KEB_PROTECT_IV_LEN) != 0 || *puiOutLen < ProtectedSize(uiTextLen)) {
    *puiOutLen = 0;
    return 1;
  }
  if (KEB_CPYPT_Encrypt(KEB_CIPHER_AES_256_CBC, pucKey, uiKeyLen, pucIv, uiIvLen,
                        (const uint8_t *)pszText, uiTextLen, pucOut, puiOutLen) != 0) {
    *puiOutLen = 0;
    return 1;
  }
  return 0;
}

uint32_t KEB_CommonDecrypt(const uint8_t *pucCipher, uint32_t uiCipherLen, const uint8_t *pucKey,
                           uint32_t uiKeyLen, const uint8_t *pucIv, uint32_t uiIvLen, char *pszOut,
                           uint32_t *puiOutLen)
{
  if (pucCipher == NULL || pucKey == NULL || pucIv == NULL || pszOut == NULL || puiOutLen == NULL) {
    return 1;
  }
  if (uiCipherLen == 0) {
    pszOut[0] = '\0';
    *puiOutLen = 0;
    return 0;
  }
  return KEB_CPYPT_Decrypt(KEB_CIPHER_AES_256_CBC, pucKey, uiKeyLen, pucIv, uiIvLen, pucCipher,
                           uiCipherLen, (uint8_t *)pszOut, puiOutLen);
}

uint32_t KEB_CommonEncryptEx(const char *pszText, uint32_t uiTextLen,
                             CommonEncryptRecord *pstRecord, uint32_t uiCapacity)
{
  if (pszText == NULL || pstRecord == NULL || pstRecord->pucCipher == NULL) {
    return 1;
  }
  /* uiLen must be set to the capacity again before a record is reused: after a failed cipher run
     or an empty text it is 0, which the next call refuses. */
  return KEB_CommonEncrypt(pszText, uiTextLen, pstRecord->aucKey, KEB_PROTECT_KEY_LEN,
                           pstRecord->aucIv, KEB_PROTECT_IV_LEN, pstRecord->pucCipher,
                           &pstRecord->uiLen, uiCapacity);
}

uint32_t KEB_CommonDecryptEx(const CommonEncryptRecord *pstRecord, char *pszOut,
                             uint32_t *puiOutLen)
{
  if (pstRecord == NULL || pszOut == NULL || puiOutLen == NULL || pstRecord->pucCipher == NULL) {
    return 1;
  }
  return KEB_CommonDecrypt(pstRecord->pucCipher, pstRecord->uiLen, pstRecord->aucKey,
                           KEB_PROTECT_KEY_LEN, pstRecord->aucIv, KEB_PROTECT_IV_LEN, pszOut,
                           puiOutLen);
}
