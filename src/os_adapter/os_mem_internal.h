/* The accounting memory manager shared by the allocator entry points and its
 * reports. */
#ifndef OS_MEM_INTERNAL_H
#define OS_MEM_INTERNAL_H

#include "xpal_mem.h"
#include "xpal_mutex.h"

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define MEM_MAX_RECORDS 200000u
#define MEM_MAX_ERRORS 600u
#define MEM_GUARD_WORD 0xABBADEEDu
#define MEM_PAGE_SIZE 4096u
#define MEM_GRANULE 4u
#define MEM_ALIGN_GRANULE 128u

#define MEM_STATUS_GOOD 0u
#define MEM_STATUS_DOWN 1u
#define MEM_STATUS_UP 2u
#define MEM_STATUS_NOFOUND 4u
#define MEM_STATUS_NOMEM 8u
#define MEM_STATUS_INVALID_MEM 11u

typedef struct {
  uint8_t *pucBase;
  uint32_t uiPadSize;
  uint32_t uiReqSize;
  uint32_t uiUserOffset;
  uint64_t ullThreadId;
  uint32_t uiListPos;
  uint32_t uiStatus;
  uint32_t uiType;
  uint32_t uiTime;
  uint32_t uiLine;
  const char *pszFile;
  /* Error records keep the caller's pointer here. */
  void *pUser;
} MemRecord;

typedef struct {
  MemRecord astRec[MEM_MAX_RECORDS];
  uint32_t auiSlot[MEM_MAX_RECORDS];
  uint32_t uiLiveCnt;
  uint32_t uiHighWater;
  uint32_t uiTotalBytes;
  MemRecord astErr[MEM_MAX_ERRORS];
  uint32_t uiErrCnt;
  XpalMutex stLiveLock;
  XpalMutex stErrLock;
} MemManager;

extern MemManager g_stMemManager;

int MemIsAccounting(void);
int MemInitManage(void);
void *MemAllocMem(const char *pszFile, int32_t iLine, uint32_t uiSize, XpalMemType iType);
void *MemAlignMem(const char *pszFile, int32_t iLine, uint32_t uiSize);
void *MemCallocMem(const char *pszFile, int32_t iLine, uint32_t uiCount, uint32_t uiElemSize);
void *MemReAllocMem(const char *pszFile, int32_t iLine, void *pOld, uint32_t uiNewSize);
int MemFreeMem(const char *pszFile, int32_t iLine, void *pBlock, XpalMemType iType);
void MemSelfCheck(void);

/* The caller's pointer of a live record. */
void *sysMemUserAddr(const MemRecord *pstRec);
/* The record of a live block with its integrity status (0, 1 or 2)
 * refreshed, or NULL when the pointer is not a live block. Call under the
 * live lock. */
MemRecord *sysMemCheckUserAddr(const void *pUser);

/* Reports. */
int MemGetMemStats(XpalMemOutputFunc pfnOutput);
int MemGetMemRec(int32_t iMode, int32_t iSort, const char *pszFilter, XpalMemOutputFunc pfnOutput);
int MemGetMemScan(XpalMemOutputFunc pfnOutput);
int MemGetMemoryUseMonitor(XpalMemOutputFunc pfnOutput);
int MemRecordMemRecFun(const char *pszPath);
/* Full path of a report file in the report directory. */
int sysMemReportPath(const char *pszName, char *pszPath, uint32_t uiSize);

/* The reports "/data/mem_rec.txt" and "/data/out_of_memery.txt" keep their
 * names; their directory is a setting. */
#define MEM_REC_FILE "mem_rec.txt"
#define MEM_OOM_FILE "out_of_memery.txt"

#ifdef __cplusplus
}
#endif

#endif
