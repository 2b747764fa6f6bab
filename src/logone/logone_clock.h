// The clock and time zone every time stamp of the library is read from.
#ifndef LOGONE_CLOCK_H
#define LOGONE_CLOCK_H

#include <sys/time.h>
#include <time.h>

#include "logone_test_seam.h"

// Local time now, with its microseconds; false when it is not available.
bool LogClock_LocalNow(struct tm *local, long *microseconds);
// Minutes west of UTC, as the system's gettimeofday reports it.
int LogClock_Timezone();

#endif
