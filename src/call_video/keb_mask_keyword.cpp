// Address masking for log lines: the middle parts of an IPv4 or IPv6 address are
// replaced by stars. Plain C++ without library calls beyond snprintf, so that the media
// control service can compile the same file.
#include "keb_mask_keyword.h"

#include <stdio.h>
#include <string.h>

namespace {

constexpr size_t kMaxText = 45;
constexpr size_t kMinText = 7;
constexpr size_t kMaxIpv4Text = 15;
constexpr size_t kMinIpv6Text = 15;

// Splits pcCopy in place at cSep, skipping empty pieces; a piece longer than
// uiMaxPiece fails (-1). At most uiMaxPieces are kept; the count of pieces read is
// returned.
int SplitPieces(char *pcCopy, char cSep, size_t uiMaxPiece, char **apcPieces, int iMaxPieces)
{
  int iCount = 0;
  char *p = pcCopy;
  while (*p != '\0' && iCount < iMaxPieces) {
    if (*p == cSep) {
      ++p;
      continue;
    }
    char *pcStart = p;
    while (*p != '\0' && *p != cSep)
      ++p;
    if (static_cast<size_t>(p - pcStart) > uiMaxPiece)
      return -1;
    if (*p == cSep)
      *p++ = '\0';
    apcPieces[iCount++] = pcStart;
  }
  return iCount;
}

}  // namespace

int keb_mask_keyword(const char *pcText, char *pcDest, size_t destSize)
{
  if (pcText == nullptr || pcDest == nullptr || destSize < KEB_MASK_KEYWORD_MIN_DEST)
    return -1;
  memset(pcDest, 0, destSize);
  const size_t uiLen = strnlen(pcText, kMaxText + 1);
  const bool bDot = memchr(pcText, '.', uiLen) != nullptr;
  const bool bColon = memchr(pcText, ':', uiLen) != nullptr;
  if (uiLen < kMinText || uiLen > kMaxText || (!bDot && !bColon))
    return -1;
  char acCopy[kMaxText + 1];
  memcpy(acCopy, pcText, uiLen);
  acCopy[uiLen] = '\0';

  char *apcPieces[10];
  int iWritten = -1;
  if (bDot && !bColon && uiLen <= kMaxIpv4Text) {
    if (SplitPieces(acCopy, '.', 3, apcPieces, 4) != 4)
      return -1;
    iWritten = snprintf(pcDest, destSize, "%s.%s.%s.%s", apcPieces[0], "**", "**", apcPieces[3]);
  } else if (bColon && uiLen >= kMinIpv6Text) {
    const int iCount = SplitPieces(acCopy, ':', 4, apcPieces, 10);
    if (iCount == 8) {
      iWritten = snprintf(pcDest, destSize, "%s:%s:%s:%s:%s:%s:%s:%s", apcPieces[0], apcPieces[1],
                          "****", "****", "****", "****", apcPieces[6], apcPieces[7]);
    } else if (iCount == 10) {
      iWritten = snprintf(pcDest, destSize, "%s:%s:%s:%s:%s:%s:%s:%s:%s:%s", apcPieces[0],
                          apcPieces[1], "****", "****", "****", "****", apcPieces[6], apcPieces[7],
                          apcPieces[8], apcPieces[9]);
    }
  }
  if (iWritten < 0 || static_cast<size_t>(iWritten) >= destSize) {
    memset(pcDest, 0, destSize);
    return -1;
  }
  return 0;
}
