/* CPU and memory figures and the threads of a process, read from /proc. */
#ifndef XPAL_SYSINFO_H
#define XPAL_SYSINFO_H

#include "xpal_api.h"

#include <assert.h>
#include <stdint.h>

XPAL_BEGIN_DECLS

#define XPAL_PROC_OK 0u
#define XPAL_PROC_NOTHING 1u /* memory ran out or nothing to report */
#define XPAL_PROC_UNREADABLE 2u
#define XPAL_PROC_BAD_ARG 3u

/* 24 bytes: a process name and one figure. */
typedef struct {
  char szName[20];
  uint32_t uiValue;
} XpalProcStat;
static_assert(sizeof(XpalProcStat) == 24, "process figure is 24 bytes");

#define XPAL_THREAD_RUNNING 0u
#define XPAL_THREAD_SLEEPING 1u
#define XPAL_THREAD_DISK_WAIT 2u
#define XPAL_THREAD_OTHER 3u
#define XPAL_THREAD_STOPPED 4u
#define XPAL_THREAD_PAGING 5u

/* 8 bytes: a thread or process id and its state code. */
typedef struct {
  int32_t iId;
  uint8_t ucState;
} XpalThreadState;
static_assert(sizeof(XpalThreadState) == 8, "thread state is 8 bytes");

XPAL_API uint32_t XPAL_OS_GetCPUBusyRateAll(int32_t *piRate);
XPAL_API uint32_t XPAL_OS_GetCPUBusyRate(uint32_t *puiCount, XpalProcStat **ppstStats);
XPAL_API uint32_t XPAL_OS_GetMEMAllocRate(uint32_t *puiTotalKb, uint32_t *puiFreeKb,
                                          uint32_t *puiCount, XpalProcStat **ppstStats);
XPAL_API uint32_t XPAL_OS_GetProcThread(const char *pszName, uint32_t *puiCount,
                                        XpalThreadState **ppstThreads);

XPAL_END_DECLS

#endif
