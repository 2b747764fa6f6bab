/* Common ground of the adapter's public headers: export marker and C linkage. */
#ifndef XPAL_API_H
#define XPAL_API_H

/* The interfaces use POSIX.1-2008 types (read/write locks, address lists): a program
 * built in strict ISO C mode defines _POSIX_C_SOURCE 200809L itself. The headers set
 * no feature-test macro: that would change what the application's own includes see. */

#include <stdint.h>

#if defined(__GNUC__)
#define XPAL_API __attribute__((visibility("default")))
#define XPAL_PRINTF(fmt, first) __attribute__((format(printf, fmt, first)))
#else
#define XPAL_API
#define XPAL_PRINTF(fmt, first)
#endif

#ifdef __cplusplus
#define XPAL_BEGIN_DECLS extern "C" {
#define XPAL_END_DECLS }
#else
#define XPAL_BEGIN_DECLS
#define XPAL_END_DECLS
#endif

#endif
