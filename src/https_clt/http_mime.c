/* The fixed extension table and the path helpers for uploads and downloads. */
#include "http_mime.h"

#include <stddef.h>

#include "checked_string.h"
#include "xpal_string.h"

/* Maps file extensions to MIME types and back through one table, and cuts extensions and names out
   of paths. The table keeps its extensions with the dot, while GetFileExtensionFromFileName
   returns them without it; FileExtensionToMimeType takes both forms, so the two can be chained.
   Lookups run from the top, and a miss yields a generic binary type or ".bin", not null. */
const MimeTypeEntry g_stMineTypeExtension[HTTP_MIME_TYPE_COUNT] = {
    {"audio/mpeg", ".mp3"},      {"audio/x-ms-wma", ".wma"},  {"audio/wav", ".wav"},
    {"audio/lpcm", ".lpcm"},     {"audio/x-ogg", ".ogg"},     {"audio/x-ms-asx", ".asx"},
    {"video/x-ms-asf", ".asf"},  {"video/x-ms-wmv", ".wmv"},  {"video/mpeg2", ".mpeg2"},
    {"video/quicktime", ".mov"}, {"image/jpg", ".jpg"},       {"image/png", ".png"},
    {"image/gif", ".gif"},       {"image/tif", ".tif"},       {"image/jpeg", ".jpeg"},
    {"image/bmp", ".bmp"},       {"audio/x-mpegurl", ".m3u"}, {"text/plain", ".txt"},
};

/* Room for the dot, 28 characters and the NUL. */
#define MIME_EXTENSION_MAX 30

const char *FileExtensionToMimeType(const char *pszExtension)
{
  char acDotted[MIME_EXTENSION_MAX];
  if (pszExtension == NULL) {
    return "application/octet-stream";
  }
  if (pszExtension[0] != '.') {
    /* "mp3" becomes ".mp3" to match the table; a text that cannot be written into the buffer gets
       the generic type. */
    if (sprintf_s(acDotted, sizeof(acDotted), ".%s", pszExtension) < 0) {
      return "application/octet-stream";
    }
    pszExtension = acDotted;
  }
  for (size_t i = 0; i < HTTP_MIME_TYPE_COUNT; i++) {
    if (XPAL_StriCmp(g_stMineTypeExtension[i].pszExtension, pszExtension) == 0) {
      return g_stMineTypeExtension[i].pszMimeType;
    }
  }
  return "application/octet-stream";
}

const char *MimeTypeToFileExtension(const char *pszMimeType)
{
  if (pszMimeType == NULL) {
    return ".bin";
  }
  for (size_t i = 0; i < HTTP_MIME_TYPE_COUNT; i++) {
    if (XPAL_StriCmp(g_stMineTypeExtension[i].pszMimeType, pszMimeType) == 0) {
      return g_stMineTypeExtension[i].pszExtension;
    }
  }
  return ".bin";
}

/* The last occurrence of c at a position above 0, or null. */
static const char *LastAfterStart(const char *pszText, char c)
{
  const char *pcFound = NULL;
  /* The scan begins at the second character, so the text must not be empty. */
  for (const char *pc = pszText + 1; *pc != '\0'; pc++) {
    if (*pc == c) {
      pcFound = pc;
    }
  }
  return pcFound;
}

const char *GetFileExtensionFromFileName(const char *pszName)
{
  if (pszName == NULL || XPAL_StrLen(pszName) < 2) {
    return NULL;
  }
  /* "a.tar.gz" gives "gz" and "a." an empty text, while ".profile" gives null because its dot is
     at position 0. The result points into pszName. */
  const char *pcDot = LastAfterStart(pszName, '.');
  return pcDot == NULL ? NULL : pcDot + 1;
}

char *GetFileNameFromFullPath(const char *pszPath, int32_t iDuplicate)
{
  if (pszPath == NULL) {
    return NULL;
  }
  const char *pszName = pszPath;
  if (pszPath[0] != '\0') {
    const char *pcSlash = LastAfterStart(pszPath, '/');
    if (pcSlash != NULL) {
      pszName = pcSlash + 1;
    }
  }
  /* A duplicate is a separate string for the caller to release; otherwise the result points into
     pszPath and lives only as long as it does. */
  if (iDuplicate != 0) {
    return XPAL_StrDupEx(pszName, __LINE__, __FILE__);
  }
  return (char *)pszName;
}
