/*
 * Defines the zero-initialised global records and the log file names, whose index 0 stays empty.
 */
#include "lvx_v_frame.h"

extern "C" {
STRU_GLOBAL_INFO gstGlobalInfo;
STRU_VIDEO_ENGINE g_stVideoEngineCtx;
}

const char *const kLvxLogFileNames[kLvxLogFileCount + 1] = {
    nullptr,
    "/lvx_v_log_api.txt",
    "/lvx_v_log_error.txt",
    "/lvx_v_log_io.txt",
    "/lvx_v_log_all.txt",
    "/lvx_v_log_trace.txt",
};
