/* Where the /proc readers find the tree and how they wait between two CPU
 * samples. Internal to the adapter: a fuzz target linked with its objects
 * points the readers at files of its own and does not wait. */
#ifndef OS_PROC_SOURCE_H
#define OS_PROC_SOURCE_H

#include <stdint.h>

#define XPAL_PROC_PATH_SIZE 256u

typedef struct {
  const char *pszRoot;                          /* "/proc" */
  unsigned int (*pfnPause)(uint32_t uiSeconds); /* XPAL_Sleep */
} XpalProcSource;

extern XpalProcSource g_stXpalProcSource;

#endif
