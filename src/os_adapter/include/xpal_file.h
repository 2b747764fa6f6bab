/* Streams, descriptors, paths, directories and composite file operations. */
#ifndef XPAL_FILE_H
#define XPAL_FILE_H

#include "xpal_api.h"

#include <assert.h>
#include <dirent.h>
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <sys/types.h>

/* Thin C interface over stdio streams, file descriptors, paths and directories, with a few
   composite operations at the end. Two handle families run side by side: functions taking a FILE
   pointer and functions taking an int descriptor, with XPAL_Fileno and XPAL_DirFd leading from a
   stream or directory to its descriptor. Sizes and offsets are mostly 32-bit here, while XpalStat
   and the descriptor transfer results are 64-bit, so callers handling large files must choose with
   care. */
XPAL_BEGIN_DECLS

/* File status (72 bytes). */
typedef struct {
  /* Fixed-width fields keep the record independent of the platform's own struct stat, whose member
     sizes vary between targets. */
  uint64_t ullDev;
  uint64_t ullIno;
  /* The two 32-bit fields sit together and fill one 8-byte slot, so no padding appears before
     ullUid. */
  uint32_t uiMode;
  uint32_t uiNlink;
  uint64_t ullUid;
  uint64_t ullGid;
  int64_t llSize;
  int64_t llAtime;
  int64_t llMtime;
  int64_t llCtime;
} XpalStat;
/* Offsets add up as 8 + 8 + 4 + 4 + 8 + 8 = 40 for llSize, then four 8-byte fields reach 72.
   Reordering or resizing a field stops the build here. */
static_assert(sizeof(XpalStat) == 72 && offsetof(XpalStat, llSize) == 40, "XpalStat is 72 bytes");

typedef int (*XpalScanDirFilter)(const struct dirent *pstEntry);
/* The comparator gets pointers to entry pointers, so it dereferences twice to reach a name.
   XPAL_Alphasort and XPAL_Versionsort have this type and can be passed to XPAL_ScanDir directly. */
typedef int (*XpalScanDirCompare)(const struct dirent **ppstA, const struct dirent **ppstB);

XPAL_API FILE *XPAL_Fopen(const char *pszPath, const char *pszMode);
XPAL_API int XPAL_Fclose(FILE *pstStream);
XPAL_API int XPAL_Fflush(FILE *pstStream);
XPAL_API FILE *XPAL_TmpFile(void);
/* The attribute arguments are positions: the format is parameter 2 and its values begin at
   parameter 3. They must move if a parameter is added in front. */
XPAL_API int XPAL_Fprintf(FILE *pstStream, const char *pszFormat, ...) XPAL_PRINTF(2, 3);
XPAL_API int XPAL_Printf(const char *pszFormat, ...) XPAL_PRINTF(1, 2);
XPAL_API int XPAL_Fgetc(FILE *pstStream);
XPAL_API int XPAL_Fputc(int iChar, FILE *pstStream);
XPAL_API char *XPAL_Fgets(char *pszBuf, int iSize, FILE *pstStream);
XPAL_API int XPAL_Fputs(const char *pszText, FILE *pstStream);
XPAL_API uint32_t XPAL_Fread(void *pBuf, uint32_t uiItemSize, uint32_t uiCount, FILE *pstStream);
XPAL_API uint32_t XPAL_Fwrite(const void *pData, uint32_t uiItemSize, uint32_t uiCount,
                              FILE *pstStream);
/* The signed 32-bit offset limits one seek to 2147483647 bytes forward. */
XPAL_API int XPAL_Fseek(FILE *pstStream, int32_t iOffset, int iOrigin);
XPAL_API int32_t XPAL_Ftell(FILE *pstStream);
XPAL_API void XPAL_Rewind(FILE *pstStream);
XPAL_API void XPAL_Clearerr(FILE *pstStream);
XPAL_API int XPAL_Fgetpos(FILE *pstStream, fpos_t *pstPos);
XPAL_API int XPAL_Fsetpos(FILE *pstStream, const fpos_t *pstPos);
XPAL_API int XPAL_Feof(FILE *pstStream);
XPAL_API int XPAL_Ferror(FILE *pstStream);
XPAL_API int XPAL_Fileno(FILE *pstStream);

