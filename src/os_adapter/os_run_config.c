/* CPU and memory figures and the threads of a named process, read from
 * /proc. */
#include "xpal_sysinfo.h"

#include "xpal_error.h"
#include "xpal_file.h"
#include "xpal_mem.h"
#include "xpal_process.h"
#include "xpal_string.h"

#include "checked_string.h"
#include "os_proc_source.h"

#include <stdio.h>
#include <stdlib.h>

/* Computes CPU and memory figures by parsing text files under the root in g_stXpalProcSource. The
   per-process figures share one walk, WalkProcStats, which hands each parsed stat line to a
   visitor; CPU shares need two walks with a pause between them, matched by MatchCpuTime, while
   memory needs one. The thread query works from a directory listing instead: it finds the process
   by name, then lists its tasks or, where that listing fails, its children. Arrays returned
   through the output pointers belong to the caller. */
#define PROC_READ_SIZE 512u
#define STAT_LINE_SIZE 1024u
#define PROC_PATH_SIZE XPAL_PROC_PATH_SIZE
#define PROC_NAME_MAX 17u
#define PROC_GROW 20u
#define COMM_SHORT 15u
/* Spaces are counted from the first character of the name, so n of them lead to field n + 2 of the
   stat line: 12 reaches field 14, utime, with stime behind it, and 21 reaches field 23, vsize,
   with rss behind it. */
#define UTIME_SPACES 12
#define VSIZE_SPACES 21

/* Tick counts since boot, with idle time included in the total. One sample means little alone;
   callers subtract two, and unsigned subtraction stays right if a counter wraps once between them. */
typedef struct {
  uint32_t uiTotal;
  uint32_t uiIdle;
} CpuSample;

static void PrintPair(const char *pszText, const char *pszDetail)
{
  (void)printf("%s,%s \n", pszText, pszDetail != NULL ? pszDetail : "(null)");
}

/* Reads at most uiSize - 1 bytes of a file as text. */
static int ReadHead(const char *pszPath, char *pszBuf, uint32_t uiSize)
{
  FILE *pstFile = XPAL_Fopen(pszPath, "r");
  if (pstFile == NULL) {
    return -1;
  }
  /* One byte is held back so that the terminator fits even when the file is longer than the
     buffer; such a file is simply cut. */
  uint32_t uiRead = XPAL_Fread(pszBuf, 1, uiSize - 1u, pstFile);
  pszBuf[uiRead] = '\0';
  (void)XPAL_Fclose(pstFile);
  return 0;
}

static int CpuSampleRead(CpuSample *pstSample)
{
  char szPath[PROC_PATH_SIZE];
  char szStat[PROC_READ_SIZE + 1];
  if (snprintf_s(szPath, sizeof(szPath), sizeof(szPath) - 1, "%s/stat",
                 g_stXpalProcSource.pszRoot) <= 0 ||
      ReadHead(szPath, szStat, sizeof(szStat)) != 0) {
    return -1;
  }
  const char *pszLine = szStat;
  /* Moves line by line to the summary of all processors. The blank in "cpu " matters: without it
     the lines of single processors, such as "cpu0", would match too. */
  while (pszLine != NULL && XPAL_StrNCmp(pszLine, "cpu ", 4) != 0) {
    pszLine = XPAL_StrChr(pszLine, '\n');
    pszLine = pszLine != NULL ? pszLine + 1 : NULL;
  }
  /* Columns that sscanf_s does not reach count as zero, since one converted number is enough to
     pass the check below. */
  int aiTicks[4] = {0, 0, 0, 0};
  if (pszLine == NULL || sscanf_s(pszLine, "cpu %d %d %d %d", &aiTicks[0], &aiTicks[1], &aiTicks[2],
                                  &aiTicks[3]) <= 0) {
    return -1;
  }
  /* The four columns are user, nice, system and idle; later columns of the line enter neither
     figure. */
  pstSample->uiTotal =
      (uint32_t)aiTicks[0] + (uint32_t)aiTicks[1] + (uint32_t)aiTicks[2] + (uint32_t)aiTicks[3];
  pstSample->uiIdle = (uint32_t)aiTicks[3];
  return 0;
}

