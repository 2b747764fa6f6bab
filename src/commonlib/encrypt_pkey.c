/* RSA private-key PEM files: is a key plain, does a password open it, and re-encoding a
 * plain key under a password. */
#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "keb_encrypt.h"
#include "xpal_file.h"

/* Answers every pass-phrase prompt with none, so an encrypted key does not read and
 * OpenSSL never asks the terminal. */
static int NoPassphrase(char *pszBuf, int iSize, int iWrite, void *pUser)
{
  (void)pszBuf;
  (void)iSize;
  (void)iWrite;
  (void)pUser;
  return -1;
}

/* The key of the file, read with the password (null: none); null when it does not read. */
static RSA *ReadKey(const char *pszPath, const char *pszPassword)
{
  BIO *pstBio = BIO_new_file(pszPath, "r");
  if (pstBio == NULL) {
    return NULL;
  }
  RSA *pstRsa = pszPassword == NULL
                    ? PEM_read_bio_RSAPrivateKey(pstBio, NULL, NoPassphrase, NULL)
                    : PEM_read_bio_RSAPrivateKey(pstBio, NULL, NULL, (void *)pszPassword);
  BIO_free(pstBio);
  if (pstRsa == NULL) {
    /* A key that does not read is an answer here, not an error: leave OpenSSL's error queue
     * clean for the TLS calls of this thread. */
    ERR_clear_error();
  }
  return pstRsa;
}

/* 0 when the file is there to be read, else logged and 1. */
static uint32_t CheckKeyFile(const char *pszPath)
{
  if (XPAL_Access(pszPath, F_OK) != 0) {
    encrypt_log("Error file not exist");
    return 1;
  }
  BIO *pstBio = BIO_new_file(pszPath, "r");
  if (pstBio == NULL) {
    encrypt_log("Error file not exist");
    return 1;
  }
  BIO_free(pstBio);
  return 0;
}

static uint32_t IsPlainKey(const char *pszPath)
{
  RSA *pstRsa = ReadKey(pszPath, NULL);
  RSA_free(pstRsa);
  return pstRsa != NULL ? 1 : 0;
}

uint32_t KEB_Pkey_Plaintext_Check(const char *pszPath, uint32_t *puiIsPlain)
{
  if (pszPath == NULL || puiIsPlain == NULL) {
    encrypt_log("Error params NULL");
    return 1;
  }
  if (CheckKeyFile(pszPath) != 0) {
    return 1;
  }
  *puiIsPlain = IsPlainKey(pszPath);
  return 0;
}

uint32_t KEB_Pkey_Ciphertext_Passwd_Check(const char *pszPath, const char *pszPassword,
                                          uint32_t uiUnused, uint32_t *puiMatches)
{
  (void)uiUnused;
  if (pszPath == NULL || pszPassword == NULL || puiMatches == NULL) {
    encrypt_log("Error params NULL");
    return 1;
  }
  if (CheckKeyFile(pszPath) != 0) {
    return 1;
  }
  if (IsPlainKey(pszPath)) {
    encrypt_log("Error plaintext");
    return 1;
  }
  RSA *pstRsa = ReadKey(pszPath, pszPassword);
  *puiMatches = pstRsa != NULL ? 1 : 0;
  RSA_free(pstRsa);
  return 0;
}

/* The output for the re-encoded key, readable and writable by its owner alone: an existing
 * file is emptied and its mode narrowed before the first byte of the key goes in. */
static BIO *CreateKeyFile(const char *pszPath)
{
  const int iFd = open(pszPath, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, S_IRUSR | S_IWUSR);
  if (iFd < 0) {
    return NULL;
  }
  BIO *pstBio = fchmod(iFd, S_IRUSR | S_IWUSR) == 0 ? BIO_new_fd(iFd, BIO_CLOSE) : NULL;
  if (pstBio == NULL) {
    (void)close(iFd);
  }
  return pstBio;
}

/* Only the two ciphers are written: any other id would leave the key unencrypted although
 * a password was given, so it is refused before the output file is made. */
uint32_t KEB_Pkey_Plaintext_Encode(const char *pszInPath, const char *pszPassword,
                                   uint32_t uiPasswordLen, CryptAlgId uiAlgId,
                                   const char *pszOutPath)
{
  if (pszInPath == NULL || pszPassword == NULL || pszOutPath == NULL) {
    encrypt_log("Error params NULL");
    return 1;
  }
  const EVP_CIPHER *pstCipher = get_evp_cipher_by_id(uiAlgId);
  /* The failure lines say nothing about the password, not even its length. */
  if (pstCipher == NULL || uiPasswordLen > INT32_MAX) {
    encrypt_log("Error PEM_encode failed enAlgId:%d", (int)uiAlgId);
    return 1;
  }
  RSA *pstRsa = ReadKey(pszInPath, NULL);
  if (pstRsa == NULL) {
    encrypt_log("Error not plaintext");
    return 1;
  }
  BIO *pstOut = CreateKeyFile(pszOutPath);
  if (pstOut == NULL) {
    encrypt_log("fileout is null");
    RSA_free(pstRsa);
    return 1;
  }
  int iOk = PEM_write_bio_RSAPrivateKey(pstOut, pstRsa, pstCipher, (unsigned char *)pszPassword,
                                        (int)uiPasswordLen, NULL, NULL);
  BIO_free(pstOut);
  RSA_free(pstRsa);
  if (iOk != 1) {
    encrypt_log("Error PEM_encode failed enAlgId:%d", (int)uiAlgId);
    return 1;
  }
  return 0;
}
