/* Reports of the accounting manager: statistics, live blocks, damaged blocks
 * and the file dump. */
#include "os_mem_internal.h"

#include "xpal_string.h"

#include "checked_string.h"

#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>

// Turns the manager's records into text, either for an output function or for a file in the report
// directory. The functions that print live or logged records to the caller copy them under the
// lock and format them after releasing it, while the file dump writes with the locks held.
// FormatRecord produces the record line for both ways, so their columns match the shared header.
// The report directory is guarded by a lock of its own.
#define REPORT_CHUNK_SIZE 10240u
// A usual line takes about 100 characters, so 24 lines and the header fill roughly a quarter of
// the chunk and leave room for long file names.
#define REPORT_LINES_PER_CHUNK 24u
#define REPORT_DIR_SIZE 256u
#define REPORT_PATH_SIZE 512u

// clang-format off
static const char s_szHeader[] = "\r\nRecID    Address       Length     Line File                            Type   Status     Thread\r\n";
// clang-format on

static char s_szReportDir[REPORT_DIR_SIZE];
static XpalMutex s_stDirLock = XPAL_MUTEX_INITIALIZER;

int XPAL_MemSetReportDir(const char *pszDir)
{
  uint32_t uiLen = XPAL_StrLen(pszDir);
  // At most 255 characters fit beside the terminator. A refused directory leaves the earlier
  // setting in force, and an empty string cannot reset it.
  if (uiLen == 0 || uiLen >= REPORT_DIR_SIZE) {
    return -1;
  }
  (void)XPAL_MutexLock(&s_stDirLock);
  int iRet = strcpy_s(s_szReportDir, sizeof(s_szReportDir), pszDir);
  (void)XPAL_MutexUnLock(&s_stDirLock);
  return iRet == 0 ? 0 : -1;
}

int sysMemReportPath(const char *pszName, char *pszPath, uint32_t uiSize)
{
  (void)XPAL_MutexLock(&s_stDirLock);
  // The set directory wins, then the environment variable, then "/data". The lock is kept until
  // the path is formatted because pszDir may point straight into the shared buffer.
  const char *pszDir = s_szReportDir;
  if (pszDir[0] == '\0') {
    pszDir = getenv(XPAL_MEM_REPORT_DIR_ENV);
  }
  if (XPAL_StrLen(pszDir) == 0) {
    pszDir = "/data";
  }
  int iRet = snprintf_s(pszPath, uiSize, uiSize - 1, "%s/%s", pszDir, pszName);
  (void)XPAL_MutexUnLock(&s_stDirLock);
  return iRet > 0 ? 0 : -1;
}

static const char *TypeName(uint32_t uiType)
{
  // The type number is the index, so the order of the names matters: 3 prints "Aln", and 6 or more
  // prints "Unknown".
  static const char *const s_apszNames[] = {"Dyn", "Fixed", "Cache", "Aln", "SD", "IS"};
  return uiType < sizeof(s_apszNames) / sizeof(s_apszNames[0]) ? s_apszNames[uiType] : "Unknown";
}

static const char *StatusName(uint32_t uiStatus)
{
  // The MEM_STATUS_ constants pick entries 0, 1, 2, 4, 8 and 11; the names between them hold those
  // positions and must not be removed.
  static const char *const s_apszNames[] = {"Good",    "Down",    "Up",      "Updown",
                                            "Nofound", "Fix",     "Invaid",  "Length",
                                            "NoMem",   "Realloc", "Realloc", "InvaidMem"};
  return uiStatus < sizeof(s_apszNames) / sizeof(s_apszNames[0]) ? s_apszNames[uiStatus]
                                                                 : "Unknown";
}

/* Appends formatted text to a bounded buffer: the characters appended, 0 when
 * the buffer is full or formatting fails. */
static uint32_t sysMemLogStringCat(char *pszBuf, uint32_t uiSize, uint32_t uiUsed,
                                   const char *pszFormat, ...) XPAL_PRINTF(4, 5);