/* Gives a part in hundredths of a percent: 50 of 200 gives 2500, that is 25.00 %. The product
   stays within 32 bits for parts up to 429496. A zero total gives 0 instead of a division by zero. */
static uint32_t Share(uint32_t uiPart, uint32_t uiTotal)
{
  return uiTotal == 0 ? 0u : uiPart * 10000u / uiTotal;
}

/* Blocks for the length of the pause, as load can only be taken from the difference of two
   samples. The output is written only when both could be read. */
uint32_t XPAL_OS_GetCPUBusyRateAll(int32_t *piRate)
{
  if (piRate == NULL) {
    return XPAL_PROC_BAD_ARG;
  }
  CpuSample stFirst;
  CpuSample stSecond;
  if (CpuSampleRead(&stFirst) != 0) {
    return XPAL_PROC_UNREADABLE;
  }
  (void)g_stXpalProcSource.pfnPause(1);
  if (CpuSampleRead(&stSecond) != 0) {
    return XPAL_PROC_UNREADABLE;
  }
  /* Busy time is what is left of the interval after idle time: totals 1000 and 1200 with idle 800
     and 950 give 200 - 150 = 50 busy ticks of 200, a rate of 2500. */
  uint32_t uiDelta = stSecond.uiTotal - stFirst.uiTotal;
  *piRate = (int32_t)Share(uiDelta - (stSecond.uiIdle - stFirst.uiIdle), uiDelta);
  return XPAL_PROC_OK;
}

/* The text after n spaces (each with the white space behind it). */
static const char *SkipFields(const char *p, int iSpaces)
{
  for (int i = 0; i < iSpaces && p != NULL; i++) {
    p = XPAL_StrChr(p, ' ');
    if (p == NULL) {
      return NULL;
    }
    while (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n') {
      p++;
    }
  }
  return p;
}

/* Name of a stat line (the text in the parentheses, at most 17 characters)
 * and the text after "("; NULL when the line has no parentheses. */
static const char *StatName(const char *pszLine, char *pszName, uint32_t uiSize)
{
  const char *pszOpen = XPAL_StrChr(pszLine, '(');
  const char *pszClose = pszOpen != NULL ? XPAL_StrChr(pszOpen, ')') : NULL;
  if (pszClose == NULL) {
    return NULL;
  }
  /* The length is cut to PROC_NAME_MAX so that the name and its terminator fit the buffer of
     PROC_NAME_MAX + 1 bytes that WalkProcStats provides. */
  uint32_t uiLen = (uint32_t)(pszClose - pszOpen - 1);
  if (uiLen > PROC_NAME_MAX) {
    uiLen = PROC_NAME_MAX;
  }
  (void)strncpy_s(pszName, uiSize, pszOpen + 1, uiLen);
  /* Returns the start of the name, not the text behind it, because UTIME_SPACES and VSIZE_SPACES
     count the space after the name as their first. */
  return pszOpen + 1;
}

/* The two failures are kept apart because WalkProcStats passes over an unreadable process, which
   may have ended, but stops at a line it cannot parse. */
typedef enum { STAT_OK, STAT_UNREADABLE, STAT_UNPARSABLE } StatResult;

/* Name and the sum of two adjacent numeric fields of /proc/PID/stat. */
static StatResult ReadStatFields(const char *pszPid, int iSpaces, char *pszName, uint32_t uiSize,
                                 uint32_t *puiSum)
{
  char szPath[PROC_PATH_SIZE];
  char szLine[STAT_LINE_SIZE];
  if (snprintf_s(szPath, sizeof(szPath), sizeof(szPath) - 1, "%s/%s/stat",
                 g_stXpalProcSource.pszRoot, pszPid) <= 0 ||
      ReadHead(szPath, szLine, sizeof(szLine)) != 0) {
    return STAT_UNREADABLE;
  }
  const char *pszAfter = StatName(szLine, pszName, uiSize);
  const char *pszField = pszAfter != NULL ? SkipFields(pszAfter, iSpaces) : NULL;
  if (pszField == NULL) {
    return STAT_UNPARSABLE;
  }
  char *pszEnd = NULL;
  unsigned long ulFirst = XPAL_Strtoul(pszField, &pszEnd, 10);
  /* An end pointer that has not moved means that no digits were found, which would otherwise pass
     for a value of 0. */
  if (pszEnd == pszField) {
    return STAT_UNPARSABLE;
  }
  /* Carries on where the first number stopped, so the two fields must be adjacent. */
  unsigned long ulSecond = XPAL_Strtoul(pszEnd, &pszEnd, 10);
  *puiSum = (uint32_t)ulFirst + (uint32_t)ulSecond;
  return STAT_OK;
}

