/* Sleeping and process functions. */
#ifndef XPAL_PROCESS_H
#define XPAL_PROCESS_H

#include "xpal_api.h"

#include <stdint.h>
#include <sys/types.h>

/* Declares sleeping in three units, plus process creation, waiting, signalling and exit. */
XPAL_BEGIN_DECLS

XPAL_API unsigned int XPAL_Sleep(uint32_t uiSeconds);
/* The argument spans up to 4294967295 ms, about 49.7 days. */
XPAL_API int XPAL_SleepMs(uint32_t uiMilliSeconds);
/* The same range in microseconds covers only about 71 minutes. */
XPAL_API int XPAL_USleep(uint32_t uiMicroSeconds);
XPAL_API pid_t XPAL_GetPID(void);
XPAL_API void XPAL_Exit(int iStatus);
XPAL_API int XPAL_Kill(pid_t pid, int iSignal);
XPAL_API pid_t XPAL_Fork(void);
XPAL_API pid_t XPAL_Wait(int *piStatus);
XPAL_API pid_t XPAL_Waitpid(pid_t pid, int *piStatus, int iOptions);
XPAL_API int XPAL_Reboot(int iCommand);
XPAL_API int XPAL_CreateProcess(void);

XPAL_END_DECLS

#endif
