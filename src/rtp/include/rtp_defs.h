/* Common ground of the RTP/RTCP stack's public headers: export marker and C linkage. */
#ifndef RTP_DEFS_H
#define RTP_DEFS_H

#include <assert.h>
#include <stdarg.h>
#include <stddef.h>
#include <stdint.h>

#if defined(__GNUC__)
#define RTP_API __attribute__((visibility("default")))
#define RTP_PRINTF(fmt, first) __attribute__((format(printf, fmt, first)))
#else
#define RTP_API
#define RTP_PRINTF(fmt, first)
#endif

#ifdef __cplusplus
#define RTP_BEGIN_DECLS extern "C" {
#define RTP_END_DECLS }
#else
#define RTP_BEGIN_DECLS
#define RTP_END_DECLS
#endif

#endif