/* Looks at the first character only, which is enough to pass over entries such as "meminfo" or
   "..". */
static int IsPidName(const char *pszName)
{
  return pszName[0] >= '0' && pszName[0] <= '9';
}

/* Stricter than IsPidName: the thread query passes these names to atoi, so each character must be
   a digit and an empty name is refused. */
static int IsAllDigits(const char *pszName)
{
  if (pszName[0] == '\0') {
    return 0;
  }
  for (const char *p = pszName; *p != '\0'; p++) {
    if (*p < '0' || *p > '9') {
      return 0;
    }
  }
  return 1;
}

/* Array of records that grows in steps of PROC_GROW, with the process id of
 * each record beside it. */
typedef struct {
  XpalProcStat *pstRecs;
  uint32_t *puiPids;
  uint32_t uiCount;
  uint32_t uiRoom;
} StatList;

/* Allocates a larger block and copies the old contents, but leaves the old block for the caller to
   free. That lets StatListAppend back out when only one of its two allocations succeeds. On the
   first growth there are no old bytes, so nothing is copied from the null pointer. */
static void *Grow(void *pOld, uint32_t uiOldBytes, uint32_t uiNewBytes)
{
  void *pNew = XPAL_MemTypeMallocS(uiNewBytes, 0, XPAL_MEM_TYPE_DYN, __LINE__, __FILE__);
  if (pNew != NULL && uiOldBytes > 0) {
    (void)memcpy_s(pNew, uiNewBytes, pOld, uiOldBytes);
  }
  return pNew;
}

static int StatListAppend(StatList *pstList, uint32_t uiPid, const char *pszName, uint32_t uiValue)
{
  /* Also true for a new list, where both are 0, so the first append allocates. Room then goes 20,
     40, 60. */
  if (pstList->uiCount == pstList->uiRoom) {
    uint32_t uiRoom = pstList->uiRoom + PROC_GROW;
    XpalProcStat *pstRecs =
        (XpalProcStat *)Grow(pstList->pstRecs, pstList->uiCount * (uint32_t)sizeof(XpalProcStat),
                             uiRoom * (uint32_t)sizeof(XpalProcStat));
    uint32_t *puiPids =
        (uint32_t *)Grow(pstList->puiPids, pstList->uiCount * (uint32_t)sizeof(uint32_t),
                         uiRoom * (uint32_t)sizeof(uint32_t));
    /* The old arrays are released only once both new ones exist; after a failure the list still
       holds its former records and can be freed as usual. */
    if (pstRecs == NULL || puiPids == NULL) {
      (void)XPAL_MemTypeFreeD(pstRecs, XPAL_MEM_TYPE_DYN, __LINE__, __FILE__);
      (void)XPAL_MemTypeFreeD(puiPids, XPAL_MEM_TYPE_DYN, __LINE__, __FILE__);
      return -1;
    }
    (void)XPAL_MemTypeFreeD(pstList->pstRecs, XPAL_MEM_TYPE_DYN, __LINE__, __FILE__);
    (void)XPAL_MemTypeFreeD(pstList->puiPids, XPAL_MEM_TYPE_DYN, __LINE__, __FILE__);
    pstList->pstRecs = pstRecs;
    pstList->puiPids = puiPids;
    pstList->uiRoom = uiRoom;
  }
  pstList->puiPids[pstList->uiCount] = uiPid;
  /* The count goes up only after the process id is stored, so that id and record land at the same
     index in the two arrays. */
  XpalProcStat *pstRec = &pstList->pstRecs[pstList->uiCount++];
  (void)strcpy_s(pstRec->szName, sizeof(pstRec->szName), pszName);
  pstRec->uiValue = uiValue;
  return 0;
}

/* Frees both arrays and clears the list. A caller that wants to keep the records must first take
   pstRecs out of it, as XPAL_OS_GetMEMAllocRate does. */