static uint32_t sysMemLogStringCat(char *pszBuf, uint32_t uiSize, uint32_t uiUsed,
                                   const char *pszFormat, ...)
{
  // At least one character and the terminator must fit: with size 512, a used count of 510 still
  // leaves room for one character, 511 for none.
  if (uiUsed + 1u >= uiSize) {
    return 0;
  }
  va_list args;
  va_start(args, pszFormat);
  int iRet = vsnprintf_s(pszBuf + uiUsed, uiSize - uiUsed, uiSize - uiUsed - 1u, pszFormat, args);
  va_end(args);
  return iRet > 0 ? (uint32_t)iRet : 0;
}

/* Error records carry the caller's pointer; live records have a base. */
static void *RecordAddress(const MemRecord *pstRec)
{
  // sysMemLogMemErr clears the whole record before filling it, so pucBase is NULL there and tells
  // the two kinds apart.
  return pstRec->pucBase != NULL ? sysMemUserAddr(pstRec) : pstRec->pUser;
}

static uint32_t FormatRecord(char *pszBuf, uint32_t uiSize, uint32_t uiUsed,
                             const MemRecord *pstRec)
{
  // The RecID column is the position in the live list, not the record index, so it can change when
  // another block is freed. Error records show 0 there and as thread, and longer thread ids are
  // cut to 32 bits.
  return sysMemLogStringCat(
      pszBuf, uiSize, uiUsed, "%-7u  %-13p %-10u %-5u %-31s %s    %-9s %u\r\n", pstRec->uiListPos,
      RecordAddress(pstRec), pstRec->uiReqSize, pstRec->uiLine,
      pstRec->pszFile != NULL ? pstRec->pszFile : "", TypeName(pstRec->uiType),
      StatusName(pstRec->uiStatus), (uint32_t)pstRec->ullThreadId);
}

/* Hands the records to the output function in chunks of at most 24 lines,
 * the first chunk opening with the header line. */
static int sysMemPrintMemInfo(const MemRecord *pstRecs, uint32_t uiCount, int bHeader,
                              XpalMemOutputFunc pfnOutput)
{
  // Taken from malloc directly, so that printing a report adds no record to the manager it reports
  // on.
  char *pszChunk = (char *)malloc(REPORT_CHUNK_SIZE);
  if (pszChunk == NULL) {
    return -1;
  }
  uint32_t uiUsed = 0;
  pszChunk[0] = '\0';
  if (bHeader) {
    uiUsed += sysMemLogStringCat(pszChunk, REPORT_CHUNK_SIZE, uiUsed, "%s", s_szHeader);
  }
  uint32_t uiLines = 0;
  for (uint32_t i = 0; i < uiCount; i++) {
    uiUsed += FormatRecord(pszChunk, REPORT_CHUNK_SIZE, uiUsed, &pstRecs[i]);
    if (++uiLines == REPORT_LINES_PER_CHUNK) {
      // The buffer is refilled after this call and freed at the end, so the output function must
      // not keep the pointer. 50 records arrive as chunks of 24, 24 and 2 lines.
      pfnOutput(pszChunk, uiUsed);
      uiUsed = 0;
      uiLines = 0;
      pszChunk[0] = '\0';
    }
  }
  // After an exact multiple of 24 records nothing is left, and no empty chunk is sent.
  if (uiUsed > 0) {
    pfnOutput(pszChunk, uiUsed);
  }
  free(pszChunk);
  return 0;
}

