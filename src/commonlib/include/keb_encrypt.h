/* Crypto helpers over OpenSSL: digests, AES-CBC, random bytes, protected values held in
 * memory, hex conversion, RSA private-key files and TLS cipher lists.
 *
 * Results are 0 for success and 1 for failure, except the digest functions, which follow
 * OpenSSL: 1 success, 0 failure. No function keeps a key, IV or password. */
#ifndef KEB_ENCRYPT_H
#define KEB_ENCRYPT_H

/* First: the adapter's header asks for the POSIX interfaces before any system header. */
#include "xpal_mutex.h"

#include <stdint.h>

#include "commonlib_api.h"

COMMONLIB_BEGIN_DECLS

/* OpenSSL's own types, declared here so that users need not include its headers. */
struct evp_md_st;
struct evp_cipher_st;
struct ssl_ctx_st;

/* Algorithm ids; only the low 16 bits of an argument count. */
typedef uint32_t CryptAlgId;
#define KEB_CIPHER_AES_256_CBC 0u
#define KEB_CIPHER_AES_128_CBC 2u
#define KEB_DIGEST_SHA256 1u
#define KEB_DIGEST_MD5 2u
#define KEB_DIGEST_SM3 3u

/* 0x03000000 ORed with the IANA cipher-suite code. */
typedef uint32_t TlsCipherId;

#define KEB_PROTECT_KEY_LEN 32
#define KEB_PROTECT_IV_LEN 16

/* A value held protected: the caller allocates the ciphertext buffer and puts its
 * capacity into the length before encrypting; every encryption draws a new key and IV. */
typedef struct {
  uint8_t *pucCipher;
  uint32_t uiLen;
  uint8_t aucKey[KEB_PROTECT_KEY_LEN];
  uint8_t aucIv[KEB_PROTECT_IV_LEN];
} CommonEncryptRecord;

typedef void (*EncryptLogFunc)(const char *pszText);

COMMONLIB_API extern EncryptLogFunc g_fnEncryptLogFunc;
COMMONLIB_API extern int32_t g_bRandInited;
COMMONLIB_API extern XpalMutex g_random_mutex;
COMMONLIB_API extern XpalMutex g_crypt_mutex;

/* Digests (1 success, 0 failure). The context is the caller's between Init and Final. */
COMMONLIB_API uint32_t KEB_CRYPT_digest(CryptAlgId uiAlgId, const void *pData, uint32_t uiLen,
                                        uint8_t *pucOut, uint32_t *puiOutLen);
COMMONLIB_API uint32_t KEB_CRYPT_digestInit(void **ppCtx, CryptAlgId uiAlgId);
COMMONLIB_API uint32_t KEB_CRYPT_digestUpdate(void *pCtx, const void *pData, uint32_t uiLen);
/* Frees the context and nulls the variable whatever the outcome; uiOutSize is not used. */
COMMONLIB_API uint32_t KEB_CRYPT_digestFinal(void **ppCtx, uint8_t *pucOut, uint32_t *puiOutLen,
                                             uint32_t uiOutSize);
COMMONLIB_API void KEB_CRYPT_digestFree(void **ppCtx);
COMMONLIB_API uint32_t KEB_CRYPT_digestReset(void *pCtx);
COMMONLIB_API int32_t KEB_CRYPT_MD_size(CryptAlgId uiAlgId);
COMMONLIB_API const struct evp_md_st *get_evp_md_by_id(CryptAlgId uiAlgId);
COMMONLIB_API const struct evp_cipher_st *get_evp_cipher_by_id(CryptAlgId uiAlgId);

/* AES-CBC with PKCS padding under the caller's key and IV, which must have the cipher's
 * sizes (the two length arguments are not used). The output must hold
 * (n / 16 + 1) * 16 bytes for n bytes encrypted. The text forms encrypt the text with its
 * terminating zero byte and report the decrypted length without it. */
COMMONLIB_API uint32_t KEB_CPYPT_EncryptForBinary(CryptAlgId uiAlgId, const uint8_t *pucKey,
                                                  uint32_t uiKeyLen, const uint8_t *pucIv,
                                                  uint32_t uiIvLen, const uint8_t *pucIn,
                                                  uint32_t uiInLen, uint8_t *pucOut,
                                                  uint32_t *puiOutLen);
COMMONLIB_API uint32_t KEB_CPYPT_Encrypt(CryptAlgId uiAlgId, const uint8_t *pucKey,
                                         uint32_t uiKeyLen, const uint8_t *pucIv, uint32_t uiIvLen,
                                         const uint8_t *pucIn, uint32_t uiInLen, uint8_t *pucOut,
                                         uint32_t *puiOutLen);
