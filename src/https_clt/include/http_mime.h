/* MIME types of file extensions, and the extension and file name of a path. */
#ifndef HTTP_MIME_H
#define HTTP_MIME_H

#include "https_clt_api.h"

#include <stdint.h>

HTTPS_CLT_BEGIN_DECLS

#define HTTP_MIME_TYPE_COUNT 18

typedef struct {
  const char *pszMimeType;
  const char *pszExtension; /* with its dot */
} MimeTypeEntry;

HTTPS_CLT_API extern const MimeTypeEntry g_stMineTypeExtension[HTTP_MIME_TYPE_COUNT];

/* "application/octet-stream" when nothing matches. */
HTTPS_CLT_API const char *FileExtensionToMimeType(const char *pszExtension);
/* ".bin" when nothing matches. */
HTTPS_CLT_API const char *MimeTypeToFileExtension(const char *pszMimeType);
HTTPS_CLT_API const char *GetFileExtensionFromFileName(const char *pszName);
/* A non-zero flag gives a typed-allocator copy that the caller frees. */
HTTPS_CLT_API char *GetFileNameFromFullPath(const char *pszPath, int32_t iDuplicate);

HTTPS_CLT_END_DECLS

#endif
