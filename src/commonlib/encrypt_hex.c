/* Hex text of bytes and bytes of hex text. */
#include <stdio.h>

#include "checked_string.h"
#include "keb_encrypt.h"
#include "xpal_mem.h"

/* Turns bytes into lower-case hex text and hex text back into bytes. keb_cvt_hex copies the first
   pair over the old content and appends the others, so the destination needs 2 * uiLen + 1
   characters: 0x0A, 0xFF become "0aff" in 5. keb_cvt_bin reads pairs through ReadHexPair into a
   scratch buffer, copies that out in full and wipes it before release. */
void keb_cvt_hex(const uint8_t *pucData, uint32_t uiLen, char *pszDest, uint32_t uiDestSize)
{
  if (pucData == NULL || pszDest == NULL) {
    return;
  }
  for (uint32_t i = 0; i < uiLen; i++) {
    char szPair[3] = {0};
    int iRet = sprintf_s(szPair, sizeof(szPair), "%02x", pucData[i]);
    if (iRet < 0) {
      encrypt_log("secure func sprintf_s return fail! err = %d", iRet);
      continue;
    }
    if (i == 0) {
      iRet = strcpy_s(pszDest, uiDestSize, szPair);
      if (iRet != 0) {
        encrypt_log("secure func strcpy_s return fail! err = %d", iRet);
      }
    } else {
      iRet = strcat_s(pszDest, uiDestSize, szPair);
      if (iRet != 0) {
        encrypt_log("secure func strcat_s return fail! err = %d", iRet);
      }
    }
  }
}

/* A pair (or a lone last digit) read as one hex number; -1 when it does not read as one. */
static int ReadHexPair(const char *pszHex, uint32_t uiAvail)
{
  /* Zero filling keeps the text terminated even with one digit, so a lone "f" reads as 15. */
  char szPair[3] = {0};
  szPair[0] = pszHex[0];
  if (uiAvail > 1) {
    szPair[1] = pszHex[1];
  }
  unsigned int uiValue = 0;
  return sscanf_s(szPair, "%2x", &uiValue) == 1 ? (int)uiValue : -1;
}

void keb_cvt_bin(const char *pszHex, uint32_t uiHexLen, uint8_t *pucDest, uint32_t uiDestLen)
{
  /* The upper bound keeps uiDestLen + 3 from wrapping to a tiny allocation. */
  if (pszHex == NULL || pucDest == NULL || uiDestLen == 0 || uiDestLen > UINT32_MAX - 3) {
    return;
  }
  const uint32_t uiScratch = uiDestLen + 3;
  uint8_t *pucBytes = XPAL_MemTypeMallocS(uiScratch, 0, 0, __LINE__, __FILE__);
  if (pucBytes == NULL) {
    return;
  }
  /* Stops at the end of the destination or of the text, whichever comes first. Five digits give i
     = 0, 1 and 2, the last with a single digit; 2ull keeps the product from wrapping in 32 bits. */
  for (uint32_t i = 0; i < uiDestLen && 2ull * i < uiHexLen; i++) {
    int iValue = ReadHexPair(pszHex + 2ull * i, uiHexLen - 2 * i);
    /* An unreadable pair is logged and passed over, while later pairs keep their own positions. */
    if (iValue < 0) {
      encrypt_log("secure func return fail! lLen = %d", iValue);
      continue;
    }
    pucBytes[i] = (uint8_t)iValue;
  }
  int iRet = memcpy_s(pucDest, uiDestLen, pucBytes, uiDestLen);
  if (iRet != 0) {
    encrypt_log("secure func return fail! err = %d", iRet);
  }
  /* The bytes may be key material. */
  (void)memset_s(pucBytes, uiScratch, 0, uiScratch);
  XPAL_MemTypeFreeD(pucBytes, 0, __LINE__, __FILE__);
}
