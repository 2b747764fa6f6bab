/* The string file: a growable in-memory text written with printf-style calls. */
#ifndef QBC_STRFILE_H
#define QBC_STRFILE_H

#include <stdint.h>

#include "commonlib_api.h"

COMMONLIB_BEGIN_DECLS

#define QBC_STRFILE_MEMORY 0
#define QBC_STRFILE_STREAM 1

typedef struct {
  int32_t iKind;       /* QBC_STRFILE_MEMORY or QBC_STRFILE_STREAM */
  int32_t iLen;        /* characters written since the last flush */
  void *pText;         /* the buffer, or the stdio stream */
  uint32_t uiCapacity; /* buffer size in bytes */
} StrFile;

/* A memory string file; a capacity of 0 means 1024. Null when memory runs out. */
COMMONLIB_API StrFile *QBC_STRFILEOpen(uint32_t uiCapacity);
/* The characters appended, or the formatter's failure result (negative). */
COMMONLIB_API int32_t QBC_STRFILEPrintf(StrFile *pstFile, const char *pszFormat, ...)
    COMMONLIB_PRINTF(2, 3);
COMMONLIB_API int32_t QBC_STRFILETell(const StrFile *pstFile);
COMMONLIB_API char *QBC_STRFILEBuffer(const StrFile *pstFile);
COMMONLIB_API void QBC_STRFILEFlush(StrFile *pstFile);
/* A memory text is wiped before it is freed. */
COMMONLIB_API void QBC_STRFILEClose(StrFile *pstFile);

COMMONLIB_END_DECLS

#endif
