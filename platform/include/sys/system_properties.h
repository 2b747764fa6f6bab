/* Android system properties, as this system reads them. */
#ifndef CORVANE_SYS_SYSTEM_PROPERTIES_H
#define CORVANE_SYS_SYSTEM_PROPERTIES_H

#include "corvane_platform_api.h"

#define PROP_NAME_MAX 32
#define PROP_VALUE_MAX 92

#ifdef __cplusplus
extern "C" {
#endif

/* Copies the value (at most PROP_VALUE_MAX bytes with its NUL) and returns
 * its length; an unknown property gives "" and 0. */
CORVANE_PLATFORM_API int __system_property_get(const char *name, char *value);

#ifdef __cplusplus
}
#endif

#endif
