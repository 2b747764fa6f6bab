/* Composite file operations: directory paths, copies, sizes, status and
 * canonical paths. */
#include "xpal_file.h"

#include "xpal_mem.h"
#include "xpal_string.h"

#include "checked_string.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

/* Builds larger file operations from several system calls. XPAL_MkDir_P walks a cleaned copy of
   the path made by NormalisedPath. XPAL_CopyFile lets CopyContents read chunks of up to 512 bytes
   and hand each to WriteAll. XPAL_Stat and XPAL_FStat share FillStat, which moves the system's
   fields into the adapter's own struct. Heap copies and descriptors taken here are given back
   before the public calls return. */
#define COPY_CHUNK 512u
#define RELPATH_MAX 4096u

/* Working copy of a path with '\\' taken as '/' and runs of '/' made one. */
static char *NormalisedPath(const char *pszPath)
{
  char *pszWork = XPAL_StrDupEx(pszPath, __LINE__, __FILE__);
  if (pszWork == NULL) {
    return NULL;
  }
  /* The write index never passes the read index, so the text can be packed in place: a//b///c
     becomes a/b/c. The caller frees the copy. */
  uint32_t uiOut = 0;
  for (uint32_t i = 0; pszWork[i] != '\0'; i++) {
    char c = pszWork[i] == '\\' ? '/' : pszWork[i];
    if (c == '/' && uiOut > 0 && pszWork[uiOut - 1] == '/') {
      continue;
    }
    pszWork[uiOut++] = c;
  }
  pszWork[uiOut] = '\0';
  return pszWork;
}

static int IsDirectory(const char *pszPath)
{
  struct stat stInfo;
  return stat(pszPath, &stInfo) == 0 && S_ISDIR(stInfo.st_mode);
}

/* Creates every directory of the path and reports whether the whole path is a
 * directory afterwards. */
int XPAL_MkDir_P(const char *pszPath, mode_t mode)
{
  if (XPAL_StrLen(pszPath) == 0) {
    return -1;
  }
  char *pszWork = NormalisedPath(pszPath);
  if (pszWork == NULL) {
    return -1;
  }
  /* Starts at the second character, so a leading '/' is not cut down to an empty path. For /a/b/c
     the loop creates /a and /a/b, and the call after it creates the last part. */
  for (char *p = pszWork + 1; *p != '\0'; p++) {
    if (*p == '/') {
      *p = '\0';
      (void)mkdir(pszWork, mode);
      *p = '/';
    }
  }
  (void)mkdir(pszWork, mode);
  /* The mkdir results are ignored because directories that already exist fail there too. Only this
     check decides, so a regular file in the way gives -1. */
  int iRet = IsDirectory(pszWork) ? 0 : -1;
  (void)XPAL_MemTypeFreeD(pszWork, XPAL_MEM_TYPE_DYN, __LINE__, __FILE__);
  return iRet;
}

/* Writes a whole chunk, repeating interrupted and partial writes. */
static int WriteAll(int iFd, const char *pcData, ssize_t lLen)
{
  while (lLen > 0) {
    ssize_t lDone = write(iFd, pcData, (size_t)lLen);
    if (lDone < 0 && errno == EINTR) {
      continue;
    }
    /* A write of 0 bytes counts as a failure, otherwise the loop might never end. */
    if (lDone <= 0) {
      return -1;
    }
    /* If 200 of 512 bytes were written, the next write sends the 312 left, starting at offset 200. */
    pcData += lDone;
    lLen -= lDone;
  }
  return 0;
}

static int CopyContents(int iSrc, int iDst)
{
  char acChunk[COPY_CHUNK];
  for (;;) {
    ssize_t lRead = read(iSrc, acChunk, sizeof(acChunk));
    if (lRead < 0 && errno == EINTR) {
      continue;
    }
    if (lRead < 0) {
      return -1;
    }
    if (lRead == 0) {
      return 0;
    }
    if (WriteAll(iDst, acChunk, lRead) != 0) {
      return -1;
    }
  }
}

