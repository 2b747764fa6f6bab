/* Random bytes: every random number of the system comes from OpenSSL's generator here. */
#include <openssl/rand.h>

#include "encrypt_internal.h"
#include "keb_encrypt.h"

uint32_t KebDrawRandom(uint8_t *pucBuf, uint32_t uiLen)
{
  if (uiLen > INT32_MAX || RAND_bytes(pucBuf, (int)uiLen) != 1) {
    encrypt_log("Error generating DRBG bits, ulRet = %u\n", 0u);
    return 1;
  }
  return 0;
}

/* A generator failure fails the call: callers must not take an unfilled buffer for
 * random numbers. */
uint32_t KEB_CPYPT_RealRandom(uint8_t *pucBuf, uint32_t uiLen)
{
  if (pucBuf == NULL || uiLen == 0) {
    return 1;
  }
  return KebDrawRandom(pucBuf, uiLen);
}

void KEB_CPYPT_Cleanup(void)
{
  (void)XPAL_MutexLock(&g_random_mutex);
  g_bRandInited = 0;
  (void)XPAL_MutexUnLock(&g_random_mutex);
}
