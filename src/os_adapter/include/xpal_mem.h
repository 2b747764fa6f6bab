/* Typed allocator with an optional accounting mode for diagnostics. */
#ifndef XPAL_MEM_H
#define XPAL_MEM_H

#include "xpal_api.h"

#include <stdint.h>

XPAL_BEGIN_DECLS

typedef int32_t XpalMemType;

#define XPAL_MEM_TYPE_DYN 0
#define XPAL_MEM_TYPE_FIXED 1
#define XPAL_MEM_TYPE_CACHE 2
#define XPAL_MEM_TYPE_ALN 3
#define XPAL_MEM_TYPE_SD 4
#define XPAL_MEM_TYPE_IS 5

/* Receives one NUL-terminated report text and its length. */
typedef void (*XpalMemOutputFunc)(const char *pszText, uint32_t uiLen);

XPAL_API void *XPAL_MemTypeMallocD(uint32_t uiSize, XpalMemType iType, int32_t iLine,
                                   const char *pszFile);
XPAL_API void *XPAL_MemTypeMallocS(uint32_t uiSize, int32_t iFill, XpalMemType iType, int32_t iLine,
                                   const char *pszFile);
XPAL_API void *XPAL_MemAlignD(uint32_t uiUnused, uint32_t uiSize, int32_t iLine,
                              const char *pszFile);
XPAL_API int XPAL_MemTypeFreeD(void *pBlock, XpalMemType iType, int32_t iLine, const char *pszFile);
XPAL_API int XPAL_MemCmp(const void *pA, const void *pB, uint32_t uiLen);

XPAL_API int XPAL_MemInitMemMange(void);
XPAL_API int XPAL_MemGetMemStatus(XpalMemOutputFunc pfnOutput);
XPAL_API int XPAL_MemGetMemRec(int32_t iMode, int32_t iSort, const char *pszFilter,
                               XpalMemOutputFunc pfnOutput);
XPAL_API int XPAL_MemGetMemScan(XpalMemOutputFunc pfnOutput);
XPAL_API int XPAL_MemGetMemoryUseMonitor(XpalMemOutputFunc pfnOutput);

/* Directory of the memory reports "mem_rec.txt" and "out_of_memery.txt":
 * "/data" unless this setter or the environment variable
 * CORVANE_MEM_REPORT_DIR names another. 0, or -1 for an empty or too long
 * path. */
#define XPAL_MEM_REPORT_DIR_ENV "CORVANE_MEM_REPORT_DIR"
XPAL_API int XPAL_MemSetReportDir(const char *pszDir);

XPAL_END_DECLS

#endif
