/* The whole OS adapter interface. */
#ifndef XPAL_H
#define XPAL_H

#include "keb_queue.h"
#include "xpal_error.h"
#include "xpal_file.h"
#include "xpal_mem.h"
#include "xpal_mutex.h"
#include "xpal_process.h"
#include "xpal_sem.h"
#include "xpal_signal.h"
#include "xpal_socket.h"
#include "xpal_string.h"
#include "xpal_sysinfo.h"
#include "xpal_thread.h"
#include "xpal_time.h"
#include "xpal_timer.h"
#include "xpal_timer_group.h"

#endif