int XPAL_CopyFile(const char *pszSrc, const char *pszDst)
{
  if (XPAL_StrLen(pszSrc) == 0 || XPAL_StrLen(pszDst) == 0) {
    return -1;
  }
  int iSrc = open(pszSrc, O_RDONLY);
  if (iSrc < 0) {
    return -1;
  }
  struct stat stInfo;
  /* Done before the destination is opened, so a failure here does not truncate a file that already
     exists. */
  if (fstat(iSrc, &stInfo) != 0) {
    (void)close(iSrc);
    return -1;
  }
  /* A new file gets the source's permission bits less the umask. An existing one is emptied but
     keeps its own permissions. */
  int iDst = open(pszDst, O_RDWR | O_CREAT | O_TRUNC, stInfo.st_mode & 07777);
  if (iDst < 0) {
    (void)close(iSrc);
    return -1;
  }
  int iRet = CopyContents(iSrc, iDst);
  (void)close(iSrc);
  /* Some write errors show up only on close, so a failure here fails the copy. The partly written
     destination is left in place. */
  if (close(iDst) != 0) {
    iRet = -1;
  }
  return iRet;
}

int XPAL_GetFileSize(const char *pszPath, uint32_t *puiSize)
{
  if (XPAL_StrLen(pszPath) == 0 || puiSize == NULL) {
    return -1;
  }
  struct stat stInfo;
  /* Sizes that do not fit are reported like a failed stat, with *puiSize left alone. The largest
     size returned is 4294967294. */
  if (stat(pszPath, &stInfo) != 0 || (uint64_t)stInfo.st_size >= UINT32_MAX) {
    return 1;
  }
  *puiSize = (uint32_t)stInfo.st_size;
  return 0;
}

static void FillStat(XpalStat *pstOut, const struct stat *pstIn)
{
  (void)memset_s(pstOut, sizeof(*pstOut), 0, sizeof(*pstOut));
  pstOut->ullDev = (uint64_t)pstIn->st_dev;
  pstOut->ullIno = (uint64_t)pstIn->st_ino;
  pstOut->uiMode = (uint32_t)pstIn->st_mode;
  pstOut->uiNlink = (uint32_t)pstIn->st_nlink;
  pstOut->ullUid = (uint64_t)pstIn->st_uid;
  pstOut->ullGid = (uint64_t)pstIn->st_gid;
  pstOut->llSize = (int64_t)pstIn->st_size;
  pstOut->llAtime = (int64_t)pstIn->st_atime;
  pstOut->llMtime = (int64_t)pstIn->st_mtime;
  pstOut->llCtime = (int64_t)pstIn->st_ctime;
}

int XPAL_Stat(const char *pszPath, XpalStat *pstStat)
{
  if (pszPath == NULL || pstStat == NULL) {
    return -1;
  }
  struct stat stInfo;
  int iRet = stat(pszPath, &stInfo);
  /* On failure the caller's struct keeps its old content. */
  if (iRet != 0) {
    return iRet;
  }
  FillStat(pstStat, &stInfo);
  return 0;
}

int XPAL_FStat(int iFd, XpalStat *pstStat)
{
  if (pstStat == NULL) {
    return -1;
  }
  struct stat stInfo;
  int iRet = fstat(iFd, &stInfo);
  if (iRet != 0) {
    return iRet;
  }
  FillStat(pstStat, &stInfo);
  return 0;
}

int XPAL_RelPath(const char *pszPath, char *pszBuf, uint32_t uiBufSize)
{
  if (pszPath == NULL || pszBuf == NULL) {
    return 1;
  }
  /* realpath may write up to PATH_MAX bytes, so it gets a block of its own instead of the caller's
     buffer, whose size it cannot know. */
  char *pszResolved =
      (char *)XPAL_MemTypeMallocS(RELPATH_MAX + PATH_MAX, 0, XPAL_MEM_TYPE_DYN, __LINE__, __FILE__);
  if (pszResolved == NULL) {
    return 1;
  }
  int iRet = 1;
  /* realpath needs the path to exist. The length check and the bounded copy follow in that order,
     and a failure in one of the three leaves the result at 1, not -1. */
  if (realpath(pszPath, pszResolved) != NULL && XPAL_StrLen(pszResolved) <= RELPATH_MAX &&
      strcpy_s(pszBuf, uiBufSize, pszResolved) == 0) {
    iRet = 0;
  }
  (void)XPAL_MemTypeFreeD(pszResolved, XPAL_MEM_TYPE_DYN, __LINE__, __FILE__);
  return iRet;
}