XPAL_API int XPAL_Open(const char *pszPath, int iFlags, mode_t mode);
XPAL_API int XPAL_Creat(const char *pszPath, mode_t mode);
/* The signed 64-bit result can hold every uint32_t length as well as a negative value. */
XPAL_API int64_t XPAL_Read(int iFd, void *pBuf, uint32_t uiSize);
XPAL_API int64_t XPAL_Write(int iFd, const void *pData, uint32_t uiLen);
XPAL_API int XPAL_Close(int iFd);
XPAL_API int XPAL_CloseHandle(int iFd);
/* The offset is 32-bit although the result is 64-bit, so a position beyond 2 GiB can be reported
   but not requested in a single absolute seek. */
XPAL_API int64_t XPAL_LSeek(int iFd, int32_t iOffset, int iOrigin);
XPAL_API int XPAL_Ftruncate(int iFd, int32_t iLength);
XPAL_API int XPAL_Ioctl(int iFd, unsigned long ulRequest, void *pArg);
XPAL_API int XPAL_Fcntl(int iFd, int iCmd, ...);

XPAL_API int XPAL_MkDir(const char *pszPath, mode_t mode);
XPAL_API int XPAL_RmDir(const char *pszPath);
XPAL_API int XPAL_ChDir(const char *pszPath);
XPAL_API int XPAL_Access(const char *pszPath, int iMode);
XPAL_API int XPAL_Remove(const char *pszPath);
XPAL_API int XPAL_Rename(const char *pszOld, const char *pszNew);
XPAL_API char *XPAL_GetCwd(char *pszBuf, uint32_t uiSize);

XPAL_API DIR *XPAL_OpenDir(const char *pszPath);
XPAL_API int XPAL_CloseDir(DIR *pstDir);
XPAL_API struct dirent *XPAL_ReadDir(DIR *pstDir);
XPAL_API int XPAL_ReadDir_S(DIR *pstDir, struct dirent *pstEntry, struct dirent **ppstResult);
XPAL_API int XPAL_DirFd(DIR *pstDir);
XPAL_API void XPAL_RewindDir(DIR *pstDir);
XPAL_API void XPAL_SeekDir(DIR *pstDir, long lPos);
XPAL_API long XPAL_TellDir(DIR *pstDir);
XPAL_API int XPAL_ScanDir(const char *pszPath, struct dirent ***pppstList,
                          XpalScanDirFilter pfnFilter, XpalScanDirCompare pfnCompare);
/* The list type carries no length, so the caller must keep the entry count and pass it here. */
XPAL_API void XPAL_DestoryNameList(struct dirent **ppstList, int iCount);
XPAL_API int XPAL_Alphasort(const struct dirent **ppstA, const struct dirent **ppstB);
XPAL_API int XPAL_Versionsort(const struct dirent **ppstA, const struct dirent **ppstB);

XPAL_API int XPAL_MkDir_P(const char *pszPath, mode_t mode);
XPAL_API int XPAL_CopyFile(const char *pszSrc, const char *pszDst);
/* A uint32_t ends at 4294967295 bytes; for larger files use llSize from XPAL_Stat. */
XPAL_API int XPAL_GetFileSize(const char *pszPath, uint32_t *puiSize);
XPAL_API int XPAL_Stat(const char *pszPath, XpalStat *pstStat);
XPAL_API int XPAL_FStat(int iFd, XpalStat *pstStat);
XPAL_API int XPAL_RelPath(const char *pszPath, char *pszBuf, uint32_t uiBufSize);

XPAL_END_DECLS

#endif
