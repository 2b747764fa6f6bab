/* Accounting mode of the typed allocator: every block is guarded, ends at a
 * read-only page and has a record, so overruns, foreign frees and leaks are
 * found. */
#include "os_mem_internal.h"

#include "xpal_thread.h"
#include "xpal_time.h"

#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>

/* Places each block so that its rounded end touches a read-only page, with a record index and a
   guard word in front and another guard word behind the requested bytes. MemInitManage must
   succeed before the locks and records are used. The allocating functions go through
   sysMemAddUserMem, and a pointer handed back is resolved to its record by sysMemCheckUserAddr.
   The live lock covers records, slot list and totals, the error lock the error log; where both are
   held, the live lock is taken first. */
MemManager g_stMemManager;

static uint8_t s_ucAccounting;
static uint8_t s_ucOomDumped;
static XpalMutex s_stInitLock = XPAL_MUTEX_INITIALIZER;

/* Bytes in front of the caller's pointer: record index, then a guard word. */
#define MEM_HEADER_SIZE 8u

int MemIsAccounting(void)
{
  return __atomic_load_n(&s_ucAccounting, __ATOMIC_ACQUIRE);
}

int MemInitManage(void)
{
  (void)XPAL_MutexLock(&s_stInitLock);
  int iRet = 0;
  if (!MemIsAccounting()) {
    iRet = XPAL_MutexInit(&g_stMemManager.stLiveLock, NULL);
    if (iRet == 0) {
      iRet = XPAL_MutexInit(&g_stMemManager.stErrLock, NULL);
    }
    if (iRet == 0) {
      /* Published last and with release order: a thread that reads 1 through MemIsAccounting also
         sees both locks initialised. After a failure it stays 0, so a later call tries again. */
      __atomic_store_n(&s_ucAccounting, 1, __ATOMIC_RELEASE);
    }
  }
  (void)XPAL_MutexUnLock(&s_stInitLock);
  return iRet;
}

/* Returns a pointer into the caller's string, not a copy, so that string must outlive the record
   storing it. "src/a/b.c" gives "b.c". */
static const char *sysMemBaseName(const char *pszFile)
{
  if (pszFile == NULL) {
    return "";
  }
  const char *pszBase = pszFile;
  for (const char *p = pszFile; *p != '\0'; p++) {
    if (*p == '/' || *p == '\\') {
      pszBase = p + 1;
    }
  }
  return pszBase;
}

void *sysMemUserAddr(const MemRecord *pstRec)
{
  return pstRec->pucBase + pstRec->uiUserOffset;
}

static int sysMemAlignAlloc(void **ppBlock, size_t ulSize)
{
  return posix_memalign(ppBlock, MEM_PAGE_SIZE, ulSize);
}

static void sysMemProtect(uint8_t *pucPage)
{
  (void)mprotect(pucPage, MEM_PAGE_SIZE, PROT_READ);
}

static void sysMemUnProtect(uint8_t *pucPage)
{
  (void)mprotect(pucPage, MEM_PAGE_SIZE, PROT_READ | PROT_WRITE);
}

/* The bytes in front of a pointer a caller hands back may belong to another
 * allocator; they are read as plain bytes, unseen by the address checker. */
#if defined(__clang__) || defined(__GNUC__)
__attribute__((no_sanitize("address", "thread"), noinline))
#endif
static uint32_t
ReadWord(const uint8_t *pucAt)
{
  /* Read byte by byte, lowest first, because the word behind an odd-sized block can start at any
     address. WriteWord uses the same order: index 300 is stored as 2C 01 00 00. */
  const volatile uint8_t *pucByte = pucAt;
  uint32_t uiWord = 0;
  for (unsigned i = 0; i < sizeof(uiWord); i++) {
    uiWord |= (uint32_t)pucByte[i] << (8u * i);
  }
  return uiWord;
}

static void WriteWord(uint8_t *pucAt, uint32_t uiWord)
{
  for (unsigned i = 0; i < sizeof(uiWord); i++) {
    pucAt[i] = (uint8_t)(uiWord >> (8u * i));
  }
}