int MemGetMemStats(XpalMemOutputFunc pfnOutput)
{
  char szText[256];
  MemManager *pstMgr = &g_stMemManager;
  (void)XPAL_MutexLock(&pstMgr->stLiveLock);
  // Taken together under the lock, the three figures belong to one moment. The output function
  // runs after the unlock, so it may itself use the accounting allocator. The total counts padded
  // sizes: a 10-byte block adds 12.
  uint32_t uiLive = pstMgr->uiLiveCnt;
  uint32_t uiHigh = pstMgr->uiHighWater;
  uint32_t uiTotal = pstMgr->uiTotalBytes;
  (void)XPAL_MutexUnLock(&pstMgr->stLiveLock);
  // clang-format off
  int iLen = snprintf_s(szText, sizeof(szText), sizeof(szText) - 1, "Current mem record cnt: %u\n\rMax mem record cnt: %u\n\rMax mem record limit : %u\n\rUser malloc mem:   %u (Bytes)\n\r",
                        uiLive, uiHigh, MEM_MAX_RECORDS, uiTotal);
  // clang-format on
  if (iLen > 0) {
    pfnOutput(szText, (uint32_t)iLen);
  }
  return 0;
}

/* Case-insensitive substring search. */
static int sysMemStrcasestr(const char *pszText, const char *pszPattern)
{
  // Tries each start position in turn: "mem" is found in "OS_MEM.c" at position 3. An empty text
  // never matches, not even an empty pattern, which the caller therefore handles itself.
  for (; *pszText != '\0'; pszText++) {
    uint32_t i = 0;
    while (pszPattern[i] != '\0' && pszText[i] != '\0' &&
           XPAL_CharToUpper((unsigned char)pszText[i]) ==
               XPAL_CharToUpper((unsigned char)pszPattern[i])) {
      i++;
    }
    if (pszPattern[i] == '\0') {
      return 1;
    }
  }
  return 0;
}

static int sysMemSortByAddr(const void *pA, const void *pB)
{
  const MemRecord *pstA = (const MemRecord *)pA;
  const MemRecord *pstB = (const MemRecord *)pB;
  // Comparing instead of subtracting gives -1, 0 or 1; a pointer difference could lose its sign
  // when narrowed to int. Blocks never share a base page, so this is also the order of the printed
  // addresses.
  return (pstA->pucBase > pstB->pucBase) - (pstA->pucBase < pstB->pucBase);
}

static int sysMemSortBySize(const void *pA, const void *pB)
{
  const MemRecord *pstA = (const MemRecord *)pA;
  const MemRecord *pstB = (const MemRecord *)pB;
  return (pstA->uiReqSize > pstB->uiReqSize) - (pstA->uiReqSize < pstB->uiReqSize);
}

static void sysMemSortMemInfo(MemRecord *pstRecs, uint32_t uiCount, int32_t iSort)
{
  // Any other value of iSort keeps the order of the live list.
  if (iSort == 0) {
    qsort(pstRecs, uiCount, sizeof(MemRecord), sysMemSortByAddr);
  } else if (iSort == 1) {
    qsort(pstRecs, uiCount, sizeof(MemRecord), sysMemSortBySize);
  }
}

static int RecordSelected(const MemRecord *pstRec, int32_t iMode, const char *pszFilter)
{
  if (iMode == 0) {
    return 1;
  }
  if (iMode != 1) {
    return 0;
  }
  // The stored name has lost its directories, so a filter containing a slash finds nothing. An
  // empty filter selects every record.
  return XPAL_StrLen(pszFilter) == 0 || sysMemStrcasestr(pstRec->pszFile, pszFilter);
}