static void StatListFree(StatList *pstList)
{
  (void)XPAL_MemTypeFreeD(pstList->pstRecs, XPAL_MEM_TYPE_DYN, __LINE__, __FILE__);
  (void)XPAL_MemTypeFreeD(pstList->puiPids, XPAL_MEM_TYPE_DYN, __LINE__, __FILE__);
  pstList->pstRecs = NULL;
  pstList->puiPids = NULL;
  pstList->uiCount = 0;
  pstList->uiRoom = 0;
}

static uint32_t PidOf(const char *pszEntry)
{
  return (uint32_t)XPAL_Strtoul(pszEntry, NULL, 10);
}

static DIR *OpenProc(void)
{
  DIR *pstDir = XPAL_OpenDir(g_stXpalProcSource.pszRoot);
  if (pstDir == NULL) {
    PrintPair("Open proc file system failed", g_stXpalProcSource.pszRoot);
  }
  return pstDir;
}

/* Takes the two fields of one process's stat line; any code other than
 * XPAL_PROC_OK ends the walk with it. */
typedef uint32_t (*ProcStatVisit)(void *pCtx, uint32_t uiPid, const char *pszName,
                                  uint32_t uiValue);

/* Hands every process's name and the sum of its two stat fields iSpaces on to
 * pfnVisit. A process that ended since the listing is skipped, not taken for
 * the end of the list; a line that cannot be parsed ends the walk with
 * uiUnparsed. */
static uint32_t WalkProcStats(int iSpaces, uint32_t uiUnparsed, ProcStatVisit pfnVisit, void *pCtx)
{
  DIR *pstDir = OpenProc();
  if (pstDir == NULL) {
    return XPAL_PROC_UNREADABLE;
  }
  uint32_t uiRet = XPAL_PROC_OK;
  struct dirent *pstEntry;
  /* The result is tested before the next entry is read, so a code set by the visitor or by an
     unparsable line stops the walk and still reaches XPAL_CloseDir. */
  while (uiRet == XPAL_PROC_OK && (pstEntry = XPAL_ReadDir(pstDir)) != NULL) {
    char szName[PROC_NAME_MAX + 1];
    uint32_t uiValue = 0;
    if (!IsPidName(pstEntry->d_name)) {
      continue;
    }
    StatResult eRes = ReadStatFields(pstEntry->d_name, iSpaces, szName, sizeof(szName), &uiValue);
    /* STAT_UNREADABLE matches neither branch, which leaves uiRet at XPAL_PROC_OK and lets the walk
       go on. */
    if (eRes == STAT_UNPARSABLE) {
      uiRet = uiUnparsed;
    } else if (eRes == STAT_OK) {
      uiRet = pfnVisit(pCtx, PidOf(pstEntry->d_name), szName, uiValue);
    }
  }
  (void)XPAL_CloseDir(pstDir);
  return uiRet;
}

/* Visitor that collects every process into the StatList behind pCtx. A failed allocation ends the
   walk with XPAL_PROC_NOTHING. */
static uint32_t AppendStat(void *pCtx, uint32_t uiPid, const char *pszName, uint32_t uiValue)
{
  return StatListAppend((StatList *)pCtx, uiPid, pszName, uiValue) != 0 ? XPAL_PROC_NOTHING
                                                                        : XPAL_PROC_OK;
}

/* State of the second pass. Records below uiMatched already hold shares; those from uiMatched on
   still hold tick counts of the first pass. uiDelta is the growth of the total ticks between the
   samples. */
typedef struct {
  StatList *pstList;
  uint32_t uiDelta;
  uint32_t uiMatched;
} CpuMatch;

/* Second pass: each process takes its record of the first pass, which moves
 * to the front part of the array with its share. Records are matched by
 * process id as well as name: a process that ended between the samples and
 * a new one of the same name would give a negative difference. */
