/* Common ground of the HTTP client's public headers: export marker and C linkage. */
#ifndef HTTPS_CLT_API_H
#define HTTPS_CLT_API_H

/* First: the adapter's header asks for the POSIX interfaces before any system header. */
#include "xpal_api.h"

#include <stdint.h>

#if defined(__GNUC__)
#define HTTPS_CLT_API __attribute__((visibility("default")))
#else
#define HTTPS_CLT_API
#endif

#ifdef __cplusplus
#define HTTPS_CLT_BEGIN_DECLS extern "C" {
#define HTTPS_CLT_END_DECLS }
#else
#define HTTPS_CLT_BEGIN_DECLS
#define HTTPS_CLT_END_DECLS
#endif

#endif
