/* The TLS layer's start, its version banner, debug switch, handshake time-out, OpenSSL's
 * error queue, and the calls kept only for their callers. */
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <stdarg.h>

#include "checked_string.h"
#include "https_tls.h"
#include "xpal_mutex.h"

/* Brings the TLS layer up once and keeps its process-wide settings. The first successful
   QBC_HTTPS_Init starts OpenSSL and creates the three tables; later calls only raise the count.
   g_stInitMutex guards that count and the debug switch, while the handshake time-out is a separate
   atomic. */
#define HTTPS_VERSION_BANNER "Corvane HTTPS TLS layer version 1.0"
#define DEBUG_LEVEL_MIN 2u
#define DEBUG_LEVEL_MAX 5u
#define DEBUG_BITS 0x3Cu
#define TIMEOUT_MIN_S 3u
#define TIMEOUT_MAX_S 60u

XpalMutex g_stInitMutex = XPAL_MUTEX_INITIALIZER;
uint32_t g_ulHttpsInitTimes = 0;
uint32_t g_ulHTTPSClientDebugSwitch = 0;

uint32_t HTTPS_InitCount(void)
{
  (void)XPAL_MutexLock(&g_stInitMutex);
  uint32_t uiCount = g_ulHttpsInitTimes;
  (void)XPAL_MutexUnLock(&g_stInitMutex);
  return uiCount;
}

/* A failure destroys the tables already made in reverse order, so the count stays 0 and a later
   QBC_HTTPS_Init starts afresh. */
static uint32_t CreateTables(void)
{
  uint32_t uiRet = URLCTL_init();
  if (uiRet != HTTPS_OK) {
    return uiRet;
  }
  uiRet = SSLSOC_init();
  if (uiRet != HTTPS_OK) {
    URLCTL_destroy();
    return uiRet;
  }
  uiRet = SSLSES_init();
  if (uiRet != HTTPS_OK) {
    SSLSOC_destroy();
    URLCTL_destroy();
  }
  return uiRet;
}

uint32_t QBC_HTTPS_Init(void)
{
  (void)XPAL_MutexLock(&g_stInitMutex);
  uint32_t uiRet = HTTPS_OK;
  if (g_ulHttpsInitTimes > 0) {
    g_ulHttpsInitTimes++;
  } else if ((g_ulHTTPSClientDebugSwitch != 0 &&
              OPENSSL_init_ssl(OPENSSL_INIT_LOAD_SSL_STRINGS | OPENSSL_INIT_LOAD_CRYPTO_STRINGS,
                               NULL) != 1) ||
             OPENSSL_init_ssl(0, NULL) != 1) {
    uiRet = HTTPS_ERR_LIB_INIT;
  } else if ((uiRet = CreateTables()) == HTTPS_OK) {
    g_ulHttpsInitTimes = 1;
  }
  (void)XPAL_MutexUnLock(&g_stInitMutex);
  return uiRet;
}

uint32_t QBC_HTTPS_Uninit(void)
{
  return HTTPS_OK;
}

uint32_t QBC_HTTPS_GetVersion(char *pszBuf, uint32_t uiSize)
{
  /* The banner has 35 characters, so 36 bytes is the smallest buffer accepted, terminator
     included. */
  if (pszBuf == NULL || uiSize <= sizeof(HTTPS_VERSION_BANNER) - 1) {
    return HTTPS_ERR_BAD_ARG;
  }
  return strcpy_s(pszBuf, uiSize, HTTPS_VERSION_BANNER) == 0 ? HTTPS_OK : HTTPS_ERR_BAD_ARG;
}

void QBC_HTTPS_DebugSwitchSet(uint32_t uiLevel)
{
  (void)XPAL_MutexLock(&g_stInitMutex);
  /* Levels 2 to 5 each add their own bit (level 3 adds 0x08), and together they make 0x3C, which
     level 0 clears. Other levels change nothing. */
  if (uiLevel >= DEBUG_LEVEL_MIN && uiLevel <= DEBUG_LEVEL_MAX) {
    g_ulHTTPSClientDebugSwitch |= 1u << uiLevel;
  } else if (uiLevel == 0) {
    g_ulHTTPSClientDebugSwitch &= ~DEBUG_BITS;
  }
  (void)XPAL_MutexUnLock(&g_stInitMutex);
}

uint32_t QBC_HTTPS_SslLibGetLastError(void)
{
  /* Takes the oldest entry off the calling thread's queue, so repeated calls walk through the
     errors until 0. */
  return (uint32_t)ERR_get_error();
}

uint32_t QBC_HTTPS_SetSslShakeHandTimeOut(uint32_t uiSeconds)
{
  if (uiSeconds < TIMEOUT_MIN_S || uiSeconds > TIMEOUT_MAX_S) {
    return HTTPS_ERR_BAD_ARG;
  }
  /* Pairs with the atomic load in Handshake, which does not hold g_stInitMutex. At 20 retries a
     second, 3 seconds allows 60 retries and 60 seconds allows 1200. */
  __atomic_store_n(&g_ulSSL_ShakeHand_Timeout, uiSeconds, __ATOMIC_RELAXED);
  return HTTPS_OK;
}

void QBC_HTTPS_setCAKeyUsageMandatoryCheck(void *pArg, ...)
{
  (void)pArg;
}

uint32_t QBC_HTTPS_GetFieldFromCertStore(void *pArg, ...)
{
  (void)pArg;
  return HTTPS_ERR_BAD_ARG;
}

uint32_t QBC_HTTPS_EncodeCerfile(void *pArg, ...)
{
  (void)pArg;
  return HTTPS_OK;
}
