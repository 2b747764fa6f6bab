/*
 * Defines the process-wide Java VM pointer, null until something sets it.
 */
#include "jvm_handle.h"

JavaVM *g_JavaVM = nullptr;