MemRecord *sysMemCheckUserAddr(const void *pUser)
{
  const uint8_t *pucUser = (const uint8_t *)pUser;
  uint32_t uiIndex = ReadWord(pucUser - MEM_HEADER_SIZE);
  /* A foreign pointer can yield any value here, so the range is checked first; then the record
     must have a base, lead back to this very pointer and sit in the live part of the slot list. */
  if (uiIndex >= MEM_MAX_RECORDS) {
    return NULL;
  }
  MemRecord *pstRec = &g_stMemManager.astRec[uiIndex];
  if (pstRec->pucBase == NULL || sysMemUserAddr(pstRec) != pUser ||
      pstRec->uiListPos >= g_stMemManager.uiLiveCnt) {
    return NULL;
  }
  /* The rear word is tested first, so a block damaged at both ends is reported as MEM_STATUS_DOWN. */
  if (ReadWord(pucUser + pstRec->uiReqSize) != MEM_GUARD_WORD) {
    pstRec->uiStatus = MEM_STATUS_DOWN;
  } else if (ReadWord(pucUser - sizeof(uint32_t)) != MEM_GUARD_WORD) {
    pstRec->uiStatus = MEM_STATUS_UP;
  } else {
    pstRec->uiStatus = MEM_STATUS_GOOD;
  }
  return pstRec;
}

static void sysMemLogMemErr(void *pUser, uint32_t uiSize, const char *pszFile, uint32_t uiLine,
                            uint32_t uiType, uint32_t uiStatus)
{
  (void)XPAL_MutexLock(&g_stMemManager.stErrLock);
  if (g_stMemManager.uiErrCnt < MEM_MAX_ERRORS) {
    MemRecord *pstErr = &g_stMemManager.astErr[g_stMemManager.uiErrCnt++];
    memset(pstErr, 0, sizeof(*pstErr));
    pstErr->pUser = pUser;
    pstErr->uiReqSize = uiSize;
    pstErr->pszFile = pszFile;
    pstErr->uiLine = uiLine;
    pstErr->uiType = uiType;
    pstErr->uiStatus = uiStatus;
  }
  (void)XPAL_MutexUnLock(&g_stMemManager.stErrLock);
}

/* Takes a record for a new block: one freed earlier when there is one. */
static uint32_t TakeRecord(void)
{
  MemManager *pstMgr = &g_stMemManager;
  /* Slots from uiLiveCnt up to uiHighWater hold freed records, the latest freed first, and their
     uiListPos already matches. With none left, a fresh index equal to uiLiveCnt is opened. */
  if (pstMgr->uiLiveCnt < pstMgr->uiHighWater) {
    return pstMgr->auiSlot[pstMgr->uiLiveCnt];
  }
  uint32_t uiIndex = pstMgr->uiLiveCnt;
  pstMgr->auiSlot[uiIndex] = uiIndex;
  pstMgr->astRec[uiIndex].uiListPos = uiIndex;
  return uiIndex;
}

static void *sysMemAddUserMem(uint32_t uiSize, uint32_t uiGranule, const char *pszFile,
                              int32_t iLine, XpalMemType iType)
{
  const char *pszBase = sysMemBaseName(pszFile);
  /* For 10 bytes and granule 4 the pad is 12 and the whole part 4096, so the index lies at 4076,
     the guard word at 4080, the user bytes from 4084 and the read-only page at 4096. The 64-bit
     sums keep sizes near 4 GiB from wrapping. */
  uint64_t ullPad = ((uint64_t)uiSize + uiGranule - 1u) / uiGranule * uiGranule;
  uint64_t ullWhole =
      (ullPad + MEM_HEADER_SIZE + MEM_PAGE_SIZE - 1u) / MEM_PAGE_SIZE * MEM_PAGE_SIZE;
  void *pBlock = NULL;
  if (ullPad > UINT32_MAX || sysMemAlignAlloc(&pBlock, (size_t)(ullWhole + MEM_PAGE_SIZE)) != 0) {
    sysMemLogMemErr(NULL, uiSize, pszBase, (uint32_t)iLine, (uint32_t)iType, MEM_STATUS_NOMEM);
    return NULL;
  }
  MemManager *pstMgr = &g_stMemManager;
  (void)XPAL_MutexLock(&pstMgr->stLiveLock);
  if (pstMgr->uiLiveCnt >= MEM_MAX_RECORDS) {
    (void)XPAL_MutexUnLock(&pstMgr->stLiveLock);
    sysMemLogMemErr(NULL, uiSize, pszBase, (uint32_t)iLine, (uint32_t)iType, MEM_STATUS_NOMEM);
    free(pBlock);
    return NULL;
  }
  uint32_t uiIndex = TakeRecord();
  MemRecord *pstRec = &pstMgr->astRec[uiIndex];
  pstRec->pucBase = (uint8_t *)pBlock;
  pstRec->uiPadSize = (uint32_t)ullPad;
  pstRec->uiReqSize = uiSize;
  pstRec->uiUserOffset = (uint32_t)(ullWhole - ullPad);
  pstRec->uiType = (uint32_t)iType;
  pstRec->uiTime = XPAL_GetSysTimeSec();
  pstRec->uiLine = (uint32_t)iLine;
  pstRec->pszFile = pszBase;
  pstRec->ullThreadId = XPAL_PthreadSelf();
  pstRec->uiStatus = MEM_STATUS_GOOD;
  uint8_t *pucUser = (uint8_t *)sysMemUserAddr(pstRec);
  WriteWord(pucUser - MEM_HEADER_SIZE, uiIndex);
  WriteWord(pucUser - sizeof(uint32_t), MEM_GUARD_WORD);
  /* When the size is a multiple of the granule, this word lies wholly inside the last page, so it
     must be written before sysMemProtect. Reading it stays possible afterwards. */
  WriteWord(pucUser + uiSize, MEM_GUARD_WORD);
  pstMgr->uiLiveCnt++;
  pstMgr->uiTotalBytes += pstRec->uiPadSize;
  if (pstMgr->uiLiveCnt > pstMgr->uiHighWater) {
    pstMgr->uiHighWater = pstMgr->uiLiveCnt;
  }
  (void)XPAL_MutexUnLock(&pstMgr->stLiveLock);
  sysMemProtect(pstRec->pucBase + ullWhole);
  return pucUser;
}

