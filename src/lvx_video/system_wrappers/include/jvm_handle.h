// The engine's Java VM: null until the C interface is handed the Java objects;
// every engine thread reads it at its end to detach.
#pragma once

#include <jni.h>

#include "lvx_export.h"

extern "C" LVX_API JavaVM *g_JavaVM;
