/* A control record's CA list from the PEM files of a directory. */
#include <dirent.h>
#include <stddef.h>

#include "checked_string.h"
#include "https_tls.h"
#include "xpal_file.h"
#include "xpal_string.h"

/* Gathers at most 20 files whose names end in the PEM suffix from one directory and passes them on
   as one CA list. QBC_HTTPS_SetTrustCaFileList copies that list, so the array can live on the
   stack here. Once the directory is open, any failure gives the same error, whether no file
   matched, the record is final or the copy failed. */
#define CA_DIR_MAX_FILES 20
#define PEM_SUFFIX "pem"
#define PEM_SUFFIX_LEN 3

static int32_t IsPemName(const char *pszName)
{
  size_t uiLen = strlen(pszName);
  /* The length test keeps the subtraction below from pointing before the name. No dot is needed:
     "rootpem" passes as "root.pem" does. */
  if (XPAL_StrCmp(pszName, ".") == 0 || XPAL_StrCmp(pszName, "..") == 0 || uiLen < PEM_SUFFIX_LEN) {
    return 0;
  }
  return XPAL_StriCmp(pszName + uiLen - PEM_SUFFIX_LEN, PEM_SUFFIX) == 0;
}

/* Up to the limit of PEM files in directory order; the count found. */
static uint32_t Collect(DIR *pstDir, const char *pszDir, HttpsCaFile *pstFiles)
{
  uint32_t uiCount = 0;
  struct dirent stEntry;
  struct dirent *pstEntry = NULL;
  while (uiCount < CA_DIR_MAX_FILES && XPAL_ReadDir_S(pstDir, &stEntry, &pstEntry) == 0 &&
         pstEntry != NULL) {
    if (!IsPemName(pstEntry->d_name)) {
      continue;
    }
    HttpsCaFile *pstFile = &pstFiles[uiCount++];
    (void)snprintf_s(pstFile->szPath, sizeof(pstFile->szPath), sizeof(pstFile->szPath) - 1, "%s/%s",
                     pszDir, pstEntry->d_name);
    pstFile->uiType = HTTPS_FILE_PEM;
  }
  return uiCount;
}

uint32_t QBC_HTTPS_SetTrustCaFileListInDir(HttpsCtlPara *pstPara, const char *pszDir)
{
  if (pstPara == NULL || pszDir == NULL) {
    return HTTPS_ERR_BAD_ARG;
  }
  DIR *pstDir = XPAL_OpenDir(pszDir);
  if (pstDir == NULL) {
    return HTTPS_ERR_DIR;
  }
  HttpsCaFile astFiles[CA_DIR_MAX_FILES];
  uint32_t uiCount = Collect(pstDir, pszDir, astFiles);
  (void)XPAL_CloseDir(pstDir);
  if (uiCount == 0 || pstPara->iFinal != 0 ||
      QBC_HTTPS_SetTrustCaFileList(pstPara, astFiles, uiCount) != HTTPS_OK) {
    return HTTPS_ERR_NO_CA_IN_DIR;
  }
  return HTTPS_OK;
}
