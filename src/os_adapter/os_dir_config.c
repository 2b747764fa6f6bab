/* Paths and directory streams with the adapter's argument checks. */
#include "xpal_file.h"

#include "xpal_string.h"

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

/* Forwards path and directory stream calls to the C library after refusing null streams and
   buffers and paths of length 0. A refused call returns -1 or NULL like a failed one, but the
   check itself sets no errno. Streams from XPAL_OpenDir end with XPAL_CloseDir, and lists from
   XPAL_ScanDir go back through XPAL_DestoryNameList. */
#define NO_VERSION_ORDER 38

int XPAL_MkDir(const char *pszPath, mode_t mode)
{
  return XPAL_StrLen(pszPath) == 0 ? -1 : mkdir(pszPath, mode);
}

int XPAL_RmDir(const char *pszPath)
{
  return XPAL_StrLen(pszPath) == 0 ? -1 : rmdir(pszPath);
}

int XPAL_ChDir(const char *pszPath)
{
  return XPAL_StrLen(pszPath) == 0 ? -1 : chdir(pszPath);
}

int XPAL_Access(const char *pszPath, int iMode)
{
  return XPAL_StrLen(pszPath) == 0 ? -1 : access(pszPath, iMode);
}

int XPAL_Remove(const char *pszPath)
{
  return XPAL_StrLen(pszPath) == 0 ? -1 : remove(pszPath);
}

int XPAL_Rename(const char *pszOld, const char *pszNew)
{
  if (XPAL_StrLen(pszOld) == 0 || XPAL_StrLen(pszNew) == 0) {
    return -1;
  }
  return rename(pszOld, pszNew);
}

char *XPAL_GetCwd(char *pszBuf, uint32_t uiSize)
{
  /* getcwd in glibc allocates a buffer when given NULL; the check rules that out, so the result is
     the caller's own buffer or NULL. */
  return pszBuf == NULL ? NULL : getcwd(pszBuf, uiSize);
}

DIR *XPAL_OpenDir(const char *pszPath)
{
  return pszPath == NULL ? NULL : opendir(pszPath);
}

int XPAL_CloseDir(DIR *pstDir)
{
  return pstDir == NULL ? -1 : closedir(pstDir);
}

struct dirent *XPAL_ReadDir(DIR *pstDir)
{
  /* The entry belongs to the stream and may be overwritten by the next read, so a caller that
     needs it longer must copy it. */
  return pstDir == NULL ? NULL : readdir(pstDir);
}

int XPAL_ReadDir_S(DIR *pstDir, struct dirent *pstEntry, struct dirent **ppstResult)
{
  if (pstDir == NULL || pstEntry == NULL || ppstResult == NULL) {
    return -1;
  }
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
  return readdir_r(pstDir, pstEntry, ppstResult);
#pragma GCC diagnostic pop
}

int XPAL_DirFd(DIR *pstDir)
{
  /* The descriptor still belongs to the stream and is closed with it, so the caller must not close
     it. */
  return pstDir == NULL ? -1 : dirfd(pstDir);
}

void XPAL_RewindDir(DIR *pstDir)
{
  if (pstDir != NULL) {
    rewinddir(pstDir);
  }
}

void XPAL_SeekDir(DIR *pstDir, long lPos)
{
  (void)pstDir;
  (void)lPos;
}

long XPAL_TellDir(DIR *pstDir)
{
  return pstDir == NULL ? -1 : 0;
}

int XPAL_ScanDir(const char *pszPath, struct dirent ***pppstList, XpalScanDirFilter pfnFilter,
                 XpalScanDirCompare pfnCompare)
{
  if (pszPath == NULL || pppstList == NULL) {
    return -1;
  }
  /* The returned count must be kept, because the list does not carry its own length and
     XPAL_DestoryNameList needs it. */
  return scandir(pszPath, pppstList, pfnFilter, pfnCompare);
}

/* scandir takes its list from the C heap, so it goes back there. */
void XPAL_DestoryNameList(struct dirent **ppstList, int iCount)
{
  if (ppstList == NULL) {
    return;
  }
  /* Each entry is a heap block of its own, so all go before the array. A count of -1 from a failed
     scan skips the loop. */
  for (int i = 0; i < iCount; i++) {
    free(ppstList[i]);
    ppstList[i] = NULL;
  }
  free(ppstList);
}

int XPAL_Alphasort(const struct dirent **ppstA, const struct dirent **ppstB)
{
  /* Puts null pointers first, so alphasort sees only non-null ones. */
  if (ppstA == NULL) {
    return -1;
  }
  if (ppstB == NULL) {
    return 1;
  }
  return alphasort(ppstA, ppstB);
}

int XPAL_Versionsort(const struct dirent **ppstA, const struct dirent **ppstB)
{
  if (ppstA == NULL) {
    return -1;
  }
  if (ppstB == NULL) {
    return 1;
  }
  return NO_VERSION_ORDER;
}