static uint32_t MatchCpuTime(void *pCtx, uint32_t uiPid, const char *pszName, uint32_t uiTicks)
{
  CpuMatch *pstMatch = (CpuMatch *)pCtx;
  StatList *pstList = pstMatch->pstList;
  uint32_t uiMatched = pstMatch->uiMatched;
  /* Starts behind the matched part, so a finished record is not matched again and its share not
     taken for a tick count. */
  for (uint32_t i = uiMatched; i < pstList->uiCount; i++) {
    if (pstList->puiPids[i] == uiPid && XPAL_StrCmp(pstList->pstRecs[i].szName, pszName) == 0) {
      /* The record is copied out because its slot is about to be overwritten by the first
         unmatched one. With ids 10, 20, 30 and nothing matched, a visit for 20 puts 10 into slot 1
         and 20 into slot 0, and uiMatched becomes 1. */
      XpalProcStat stRec = pstList->pstRecs[i];
      stRec.uiValue = Share(uiTicks - stRec.uiValue, pstMatch->uiDelta);
      pstList->pstRecs[i] = pstList->pstRecs[uiMatched];
      pstList->puiPids[i] = pstList->puiPids[uiMatched];
      pstList->pstRecs[uiMatched] = stRec;
      pstList->puiPids[uiMatched] = uiPid;
      pstMatch->uiMatched = uiMatched + 1u;
      break;
    }
  }
  /* A process without a record started after the first pass; it is left out and the walk goes on. */
  return XPAL_PROC_OK;
}

/* Returns how many records at the front of the list now hold shares. The walk's own result is
   dropped: if it stops early, the records matched so far still count. */
static uint32_t MatchCpuTimes(StatList *pstList, uint32_t uiDelta)
{
  CpuMatch stMatch = {pstList, uiDelta, 0};
  (void)WalkProcStats(UTIME_SPACES, XPAL_PROC_NOTHING, MatchCpuTime, &stMatch);
  return stMatch.uiMatched;
}

/* Blocks for the pause between the samples. The order matters: total ticks and process ticks are
   read before the pause and again after it, so both differences cover about the same interval. The
   outputs are written only on success, and the caller then owns the array. */
uint32_t XPAL_OS_GetCPUBusyRate(uint32_t *puiCount, XpalProcStat **ppstStats)
{
  if (puiCount == NULL || ppstStats == NULL) {
    return XPAL_PROC_BAD_ARG;
  }
  CpuSample stFirst;
  CpuSample stSecond;
  if (CpuSampleRead(&stFirst) != 0) {
    return XPAL_PROC_UNREADABLE;
  }
  StatList stList = {NULL, NULL, 0, 0};
  uint32_t uiRet = WalkProcStats(UTIME_SPACES, XPAL_PROC_NOTHING, AppendStat, &stList);
  /* An empty list is caught before the pause, so there is no waiting for a result that cannot
     come. */
  if (uiRet == XPAL_PROC_OK && stList.uiCount == 0) {
    uiRet = XPAL_PROC_NOTHING;
  }
  if (uiRet == XPAL_PROC_OK) {
    (void)g_stXpalProcSource.pfnPause(1);
    uiRet = CpuSampleRead(&stSecond) == 0 ? XPAL_PROC_OK : XPAL_PROC_UNREADABLE;
  }
  /* stSecond has been filled only when uiRet is still XPAL_PROC_OK, hence the test before it is
     used. */
  uint32_t uiMatched =
      uiRet == XPAL_PROC_OK ? MatchCpuTimes(&stList, stSecond.uiTotal - stFirst.uiTotal) : 0u;
  if (uiRet == XPAL_PROC_OK && uiMatched == 0) {
    uiRet = XPAL_PROC_NOTHING;
  }
  XpalProcStat *pstOut = NULL;
  if (uiRet == XPAL_PROC_OK) {
    /* The result gets a block of its own, sized for the matched records, because the list may
       still hold ended processes behind them. */
    pstOut = (XpalProcStat *)XPAL_MemTypeMallocD(uiMatched * (uint32_t)sizeof(XpalProcStat),
                                                 XPAL_MEM_TYPE_DYN, __LINE__, __FILE__);
    uiRet = pstOut == NULL ? XPAL_PROC_NOTHING : XPAL_PROC_OK;
  }
  if (pstOut != NULL) {
    (void)memcpy_s(pstOut, uiMatched * sizeof(XpalProcStat), stList.pstRecs,
                   uiMatched * sizeof(XpalProcStat));
    *ppstStats = pstOut;
    *puiCount = uiMatched;
  }
  StatListFree(&stList);
  return uiRet;
}