COMMONLIB_API uint32_t KEB_CPYPT_DecryptForBinary(CryptAlgId uiAlgId, const uint8_t *pucKey,
                                                  uint32_t uiKeyLen, const uint8_t *pucIv,
                                                  uint32_t uiIvLen, const uint8_t *pucIn,
                                                  uint32_t uiInLen, uint8_t *pucOut,
                                                  uint32_t *puiOutLen);
COMMONLIB_API uint32_t KEB_CPYPT_Decrypt(CryptAlgId uiAlgId, const uint8_t *pucKey,
                                         uint32_t uiKeyLen, const uint8_t *pucIv, uint32_t uiIvLen,
                                         const uint8_t *pucIn, uint32_t uiInLen, uint8_t *pucOut,
                                         uint32_t *puiOutLen);
COMMONLIB_API uint32_t KEB_CRYPT_GetkeyLen(CryptAlgId uiAlgId);
COMMONLIB_API uint32_t KEB_CRYPT_GetivLen(CryptAlgId uiAlgId);
COMMONLIB_API uint32_t KEB_CRYPT_GetblockSize(CryptAlgId uiAlgId);

/* Random bytes from OpenSSL's generator. */
COMMONLIB_API uint32_t KEB_CPYPT_RealRandom(uint8_t *pucBuf, uint32_t uiLen);
COMMONLIB_API void KEB_CPYPT_Cleanup(void);

/* Protected values: AES-256-CBC of the text form under a fresh random key and IV, which
 * are written into the caller's key and IV buffers. */
COMMONLIB_API uint32_t KEB_CommonEncrypt(const char *pszText, uint32_t uiTextLen, uint8_t *pucKey,
                                         uint32_t uiKeyLen, uint8_t *pucIv, uint32_t uiIvLen,
                                         uint8_t *pucOut, uint32_t *puiOutLen, uint32_t uiCapacity);
COMMONLIB_API uint32_t KEB_CommonDecrypt(const uint8_t *pucCipher, uint32_t uiCipherLen,
                                         const uint8_t *pucKey, uint32_t uiKeyLen,
                                         const uint8_t *pucIv, uint32_t uiIvLen, char *pszOut,
                                         uint32_t *puiOutLen);
COMMONLIB_API uint32_t KEB_CommonEncryptEx(const char *pszText, uint32_t uiTextLen,
                                           CommonEncryptRecord *pstRecord, uint32_t uiCapacity);
/* The output buffer must hold the record length in bytes. */
COMMONLIB_API uint32_t KEB_CommonDecryptEx(const CommonEncryptRecord *pstRecord, char *pszOut,
                                           uint32_t *puiOutLen);

/* Hex: two lower-case digits per byte (the destination needs 2n + 1 bytes), and back. */
COMMONLIB_API void keb_cvt_hex(const uint8_t *pucData, uint32_t uiLen, char *pszDest,
                               uint32_t uiDestSize);
COMMONLIB_API void keb_cvt_bin(const char *pszHex, uint32_t uiHexLen, uint8_t *pucDest,
                               uint32_t uiDestLen);

/* RSA private-key PEM files. */
COMMONLIB_API uint32_t KEB_Pkey_Plaintext_Check(const char *pszPath, uint32_t *puiIsPlain);
COMMONLIB_API uint32_t KEB_Pkey_Ciphertext_Passwd_Check(const char *pszPath,
                                                        const char *pszPassword, uint32_t uiUnused,
                                                        uint32_t *puiMatches);
COMMONLIB_API uint32_t KEB_Pkey_Plaintext_Encode(const char *pszInPath, const char *pszPassword,
                                                 uint32_t uiPasswordLen, CryptAlgId uiAlgId,
                                                 const char *pszOutPath);

/* TLS cipher suites: OpenSSL's name of an id, and a context's cipher list from ids. */
COMMONLIB_API const char *KEB_CPYPT_GetCypherNameById(TlsCipherId uiId);
COMMONLIB_API uint32_t keb_set_tls_cipher_list(struct ssl_ctx_st *pstCtx, int32_t iCount,
                                               const TlsCipherId *puiIds,
                                               const char *pszDhParamFile);

/* Logging through the application's hook; nothing is written without one. */
COMMONLIB_API void QBC_ENCRYPT_RegisterLogFunc(EncryptLogFunc pfnLog);
COMMONLIB_API void encrypt_log(const char *pszFormat, ...) COMMONLIB_PRINTF(1, 2);

COMMONLIB_END_DECLS

#endif