int MemGetMemRec(int32_t iMode, int32_t iSort, const char *pszFilter, XpalMemOutputFunc pfnOutput)
{
  MemManager *pstMgr = &g_stMemManager;
  (void)XPAL_MutexLock(&pstMgr->stLiveLock);
  uint32_t uiLive = pstMgr->uiLiveCnt;
  // Sized and filled under the same lock, so the copy cannot be too small. Asking for at least one
  // record keeps a NULL from malloc(0) from looking like a failure.
  MemRecord *pstCopy = (MemRecord *)malloc(sizeof(MemRecord) * (uiLive > 0 ? uiLive : 1u));
  uint32_t uiCount = 0;
  uint32_t uiBytes = 0;
  for (uint32_t uiPos = 0; pstCopy != NULL && uiPos < uiLive; uiPos++) {
    const MemRecord *pstRec = &pstMgr->astRec[pstMgr->auiSlot[uiPos]];
    if (RecordSelected(pstRec, iMode, pszFilter)) {
      // The status is copied as the last check left it; the guard words are not tested again here.
      pstCopy[uiCount++] = *pstRec;
      uiBytes += pstRec->uiPadSize;
    }
  }
  (void)XPAL_MutexUnLock(&pstMgr->stLiveLock);
  if (pstCopy == NULL) {
    return 0;
  }
  sysMemSortMemInfo(pstCopy, uiCount, iSort);
  if (uiCount > 0) {
    (void)sysMemPrintMemInfo(pstCopy, uiCount, 1, pfnOutput);
  }
  free(pstCopy);
  char szText[512];
  // Printed even when nothing was selected. The first figure is the number of selected records,
  // the second the sum of their padded sizes.
  int iLen = snprintf_s(szText, sizeof(szText), sizeof(szText) - 1,
                        "\r\nTotal malloc mem: %u\r\nThis User malloc mem : %u (bytes)\r\n",
                        uiCount, uiBytes);
  if (iLen > 0) {
    pfnOutput(szText, (uint32_t)iLen);
  }
  return 0;
}

/* Live blocks whose guard words are damaged, at most MEM_MAX_ERRORS. */
static uint32_t sysMemScanErrMemInfo(MemRecord *pstOut)
{
  MemManager *pstMgr = &g_stMemManager;
  uint32_t uiCount = 0;
  (void)XPAL_MutexLock(&pstMgr->stLiveLock);
  for (uint32_t uiPos = 0; uiPos < pstMgr->uiLiveCnt && uiCount < MEM_MAX_ERRORS; uiPos++) {
    const MemRecord *pstRec =
        sysMemCheckUserAddr(sysMemUserAddr(&pstMgr->astRec[pstMgr->auiSlot[uiPos]]));
    // NULL means the index word in front of the block is damaged; such a block is left out here,
    // while MemSelfCheck marks it.
    if (pstRec != NULL &&
        (pstRec->uiStatus == MEM_STATUS_DOWN || pstRec->uiStatus == MEM_STATUS_UP)) {
      pstOut[uiCount++] = *pstRec;
    }
  }
  (void)XPAL_MutexUnLock(&pstMgr->stLiveLock);
  return uiCount;
}

static uint32_t sysMemGetErrMemLog(MemRecord *pstOut)
{
  MemManager *pstMgr = &g_stMemManager;
  (void)XPAL_MutexLock(&pstMgr->stErrLock);
  uint32_t uiCount = pstMgr->uiErrCnt;
  // pstOut needs room for MEM_MAX_ERRORS records, the limit that sysMemLogMemErr keeps for the
  // counter.
  for (uint32_t i = 0; i < uiCount; i++) {
    pstOut[i] = pstMgr->astErr[i];
  }
  (void)XPAL_MutexUnLock(&pstMgr->stErrLock);
  return uiCount;
}

