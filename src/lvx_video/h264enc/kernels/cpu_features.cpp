// Processor feature probe: reads at most 4096 bytes of /proc/cpuinfo once.
#include "xj264e_cpu.h"

#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "checked_string.h"

namespace {

enum { CPUINFO_BYTES = 4096, PATH_BYTES = 4097, READ_TRIES = 8 };

// An interrupted read is tried again a few times; any other error ends the probe
// as if the file were empty, so a file that cannot be read never hangs creation.
int32_t ReadOnce(int iFd, char *pBuf)
{
  for (int32_t iTry = 0; iTry < READ_TRIES; iTry++) {
    const ssize_t iRead = read(iFd, pBuf, CPUINFO_BYTES);
    if (iRead >= 0) {
      return (int32_t)iRead;
    }
    if (errno != EINTR) {
      break;
    }
  }
  return 0;
}

// Position of the first occurrence of pszName at the start of a line, or -1.
int32_t FindLineStart(const char *pText, int32_t iLength, const char *pszName)
{
  const int32_t iNameLen = (int32_t)strlen(pszName);
  for (int32_t i = 0; i + iNameLen <= iLength; i++) {
    if ((i == 0 || pText[i - 1] == '\n') && memcmp(pText + i, pszName, iNameLen) == 0) {
      return i;
    }
  }
  return -1;
}

// Parses leading decimal digits; false when there are none.
bool ParseDecimal(const char *pszValue, int32_t *piNumber)
{
  int32_t iNumber = 0;
  int32_t i = 0;
  for (; pszValue[i] >= '0' && pszValue[i] <= '9'; i++) {
    if (iNumber < 100000) {
      iNumber = iNumber * 10 + (pszValue[i] - '0');
    }
  }
  *piNumber = iNumber;
  return i > 0;
}

bool HasToken(const char *pszValue, const char *pszToken)
{
  const size_t uiTokenLen = strlen(pszToken);
  const char *p = pszValue;
  while (*p != '\0') {
    while (*p == ' ' || *p == '\t') {
      p++;
    }
    const char *pStart = p;
    while (*p != '\0' && *p != ' ' && *p != '\t') {
      p++;
    }
    if ((size_t)(p - pStart) == uiTokenLen && memcmp(pStart, pszToken, uiTokenLen) == 0) {
      return true;
    }
  }
  return false;
}

int32_t FeaturesFromText(const char *pText, int32_t iLength)
{
  int32_t iWord = XJ264E_CPU_NONE;
  char *pszArch = XJ264E_cpu_getField(pText, iLength, "CPU architecture");
  if (pszArch != nullptr) {
    int32_t iArch = 0;
    const bool bDigits = ParseDecimal(pszArch, &iArch);
    if (bDigits && iArch >= 7) {
      char *pszProcessor = XJ264E_cpu_getField(pText, iLength, "Processor");
      iWord = pszProcessor != nullptr ? XJ264E_CPU_ARMV6 : XJ264E_CPU_NONE;
      free(pszProcessor);
    } else {
      iWord = (bDigits && iArch == 6) ? XJ264E_CPU_ARMV6 : XJ264E_CPU_NONE;
    }
    free(pszArch);
  }
  char *pszFeatures = XJ264E_cpu_getField(pText, iLength, "Features");
  if (pszFeatures != nullptr) {
    if (HasToken(pszFeatures, "neon")) {
      iWord = XJ264E_CPU_NEON;
    }
    free(pszFeatures);
  }
  return iWord;
}

}  // namespace

extern "C" {

char *XJ264E_cpu_getField(const char *pText, int32_t iLength, const char *pszName)
{
  // A name inside a line is skipped; the colon may lie on a later line.
  const int32_t iPos = FindLineStart(pText, iLength, pszName);
  if (iPos < 0) {
    return nullptr;
  }
  const int32_t iAfterName = iPos + (int32_t)strlen(pszName);
  const char *pColon =
      static_cast<const char *>(memchr(pText + iAfterName, ':', (size_t)(iLength - iAfterName)));
  if (pColon == nullptr) {
    return nullptr;
  }
  const int32_t iColon = (int32_t)(pColon - pText);
  if (iColon == iLength - 1 || pText[iColon + 1] != ' ') {
    return nullptr;
  }
  const int32_t iValue = iColon + 2;
  int32_t iEnd = iValue;
  while (iEnd < iLength && pText[iEnd] != '\n') {
    iEnd++;
  }
  const int32_t iValueLen = iEnd - iValue;
  char *pszValue = static_cast<char *>(malloc((size_t)iValueLen + 1));
  if (pszValue == nullptr) {
    return nullptr;
  }
  if (iValueLen > 0 &&
      memcpy_s(pszValue, (size_t)iValueLen, pText + iValue, (size_t)iValueLen) != 0) {
    free(pszValue);
    return nullptr;
  }
  pszValue[iValueLen] = '\0';
  return pszValue;
}

int32_t XJ264E_cpu_getFeaturesFrom(const char *pszPath)
{
  char acResolved[PATH_BYTES] = {0};
  if (realpath(pszPath, acResolved) == nullptr) {
    return XJ264E_CPU_NONE;
  }
  const int iFd = open(acResolved, O_RDONLY);
  if (iFd < 0) {
    return XJ264E_CPU_NONE;
  }
  char acText[CPUINFO_BYTES];
  const int32_t iLength = ReadOnce(iFd, acText);
  close(iFd);
  if (iLength == 0) {
    return XJ264E_CPU_NONE;
  }
  return FeaturesFromText(acText, iLength);
}

int32_t XJ264E_cpu_getFeatures(void)
{
  return XJ264E_cpu_getFeaturesFrom("/proc/cpuinfo");
}

}  // extern "C"
