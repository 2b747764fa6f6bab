/* The /proc tree the statistics and port readers use. */
#include "os_proc_source.h"

#include "xpal_process.h"

XpalProcSource g_stXpalProcSource = {"/proc", XPAL_Sleep};