int MemGetMemScan(XpalMemOutputFunc pfnOutput)
{
  MemRecord *pstRecs = (MemRecord *)malloc(sizeof(MemRecord) * MEM_MAX_ERRORS);
  if (pstRecs == NULL) {
    return 1;
  }
  uint32_t uiDamaged = sysMemScanErrMemInfo(pstRecs);
  if (uiDamaged > 0 && sysMemPrintMemInfo(pstRecs, uiDamaged, 1, pfnOutput) != 0) {
    free(pstRecs);
    return 1;
  }
  // The buffer is used a second time, which works because the damaged live blocks have been
  // printed by now. A damaged block that is freed leaves the live list and appears in this log.
  uint32_t uiErrors = sysMemGetErrMemLog(pstRecs);
  if (uiErrors > 0 && sysMemPrintMemInfo(pstRecs, uiErrors, 1, pfnOutput) != 0) {
    free(pstRecs);
    return 1;
  }
  free(pstRecs);
  char szText[1024];
  // clang-format off
  int iLen = snprintf_s(szText, sizeof(szText), sizeof(szText) - 1, "\n\rCurrent mem exception record cnt:       %u\n\rError info ID introduction:\n\r1: down overflow 2: up overflow 3: down/up overflow 4: release mem addr not from malloc 5: release local mem addr\n\r6: release err mem of mem space 7: malloc erro size mem 8: malloc mem fail\n\r9: realloc err params\t  10: search ReAlloc old buffer fail\n\r",
                        uiDamaged + uiErrors);
  // clang-format on
  if (iLen > 0) {
    pfnOutput(szText, (uint32_t)iLen);
  }
  return 0;
}

static void WriteRecords(FILE *pstFile, const MemRecord *pstRecs, const uint32_t *puiOrder,
                         uint32_t uiCount)
{
  char szLine[512];
  (void)fputs(s_szHeader, pstFile);
  for (uint32_t i = 0; i < uiCount; i++) {
    // Live records are reached through the slot list because freed ones lie between them in the
    // array; the error log has no gaps and is read in order.
    const MemRecord *pstRec = puiOrder != NULL ? &pstRecs[puiOrder[i]] : &pstRecs[i];
    szLine[0] = '\0';
    if (FormatRecord(szLine, sizeof(szLine), 0, pstRec) > 0) {
      (void)fputs(szLine, pstFile);
    }
  }
}

int MemRecordMemRecFun(const char *pszPath)
{
  MemManager *pstMgr = &g_stMemManager;
  (void)remove(pszPath);
  // Append mode starts with an empty file here only because an older report was removed first.
  FILE *pstFile = fopen(pszPath, "a+");
  if (pstFile == NULL) {
    return -1;
  }
  (void)XPAL_MutexLock(&pstMgr->stLiveLock);
  (void)fprintf(pstFile, "\r\n-------MemInfo %u----\r\n", pstMgr->uiLiveCnt);
  // Allocations and frees wait while the list is written, so the count above fits the lines below.
  // The caller must hold neither lock, and the two are taken one after the other.
  WriteRecords(pstFile, pstMgr->astRec, pstMgr->auiSlot, pstMgr->uiLiveCnt);
  (void)XPAL_MutexUnLock(&pstMgr->stLiveLock);
  (void)XPAL_MutexLock(&pstMgr->stErrLock);
  (void)fprintf(pstFile, "\r\n-------ErrMem %u----\r\n", pstMgr->uiErrCnt);
  WriteRecords(pstFile, pstMgr->astErr, NULL, pstMgr->uiErrCnt);
  (void)XPAL_MutexUnLock(&pstMgr->stErrLock);
  (void)fflush(pstFile);
  (void)fclose(pstFile);
  return 0;
}

int MemGetMemoryUseMonitor(XpalMemOutputFunc pfnOutput)
{
  char szPath[REPORT_PATH_SIZE];
  // Runs before the dump so that the saved statuses reflect the guard words as they are now.
  MemSelfCheck();
  if (sysMemReportPath(MEM_REC_FILE, szPath, sizeof(szPath)) != 0) {
    return 0;
  }
  (void)MemRecordMemRecFun(szPath);
  // "Save to " adds 8 characters to a path of at most 511, so with the terminator 520 of the 528
  // bytes are used.
  char szText[REPORT_PATH_SIZE + 16];
  int iLen = snprintf_s(szText, sizeof(szText), sizeof(szText) - 1, "Save to %s", szPath);
  if (iLen > 0) {
    pfnOutput(szText, (uint32_t)iLen);
  }
  return 0;
}
