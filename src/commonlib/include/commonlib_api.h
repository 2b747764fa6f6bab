/* Common ground of the common library's public headers: export marker and C linkage. */
#ifndef COMMONLIB_API_H
#define COMMONLIB_API_H

/* The interfaces are in fixed-width types. */
#include <stdint.h>

#if defined(__GNUC__)
#define COMMONLIB_API __attribute__((visibility("default")))
#define COMMONLIB_PRINTF(fmt, first) __attribute__((format(printf, fmt, first)))
#else
#define COMMONLIB_API
#define COMMONLIB_PRINTF(fmt, first)
#endif

#ifdef __cplusplus
#define COMMONLIB_BEGIN_DECLS extern "C" {
#define COMMONLIB_END_DECLS }
#else
#define COMMONLIB_BEGIN_DECLS
#define COMMONLIB_END_DECLS
#endif

#endif