/* Finds the label anywhere in the text and parses the number behind it. The label ends in a blank
   and one more character is stepped over, so the value must be padded with at least two blanks, as
   it is in meminfo. */
static int MemInfoValue(const char *pszInfo, const char *pszLabel, uint32_t *puiValue)
{
  const char *pszAt = XPAL_StrStr(pszInfo, pszLabel);
  if (pszAt == NULL) {
    return -1;
  }
  *puiValue = (uint32_t)XPAL_Strtoul(pszAt + XPAL_StrLen(pszLabel) + 1, NULL, 10);
  return 0;
}

uint32_t XPAL_OS_GetMEMAllocRate(uint32_t *puiTotalKb, uint32_t *puiFreeKb, uint32_t *puiCount,
                                 XpalProcStat **ppstStats)
{
  /* The array pointer must be null on entry: it is overwritten on success, and a block still held
     there would be lost. */
  if (puiTotalKb == NULL || puiFreeKb == NULL || puiCount == NULL || ppstStats == NULL ||
      *ppstStats != NULL) {
    return XPAL_PROC_BAD_ARG;
  }
  char szPath[PROC_PATH_SIZE];
  char szInfo[PROC_READ_SIZE + 1];
  if (snprintf_s(szPath, sizeof(szPath), sizeof(szPath) - 1, "%s/meminfo",
                 g_stXpalProcSource.pszRoot) <= 0 ||
      ReadHead(szPath, szInfo, sizeof(szInfo)) != 0) {
    PrintPair("Open proc file system failed", szPath);
    return XPAL_PROC_UNREADABLE;
  }
  if (MemInfoValue(szInfo, "MemTotal: ", puiTotalKb) != 0 ||
      MemInfoValue(szInfo, "MemFree: ", puiFreeKb) != 0) {
    return XPAL_PROC_UNREADABLE;
  }
  StatList stList = {NULL, NULL, 0, 0};
  /* Here a line that cannot be parsed is reported as XPAL_PROC_UNREADABLE, where the CPU query
     reports XPAL_PROC_NOTHING. */
  uint32_t uiRet = WalkProcStats(VSIZE_SPACES, XPAL_PROC_UNREADABLE, AppendStat, &stList);
  if (uiRet == XPAL_PROC_OK && stList.uiCount == 0) {
    uiRet = XPAL_PROC_NOTHING;
  }
  if (uiRet != XPAL_PROC_OK) {
    StatListFree(&stList);
    return uiRet;
  }
  *ppstStats = stList.pstRecs;
  *puiCount = stList.uiCount;
  /* The records now belong to the caller; without this reset StatListFree would free the array
     just handed out. */
  stList.pstRecs = NULL;
  StatListFree(&stList);
  return XPAL_PROC_OK;
}

/* Whether a query names a process whose stat line holds pszComm, the kernel
 * keeping only 15 characters of long names. */
static int NameMatches(const char *pszQuery, const char *pszComm)
{
  if (XPAL_StrCmp(pszQuery, pszComm) == 0) {
    return 1;
  }
  /* A cut name can only be compared over its first 15 characters: the query "message_processor"
     matches the stat name "message_process". Shorter stat names were not cut and need full
     equality. */
  return XPAL_StrLen(pszQuery) >= COMM_SHORT && XPAL_StrLen(pszComm) == COMM_SHORT &&
         XPAL_StrNCmp(pszQuery, pszComm, COMM_SHORT) == 0;
}

/* bThread is an input and must be set before ReadStatLine, which uses it to choose the format; the
   other fields are results. */
typedef struct {
  int bThread; /* read with the thread format */
  int32_t iPid;
  char szComm[STAT_LINE_SIZE];
  char cState;
  int32_t iParent;
} StatLine;

#define PROCESS_STAT_FORMAT "%d %s %c %d %d"
#define THREAD_STAT_FORMAT "%d %s %c %d"

/* Reads the head of /proc/ID/stat with one of the formats above; the name
 * loses its parentheses. */
