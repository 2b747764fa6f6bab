/* Base64 into freshly allocated, zero-terminated buffers that the caller releases with
 * QBC_BASE64Free. Decoding also takes the URL-safe alphabet and skips "=", CR and LF. */
#ifndef QBC_BASE64_H
#define QBC_BASE64_H

#include <stdint.h>

#include "commonlib_api.h"

COMMONLIB_BEGIN_DECLS

/* The length of the text, 0 with a null result for no input or no memory. */
COMMONLIB_API int32_t QBC_BASE64Encode(const void *pData, int32_t iLen, char **ppszOut);
/* The number of bytes, 0 with a null result for no input or a character outside the set. */
COMMONLIB_API int32_t QBC_BASE64Decode(const char *pszText, int32_t iLen, uint8_t **ppucOut);
COMMONLIB_API void QBC_BASE64Free(void *ppBuf);

COMMONLIB_END_DECLS

#endif