/* Takes a live record out of the slot list by swapping it with the last live
 * entry. Call under the live lock. */
static void sysMemDeleteUserMem(uint32_t uiIndex, uint32_t uiStatus)
{
  MemManager *pstMgr = &g_stMemManager;
  MemRecord *pstRec = &pstMgr->astRec[uiIndex];
  uint32_t uiLast = pstMgr->uiLiveCnt - 1u;
  uint32_t uiLastIndex = pstMgr->auiSlot[uiLast];
  /* With slots 0, 1, 2 live, deleting record 0 moves record 2 into slot 0 and parks record 0 in
     slot 2, just behind the two still live, where TakeRecord finds it. */
  pstMgr->auiSlot[pstRec->uiListPos] = uiLastIndex;
  pstMgr->astRec[uiLastIndex].uiListPos = pstRec->uiListPos;
  pstMgr->auiSlot[uiLast] = uiIndex;
  pstRec->uiListPos = uiLast;
  pstRec->uiStatus = uiStatus;
  pstMgr->uiLiveCnt--;
  pstMgr->uiTotalBytes -= pstRec->uiPadSize;
  pstRec->pucBase = NULL;
}

int MemFreeMem(const char *pszFile, int32_t iLine, void *pBlock, XpalMemType iType)
{
  MemManager *pstMgr = &g_stMemManager;
  (void)XPAL_MutexLock(&pstMgr->stLiveLock);
  MemRecord *pstRec = sysMemCheckUserAddr(pBlock);
  if (pstRec == NULL) {
    (void)XPAL_MutexUnLock(&pstMgr->stLiveLock);
    /* An unknown pointer is logged and left alone, and the result is still 0. iType is not
       compared with a record; it only goes into this log entry. */
    sysMemLogMemErr(pBlock, 0, sysMemBaseName(pszFile), (uint32_t)iLine, (uint32_t)iType,
                    MEM_STATUS_NOFOUND);
    return 0;
  }
  uint32_t uiStatus = pstRec->uiStatus;
  uint8_t *pucBase = pstRec->pucBase;
  uint8_t *pucGuardPage = pucBase + pstRec->uiUserOffset + pstRec->uiPadSize;
  sysMemDeleteUserMem((uint32_t)(pstRec - pstMgr->astRec), uiStatus);
  if (uiStatus == MEM_STATUS_GOOD) {
    (void)XPAL_MutexUnLock(&pstMgr->stLiveLock);
    /* The page must be writable again before free, since the heap may write to it or hand it out
       anew. */
    sysMemUnProtect(pucGuardPage);
    free(pucBase);
    return 0;
  }
  /* A damaged block is kept, protected, for inspection. */
  sysMemLogMemErr(pucBase + pstRec->uiUserOffset, pstRec->uiReqSize, pstRec->pszFile,
                  pstRec->uiLine, pstRec->uiType, uiStatus);
  (void)XPAL_MutexUnLock(&pstMgr->stLiveLock);
  return (int)uiStatus;
}