static int ReadStatLine(int32_t iId, StatLine *pstLine)
{
  char szPath[PROC_PATH_SIZE];
  char szText[STAT_LINE_SIZE];
  if (snprintf_s(szPath, sizeof(szPath), sizeof(szPath) - 1, "%s/%d/stat",
                 g_stXpalProcSource.pszRoot, (int)iId) <= 0 ||
      ReadHead(szPath, szText, sizeof(szText)) != 0) {
    return -1;
  }
  char szName[STAT_LINE_SIZE];
  /* Set before the scan because a line with only an id and a name is accepted; its state then maps
     to XPAL_THREAD_OTHER. */
  pstLine->cState = '?';
  pstLine->iParent = 0;
  int iGroup = 0;
  /* Both formats share one argument list, and the thread format leaves the last argument unused.
     sscanf_s wants a buffer size after each %s and %c target. */
  int iFields =
      sscanf_s(szText, pstLine->bThread ? THREAD_STAT_FORMAT : PROCESS_STAT_FORMAT, &pstLine->iPid,
               szName, (unsigned)sizeof(szName), &pstLine->cState, 1u, &pstLine->iParent, &iGroup);
  if (iFields < 2) {
    return -1;
  }
  uint32_t uiLen = XPAL_StrLen(szName);
  /* For "(init)" the length is 6, the start 1 and the end 5, which leaves "init". A missing
     parenthesis on either side is tolerated. */
  uint32_t uiStart = szName[0] == '(' ? 1u : 0u;
  uint32_t uiEnd = (uiLen > uiStart && szName[uiLen - 1u] == ')') ? uiLen - 1u : uiLen;
  szName[uiEnd] = '\0';
  (void)strcpy_s(pstLine->szComm, sizeof(pstLine->szComm), szName + uiStart);
  return 0;
}

static uint8_t StateCode(char cState)
{
  switch (cState) {
    case 'R':
      return XPAL_THREAD_RUNNING;
    case 'S':
      return XPAL_THREAD_SLEEPING;
    case 'D':
      return XPAL_THREAD_DISK_WAIT;
    case 'T':
      return XPAL_THREAD_STOPPED;
    case 'W':
      return XPAL_THREAD_PAGING;
    default:
      return XPAL_THREAD_OTHER;
  }
}

/* The process of that name whose parent has another name: 0 with its id,
 * 2 when a parent cannot be read or no process matches. */
static uint32_t FindProcess(const char *pszName, struct dirent **ppstList, int iCount,
                            int32_t *piPid)
{
  for (int i = 0; i < iCount; i++) {
    StatLine stLine = {0};
    if (!IsAllDigits(ppstList[i]->d_name) ||
        ReadStatLine((int32_t)atoi(ppstList[i]->d_name), &stLine) != 0 ||
        !NameMatches(pszName, stLine.szComm)) {
      continue;
    }
    StatLine stParent = {0};
    if (ReadStatLine(stLine.iParent, &stParent) != 0) {
      return XPAL_PROC_UNREADABLE;
    }
    /* A match whose parent bears the same name is a child, so the search goes on. With process 100
       under 1 and its same-named child 101, entry 101 is passed over and 100 is returned. */
    if (!NameMatches(pszName, stParent.szComm)) {
      *piPid = stLine.iPid;
      return XPAL_PROC_OK;
    }
  }
  PrintPair("Can not find this process: ", pszName);
  return XPAL_PROC_UNREADABLE;
}

/* Does not check the room in pstOut; CollectTasks sizes the array and the callers keep within it. */
static void AddThread(XpalThreadState *pstOut, uint32_t *puiCount, int32_t iId, char cState)
{
  pstOut[*puiCount].iId = iId;
  pstOut[*puiCount].ucState = StateCode(cState);
  (*puiCount)++;
}

/* Kernels that show threads as processes: the process, its children of the
 * same name, and the same-named children of the last one added. */
