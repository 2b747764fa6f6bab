/* AES-CBC under the caller's key and IV, in binary and text forms. */
#include <openssl/evp.h>

#include "keb_encrypt.h"

/* Encrypts and decrypts whole buffers with AES-CBC, picking the cipher from the low 16 bits of the
   algorithm id. The binary and text functions all end in RunCipher, which returns 0 on success and
   1 on failure. The text forms carry the terminating zero inside the ciphertext: KEB_CPYPT_Encrypt
   adds it to the input length, and KEB_CPYPT_Decrypt requires it and leaves it out of the reported
   length. The key, IV and block size queries return 0 for an unknown id. */
const EVP_CIPHER *get_evp_cipher_by_id(CryptAlgId uiAlgId)
{
  switch (uiAlgId & 0xFFFFu) {
    case KEB_CIPHER_AES_256_CBC:
      return EVP_aes_256_cbc();
    case KEB_CIPHER_AES_128_CBC:
      return EVP_aes_128_cbc();
    default:
      return NULL;
  }
}

uint32_t KEB_CRYPT_GetkeyLen(CryptAlgId uiAlgId)
{
  const EVP_CIPHER *pstCipher = get_evp_cipher_by_id(uiAlgId);
  return pstCipher == NULL ? 0 : (uint32_t)EVP_CIPHER_key_length(pstCipher);
}

uint32_t KEB_CRYPT_GetivLen(CryptAlgId uiAlgId)
{
  const EVP_CIPHER *pstCipher = get_evp_cipher_by_id(uiAlgId);
  return pstCipher == NULL ? 0 : (uint32_t)EVP_CIPHER_iv_length(pstCipher);
}

uint32_t KEB_CRYPT_GetblockSize(CryptAlgId uiAlgId)
{
  const EVP_CIPHER *pstCipher = get_evp_cipher_by_id(uiAlgId);
  return pstCipher == NULL ? 0 : (uint32_t)EVP_CIPHER_block_size(pstCipher);
}

/* One pass of the cipher in either direction; the output length is what was written. */
static uint32_t RunCipher(int iEncrypt, CryptAlgId uiAlgId, const uint8_t *pucKey,
                          const uint8_t *pucIv, const uint8_t *pucIn, uint32_t uiInLen,
                          uint8_t *pucOut, uint32_t *puiOutLen)
{
  const EVP_CIPHER *pstCipher = get_evp_cipher_by_id(uiAlgId);
  /* The length is passed to OpenSSL as an int, and the margin of 32 keeps the padded total within
     an int as well. */
  if (pstCipher == NULL || pucKey == NULL || pucIv == NULL || pucIn == NULL || pucOut == NULL ||
      puiOutLen == NULL || uiInLen > INT32_MAX - 32) {
    return 1;
  }
  EVP_CIPHER_CTX *pstCtx = EVP_CIPHER_CTX_new();
  if (pstCtx == NULL) {
    return 1;
  }
  int iPart = 0;
  int iLast = 0;
  uint32_t uiRet = 1;
  /* Final writes behind what Update produced, hence the offset iPart. When decrypting it also
     checks the padding, so a failure can come after pucOut has been partly filled; *puiOutLen is
     then left alone. */
  if (EVP_CipherInit_ex(pstCtx, pstCipher, NULL, pucKey, pucIv, iEncrypt) == 1 &&
      EVP_CipherUpdate(pstCtx, pucOut, &iPart, pucIn, (int)uiInLen) == 1 &&
      EVP_CipherFinal_ex(pstCtx, pucOut + iPart, &iLast) == 1) {
    *puiOutLen = (uint32_t)(iPart + iLast);
    uiRet = 0;
  }
  EVP_CIPHER_CTX_free(pstCtx);
  return uiRet;
}

/* The length arguments are not consulted: the cipher reads as many key and IV bytes as
   KEB_CRYPT_GetkeyLen and KEB_CRYPT_GetivLen report. Padding always adds 1 to 16 bytes, so pucOut
   needs room for the next full block: 16 bytes of input become 32. */
uint32_t KEB_CPYPT_EncryptForBinary(CryptAlgId uiAlgId, const uint8_t *pucKey, uint32_t uiKeyLen,
                                    const uint8_t *pucIv, uint32_t uiIvLen, const uint8_t *pucIn,
                                    uint32_t uiInLen, uint8_t *pucOut, uint32_t *puiOutLen)
{
  (void)uiKeyLen;
  (void)uiIvLen;
  return RunCipher(1, uiAlgId, pucKey, pucIv, pucIn, uiInLen, pucOut, puiOutLen);
}

/* uiInLen leaves out the terminator, which must be present at pucIn[uiInLen]. A text of 5
   characters is encrypted as 6 bytes into one block, one of 15 as 16 bytes into two. */
uint32_t KEB_CPYPT_Encrypt(CryptAlgId uiAlgId, const uint8_t *pucKey, uint32_t uiKeyLen,
                           const uint8_t *pucIv, uint32_t uiIvLen, const uint8_t *pucIn,
                           uint32_t uiInLen, uint8_t *pucOut, uint32_t *puiOutLen)
{
  /* Adding 1 to this value would wrap to 0 and encrypt an empty input. */
  if (uiInLen == UINT32_MAX) {
    return 1;
  }
  return KEB_CPYPT_EncryptForBinary(uiAlgId, pucKey, uiKeyLen, pucIv, uiIvLen, pucIn, uiInLen + 1,
                                    pucOut, puiOutLen);
}

uint32_t KEB_CPYPT_DecryptForBinary(CryptAlgId uiAlgId, const uint8_t *pucKey, uint32_t uiKeyLen,
                                    const uint8_t *pucIv, uint32_t uiIvLen, const uint8_t *pucIn,
                                    uint32_t uiInLen, uint8_t *pucOut, uint32_t *puiOutLen)
{
  (void)uiKeyLen;
  (void)uiIvLen;
  return RunCipher(0, uiAlgId, pucKey, pucIv, pucIn, uiInLen, pucOut, puiOutLen);
}

/* A text decrypts to at least its terminating zero byte; anything else is not one of ours
 * and would underflow the reported length. */
uint32_t KEB_CPYPT_Decrypt(CryptAlgId uiAlgId, const uint8_t *pucKey, uint32_t uiKeyLen,
                           const uint8_t *pucIv, uint32_t uiIvLen, const uint8_t *pucIn,
                           uint32_t uiInLen, uint8_t *pucOut, uint32_t *puiOutLen)
{
  /* A local length keeps the caller's *puiOutLen unchanged until the text has passed the check
     below, although pucOut has been written by then. */
  uint32_t uiPlain = 0;
  if (KEB_CPYPT_DecryptForBinary(uiAlgId, pucKey, uiKeyLen, pucIv, uiIvLen, pucIn, uiInLen, pucOut,
                                 &uiPlain) != 0) {
    return 1;
  }
  if (uiPlain == 0 || pucOut[uiPlain - 1] != '\0') {
    return 1;
  }
  *puiOutLen = uiPlain - 1;
  return 0;
}