void *MemAllocMem(const char *pszFile, int32_t iLine, uint32_t uiSize, XpalMemType iType)
{
  void *pUser = sysMemAddUserMem(uiSize, MEM_GRANULE, pszFile, iLine, iType);
  if (pUser == NULL && __atomic_exchange_n(&s_ucOomDumped, 1, __ATOMIC_ACQ_REL) == 0) {
    char szPath[512];
    if (sysMemReportPath(MEM_OOM_FILE, szPath, sizeof(szPath)) == 0) {
      (void)MemRecordMemRecFun(szPath);
    }
  }
  return pUser;
}

void *MemAlignMem(const char *pszFile, int32_t iLine, uint32_t uiSize)
{
  /* Whole part and pad are both multiples of 128, so the pointer is too. The price is slack: 100
     bytes are padded to 128, and only a write beyond those reaches the read-only page. */
  return sysMemAddUserMem(uiSize, MEM_ALIGN_GRANULE, pszFile, iLine, XPAL_MEM_TYPE_ALN);
}

void *MemCallocMem(const char *pszFile, int32_t iLine, uint32_t uiCount, uint32_t uiElemSize)
{
  /* Multiplying in 64 bits catches products such as 65536 * 65536, which would become 0 in 32
     bits. These refusals leave no error record. */
  if (uiCount == 0 || uiElemSize == 0 || (uint64_t)uiCount * uiElemSize > UINT32_MAX) {
    return NULL;
  }
  uint32_t uiSize = uiCount * uiElemSize;
  void *pUser = sysMemAddUserMem(uiSize, MEM_GRANULE, pszFile, iLine, XPAL_MEM_TYPE_DYN);
  if (pUser != NULL) {
    memset(pUser, 0, uiSize);
  }
  return pUser;
}

/* Copies the old block's bytes into the new one when both are intact. */
static int sysMemCopyUserMem(void *pNew, void *pOld)
{
  MemManager *pstMgr = &g_stMemManager;
  int iRet = -1;
  (void)XPAL_MutexLock(&pstMgr->stLiveLock);
  const MemRecord *pstNew = sysMemCheckUserAddr(pNew);
  const MemRecord *pstOld = sysMemCheckUserAddr(pOld);
  if (pstNew != NULL && pstOld != NULL && pstNew->uiStatus == MEM_STATUS_GOOD &&
      pstOld->uiStatus == MEM_STATUS_GOOD) {
    uint32_t uiSize = pstOld->uiReqSize < pstNew->uiReqSize ? pstOld->uiReqSize : pstNew->uiReqSize;
    memcpy(pNew, pOld, uiSize);
    iRet = 0;
  }
  (void)XPAL_MutexUnLock(&pstMgr->stLiveLock);
  return iRet;
}

void *MemReAllocMem(const char *pszFile, int32_t iLine, void *pOld, uint32_t uiNewSize)
{
  if (uiNewSize == 0) {
    if (pOld != NULL) {
      (void)MemFreeMem(pszFile, iLine, pOld, XPAL_MEM_TYPE_DYN);
    }
    return NULL;
  }
  /* The new block is made before the old one is touched, so when memory runs out the caller's old
     block stays valid. A block is never resized in place. */
  void *pNew = sysMemAddUserMem(uiNewSize, MEM_GRANULE, pszFile, iLine, XPAL_MEM_TYPE_DYN);
  if (pOld == NULL || pNew == NULL) {
    return pNew;
  }
  /* If the old pointer is unknown or its guard words are damaged, the new block is given back, the
     old one stays allocated and the caller gets NULL. */
  if (sysMemCopyUserMem(pNew, pOld) == 0) {
    (void)MemFreeMem(pszFile, iLine, pOld, XPAL_MEM_TYPE_DYN);
    return pNew;
  }
  (void)MemFreeMem(pszFile, iLine, pNew, XPAL_MEM_TYPE_DYN);
  return NULL;
}

void MemSelfCheck(void)
{
  MemManager *pstMgr = &g_stMemManager;
  (void)XPAL_MutexLock(&pstMgr->stLiveLock);
  for (uint32_t uiPos = 0; uiPos < pstMgr->uiLiveCnt; uiPos++) {
    MemRecord *pstRec = &pstMgr->astRec[pstMgr->auiSlot[uiPos]];
    /* NULL means the index word in front of the block no longer leads to its record, so the record
       is marked through the slot list instead. */
    if (sysMemCheckUserAddr(sysMemUserAddr(pstRec)) == NULL) {
      pstRec->uiStatus = MEM_STATUS_INVALID_MEM;
    }
  }
  (void)XPAL_MutexUnLock(&pstMgr->stLiveLock);
}
