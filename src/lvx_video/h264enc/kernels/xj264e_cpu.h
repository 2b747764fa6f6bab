/* The processor feature probe of /proc/cpuinfo. */
#ifndef XJ264E_CPU_H
#define XJ264E_CPU_H

#include "xj264e_fxn.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Feature word of this processor: XJ264E_CPU_NONE, _ARMV6 or _NEON. */
int32_t XJ264E_cpu_getFeatures(void);
/* The same probe over another file; any failure gives XJ264E_CPU_NONE. */
int32_t XJ264E_cpu_getFeaturesFrom(const char *pszPath);
/* Value of a "name<blanks>: value" line of the text, newly allocated (release it with
 * free), or null when the field is absent or the allocation fails. */
char *XJ264E_cpu_getField(const char *pText, int32_t iLength, const char *pszName);

#ifdef __cplusplus
}
#endif

#endif
