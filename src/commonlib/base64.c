/* Base64 with the standard alphabet; decoding also reads the URL-safe one. */
#include <stddef.h>

#include "qbc_base64.h"
#include "xpal_mem.h"

/* Converts between bytes and Base64 text in freshly allocated, zero-terminated buffers. The
   encoder packs three bytes into a 24-bit group and looks up four characters; the decoder gathers
   four values from DecodeValue and unpacks three bytes. Both return the length without the
   terminator, or 0 with a null output on failure. The caller owns the buffer and releases it with
   QBC_BASE64Free. */
static const char s_acAlphabet[] =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

/* Both markers lie just above the 6-bit values 0 to 63, so they cannot be mistaken for data. */
#define B64_SKIP 64
#define B64_BAD 65

/* The value of a character, B64_SKIP for the ones that carry none, B64_BAD otherwise. */
static int DecodeValue(unsigned char c)
{
  if (c >= 'A' && c <= 'Z') {
    return c - 'A';
  }
  if (c >= 'a' && c <= 'z') {
    return c - 'a' + 26;
  }
  if (c >= '0' && c <= '9') {
    return c - '0' + 52;
  }
  switch (c) {
    case '+':
    case '-':
      return 62;
    case '/':
    case '_':
      return 63;
    case '=':
    case '\r':
    case '\n':
      return B64_SKIP;
    default:
      return B64_BAD;
  }
}

int32_t QBC_BASE64Encode(const void *pData, int32_t iLen, char **ppszOut)
{
  if (ppszOut == NULL) {
    return 0;
  }
  *ppszOut = NULL;
  if (pData == NULL || iLen <= 0) {
    return 0;
  }
  /* Computed in 64 bits because iLen * 4 can exceed an int32_t. The extra 5 covers rounding and
     the terminator: 4 bytes give 5 + 5 = 10, and 8 characters plus a zero need 9. */
  const uint64_t ulSize = (uint64_t)iLen * 4 / 3 + 5;
  if (ulSize > INT32_MAX) {
    return 0;
  }
  char *pszOut = XPAL_MemTypeMallocD((uint32_t)ulSize, 0, __LINE__, __FILE__);
  if (pszOut == NULL) {
    return 0;
  }
  const unsigned char *pucIn = pData;
  int32_t iOut = 0;
  for (int32_t i = 0; i < iLen; i += 3) {
    const int32_t iLeft = iLen - i;
    /* Missing bytes count as zero. The single byte 0x4D gives the group 0x4D0000, whose top values
       19 and 16 are "TQ", followed by "==". */
    const uint32_t uiGroup = (uint32_t)pucIn[i] << 16 | (iLeft > 1 ? pucIn[i + 1] << 8 : 0) |
                             (iLeft > 2 ? pucIn[i + 2] : 0);
    pszOut[iOut++] = s_acAlphabet[uiGroup >> 18];
    pszOut[iOut++] = s_acAlphabet[(uiGroup >> 12) & 63];
    pszOut[iOut++] = iLeft > 1 ? s_acAlphabet[(uiGroup >> 6) & 63] : '=';
    pszOut[iOut++] = iLeft > 2 ? s_acAlphabet[uiGroup & 63] : '=';
  }
  pszOut[iOut] = '\0';
  *ppszOut = pszOut;
  return iOut;
}

/* Text made only of padding and line breaks returns 0 yet hands over an allocated buffer, so the
   output pointer, not the length, tells whether there is something to free. */
int32_t QBC_BASE64Decode(const char *pszText, int32_t iLen, uint8_t **ppucOut)
{
  if (ppucOut == NULL) {
    return 0;
  }
  *ppucOut = NULL;
  if (pszText == NULL || iLen <= 0) {
    return 0;
  }
  uint8_t *pucOut =
      XPAL_MemTypeMallocD((uint32_t)((uint64_t)iLen * 3 / 4 + 4), 0, __LINE__, __FILE__);
  if (pucOut == NULL) {
    return 0;
  }
  uint32_t uiGroup = 0;
  int iValues = 0;
  int32_t iOut = 0;
  for (int32_t i = 0; i < iLen; i++) {
    const int iValue = DecodeValue((unsigned char)pszText[i]);
    /* One foreign character rejects the whole text; *ppucOut is still null from the start. */
    if (iValue == B64_BAD) {
      XPAL_MemTypeFreeD(pucOut, 0, __LINE__, __FILE__);
      return 0;
    }
    if (iValue == B64_SKIP) {
      continue;
    }
    uiGroup = uiGroup << 6 | (uint32_t)iValue;
    if (++iValues == 4) {
      pucOut[iOut++] = (uint8_t)(uiGroup >> 16);
      pucOut[iOut++] = (uint8_t)(uiGroup >> 8);
      pucOut[iOut++] = (uint8_t)uiGroup;
      uiGroup = 0;
      iValues = 0;
    }
  }
  /* A last group of k values gives k - 1 bytes. */
  uiGroup <<= 6 * (4 - iValues);
  /* For "TQ" the values 19 and 16 form 0x4D0, shifted to 0x4D0000 above, and k = 1 takes out 0x4D.
     A lone leftover value yields no byte. */
  for (int k = 1; k < iValues; k++) {
    pucOut[iOut++] = (uint8_t)(uiGroup >> (24 - 8 * k));
  }
  pucOut[iOut] = '\0';
  *ppucOut = pucOut;
  return iOut;
}

/* Expects the address of the caller's pointer, not the block itself; the pointer is nulled after
   the release. */
void QBC_BASE64Free(void *ppBuf)
{
  void **ppBlock = ppBuf;
  if (ppBlock != NULL) {
    XPAL_MemTypeFreeD(*ppBlock, 0, __LINE__, __FILE__);
    *ppBlock = NULL;
  }
}