static void CollectChildren(const char *pszName, struct dirent **ppstList, int iCount, int32_t iPid,
                            XpalThreadState *pstOut, uint32_t *puiCount)
{
  StatLine stLine = {0};
  if (ReadStatLine(iPid, &stLine) == 0) {
    AddThread(pstOut, puiCount, iPid, stLine.cState);
  }
  /* The second parent stays 0 until a child is found, so the second round is skipped for a process
     without children. */
  int32_t aiParents[2] = {iPid, 0};
  for (int iRound = 0; iRound < 2 && aiParents[iRound] != 0; iRound++) {
    /* The count stops at iCount, while CollectTasks has allocated iCount + 1 entries for this
       case. */
    for (int i = 0; i < iCount && *puiCount < (uint32_t)iCount; i++) {
      if (IsAllDigits(ppstList[i]->d_name) &&
          ReadStatLine((int32_t)atoi(ppstList[i]->d_name), &stLine) == 0 &&
          stLine.iParent == aiParents[iRound] && NameMatches(pszName, stLine.szComm)) {
        AddThread(pstOut, puiCount, stLine.iPid, stLine.cState);
        aiParents[1] = stLine.iPid;
      }
    }
  }
}

static uint32_t CollectTasks(int32_t iPid, XpalThreadState **ppstOut, uint32_t *puiCount,
                             const char *pszName, struct dirent **ppstProc, int iProcCount)
{
  char szPath[PROC_PATH_SIZE];
  (void)snprintf_s(szPath, sizeof(szPath), sizeof(szPath) - 1, "%s/%d/task",
                   g_stXpalProcSource.pszRoot, (int)iPid);
  struct dirent **ppstTasks = NULL;
  int iTasks = XPAL_ScanDir(szPath, &ppstTasks, NULL, NULL);
  /* One entry per task or, without a task listing, one per entry of the process listing. The extra
     one keeps the size above zero. */
  uint32_t uiRoom = (uint32_t)(iTasks > 0 ? iTasks : iProcCount) + 1u;
  XpalThreadState *pstOut = (XpalThreadState *)XPAL_MemTypeMallocS(
      uiRoom * (uint32_t)sizeof(XpalThreadState), 0, XPAL_MEM_TYPE_DYN, __LINE__, __FILE__);
  if (pstOut == NULL) {
    XPAL_DestoryNameList(ppstTasks, iTasks);
    return XPAL_PROC_NOTHING;
  }
  uint32_t uiCount = 0;
  /* A negative count means the task directory could not be listed; the threads are then sought
     among the processes, and the loop below does not run. */
  if (iTasks < 0) {
    CollectChildren(pszName, ppstProc, iProcCount, iPid, pstOut, &uiCount);
  }
  for (int i = 0; i < iTasks; i++) {
    StatLine stLine;
    stLine.bThread = 1;
    if (!IsAllDigits(ppstTasks[i]->d_name)) {
      continue;
    }
    /* Reads the stat file under the root by thread id, which Linux resolves even though thread ids
       do not appear in the listing of /proc. A thread that ended since the scan is reported and
       left out. */
    if (ReadStatLine((int32_t)atoi(ppstTasks[i]->d_name), &stLine) != 0) {
      PrintPair("Open proc file system failed", ppstTasks[i]->d_name);
      continue;
    }
    AddThread(pstOut, &uiCount, stLine.iPid, stLine.cState);
  }
  XPAL_DestoryNameList(ppstTasks, iTasks);
  *ppstOut = pstOut;
  *puiCount = uiCount;
  return XPAL_PROC_OK;
}

uint32_t XPAL_OS_GetProcThread(const char *pszName, uint32_t *puiCount,
                               XpalThreadState **ppstThreads)
{
  if (XPAL_StrLen(pszName) == 0 || puiCount == NULL || ppstThreads == NULL) {
    return XPAL_PROC_BAD_ARG;
  }
  struct dirent **ppstProc = NULL;
  /* One listing serves both the search by name and the fallback in CollectChildren, so it is
     released only after CollectTasks has returned. */
  int iCount = XPAL_ScanDir(g_stXpalProcSource.pszRoot, &ppstProc, NULL, NULL);
  if (iCount < 0) {
    (void)printf("XPAL_ScanDir ERROR: %s\n", XPAL_StrError(XPAL_GetLastErr()));
    return XPAL_PROC_UNREADABLE;
  }
  int32_t iPid = 0;
  uint32_t uiRet = FindProcess(pszName, ppstProc, iCount, &iPid);
  if (uiRet == XPAL_PROC_OK) {
    uiRet = CollectTasks(iPid, ppstThreads, puiCount, pszName, ppstProc, iCount);
  }
  XPAL_DestoryNameList(ppstProc, iCount);
  return uiRet;
}
